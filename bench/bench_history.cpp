// The undo ring on a 4000 x 3000 picture: recording one-pixel strokes, the
// memory held after eleven of them, and Undo/Redo, next to a ring of eleven
// deep copies measured in the same run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <array>
#include <cstring>
#include <optional>

#include "bench_measure.h"
#include "history/ImageHistory.h"
#include "platform/sparepictures.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kOuterWidth = kWidth * 15 + 60;
constexpr int kOuterHeight = kHeight * 15 + 60;

QImage LargePicture() {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(0xffffffffu);
    return img;
}

// One-pixel stroke number n; returns the changed area.
QRect Stroke(QImage& canvas, int n) {
    const QRect r((n * 37) % kWidth, (n * 53) % kHeight, 1, 1);
    reinterpret_cast<uint32_t*>(canvas.scanLine(r.y()))[r.x()] = 0xff000000u | static_cast<uint32_t>(n);
    return r;
}

double PictureBytes() { return static_cast<double>(kWidth) * kHeight * 4; }

// The ring as eleven deep copies: what every step would cost without patches.
struct CopyRing {
    std::array<QImage, qp::ImageHistory::kSlotCount> copies;
    int pos = 0, oldest = 0, newest = 0;

    void Set(const QImage& canvas) {
        pos = qp::ImageHistory::Next(pos);
        copies[pos] = canvas.copy();
        newest = pos;
        if (oldest == pos) oldest = qp::ImageHistory::Next(oldest);
    }
    std::size_t MemoryBytes() const {
        std::size_t bytes = 0;
        for (const QImage& s : copies) bytes += static_cast<std::size_t>(s.sizeInBytes());
        return bytes;
    }
};

void BM_SetImageBuffer_Patches(benchmark::State& state) {
    QImage canvas = LargePicture();
    qp::ImageHistory history;
    history.ResetImageBuffer(canvas, kOuterWidth, kOuterHeight);
    int n = 0;
    for (auto _ : state) {
        const QRect r = Stroke(canvas, ++n);
        history.SetImageBuffer(canvas, kOuterWidth, kOuterHeight, r);
    }
    for (int i = 0; i < 11; ++i) {
        const QRect r = Stroke(canvas, ++n);
        history.SetImageBuffer(canvas, kOuterWidth, kOuterHeight, r);
    }
    state.counters["MB_after_11"] = static_cast<double>(history.MemoryBytes()) / 1e6;
    state.counters["pictures_after_11"] = static_cast<double>(history.MemoryBytes()) / PictureBytes();
}
BENCHMARK(BM_SetImageBuffer_Patches)->Unit(benchmark::kMillisecond);

// Same, without an area: the history compares the whole picture.
void BM_SetImageBuffer_Compared(benchmark::State& state) {
    QImage canvas = LargePicture();
    qp::ImageHistory history;
    history.ResetImageBuffer(canvas, kOuterWidth, kOuterHeight);
    int n = 0;
    for (auto _ : state) {
        Stroke(canvas, ++n);
        history.SetImageBuffer(canvas, kOuterWidth, kOuterHeight);
    }
    state.counters["pictures_after"] = static_cast<double>(history.MemoryBytes()) / PictureBytes();
}
BENCHMARK(BM_SetImageBuffer_Compared)->Unit(benchmark::kMillisecond);

void BM_SetImageBuffer_ElevenCopies(benchmark::State& state) {
    QImage canvas = LargePicture();
    CopyRing ring;
    ring.copies[0] = canvas.copy();
    int n = 0;
    for (auto _ : state) {
        Stroke(canvas, ++n);
        ring.Set(canvas);
    }
    for (int i = 0; i < 11; ++i) {
        Stroke(canvas, ++n);
        ring.Set(canvas);
    }
    state.counters["MB_after_11"] = static_cast<double>(ring.MemoryBytes()) / 1e6;
    state.counters["pictures_after_11"] = static_cast<double>(ring.MemoryBytes()) / PictureBytes();
}
BENCHMARK(BM_SetImageBuffer_ElevenCopies)->Unit(benchmark::kMillisecond);

