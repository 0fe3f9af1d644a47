// Filters and effects on a 4000 x 3000 picture, on one thread and on two.
//
// Every iteration runs the operation and, over the same pixels, the two
// floors it is compared with: a plain copy of the picture (memcpy) and an
// in-place read-modify-write pass (each pixel XOR a constant). The
// threads argument is how many threads the kernel may split its bands over
// (BandThreads); with more than one, each iteration also runs the operation
// on one thread, so that both are timed under the same load. Counters:
//   x_memcpy, x_rmw   operation CPU time (all threads of the process) /
//                     floor time (one thread)
//   wall_x_memcpy     operation wall-clock time / memcpy wall-clock time
//   cpu_ms, wall_ms   the operation's CPU time (all threads) and wall-clock
//                     time
//   speedup           with threads > 1: wall-clock time on one thread / on
//                     `threads` threads, over the same iterations
//   cpu_over_one      with threads > 1: CPU time on `threads` threads / on
//                     one (the cost of splitting)
//   cpu_speedup       with two threads: CPU time on one thread / CPU time of
//                     the busier of the two, the speed-up two free cores
//                     would give; on a loaded machine the wall-clock
//                     speed-up falls short of it when the cores are busy
//                     with other work
//   faults_per_op     minor page faults while the operation ran, after
//                     warm-up (0 = no fresh memory in steady state)
// The iteration time is the operation's wall-clock time.
// Run with --benchmark_repetitions=N; aggregates report the median.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <functional>

#include "bench_measure.h"
#include "imageops/mdlEffect.h"
#include "imageops/mdlFilter.h"
#include "imageops/rowBands.h"

namespace qp {
namespace {

constexpr int kWidth = bench::kPictureWidth, kHeight = bench::kPictureHeight;
using bench::MinorFaults;
using bench::Seconds;

// Runs op on the picture per iteration on `threads` threads (and, with more
// than one, on one thread too), with both floors over the same pixels.
void Measure(benchmark::State& state, int threads, const std::function<void(QImage&)>& op) {
    QImage img = bench::BenchPicture();
    std::vector<uint32_t> copy(size_t(kWidth) * kHeight, 1u);
    SetBandThreads(1);
    op(img);  // warm-up: scratch buffers reach their steady sizes
    SetBandThreads(threads);
    op(img);
    bench::Both opTime, oneTime, copyTime;
    double rmwTime = 0, busier = 0;
    long faults = 0;
    for (auto _ : state) {
        SetBandThreads(threads);
        const long before = MinorFaults();
        const double own0 = bench::ThreadSeconds();
        const bench::Both t = bench::TimedProcess([&] { op(img); });
        const double own = bench::ThreadSeconds() - own0;  // this thread's share
        faults += MinorFaults() - before;
        busier += std::max(own, t.cpu - own);
        state.SetIterationTime(t.wall);
        opTime += t;
        if (threads > 1) {
            SetBandThreads(1);
            oneTime += bench::TimedProcess([&] { op(img); });
        }
        copyTime += bench::Timed([&] { std::memcpy(copy.data(), img.constBits(), size_t(img.sizeInBytes())); });
        rmwTime += Seconds([&] { bench::ReadModifyWrite(img.bits(), size_t(img.sizeInBytes())); });
        benchmark::DoNotOptimize(copy.data());
    }
    SetBandThreads(1);
    const double n = double(state.iterations());
    state.counters["x_memcpy"] = opTime.cpu / copyTime.cpu;
    state.counters["x_rmw"] = opTime.cpu / rmwTime;
    state.counters["wall_x_memcpy"] = opTime.wall / copyTime.wall;
    state.counters["cpu_ms"] = opTime.cpu / n * 1e3;
    state.counters["wall_ms"] = opTime.wall / n * 1e3;
    if (threads > 1) {
        state.counters["speedup"] = oneTime.wall / opTime.wall;
        state.counters["cpu_over_one"] = opTime.cpu / oneTime.cpu;
        if (threads == 2) state.counters["cpu_speedup"] = oneTime.cpu / busier;
    }
    state.counters["faults_per_op"] = double(faults) / n;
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
    Measure(state, int(state.range(1)), [&](QImage& img) {
        FilterArea area = FilterArea::Whole();
        FilterPicture(filter, img, area, params, context, progress);
    });
}

void BM_Effect(benchmark::State& state) {
    const int effect = int(state.range(0));
    EffectContext context;
    EffectSettings settings;
    settings.RotateAngle = float(state.range(1));
    Measure(state, int(state.range(2)), [&](QImage& img) {
        EffectPicture(effect, img, 0x00C0C0C0, 2, settings, context);
    });
}

// Halving then doubling (border 0): the picture returns to its size.
void BM_ResizeHalfThenDouble(benchmark::State& state) {
    EffectContext context;
    EffectSettings half, twice;
    half.ResizeFactorX = half.ResizeFactorY = 0.5f;
    twice.ResizeFactorX = twice.ResizeFactorY = 2.0f;
    Measure(state, 1, [&](QImage& img) {
        EffectPicture(kEffectResize, img, 0x00C0C0C0, 0, half, context);
        EffectPicture(kEffectResize, img, 0x00C0C0C0, 0, twice, context);
    });
}

void FilterArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"filter", "threads"});
    for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13})
        for (int threads : {1, 2}) b->Args({f, threads});
}

void EffectArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"effect", "angle", "threads"});
    const int effects[][2] = {{kEffectFlipHorizontal, 0}, {kEffectFlipVertical, 0}, {kEffectInvert, 0},
                              {kEffectRotate, 90},        {kEffectRotate, 270},     {kEffectRotate, 45},
                              {kEffectRotate, 135}};
    for (const auto& e : effects)
        for (int threads : {1, 2}) b->Args({e[0], e[1], threads});
}

}  // namespace

BENCHMARK(BM_Filter)->Apply(FilterArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect)->Apply(EffectArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeHalfThenDouble)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace qp
