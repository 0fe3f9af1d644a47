// Shared measuring for the benchmarks: CPU time of this thread, minor page
// faults, the two floors operations are compared with (a memcpy of the
// picture and an in-place read-modify-write pass over it) and the picture
// the whole-picture benchmarks work on.
//
// Times are the thread's CPU time, so that a busy machine disturbs less;
// floors are measured in the same iteration as the operation, over the
// same number of bytes. Counters:
//   x_memcpy, x_rmw   operation time / floor time
//   wall_x_memcpy     the same in wall-clock time (what the user waits for;
//                     a busy machine inflates it)
//   faults_per_op     minor page faults while the operation ran (0 = no
//                     fresh memory in steady state)
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qp::bench {

// The whole-picture benchmarks' picture: 4000 x 3000 pixels of random
// colors, the same in every run.
constexpr int kPictureWidth = 4000, kPictureHeight = 3000;

inline QImage BenchPicture() {
    QImage img(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    std::mt19937 gen(1);
    for (int y = 0; y < kPictureHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kPictureWidth; ++x) row[x] = 0xff000000u | (gen() & 0xffffffu);
    }
    return img;
}

inline long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

inline double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double WallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <class F>
double Seconds(F&& fn) {
    const double t0 = ThreadSeconds();
    fn();
    return ThreadSeconds() - t0;
}

// CPU time of all threads of the process (kernels that split their work
// over several threads).
inline double ProcessSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// CPU and wall-clock time of one run.
struct Both {
    double cpu = 0, wall = 0;
    Both& operator+=(const Both& o) {
        cpu += o.cpu, wall += o.wall;
        return *this;
    }
};
template <class F>
Both Timed(F&& fn) {
    const double c0 = ThreadSeconds(), w0 = WallSeconds();
    fn();
    return {ThreadSeconds() - c0, WallSeconds() - w0};
}
// The same with the CPU time of the whole process.
template <class F>
Both TimedProcess(F&& fn) {
    const double c0 = ProcessSeconds(), w0 = WallSeconds();
    fn();
    return {ProcessSeconds() - c0, WallSeconds() - w0};
}

// Resident memory of the process in bytes.
inline double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * 4096.0;
}

// How much the process's resident size rose at its highest while fn ran,
// in bytes; -1 when the system cannot tell. Writing 5 to clear_refs resets
// the high-water mark (VmHWM) to the present resident size.
template <class F>
double PeakWhile(F&& fn) {
    auto statusKb = [](const char* field) {
        long kb = -1;
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            const std::size_t n = std::strlen(field);
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
            std::fclose(f);
        }
        return kb;
    };
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return -1;
    const bool reset = std::fputs("5", f) >= 0;
    if (std::fclose(f) != 0 || !reset) return -1;
    const long before = statusKb("VmRSS");
    fn();
    const long peak = statusKb("VmHWM");
    return before < 0 || peak < 0 ? -1 : double(peak - before) * 1024;
}

// Each pixel XOR a constant, in place: the cheapest pass that reads and
// writes every pixel.
inline void ReadModifyWrite(void* bytes, std::size_t size) {
    auto* p = static_cast<uint32_t*>(bytes);
    const std::size_t n = size / 4;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i m = _mm_set1_epi32(0x00a5a5a5);
    for (; i + 4 <= n; i += 4) {
        auto* q = reinterpret_cast<__m128i*>(p + i);
        _mm_storeu_si128(q, _mm_xor_si128(_mm_loadu_si128(q), m));
    }
#endif
    for (; i < n; ++i) p[i] ^= 0x00a5a5a5u;
}

// The floors over buffers of `bytes` of their own (warmed up once).
struct Floors {
    std::vector<uint32_t> from, to;
    explicit Floors(std::size_t bytes) : from(bytes / 4, 1u), to(bytes / 4, 2u) {
        Memcpy();
        Rmw();
    }
    double Memcpy() { return MemcpyBoth().cpu; }
    double Rmw() { return RmwBoth().cpu; }
    Both MemcpyBoth() {
        const Both t = Timed([&] { std::memcpy(to.data(), from.data(), from.size() * 4); });
        benchmark::DoNotOptimize(to.data());
        return t;
    }
    Both RmwBoth() {
        const Both t = Timed([&] { ReadModifyWrite(to.data(), to.size() * 4); });
        benchmark::DoNotOptimize(to.data());
        return t;
    }
};

// Running sums of one benchmark: operation, floors and faults.
struct Tally {
    double op = 0, memcpy = 0, rmw = 0;
    double opWall = 0, memcpyWall = 0;
    long faults = 0, maxFaults = 0, lastFaults = 0;
    long count = 0;

    // Times one operation (returns its CPU time) and both floors.
    template <class F>
    double Time(Floors& floors, F&& fn) {
        const long before = MinorFaults();
        const Both t = Timed(fn);
        const long f = MinorFaults() - before;
        faults += f;
        lastFaults = f;
        maxFaults = std::max(maxFaults, f);
        op += t.cpu;
        opWall += t.wall;
        ++count;
        const Both m = floors.MemcpyBoth();
        memcpy += m.cpu;
        memcpyWall += m.wall;
        rmw += floors.Rmw();
        return t.cpu;
    }
    // Adds a part timed apart (with its faults) to the last operation.
    void AddToLast(const Both& t, long f) {
        op += t.cpu;
        opWall += t.wall;
        faults += f;
        lastFaults += f;
        maxFaults = std::max(maxFaults, lastFaults);
    }
    template <class F>
    void Run(benchmark::State& state, Floors& floors, F&& fn) {
        state.SetIterationTime(Time(floors, fn));
    }
    void Report(benchmark::State& state) const {
        state.counters["x_memcpy"] = memcpy > 0 ? op / memcpy : 0;
        state.counters["x_rmw"] = rmw > 0 ? op / rmw : 0;
        state.counters["wall_x_memcpy"] = memcpyWall > 0 ? opWall / memcpyWall : 0;
        state.counters["faults_per_op"] = count > 0 ? double(faults) / double(count) : 0;
    }
};

}  // namespace qp::bench
