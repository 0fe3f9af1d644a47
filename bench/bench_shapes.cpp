// Shape tools: one rubber-band move of the Ellipse (erase the band at the
// old end point, draw it at the new one, update the status bar) on a
// 4000 x 3000 canvas, per mouse event, outline only and filled.
#include <benchmark/benchmark.h>

#include "editor/frmPaint.h"
#include "platform/units.h"

namespace {

constexpr int kW = 4000, kH = 3000;

void BM_EllipseRubberBandMove(benchmark::State& state) {
    qp::frmPaint w;
    const int border = w.picPaint->BorderWidth();
    w.SetCanvasSizeTw(qp::PixelsToTwips(kW + 2 * border), qp::PixelsToTwips(kH + 2 * border));
    if (w.picPaint->surface().Width() != kW || w.picPaint->surface().Height() != kH) {
        state.SkipWithError("canvas size");
        return;
    }
    w.doc.ToolMode = 7;
    w.doc.DotSize = 2;
    w.doc.FillMode = static_cast<int>(state.range(0));
    w.picPaint_MouseDown(1, 0, 40, 30);
    // Alternate between two end points a pixel apart: a large band each time.
    const double ends[2][2] = {{kW - 40, kH - 30}, {kW - 41, kH - 31}};
    int i = 0;
    for (auto _ : state) {
        const double* e = ends[i++ & 1];
        w.picPaint_MouseMove(1, 0, e[0], e[1]);
        w.picPaint->Refresh();
        benchmark::DoNotOptimize(w.picPaint->surface().Image().constBits());
    }
    w.picPaint_MouseUp(1, 0, ends[i & 1][0], ends[i & 1][1]);
    w.doc.Modified = false;
}
BENCHMARK(BM_EllipseRubberBandMove)->Arg(0)->Arg(1)->ArgName("FillMode")->Unit(benchmark::kMillisecond);

}  // namespace
