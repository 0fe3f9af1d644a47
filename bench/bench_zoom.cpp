// One zoom-in step of the Zoom tool on a 2000 x 1500 picture: the left
// release on the canvas that takes the unzoomed copy (from 100%) or not
// (from 125%), puts the unzoomed picture on the canvas and stretches it with
// the resize effect, then lays the window out and centres the scroll bars.
//
// Each iteration is compared with a memcpy of the zoomed picture measured
// in the same run (counter x_memcpy). Times are the thread's CPU time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "editor/frmPaint.h"

namespace {

constexpr int kWidth = 2000, kHeight = 1500;
constexpr int kZoomTool = 15;

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

QImage Picture() {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    std::mt19937 gen(3);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x) row[x] = 0xff000000u | (gen() & 0xffffffu);
    }
    return img;
}

void Send(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, pos, target->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Zooms in once from `steps` steps in; the press and the way back are not
// timed.
void BM_ZoomStep(benchmark::State& state) {
    const int stepsBefore = int(state.range(0));
    auto w = std::make_unique<qp::frmPaint>();
    w->StartUp(QString(), false);
    w->picPaint->SetPicture(Picture());
    w->ResetImageBuffer();
    w->doc.ToolMode = kZoomTool;
    w->SelectTool();
    const QPointF at(700, 500);
    auto zoomIn = [&] {
        Send(w->picPaint, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        const double t0 = ThreadSeconds();
        Send(w->picPaint, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        return ThreadSeconds() - t0;
    };
    auto prepare = [&] {
        w->LeaveZoom();
        for (int i = 0; i < stepsBefore; ++i) zoomIn();
        QApplication::processEvents();
    };
    std::vector<uint32_t> copy;
    prepare();
    zoomIn();  // warm-up: scratch buffers reach their sizes
    copy.assign(size_t(w->picPaint->surface().Image().sizeInBytes() / 4), 1u);
    double zoomTime = 0, copyTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const double t = zoomIn();
        state.SetIterationTime(t);
        zoomTime += t;
        const QImage& zoomed = w->picPaint->surface().Image();
        copy.resize(size_t(zoomed.sizeInBytes() / 4));
        const double c0 = ThreadSeconds();
        std::memcpy(copy.data(), zoomed.constBits(), size_t(zoomed.sizeInBytes()));
        copyTime += ThreadSeconds() - c0;
        benchmark::DoNotOptimize(copy.data());
    }
    const QImage& zoomed = w->picPaint->surface().Image();
    state.counters["x_memcpy"] = zoomTime / copyTime;
    state.counters["zoomed_w"] = zoomed.width();
    state.counters["zoomed_h"] = zoomed.height();
    w->doc.Modified = false;
}

}  // namespace

BENCHMARK(BM_ZoomStep)->ArgName("from_step")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
