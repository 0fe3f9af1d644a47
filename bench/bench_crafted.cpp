// Time and peak memory of loading each crafted picture file
// (tests/data/crafted): refused files must cost little whatever they claim,
// opened ones about one decoded copy of their picture. The peak is the rise
// of the process's resident high-water mark during one load, reset before
// each (counter peak_MiB); the outcome is shown as the benchmark's label.
//
// Also the editor's whole open of a 4000 x 3000 bitmap, whose peak shows the
// decoded copies held while the canvas takes it (one copy is 45.8 MiB).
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
    qp::Color ChooseColor(QWidget*) override { return 0; }
    std::optional<qp::FontChoice> ChooseFont(QWidget*, const qp::FontChoice&) override { return std::nullopt; }
    bool SetUpPrinter(QWidget*, QPrinter&) override { return false; }
    void About(QWidget*, const QString&, const QString&) override {}
    QString file;
};

void BM_EditorOpen4000x3000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    QImage img(4000, 3000, QImage::Format_RGB32);
    img.fill(0xff336699);
    if (!qp::SaveBitmapFile(img, path).ok) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    img = QImage();
    NoQuestions questions;
    questions.file = path;
    qp::Questions* previous = &qp::Ask();
    qp::SetQuestions(&questions);
    auto* w = new qp::frmPaint;
    w->StartUp(QString(), false);
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, PeakMiBOf([&] {
            w->mnuOpen->trigger();
            QApplication::processEvents();
        }));
    }
    state.counters["peak_MiB"] = peak;
    state.counters["copies"] = peak / (4000.0 * 3000 * 4 / (1 << 20));
    w->doc.Modified = false;
    delete w;
    qp::SetQuestions(previous);
}
BENCHMARK(BM_EditorOpen4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
