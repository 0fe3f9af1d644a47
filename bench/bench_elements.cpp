// Dragging an element: a 1000 x 1000 element with see-through pixels over a
// 4000 x 3000 canvas, one drag step (a move event with the left button held)
// followed by the repaint of the uncovered and covered areas. Reported per
// step and as a ratio to copying the element's pixels once (memcpy).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "editor/frmPaint.h"
#include "elements/TransPicBox.h"

namespace {

constexpr int kCanvasW = 4000, kCanvasH = 3000, kSide = 1000;

// A disc on white with rings of white inside it: the mask (white) is not a
// simple rectangle.
QImage ElementPicture() {
    QImage img(kSide, kSide, QImage::Format_RGB32);
    const int c = kSide / 2;
    for (int y = 0; y < kSide; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
            const bool inside = d2 < c * c && (d2 / 4000) % 5 != 0;
            line[x] = inside ? 0xff000000u | uint32_t(x * 7 + y * 3) : 0xffffffffu;
        }
    }
    return img;
}

// Seconds for one memcpy of the element's pixels.
double MemcpySeconds() {
    const size_t bytes = size_t{kSide} * kSide * 4;
    std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
    std::memcpy(b.data(), a.data(), bytes);  // warm
    constexpr int kRounds = 50;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        a[i] = static_cast<unsigned char>(i);
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kRounds;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void Send(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, pos, target->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void BM_ElementDragStep(benchmark::State& state) {
    auto w = std::make_unique<qp::frmPaint>();
    const int border = w->picPaint->BorderWidth();
    w->SetCanvasSizeTw((kCanvasW + 2 * border) * 15, (kCanvasH + 2 * border) * 15);
    // A window large enough to show the whole element wherever it is dragged.
    w->show();
    w->resize(1700, 1500);
    QApplication::processEvents();
    w->ShowElement(1, ElementPicture());
    qp::TransPicBox* e = w->Element(1);
    e->Move(100, 100);
    QApplication::processEvents();

    PaintCounter counter;
    e->installEventFilter(&counter);
    w->picPaint->installEventFilter(&counter);
    const QPointF grab(kSide / 2.0, kSide / 2.0);
    Send(e, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // Back and forth by a few pixels, diagonally.
        const double d = (step++ / 40) % 2 == 0 ? 3 : -3;
        Send(e, QEvent::MouseMove, grab + QPointF(d, d / 2), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();  // the repaint
    }
    Send(e, QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
    // Both the element and the canvas beneath repaint at every step.
    state.counters["paints_per_step"] = double(counter.paints) / double(state.iterations());
    state.counters["ratio_to_memcpy"] = benchmark::Counter(
        double(state.iterations()) * MemcpySeconds(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ElementDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
