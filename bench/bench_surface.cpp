// Picture surface: flood fill and full copies of a large picture, a thick
// line and a large filled ellipse.
#include "platform/surface.h"

#include <benchmark/benchmark.h>

namespace {

using qp::Surface;

constexpr int kW = 4000, kH = 3000;

void BM_FloodFillWholePicture(benchmark::State& state) {
    Surface s(kW, kH, 0xFFFFFF);
    qp::Color colors[] = {0x0000FF, 0x00FF00};
    int i = 0;
    for (auto _ : state) {
        s.State().fillColor = colors[i++ & 1];
        s.FloodFill(kW / 2, kH / 2);
        benchmark::DoNotOptimize(s.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FloodFillWholePicture)->Unit(benchmark::kMillisecond);

void BM_FloodFillStripes(benchmark::State& state) {
    // Every other column is a wall joined at the top: many short runs.
    Surface s(kW, kH, 0xFFFFFF);
    for (int x = 1; x < kW; x += 2) s.Line(x, 1, x, kH - 1, 0);
    qp::Color colors[] = {0x0000FF, 0x00FF00};
    int i = 0;
    for (auto _ : state) {
        s.State().fillColor = colors[i++ & 1];
        s.FloodFill(0, 0);
        benchmark::DoNotOptimize(s.Image().constBits());
    }
}
BENCHMARK(BM_FloodFillStripes)->Unit(benchmark::kMillisecond);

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
