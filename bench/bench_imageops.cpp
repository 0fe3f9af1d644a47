// Filters and effects on a 4000 x 3000 picture, one thread.
//
// Every iteration runs the operation and, over the same pixels, the two
// floors it is compared with: a plain copy of the picture (memcpy) and an
// in-place read-modify-write pass (each pixel XOR a constant). Counters:
//   x_memcpy, x_rmw   operation time / floor time
//   faults_per_op     minor page faults while the operation ran, after
//                     warm-up (0 = no fresh memory in steady state)
// Times are the thread's CPU time, so that a busy machine disturbs less.
// Run with --benchmark_repetitions=N; aggregates report the median.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <functional>

#include "bench_measure.h"
#include "imageops/mdlEffect.h"
#include "imageops/mdlFilter.h"

namespace qp {
namespace {

constexpr int kWidth = bench::kPictureWidth, kHeight = bench::kPictureHeight;
using bench::MinorFaults;
using bench::Seconds;

// Runs op on the picture per iteration, with both floors over the same pixels.
void Measure(benchmark::State& state, const std::function<void(QImage&)>& op) {
    QImage img = bench::BenchPicture();
    std::vector<uint32_t> copy(size_t(kWidth) * kHeight, 1u);
    op(img);  // warm-up: scratch buffers reach their steady sizes
    op(img);
    double opTime = 0, copyTime = 0, rmwTime = 0;
    long faults = 0;
    for (auto _ : state) {
        const long before = MinorFaults();
        const double t = Seconds([&] { op(img); });
        faults += MinorFaults() - before;
        state.SetIterationTime(t);
        opTime += t;
        copyTime += Seconds([&] { std::memcpy(copy.data(), img.constBits(), size_t(img.sizeInBytes())); });
        rmwTime += Seconds([&] { bench::ReadModifyWrite(img.bits(), size_t(img.sizeInBytes())); });
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["x_memcpy"] = opTime / copyTime;
    state.counters["x_rmw"] = opTime / rmwTime;
    state.counters["faults_per_op"] = double(faults) / double(state.iterations());
}

void BM_Filter(benchmark::State& state) {
    const int filter = int(state.range(0));
    FilterContext context;
    QString last;
    const ProgressFn progress = [&](const FilterProgress& p) { last = p.text; };
    FilterParams params;
    params.ReplaceFromColor = 0x00102030;
    params.ReplaceToColor = 0x00405060;
    params.Seed = 42;
    Measure(state, [&](QImage& img) {
        FilterArea area = FilterArea::Whole();
        FilterPicture(filter, img, area, params, context, progress);
    });
}

void BM_Effect(benchmark::State& state) {
    const int effect = int(state.range(0));
    EffectContext context;
    EffectSettings settings;
    settings.RotateAngle = float(state.range(1));
    Measure(state, [&](QImage& img) { EffectPicture(effect, img, 0x00C0C0C0, 2, settings, context); });
}

// Halving then doubling (border 0): the picture returns to its size.
void BM_ResizeHalfThenDouble(benchmark::State& state) {
    EffectContext context;
    EffectSettings half, twice;
    half.ResizeFactorX = half.ResizeFactorY = 0.5f;
    twice.ResizeFactorX = twice.ResizeFactorY = 2.0f;
    Measure(state, [&](QImage& img) {
        EffectPicture(kEffectResize, img, 0x00C0C0C0, 0, half, context);
        EffectPicture(kEffectResize, img, 0x00C0C0C0, 0, twice, context);
    });
}

void FilterArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("filter");
    for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13}) b->Arg(f);
}

}  // namespace

BENCHMARK(BM_Filter)->Apply(FilterArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect)
    ->ArgNames({"effect", "angle"})
    ->Args({kEffectFlipHorizontal, 0})
    ->Args({kEffectFlipVertical, 0})
    ->Args({kEffectInvert, 0})
    ->Args({kEffectRotate, 90})
    ->Args({kEffectRotate, 270})
    ->Args({kEffectRotate, 45})
    ->Args({kEffectRotate, 135})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeHalfThenDouble)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace qp
