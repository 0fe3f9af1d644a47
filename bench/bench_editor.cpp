// What the user waits for, through the real editor window (offscreen, 800 x
// 600 pixels, showing part of a 4000 x 3000 canvas of random pixels): a menu
// command with its history step and the repaint of the visible canvas, and
// Undo and Redo, each until the event loop is idle again.
//
// Each iteration also times, on pictures of their own, the floors (memcpy of
// the picture, in-place read-modify-write pass) and, for the commands, the
// bare kernel. Counters (CPU time of this thread, see bench_measure.h):
//   x_memcpy, x_rmw       command / floor
//   over_kernel_x_memcpy  (command - kernel) / memcpy: what the editor adds
//   faults_per_op         minor page faults per command after warm-up
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "bench_measure.h"
#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "history/ImageHistory.h"
#include "imageops/mdlEffect.h"
#include "imageops/mdlFilter.h"
#include "platform/sparepictures.h"

namespace qp {
namespace {

constexpr int kWidth = bench::kPictureWidth, kHeight = bench::kPictureHeight;
using bench::BenchPicture;

// The editor window with the picture opened on its canvas.
std::unique_ptr<frmPaint> Editor() {
    auto w = std::make_unique<frmPaint>();
    w->StartUp(QString(), false);
    w->SetWindowSizeTw(12000, 9000);
    w->show();
    w->picPaint->SetPicture(BenchPicture());
    w->AdjustPaintResizeBox();
    w->Form_Resize();
    w->ResetImageBuffer();
    QApplication::processEvents();
    return w;
}

void Idle() { QApplication::processEvents(); }

// A menu command on the canvas, next to its bare kernel on a picture of the
// same size (which the kernel keeps changing in place, as the canvas does).
void Command(benchmark::State& state, QAction* (*item)(frmPaint&), const std::function<void(QImage&)>& kernel) {
    auto w = Editor();
    QAction* action = item(*w);
    QImage alone = BenchPicture();
    bench::Floors floors(std::size_t(kWidth) * kHeight * 4);
    bench::Tally tally;
    double kernelTime = 0;
    // Warm-up: the ring fills up (eleven steps) and every scratch buffer
    // reaches its size.
    for (int i = 0; i < 12; ++i) {
        action->trigger();
        Idle();
        kernel(alone);
    }
    for (auto _ : state) {
        tally.Run(state, floors, [&] {
            action->trigger();
            Idle();
        });
        kernelTime += bench::Seconds([&] { kernel(alone); });
    }
    tally.Report(state);
    state.counters["over_kernel_x_memcpy"] = (tally.op - kernelTime) / tally.memcpy;
    state.counters["kernel_x_memcpy"] = kernelTime / tally.memcpy;
    if (w->History().BufferPos() == w->History().BufferOldest()) state.SkipWithError("no history step recorded");
    w->doc.Modified = false;
}

FilterContext& KernelFilterScratch() {
    static FilterContext context;
    return context;
}

void FilterKernel(int filter, QImage& img) {
    FilterParams params;
    params.Seed = 42;
    FilterArea area = FilterArea::Whole();
    FilterPicture(filter, img, area, params, KernelFilterScratch(), [](const FilterProgress&) {});
}

void EffectKernel(int effect, float angle, QImage& img) {
    static EffectContext context;
    EffectSettings settings;
    settings.RotateAngle = angle;
    EffectPicture(effect, img, 0x00C0C0C0, 2, settings, context);
}

void BM_Editor_Grayscale(benchmark::State& state) {
    Command(state, [](frmPaint& w) { return w.mnuFilters[kFilterGrayscale]; },
            [](QImage& img) { FilterKernel(kFilterGrayscale, img); });
}
BENCHMARK(BM_Editor_Grayscale)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Editor_FlipHorizontal(benchmark::State& state) {
    Command(state, [](frmPaint& w) { return w.mnuFlipHorizontal; },
            [](QImage& img) { EffectKernel(kEffectFlipHorizontal, 0, img); });
}
BENCHMARK(BM_Editor_FlipHorizontal)->UseManualTime()->Unit(benchmark::kMillisecond);

// The canvas turns between 4000 x 3000 and 3000 x 4000.
void BM_Editor_Rotate90(benchmark::State& state) {
    Command(state, [](frmPaint& w) { return w.mnuRotate90; },
            [](QImage& img) { EffectKernel(kEffectRotate, 90, img); });
}
BENCHMARK(BM_Editor_Rotate90)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Editor_Rotate45(benchmark::State& state) {
    Command(state, [](frmPaint& w) { return w.mnuRotate45; },
            [](QImage& img) { EffectKernel(kEffectRotate, 45, img); });
}
BENCHMARK(BM_Editor_Rotate45)->UseManualTime()->Unit(benchmark::kMillisecond);

// Undo and Redo of one step, each until idle. Counters per step (one Undo or
// one Redo): ms_per_step, x_memcpy (of the whole picture), faults_per_op.
//   step:0  a whole-picture step (the Grayscale filter)
//   step:1  a small pencil stroke (a few pixels inside the visible canvas)
//   step:2  a step that changes the size (By 90 CW)
//   step:3  a step kept as its change (Invert Colors)
void BM_Editor_UndoRedo(benchmark::State& state) {
    const int step = int(state.range(0));
    auto w = Editor();
    if (step == 0) {
        w->mnuFilters[kFilterGrayscale]->trigger();
    } else if (step == 2) {
        w->mnuRotate90->trigger();
    } else if (step == 3) {
        w->mnuFilters[9]->trigger();
    } else {
        Surface& s = w->picPaint->surface();
        s.State().drawMode = DrawMode::CopyPen;
        s.Line(40, 40, 52, 47, 0x000000FF);
        w->picPaint->Refresh();
        w->SetImageBuffer();
    }
    Idle();
    bench::Floors floors(std::size_t(kWidth) * kHeight * 4);
    bench::Tally tally;
    for (int i = 0; i < 3; ++i) {
        w->mnuUndo->trigger();
        Idle();
        w->mnuRedo->trigger();
        Idle();
    }
    for (auto _ : state) {
        const double undo = tally.Time(floors, [&] {
            w->mnuUndo->trigger();
            Idle();
        });
        const double redo = tally.Time(floors, [&] {
            w->mnuRedo->trigger();
            Idle();
        });
        state.SetIterationTime(undo + redo);
    }
    tally.Report(state);
    state.counters["ms_per_step"] = tally.op * 1e3 / double(tally.count);
    if (!w->mnuUndo->isEnabled()) state.SkipWithError("the step was lost");
    w->doc.Modified = false;
}
BENCHMARK(BM_Editor_UndoRedo)->ArgName("step")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first commands after opening a picture file, in a new editor window
// each iteration: no ring, pool or spare buffer is warm yet. Each of the
// five commands is timed (with the floors) as in the steady state; then the
// bare kernel runs five times on a picture of its own. Before each command
// comes a user's pause of 200 ms, untimed: the program prepares the memory
// of the canvas's next change meanwhile, on another thread. Counters as
// above, and per command:
//   faults_max                 the most page faults of any one command
//   wall_over_kernel_x_memcpy  (command - kernel) / memcpy in wall time
//   pause_cpu_x_memcpy         the CPU time the process spent in the pause
//                              before a command (that preparation) / memcpy
//   command:0 Invert Colors, 1 Flip Horizontal, 2 By 90 CW, 3 Grayscale
struct FirstCommand {
    QAction* (*item)(frmPaint&);
    std::function<void(QImage&)> kernel;
};
const FirstCommand kFirstCommands[] = {
    {[](frmPaint& w) { return w.mnuFilters[9]; }, [](QImage& img) { EffectKernel(kEffectInvert, 0, img); }},
    {[](frmPaint& w) { return w.mnuFlipHorizontal; }, [](QImage& img) { EffectKernel(kEffectFlipHorizontal, 0, img); }},
    {[](frmPaint& w) { return w.mnuRotate90; }, [](QImage& img) { EffectKernel(kEffectRotate, 90, img); }},
    {[](frmPaint& w) { return w.mnuFilters[kFilterGrayscale]; },
     [](QImage& img) { FilterKernel(kFilterGrayscale, img); }},
};

// A file of the benchmark picture, written once.
QString PictureFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("picture.bmp");
        if (!SaveBitmapFile(BenchPicture(), p).ok) return QString();
        return p;
    }();
    return path;
}

