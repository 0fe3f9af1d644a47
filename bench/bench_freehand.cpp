// Freehand strokes on a 4000 x 3000 canvas: 1,000 move events with the left
// button held, sent to the canvas widget as the event loop would (dispatch,
// drawing, status bar, partial refresh). Reported per move event. The
// variants with repaint stroke inside the part of the canvas the window shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <functional>
#include <memory>

#include "editor/frmPaint.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kMoves = 1000;

std::unique_ptr<qp::frmPaint> Editor(int tool, int dotSize, int brushShape) {
    auto w = std::make_unique<qp::frmPaint>();
    const int border = w->picPaint->BorderWidth();
    w->SetCanvasSizeTw((kWidth + 2 * border) * 15, (kHeight + 2 * border) * 15);
    w->doc.ToolMode = tool;
    w->doc.DotSize = dotSize;
    w->doc.BrushShape = brushShape;
    w->SelectTool();
    return w;
}

// A wavy stroke across the canvas, a few pixels per move.
QPointF StrokePoint(int i) { return QPointF(200 + 3.3 * i, 1500 + 900 * std::sin(i / 60.0)); }

// The same wave squeezed into the part of the canvas the window shows, so
// that every move repaints what it drew.
std::function<QPointF(int)> VisibleStroke(const qp::frmPaint& w) {
    const QRect r = w.picPaint->visibleRegion().boundingRect().adjusted(12, 12, -12, -12);
    return [r](int i) {
        return QPointF(r.left() + double(r.width()) * i / kMoves, r.center().y() + r.height() / 3.0 * std::sin(i / 60.0));
    };
}

void Send(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, pos, target->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// One stroke held for the whole run: each iteration is 1,000 moves along the
// wave, forth and back in turn, so no press, release or history step falls
// inside the timing.
void RunStrokes(benchmark::State& state, qp::frmPaint& w, bool repaint,
                std::function<QPointF(int)> point = StrokePoint) {
    QWidget* canvas = w.picPaint;
    if (repaint && canvas->visibleRegion().isEmpty()) state.SkipWithError("the canvas is not visible");
    Send(canvas, QEvent::MouseButtonPress, point(0), Qt::LeftButton, Qt::LeftButton);
    bool back = false;
    for (auto _ : state) {
        for (int i = 1; i <= kMoves; ++i) {
            Send(canvas, QEvent::MouseMove, point(back ? kMoves - i : i), Qt::NoButton, Qt::LeftButton);
            if (repaint) QApplication::processEvents();
        }
        back = !back;
    }
    Send(canvas, QEvent::MouseButtonRelease, point(back ? kMoves : 0), Qt::LeftButton, Qt::NoButton);
    state.counters["per_event"] =
        benchmark::Counter(double(state.iterations()) * kMoves, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PencilStroke(benchmark::State& state) {
    auto w = Editor(4, int(state.range(0)), 0);
    RunStrokes(state, *w, false);
}
BENCHMARK(BM_PencilStroke)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_BrushStroke(benchmark::State& state) {
    auto w = Editor(16, 7, int(state.range(0)));  // a = 24: 49 x 49 stamps
    RunStrokes(state, *w, false);
}
BENCHMARK(BM_BrushStroke)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The same with the window shown and a paint after every move, the stroke
// inside the visible part of the canvas.
void BM_PencilStrokeWithRepaint(benchmark::State& state) {
    auto w = Editor(4, 0, 0);
    w->show();
    QApplication::processEvents();
    RunStrokes(state, *w, true, VisibleStroke(*w));
}
BENCHMARK(BM_PencilStrokeWithRepaint)->Unit(benchmark::kMillisecond);

void BM_BrushStrokeWithRepaint(benchmark::State& state) {
    auto w = Editor(16, 7, 0);
    w->show();
    QApplication::processEvents();
    RunStrokes(state, *w, true, VisibleStroke(*w));
}
BENCHMARK(BM_BrushStrokeWithRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
