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
#include <memory>

#include "bench_measure.h"
#include "editor/frmPaint.h"
#include "history/ImageHistory.h"
#include "imageops/mdlEffect.h"
#include "imageops/mdlFilter.h"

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
// one Redo): ms_per_step, x_memcpy (of the whole picture).
//   step:0  a whole-picture step (the Grayscale filter)
//   step:1  a small pencil stroke (a few pixels inside the visible canvas)
void BM_Editor_UndoRedo(benchmark::State& state) {
    const bool whole = state.range(0) == 0;
    auto w = Editor();
    if (whole) {
        w->mnuFilters[kFilterGrayscale]->trigger();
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
BENCHMARK(BM_Editor_UndoRedo)->ArgName("step")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qp