std::unique_ptr<frmPaint> Opened(const QString& path) {
    auto w = std::make_unique<frmPaint>();
    w->StartUp(QString(), false);
    w->SetWindowSizeTw(12000, 9000);
    w->show();
    w->OpenFileOnCanvas(path, false, false);
    Idle();
    return w;
}

void BM_Editor_FirstCommandsAfterOpening(benchmark::State& state) {
    const FirstCommand& command = kFirstCommands[state.range(0)];
    const QString path = PictureFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    bench::Floors floors(std::size_t(kWidth) * kHeight * 4);
    bench::Tally tally;
    double kernelCpu = 0, kernelWall = 0, pauseCpu = 0;
    for (auto _ : state) {
        spare::Clear();
        auto w = Opened(path);
        QAction* action = command.item(*w);
        double cpu = 0;
        for (int i = 0; i < 5; ++i) {
            const double before = bench::ProcessSeconds();
            QThread::msleep(200);
            Idle();
            pauseCpu += bench::ProcessSeconds() - before;
            cpu += tally.Time(floors, [&] {
                action->trigger();
                Idle();
            });
        }
        state.SetIterationTime(cpu);
        w->doc.Modified = false;
        w.reset();
        QImage alone = BenchPicture();
        for (int i = 0; i < 5; ++i) {
            const bench::Both t = bench::Timed([&] { command.kernel(alone); });
            kernelCpu += t.cpu;
            kernelWall += t.wall;
        }
        spare::Clear();
    }
    tally.Report(state);
    state.counters["faults_max"] = double(tally.maxFaults);
    state.counters["over_kernel_x_memcpy"] = (tally.op - kernelCpu) / tally.memcpy;
    state.counters["wall_over_kernel_x_memcpy"] = (tally.opWall - kernelWall) / tally.memcpyWall;
    state.counters["pause_cpu_x_memcpy"] = pauseCpu / tally.memcpy;
}
BENCHMARK(BM_Editor_FirstCommandsAfterOpening)
    ->ArgName("command")
    ->DenseRange(0, 3)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The peak memory of opening the picture file in an empty editor window,