// One Undo and one Redo over one-pixel steps.
//   canvas:0  the picture handed out is dropped at once (the history alone);
//   canvas:1  the caller keeps it as its base picture and copies the changed
//             area into its own image, as the canvas does.
void BM_UndoRedo(benchmark::State& state) {
    const bool asCanvas = state.range(0) != 0;
    QImage canvas = LargePicture();
    qp::ImageHistory history;
    history.ResetImageBuffer(canvas, kOuterWidth, kOuterHeight);
    for (int n = 1; n <= 10; ++n) {
        const QRect r = Stroke(canvas, n);
        history.SetImageBuffer(canvas, kOuterWidth, kOuterHeight, r);
    }
    qp::BlockPicture basePicture;
    auto show = [&](const std::optional<qp::HistorySnapshot>& s) {
        if (!asCanvas) return;
        basePicture = s->picture;
        basePicture.CopyTo(canvas, s->changed);
    };
    for (auto _ : state) {
        show(history.Undo());
        show(history.Redo());
    }
    state.counters["pictures_held"] = static_cast<double>(history.MemoryBytes()) / PictureBytes();
}
BENCHMARK(BM_UndoRedo)->Arg(0)->Arg(1)->ArgName("canvas")->Unit(benchmark::kMillisecond);

// Recording whole-picture steps (a filter on the canvas each time) once the
// ring is full: the step keeps the canvas's pixels as they are, and the
// canvas's next change gives the canvas pixels of its own in the memory of
// the snapshot the step dropped (as Surface::DetachImage does). Timed: that
// copy and the step; one copy of the picture and no fresh memory.
void BM_SetImageBuffer_WholePicture(benchmark::State& state) {
    QImage canvas = LargePicture();
    qp::ImageHistory history;
    history.ResetImageBuffer(canvas, kOuterWidth, kOuterHeight);
    auto detach = [&] {
        if (canvas.isDetached()) return;
        QImage next = qp::spare::Take(canvas.size());
        std::memcpy(next.bits(), canvas.constBits(), std::size_t(canvas.sizeInBytes()));
        canvas = std::move(next);
    };
    auto step = [&] {
        history.SetImageBuffer(canvas, kOuterWidth, kOuterHeight, canvas.rect());
        qp::spare::PrepareAhead(canvas.size());
    };
    for (int i = 0; i < 12; ++i) {
        detach();
        canvas.invertPixels();
        step();
    }
    qp::bench::Floors floors(static_cast<std::size_t>(canvas.sizeInBytes()));
    qp::bench::Tally tally;
    for (auto _ : state) {
        const long before = qp::bench::MinorFaults();
        const qp::bench::Both copy = qp::bench::Timed(detach);
        const long copyFaults = qp::bench::MinorFaults() - before;
        canvas.invertPixels();
        const double cpu = tally.Time(floors, step);
        tally.AddToLast(copy, copyFaults);
        state.SetIterationTime(cpu + copy.cpu);
    }
    tally.Report(state);
    state.counters["pictures_held"] = static_cast<double>(history.MemoryBytes()) / PictureBytes();
}
BENCHMARK(BM_SetImageBuffer_WholePicture)->UseManualTime()->Unit(benchmark::kMillisecond);

// A whole-picture step (a filter on the canvas): Undo and Redo swap a full
// patch with the head.
void BM_UndoRedo_WholePicture(benchmark::State& state) {
    QImage canvas = LargePicture();
    qp::ImageHistory history;
    history.ResetImageBuffer(canvas, kOuterWidth, kOuterHeight);
    canvas.invertPixels();
    history.SetImageBuffer(canvas, kOuterWidth, kOuterHeight, canvas.rect());
    canvas = QImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.Undo());
        benchmark::DoNotOptimize(history.Redo());
    }
}
BENCHMARK(BM_UndoRedo_WholePicture)->Unit(benchmark::kMillisecond);

}  // namespace
