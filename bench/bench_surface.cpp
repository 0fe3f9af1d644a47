// Picture surface: flood fill and full copies of a large picture, a thick
// line and a large filled ellipse.
#include "platform/surface.h"

#include <benchmark/benchmark.h>

#include "bench_measure.h"

namespace {

using qp::Surface;

constexpr int kW = 4000, kH = 3000;

// The area a flood fill covers, on a 4000 x 3000 picture of white area and
// black walls, the fill starting at the top-left corner of the area:
//   0 uniform   the whole picture;
//   1 stripes   one-pixel walls in every other column, open along the top
//               row: runs one pixel wide;
//   2 checker   a checkerboard of 2 x 2 cells whose wall cells keep only
//               their left column (joined at their corners): runs of three;
//   3 spiral    a one-pixel corridor winding inwards between one-pixel walls.
Surface FillShape(int shape) {
    Surface s(kW, kH, 0xFFFFFF);
    QImage& img = s.Image();
    const uint32_t wall = qp::ToRgb32(0);
    auto px = [&](int x, int y) -> uint32_t& { return reinterpret_cast<uint32_t*>(img.scanLine(y))[x]; };
    if (shape == 1) {
        for (int y = 1; y < kH; ++y)
            for (int x = 1; x < kW; x += 2) px(x, y) = wall;
    } else if (shape == 2) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; x += 2)
                if (((x >> 1) + (y >> 1)) & 1) px(x, y) = wall;
    } else if (shape == 3) {
        // Wall round the border, then inwards: each loop of the wall runs two
        // pixels inside the one before, leaving a corridor one pixel wide.
        int l = 0, t = 0, r = kW - 1, b = kH - 1;
        bool first = true;
        while (r - l >= 4 && b - t >= 4) {
            for (int x = l; x <= r; ++x) px(x, t) = wall;
            for (int y = t; y <= b; ++y) px(r, y) = wall;
            for (int x = l; x <= r; ++x) px(x, b) = wall;
            for (int y = t + 2; y <= b; ++y) px(l, y) = wall;
            if (first) px(l, t + 1) = wall;  // closed outside
            first = false;
            px(l, t + 2) = wall;
            for (int x = l; x <= l + 2; ++x) px(x, t + 2) = wall;
            l += 2, t += 2, r -= 2, b -= 2;
        }
    }
    s.TakeDirty();
    return s;
}

void BM_FloodFill(benchmark::State& state) {
    const int shape = int(state.range(0));
    Surface s = FillShape(shape);
    const QPoint start = shape == 3 ? QPoint(1, 1) : QPoint(0, 0);
    qp::bench::Floors floors(size_t(kW) * kH * 4);
    qp::bench::Tally tally;
    qp::Color colors[] = {0x0000FF, 0x00FF00};
    int i = 0;
    auto fill = [&] {
        s.State().fillColor = colors[i++ & 1];
        s.FloodFill(start.x(), start.y());
    };
    fill();  // warm-up: the seed stack reaches its size
    fill();
    for (auto _ : state) tally.Run(state, floors, fill);
    tally.Report(state);
    // Share of the picture the area covers.
    const QRect r = s.TakeDirty();
    long filled = 0;
    const uint32_t now = s.Image().pixel(start);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(s.Image().constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) filled += row[x] == now;
    }
    state.counters["area_share"] = double(filled) / (double(kW) * kH);
}
BENCHMARK(BM_FloodFill)->ArgName("shape")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaintPictureCopy(benchmark::State& state) {
    Surface s(kW, kH, 0xFFFFFF);
    QImage src(kW, kH, QImage::Format_RGB32);
    src.fill(qRgb(10, 20, 30));
    for (auto _ : state) {
        s.PaintPicture(src, 0, 0);
        benchmark::DoNotOptimize(s.Image().constBits());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 4);
}
BENCHMARK(BM_PaintPictureCopy)->Unit(benchmark::kMillisecond);

void BM_PaintPictureMirror(benchmark::State& state) {
    Surface s(kW, kH, 0xFFFFFF);
    QImage src(kW, kH, QImage::Format_RGB32);
    src.fill(qRgb(10, 20, 30));
    for (auto _ : state) {
        s.PaintPicture(src, kW, 0, -kW, kH, 0, 0, kW, kH);
        benchmark::DoNotOptimize(s.Image().constBits());
    }
}
BENCHMARK(BM_PaintPictureMirror)->Unit(benchmark::kMillisecond);

void BM_PaintPictureInvert(benchmark::State& state) {
    Surface s(kW, kH, 0xC0C0C0);
    QImage src(kW, kH, QImage::Format_RGB32);
    src.fill(qRgb(10, 20, 30));
    for (auto _ : state) {
        s.PaintPicture(src, 0, 0, qp::RasterOp::Invert);
        benchmark::DoNotOptimize(s.Image().constBits());
    }
}
BENCHMARK(BM_PaintPictureInvert)->Unit(benchmark::kMillisecond);

void BM_ThickLine(benchmark::State& state) {
    Surface s(kW, kH, 0xFFFFFF);
    s.State().drawWidth = int(state.range(0));
    s.State().drawMode = qp::DrawMode::XorPen;
    for (auto _ : state) {
        s.Line(10, 20, kW - 10, kH - 300);
        benchmark::DoNotOptimize(s.Image().constBits());
    }
}
BENCHMARK(BM_ThickLine)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_FilledEllipse(benchmark::State& state) {
    Surface s(kW, kH, 0xFFFFFF);
    s.State().drawWidth = 8;
    s.State().fillStyle = qp::FillStyle::Solid;
    s.State().fillColor = 0x0000FF;
    s.State().drawMode = qp::DrawMode::XorPen;
    for (auto _ : state) {
        s.Circle(kW / 2.0, kH / 2.0, kW / 2.0 - 10, double(kH - 20) / (kW - 20));
        benchmark::DoNotOptimize(s.Image().constBits());
    }
}
BENCHMARK(BM_FilledEllipse)->Unit(benchmark::kMillisecond);

}  // namespace
