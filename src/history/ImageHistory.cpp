#include "history/ImageHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "app/mdlGeneral.h"

namespace qp {

namespace {

[[noreturn]] void OutOfMemory() { throw StepFailed(QStringLiteral("Out of memory")); }

QImage CopyOrFail(const QImage& image, const QRect& area) {
    QImage copy = image.copy(area);
    if (copy.isNull() && !image.isNull()) OutOfMemory();
    return copy;
}

// Pictures a patch can link: same size and the same 32-bit pixel format.
bool Patchable(const QImage& a, const QImage& b) {
    return !a.isNull() && a.size() == b.size() && a.format() == b.format() && a.depth() == 32;
}

}  // namespace

QRect DifferingArea(const QImage& a, const QImage& b) {
    const int w = a.width();
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    int top = -1, bottom = -1, left = w, right = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
        if (std::memcmp(ra, rb, rowBytes) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x = 0;
        while (x < left && ra[x] == rb[x]) ++x;
        left = std::min(left, x);
        int xr = w - 1;
        while (xr > right && ra[xr] == rb[xr]) --xr;
        right = std::max(right, xr);
    }
    if (top < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void ImageHistory::ResetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight) {
    QImage picture = CopyOrFail(canvasImage, canvasImage.rect());
    head_ = std::move(picture);
    spare_ = QImage();
    slots_ = {};  // releases slots 1..10 and every patch
    slots_[0].outerWidth = outerWidth;
    slots_[0].outerHeight = outerHeight;
    bufferPos_ = bufferOldest_ = bufferNewest_ = 0;
}

void ImageHistory::ResetImageBufferShared(const QImage& unwrittenPicture, int outerWidth, int outerHeight) {
    head_ = unwrittenPicture;
    spare_ = QImage();
    slots_ = {};
    slots_[0].outerWidth = outerWidth;
    slots_[0].outerHeight = outerHeight;
    bufferPos_ = bufferOldest_ = bufferNewest_ = 0;
}

void ImageHistory::SetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight,
                                  const QRect& changedArea) {
    Record(canvasImage, outerWidth, outerHeight, changedArea);
}

void ImageHistory::SetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight) {
    Record(canvasImage, outerWidth, outerHeight, std::nullopt);
}

QRect ImageHistory::TrustedArea(const QImage& canvasImage, std::optional<QRect> changedArea) {
    const bool plausible = changedArea &&
        (changedArea->isNull() || (changedArea->isValid() && head_.rect().contains(*changedArea)));
    if (!plausible) return DifferingArea(head_, canvasImage);
    if (verifyChangedArea_) {
        const QRect found = DifferingArea(head_, canvasImage);
        if (!found.isEmpty() && !changedArea->contains(found)) {
            ++changedAreaMisses_;
            return found;
        }
    }
    return *changedArea;
}

void ImageHistory::Record(const QImage& canvasImage, int outerWidth, int outerHeight,
                          std::optional<QRect> changedArea) {
    // Everything that can fail happens before the first change of state.
    Patch link;
    QImage newHead;
    if (Patchable(head_, canvasImage)) {
        link.area = TrustedArea(canvasImage, changedArea);
        if (!link.area.isEmpty()) {
            link.pixels = CopyOrFail(head_, link.area);
            EnsureHeadWritable();
        }
    } else {
        newHead = CopyOrFail(canvasImage, canvasImage.rect());
        link.whole = true;
    }

    if (link.whole) {
        link.pixels = std::move(head_);
        head_ = std::move(newHead);
    } else if (!link.area.isEmpty()) {
        const QRect& r = link.area;
        const std::size_t rowBytes = static_cast<std::size_t>(r.width()) * 4;
        uchar* dst = head_.bits();
        const qsizetype dstStride = head_.bytesPerLine();
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(dst + y * dstStride + r.left() * 4, canvasImage.constScanLine(y) + r.left() * 4,
                        rowBytes);
    }

    bufferPos_ = Next(bufferPos_);
    Slot& slot = slots_[bufferPos_];
    slot.outerWidth = outerWidth;
    slot.outerHeight = outerHeight;
    slot.link = std::move(link);
    bufferNewest_ = bufferPos_;
    // A full ring has just overwritten its oldest snapshot.
    if (bufferOldest_ == bufferPos_) bufferOldest_ = Next(bufferOldest_);
    ReleaseUnreachable();
    ReleaseIdleSpare();
}

