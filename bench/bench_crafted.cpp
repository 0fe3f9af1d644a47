// Time and peak memory of loading each crafted picture file
// (tests/data/crafted): refused files must cost little whatever they claim,
// opened ones about one decoded copy of their picture. The peak is the rise
// of the process's resident high-water mark during one load, reset before
// each (counter peak_MiB); the outcome is shown as the benchmark's label.
//
// Also the editor's whole open of a 4000 x 3000 bitmap, counted in decoded
// copies of that picture (45.8 MiB each) over the editor showing a small
// picture:
//   peak_copies  the most held at once during the open;
//   held_copies  what stays held once the picture is open;
//   added_copies the most the open adds at once to what the editor held.
// "Fresh" opens it into an editor that showed the small picture; "Again"
// into one that already shows an equal picture, whose canvas and undo
// snapshot (two copies) stay until the new file has been read and checked;
// "ZoomTool" is "Again" with the Zoom tool chosen, which keeps the unzoomed
// picture. While a bitmap file is decoded its bytes are held too (0.75 of a
// copy at 24 bits per pixel).
#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "platform/ui/questions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

// Resident memory figures of this process from /proc, in KiB.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return 0;
}

// Resets the high-water mark to the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <typename Fn>
double PeakMiBOf(Fn&& fn) {
    ResetPeak();
    const long base = StatusKiB("VmRSS");
    fn();
    return double(StatusKiB("VmHWM") - base) / 1024.0;
}

void LoadCrafted(benchmark::State& state, const QString& path) {
    double peak = 0;
    qp::LoadResult last;
    for (auto _ : state) {
        peak = std::max(peak, PeakMiBOf([&] {
            qp::LoadResult r = qp::LoadPictureFile(path);
            benchmark::DoNotOptimize(r.image.constBits());
            last = qp::LoadResult{QImage(), r.format, r.error, r.message};
            if (r.ok()) last.message = QStringLiteral("opened %1 x %2").arg(r.image.width()).arg(r.image.height());
        }));
    }
    state.counters["peak_MiB"] = peak;
    state.SetLabel(last.ok() ? last.message.toStdString() : ("refused: " + last.message.toStdString()));
}

// One benchmark per file in the folder, registered when the program starts.
const bool registered = [] {
    const QDir dir(QStringLiteral(QP_CRAFTED_DIR));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        benchmark::RegisterBenchmark(("BM_Crafted/" + name.toStdString()).c_str(),
                                     [path](benchmark::State& s) { LoadCrafted(s, path); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

class NoQuestions : public qp::Questions {
public:
    int MessageBox(QWidget*, const QString&, const QString&, qp::MsgIcon, qp::MsgButtons) override {
        return qp::AnswerNo;
    }
    std::optional<QString> OpenFile(QWidget*, const qp::FileDialogRequest&) override { return file; }
    std::optional<QString> SaveFile(QWidget*, const qp::FileDialogRequest&) override { return std::nullopt; }
    std::optional<qp::Color> ChooseColor(QWidget*, qp::Color) override { return std::nullopt; }
    std::optional<qp::FontChoice> ChooseFont(QWidget*, const qp::FontChoice&) override { return std::nullopt; }
    bool SetUpPrinter(QWidget*, QPrinter&) override { return false; }
    void About(QWidget*, const QString&, const QString&) override {}
    QString file;
};

enum class OpenCase { Fresh, Again, ZoomTool };

void EditorOpen4000x3000(benchmark::State& state, OpenCase openCase) {
    QTemporaryDir dir;
    const QString big = dir.filePath("picture.bmp"), small = dir.filePath("small.bmp");
    {
        QImage img(4000, 3000, QImage::Format_RGB32);
        img.fill(0xff336699);
        QImage little(64, 48, QImage::Format_RGB32);
        little.fill(0xff996633);
        if (!qp::SaveBitmapFile(img, big).ok || !qp::SaveBitmapFile(little, small).ok) {
            state.SkipWithError("cannot write the pictures");
            return;
        }
    }
    const double copy = 4000.0 * 3000 * 4 / 1024;  // KiB
    NoQuestions questions;
    qp::Questions* previous = &qp::Ask();
    qp::SetQuestions(&questions);
    auto* w = new qp::frmPaint;
    w->StartUp(QString(), false);
    auto open = [&](const QString& path) {
        questions.file = path;
        w->mnuOpen->trigger();
        QApplication::processEvents();
    };
    // Twice, so that every hidden box has the small picture's size too.
    open(small);
    open(small);
    const long base = StatusKiB("VmRSS");
    if (openCase == OpenCase::ZoomTool) {
        w->doc.ToolMode = 15;
        w->SelectTool();
    }
    if (openCase != OpenCase::Fresh) {
        open(big);
        open(big);
    }
    double peak = 0, held = 0, added = 0;
    for (auto _ : state) {
        if (openCase == OpenCase::Fresh) {
            state.PauseTiming();
            open(small);
            open(small);
            state.ResumeTiming();
        }
        const long before = StatusKiB("VmRSS");
        const double rise = PeakMiBOf([&] { open(big); }) * 1024;
        peak = std::max(peak, (double(before - base) + rise) / copy);
        added = std::max(added, rise / copy);
        held = std::max(held, double(StatusKiB("VmRSS") - base) / copy);
    }
    state.counters["peak_copies"] = peak;
    state.counters["held_copies"] = held;
    state.counters["added_copies"] = added;
    w->doc.Modified = false;
    delete w;
    qp::SetQuestions(previous);
}
BENCHMARK_CAPTURE(EditorOpen4000x3000, Fresh, OpenCase::Fresh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(EditorOpen4000x3000, Again, OpenCase::Again)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(EditorOpen4000x3000, ZoomTool, OpenCase::ZoomTool)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
