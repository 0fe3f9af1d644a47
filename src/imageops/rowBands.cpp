// Bands of rows over Qt's global thread pool; see rowBands.h.
#include "imageops/rowBands.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace qp {
namespace {

std::atomic<int> setThreads{0};  // 0: the processor count

// Bands per thread: enough that a thread slowed by other work on the
// machine leaves its share to the others, few enough that the rows copied
// at band edges stay negligible.
constexpr int kBandsPerThread = 4;

}  // namespace

int BandThreads() {
    const int n = setThreads.load(std::memory_order_relaxed);
    return n > 0 ? n : std::max(1, QThread::idealThreadCount());
}

void SetBandThreads(int n) { setThreads.store(std::max(0, n), std::memory_order_relaxed); }

int BandPlan::Start(int k) const {
    if (k <= 0) return first;
    if (k >= count) return last + 1;
    const int64_t grains = (int64_t(last) - first + grain) / grain;
    return int(std::min<int64_t>(last + 1, first + grains * k / count * grain));
}

BandPlan PlanBands(int first, int last, int64_t pixels, int grain) {
    BandPlan plan{first, last, 1, std::max(1, grain), 1};
    const int threads = BandThreads();
    if (threads <= 1 || pixels < kBandMinPixels || last < first) return plan;
    const int64_t grains = (int64_t(last) - first + plan.grain) / plan.grain;
    plan.count = int(std::min<int64_t>(grains, int64_t(threads) * kBandsPerThread));
    plan.threads = plan.count > 1 ? threads : 1;
    return plan;
}

// The state of one pass, shared by the calling thread and its helpers. A
// helper that starts after every band is taken finds nothing to do and
// touches neither the band function nor the report (which live on the
// calling thread's stack); it keeps the job alive through its own share.
struct BandJob {
    BandPlan plan;
    const BandFn& fn;
    const BandReportFn& report;
    std::atomic<int> next{0};
    std::atomic<int64_t> done{0};
    std::mutex lock;
    std::condition_variable changed;
    int finished = 0;          // bands done (under lock)
    std::exception_ptr error;  // the first band's failure (under lock)

    BandJob(const BandPlan& p, const BandFn& f, const BandReportFn& r) : plan(p), fn(f), report(r) {}

    // Takes bands until none is left.
    void Work(int slot) {
        BandTicker ticker(*this, slot == 0 && report);
        for (int b = next.fetch_add(1); b < plan.count; b = next.fetch_add(1)) {
            std::exception_ptr failure;
            try {
                fn(Band{b, plan.Start(b), plan.Start(b + 1) - 1, slot}, ticker);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(lock);
            if (failure && !error) error = failure;
            ++finished;
            changed.notify_all();
        }
    }
    static BandTicker Ticker(BandJob& job, bool reports) { return BandTicker(job, reports); }
};

void BandTicker::Done(int64_t items) {
    const int64_t now = job_.done.fetch_add(items, std::memory_order_relaxed) + items;
    if (reports_) job_.report(now);
}

void RunInBands(const BandPlan& plan, const BandFn& fn, const BandReportFn& report) {
    if (plan.last < plan.first) return;
    if (plan.count <= 1) {
        BandJob job(plan, fn, report);
        BandTicker ticker = BandJob::Ticker(job, bool(report));
        fn(Band{0, plan.first, plan.last, 0}, ticker);
        return;
    }
    const auto job = std::make_shared<BandJob>(plan, fn, report);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int helpers = std::min(plan.threads, plan.count) - 1;
    for (int slot = 1; slot <= helpers; ++slot) {
        try {
            pool->start([job, slot] { job->Work(slot); });
        } catch (...) {
            break;  // fewer helpers: this thread takes on their bands
        }
    }
    job->Work(0);
    // The helpers' bands: the count of finished rows goes on being reported
    // from here while they work.
    std::unique_lock<std::mutex> hold(job->lock);
    // A failing report ends the reporting, not the wait: the helpers still
    // work on this thread's data.
    int64_t reported = -1;
    std::exception_ptr reportError;
    auto reportNow = [&] {
        const int64_t now = job->done.load(std::memory_order_relaxed);
        if (!report || reportError || now == reported) return;
        hold.unlock();
        try {
            report(now);
        } catch (...) {
            reportError = std::current_exception();
        }
        reported = now;
        hold.lock();
    };
    while (job->finished < plan.count) {
        job->changed.wait_for(hold, std::chrono::milliseconds(15));
        reportNow();
    }
    reportNow();
    if (job->error) std::rethrow_exception(job->error);
    if (reportError) std::rethrow_exception(reportError);
}

}  // namespace qp