std::optional<HistorySnapshot> ImageHistory::Undo() {
    if (!CanUndo()) return std::nullopt;
    SwapWithHead(slots_[bufferPos_].link);
    bufferPos_ = Prev(bufferPos_);
    return Current();
}

std::optional<HistorySnapshot> ImageHistory::Redo() {
    if (!CanRedo()) return std::nullopt;
    const int pos = Next(bufferPos_);
    SwapWithHead(slots_[pos].link);
    bufferPos_ = pos;
    return Current();
}

HistorySnapshot ImageHistory::Current() const {
    const Slot& slot = slots_[bufferPos_];
    return HistorySnapshot{head_, slot.outerWidth, slot.outerHeight};
}

std::size_t ImageHistory::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + static_cast<std::size_t>(head_.sizeInBytes());
    if (spare_.isDetached()) bytes += static_cast<std::size_t>(spare_.sizeInBytes());
    for (const Slot& slot : slots_) bytes += static_cast<std::size_t>(slot.link.pixels.sizeInBytes());
    return bytes;
}

// The head may share its pixels with a picture handed out by Undo or Redo
// (the canvas keeps it as its base picture); writing to it must not reach that
// picture. The head then moves to a buffer of its own: the spare, when the
// canvas has let go of the picture handed out before, which saves allocating
// and touching a fresh picture-sized block at every step. The shared picture
// becomes the next spare. A failed allocation leaves everything as it was.
void ImageHistory::EnsureHeadWritable() {
    if (head_.isNull() || head_.isDetached()) return;
    QImage own;
    if (spare_.isDetached() && spare_.size() == head_.size() && spare_.format() == head_.format() &&
        spare_.bytesPerLine() == head_.bytesPerLine()) {
        own = std::move(spare_);
        std::memcpy(own.bits(), head_.constBits(), static_cast<std::size_t>(head_.sizeInBytes()));
    } else {
        own = CopyOrFail(head_, head_.rect());
    }
    spare_ = std::exchange(head_, std::move(own));
}

// A spare only this history holds is a picture nobody shows any more.
void ImageHistory::ReleaseIdleSpare() {
    if (spare_.isDetached()) spare_ = QImage();
}

// Exchanges the head's pixels with the patch's: afterwards the head shows the
// other snapshot and the patch holds what the head showed, ready for the step
// back.
void ImageHistory::SwapWithHead(Patch& patch) {
    if (patch.whole) {
        head_.swap(patch.pixels);
        return;
    }
    if (patch.area.isEmpty()) return;
    EnsureHeadWritable();
    const QRect& r = patch.area;
    uchar* head = head_.bits();
    const qsizetype headStride = head_.bytesPerLine();
    for (int y = 0; y < r.height(); ++y) {
        auto* a = reinterpret_cast<uint32_t*>(head + (r.top() + y) * headStride) + r.left();
        auto* b = reinterpret_cast<uint32_t*>(patch.pixels.scanLine(y));
        std::swap_ranges(a, a + r.width(), b);
    }
}

// Drops what no Undo or Redo can reach any more: the link of the oldest slot
// and the slots outside BufferOldest..BufferNewest.
void ImageHistory::ReleaseUnreachable() {
    slots_[bufferOldest_].link = Patch{};
    for (int s = Next(bufferNewest_); s != bufferOldest_; s = Next(s)) slots_[s] = Slot{};
}

}  // namespace qp