// until the picture is on the screen, against one picture plus the file's bytes
// (peak_x_picture_file); peak_MB in megabytes.
void BM_Editor_PeakOfOpening(benchmark::State& state) {
    const QString path = PictureFile();
    double peak = 0;
    for (auto _ : state) {
        spare::Clear();
        auto w = std::make_unique<frmPaint>();
        w->StartUp(QString(), false);
        w->SetWindowSizeTw(12000, 9000);
        w->show();
        Idle();
        peak = bench::PeakWhile([&] {
            w->OpenFileOnCanvas(path, false, false);
            Idle();
        });
        w.reset();
        spare::Clear();
    }
    if (peak < 0) {
        state.SkipWithError("the system does not tell the peak resident size");
        return;
    }
    state.counters["peak_MB"] = peak / (1 << 20);
    state.counters["peak_x_picture_file"] = peak / (double(kWidth) * kHeight * 4 + double(QFileInfo(path).size()));
}
BENCHMARK(BM_Editor_PeakOfOpening)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory of the process after opening the picture file in a new
// editor and applying five commands (command:0 Invert Colors, 2 By 90 CW,
// 3 Grayscale, as above). Counters: rss_MB (the whole process), held_MB
// (what the picture added: canvas, history and scratch), history_pictures
// (the history's own memory in pictures) and steps_pictures (of that, what
// the five steps keep besides the picture shown).
void BM_Editor_MemoryAfterFiveCommands(benchmark::State& state) {
    const FirstCommand& command = kFirstCommands[state.range(0)];
    const QString path = PictureFile();
    double rss = 0, held = 0, history = 0, steps = 0;
    for (auto _ : state) {
        spare::Clear();
        const double before = bench::ResidentBytes();
        auto w = Opened(path);
        for (int i = 0; i < 5; ++i) {
            command.item(*w)->trigger();
            Idle();
        }
        rss = bench::ResidentBytes();
        held = rss - before;
        history = double(w->History().MemoryBytes()) / (double(kWidth) * kHeight * 4);
        steps = double(w->History().StepBytes()) / (double(kWidth) * kHeight * 4);
        w->doc.Modified = false;
        w.reset();
        spare::Clear();
    }
    state.counters["rss_MB"] = rss / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["history_pictures"] = history;
    state.counters["steps_pictures"] = steps;
}
BENCHMARK(BM_Editor_MemoryAfterFiveCommands)
    ->ArgName("command")
    ->Arg(0)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qp
