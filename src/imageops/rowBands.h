// Whole-picture kernels split their rows (or columns) into bands and work
// the bands on several threads at once: the calling thread and helpers from
// Qt's global thread pool. Every band must give the same pixels whichever
// thread works it and in whatever order, so a kernel reads only pixels that
// no other band writes (or copies of them taken before the bands start);
// the result is then the same, bit for bit, as on one thread.
#pragma once

#include <cstdint>
#include <functional>

namespace qp {

// Threads a split may use, the calling thread included: the processor count
// unless set. SetBandThreads(1) keeps every kernel on the calling thread;
// n <= 0 goes back to the processor count. Holds for the whole process
// (benchmarks and tests compare thread counts).
int BandThreads();
void SetBandThreads(int n);

// Passes over fewer pixels than this stay on the calling thread.
constexpr int64_t kBandMinPixels = 1'000'000;

// The bands of a pass over items first..last (rows or columns, inclusive).
// Band k covers Start(k)..Start(k + 1) - 1; band starts lie a multiple of
// grain after first, so that a kernel's blocks of items stay whole.
struct BandPlan {
    int first = 0, last = -1;
    int count = 1;    // number of bands, at least 1
    int grain = 1;
    int threads = 1;  // threads that may work the bands (slots 0..threads - 1)
    int Start(int k) const;
};

// One band for a pass over `pixels` pixels: below kBandMinPixels or with
// one thread, a single band; else a few per thread, so that a thread that
// finishes early takes on another band.
BandPlan PlanBands(int first, int last, int64_t pixels, int grain = 1);

struct BandJob;

// Counts the finished items of a pass. Done() on the calling thread hands
// the count so far to the pass's report function; on the other threads it
// only counts.
class BandTicker {
public:
    void Done(int64_t items);

private:
    friend struct BandJob;
    BandTicker(BandJob& job, bool reports) : job_(job), reports_(reports) {}
    BandJob& job_;
    bool reports_;
};

// Band `index` of the plan, items first..last, worked by thread `slot`
// (0 = the calling thread; a thread keeps its number for the whole pass,
// so per-thread scratch can be indexed by it).
struct Band {
    int index, first, last, slot;
};
using BandFn = std::function<void(const Band& band, BandTicker& ticker)>;
// Finished items so far: called on the calling thread only, with counts that
// never go down.
using BandReportFn = std::function<void(int64_t done)>;

// Runs fn on every band of the plan and returns when all are done; an
// exception thrown by a band is rethrown then (the first one). With one
// band, fn runs on the calling thread alone.
void RunInBands(const BandPlan& plan, const BandFn& fn, const BandReportFn& report = {});

}  // namespace qp
