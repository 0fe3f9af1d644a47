#include "history/ImageHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "app/mdlGeneral.h"
#include "imageops/mdlEffect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qp {

namespace {

[[noreturn]] void OutOfMemory() { throw StepFailed(QStringLiteral("Out of memory")); }

// Pictures a patch can link: same size and the same 32-bit pixel format.
bool Patchable(const BlockPicture& head, const QImage& canvas) {
    return head.SameFormatAs(canvas) && head.Depth() == 32;
}

QImage CopyArea(const BlockPicture& p, const QRect& r) {
    QImage out(r.size(), p.Format());
    if (out.isNull()) OutOfMemory();
    const std::size_t bytes = std::size_t(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(out.scanLine(y - r.top()), p.ConstRow(y) + std::size_t(r.left()) * 4, bytes);
    return out;
}

std::size_t UniquePoolBlocks(const BlockPicture& p) {
    if (p.BlockBytes() != BlockPool::kBlockBytes) return 0;
    std::size_t n = 0;
    for (int b = 0; b < p.BlockCount(); ++b) n += p.Shares(b) ? 0 : 1;
    return n;
}

// The rows of a change, from `in` to `out` (which may be the same row).
void ChangeRow(const ReversibleChange& c, const uint32_t* in, uint32_t* out, int width) {
    using Kind = ReversibleChange::Kind;
    int x = 0;
    if (c.kind == Kind::Xor) {
        const uint32_t mask = c.mask;
#if defined(__SSE2__)
        const __m128i m = _mm_set1_epi32(int(mask));
        for (; x + 4 <= width; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), m));
#endif
        for (; x < width; ++x) out[x] = in[x] ^ mask;
    } else if (c.kind == Kind::FlipHorizontal) {
        if (in == out) {
            ReverseRow(out, width);
            return;
        }
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + width - 4 - x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi32(v, 0x1b));
        }
#endif
        for (; x < width; ++x) out[x] = in[width - 1 - x];
    }
}

// Applies a change from the rows of one picture to the rows of another of
// the same size (or the same picture).
template <class InRow, class OutRow>
void ApplyRows(const ReversibleChange& c, int width, int height, InRow in, OutRow out) {
    const bool inPlace = height > 0 && static_cast<const void*>(in(0)) == static_cast<const void*>(out(0));
    if (c.kind != ReversibleChange::Kind::FlipVertical) {
        for (int y = 0; y < height; ++y)
            ChangeRow(c, reinterpret_cast<const uint32_t*>(in(y)), reinterpret_cast<uint32_t*>(out(y)), width);
        return;
    }
    const std::size_t bytes = std::size_t(width) * 4;
    if (!inPlace) {
        for (int y = 0; y < height; ++y) std::memcpy(out(y), in(height - 1 - y), bytes);
        return;
    }
    std::vector<uchar> row(bytes);
    for (int y = 0, z = height - 1; y < z; ++y, --z) {
        std::memcpy(row.data(), out(y), bytes);
        std::memcpy(out(y), out(z), bytes);
        std::memcpy(out(z), row.data(), bytes);
    }
}

template <class Row>
QRect DifferingRows(int width, int height, Row rowA, const QImage& b) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(rowA(y));
        const auto* rb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
        if (std::memcmp(ra, rb, rowBytes) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x = 0;
        while (x < left && ra[x] == rb[x]) ++x;
        left = std::min(left, x);
        int xr = width - 1;
        while (xr > right && ra[xr] == rb[xr]) --xr;
        right = std::max(right, xr);
    }
    if (top < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

void ApplyChange(QImage& picture, const ReversibleChange& change) {
    if (picture.depth() != 32) return;
    uchar* bits = picture.bits();
    const qsizetype bpl = picture.bytesPerLine();
    auto row = [&](int y) { return bits + y * bpl; };
    ApplyRows(change, picture.width(), picture.height(), row, row);
}

QRect DifferingArea(const QImage& a, const QImage& b) {
    return DifferingRows(a.width(), a.height(), [&](int y) { return a.constScanLine(y); }, b);
}

QRect DifferingArea(const BlockPicture& a, const QImage& b) {
    return DifferingRows(a.Width(), a.Height(), [&](int y) { return a.ConstRow(y); }, b);
}

std::size_t ImageHistory::Patch::MemoryBytes() const {
    switch (kind) {
        case Kind::Area: return static_cast<std::size_t>(pixels.sizeInBytes());
        case Kind::Rows: return rowsBytes;
        case Kind::Whole: return whole.MemoryBytes();
        case Kind::Change:
        case Kind::None: break;
    }
    return 0;
}

std::size_t ImageHistory::Patch::ReusableBlocks() const {
    if (kind == Kind::Whole) return UniquePoolBlocks(whole);
    if (kind != Kind::Rows || rowsBlockBytes != BlockPool::kBlockBytes) return 0;
    return std::size_t(std::count_if(rows.begin(), rows.end(), [](const auto& b) { return BlockPool::Reusable(b); }));
}

// Makes sure `count` blocks of `bytes` can be taken once `reusable` pool
// blocks have come back; otherwise throws and changes nothing.
void ImageHistory::ReserveBlocks(std::size_t count, std::size_t bytes, std::size_t reusable) {
    try {
        if (bytes == BlockPool::kBlockBytes)
            pool_->Reserve(count > reusable ? count - reusable : 0);
        else
            pool_->ReserveOdd(bytes, count);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

// The pool keeps up to a picture's worth of free blocks between steps: a
// step that finds none in the snapshot it drops (while the ring fills up,
// or after a new picture) takes them without asking the system.
void ImageHistory::ReleasePool() {
    pool_->Release(head_.BlockBytes() == BlockPool::kBlockBytes ? std::size_t(head_.BlockCount()) : 0);
}

void ImageHistory::ResetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight) {
    std::size_t reusable = UniquePoolBlocks(head_);
    for (const Slot& slot : slots_) reusable += slot.link.ReusableBlocks();
    const BlockPicture::Layout layout = BlockPicture::LayoutOf(canvasImage.size(), canvasImage.format());
    ReserveBlocks(std::size_t(layout.blocks), layout.blockBytes, reusable);

    pool_->Hold();
    head_ = BlockPicture();
    slots_ = {};  // releases slots 1..10 and every patch
    head_ = BlockPicture::FromImage(canvasImage, *pool_);
    slots_[0].outerWidth = outerWidth;
    slots_[0].outerHeight = outerHeight;
    bufferPos_ = bufferOldest_ = bufferNewest_ = 0;
    ReleasePool();
}

void ImageHistory::ResetImageBufferShared(const QImage& unwrittenPicture, int outerWidth, int outerHeight) {
    if (unwrittenPicture.depth() != 32 || unwrittenPicture.isNull()) {
        ResetImageBuffer(unwrittenPicture, outerWidth, outerHeight);
        return;
    }
    BlockPicture adopted;
    try {
        adopted = BlockPicture::Adopt(unwrittenPicture, *pool_);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
    pool_->Hold();
    head_ = std::move(adopted);
    slots_ = {};
    slots_[0].outerWidth = outerWidth;
    slots_[0].outerHeight = outerHeight;
    bufferPos_ = bufferOldest_ = bufferNewest_ = 0;
    ReleasePool();
}

void ImageHistory::SetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight,
                                  const QRect& changedArea) {
    Record(canvasImage, outerWidth, outerHeight, changedArea);
}

void ImageHistory::SetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight) {
    Record(canvasImage, outerWidth, outerHeight, std::nullopt);
}

void ImageHistory::SetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight,
                                  const ReversibleChange& change) {
    if (!Patchable(head_, canvasImage)) {
        Record(canvasImage, outerWidth, outerHeight, std::nullopt);
        return;
    }
    if (verifyChangedArea_) {
        QImage expected = head_.ToImage();
        ApplyChange(expected, change);
        if (!DifferingArea(expected, canvasImage).isEmpty()) {
            ++changedAreaMisses_;
            Record(canvasImage, outerWidth, outerHeight, std::nullopt);
            return;
        }
    }
    Record(canvasImage, outerWidth, outerHeight, std::nullopt, change);
}

QRect ImageHistory::TrustedArea(const QImage& canvasImage, std::optional<QRect> changedArea) {
    const bool plausible = changedArea &&
        (changedArea->isNull() || (changedArea->isValid() && head_.Rect().contains(*changedArea)));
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

std::size_t ImageHistory::ReusableBlocks(int newPos, int newOldest, int newNewest) const {
    std::vector<bool> live(kSlotCount, false);
    for (int s = newOldest;; s = Next(s)) {
        live[std::size_t(s)] = true;
        if (s == newNewest) break;
    }
    std::size_t n = 0;
    for (int s = 0; s < kSlotCount; ++s)
        if (s == newPos || s == newOldest || !live[std::size_t(s)]) n += slots_[std::size_t(s)].link.ReusableBlocks();
    return n;
}

void ImageHistory::Record(const QImage& canvasImage, int outerWidth, int outerHeight,
                          std::optional<QRect> changedArea, std::optional<ReversibleChange> change) {
    // Everything that can fail happens before the first change of state.
    using Kind = Patch::Kind;
    Patch link;
    std::size_t need = 0, bytes = 0;
    if (change && Patchable(head_, canvasImage)) {
        // The head takes the canvas's pixels; blocks it shares are replaced.
        link.kind = Kind::Change;
        link.change = *change;
        link.area = head_.Rect();
        bytes = head_.BlockBytes();
        need = std::size_t(head_.SharedBlocks(0, head_.Height() - 1));
    } else if (Patchable(head_, canvasImage)) {
        link.area = TrustedArea(canvasImage, changedArea);
        if (!link.area.isEmpty()) {
            bytes = head_.BlockBytes();
            const int rows = head_.RowsPerBlock();
            if (2 * link.area.width() >= head_.Width()) {
                // A wide change: the head's blocks of those rows become the
                // patch as they are, and the head takes fresh ones.
                link.kind = Kind::Rows;
                link.firstBlock = link.area.top() / rows;
                need = std::size_t(link.area.bottom() / rows - link.firstBlock + 1);
            } else {
                link.kind = Kind::Area;
                link.pixels = CopyArea(head_, link.area);
                need = std::size_t(head_.SharedBlocks(link.area.top(), link.area.bottom()));
            }
        }
    } else {
        link.kind = Kind::Whole;
        const BlockPicture::Layout layout = BlockPicture::LayoutOf(canvasImage.size(), canvasImage.format());
        need = std::size_t(layout.blocks);
        bytes = layout.blockBytes;
    }
    const int newPos = Next(bufferPos_);
    // A full ring overwrites its oldest snapshot.
    const int newOldest = bufferOldest_ == newPos ? Next(bufferOldest_) : bufferOldest_;
    if (need > 0) ReserveBlocks(need, bytes, ReusableBlocks(newPos, newOldest, newPos));

    pool_->Hold();
    bufferPos_ = newPos;
    Slot& slot = slots_[bufferPos_];
    slot = Slot{};
    slot.outerWidth = outerWidth;
    slot.outerHeight = outerHeight;
    bufferNewest_ = bufferPos_;
    bufferOldest_ = newOldest;
    ReleaseUnreachable();  // the dropped snapshots' blocks wait in the pool

    switch (link.kind) {
        case Kind::Rows: {
            const int rows = head_.RowsPerBlock();
            const int last = link.area.bottom() / rows;
            link.rowsBlockBytes = head_.BlockBytes();
            link.rowsBytes = head_.BlockRowBytes(link.firstBlock, last);
            for (int b = link.firstBlock; b <= last; ++b) {
                link.rows.push_back(std::move(head_.BlockAt(b)));
                head_.BlockAt(b) = pool_->Take(bytes);
            }
            const int top = link.firstBlock * rows, bottom = std::min(head_.Height(), (last + 1) * rows);
            head_.CopyFrom(canvasImage, QRect(0, top, head_.Width(), bottom - top));
            break;
        }
        case Kind::Area:
            head_.MakeWritable(link.area.top(), link.area.bottom(), *pool_);
            head_.CopyFrom(canvasImage, link.area);
            break;
        case Kind::Whole:
            link.whole = std::move(head_);
            head_ = BlockPicture::FromImage(canvasImage, *pool_);
            break;
        case Kind::Change:
            head_.ReplaceShared(*pool_);
            head_.CopyFrom(canvasImage, head_.Rect());
            break;
        case Kind::None: break;
    }
    slot.link = std::move(link);
    ReleasePool();
}

std::optional<HistorySnapshot> ImageHistory::Undo() {
    if (!CanUndo()) return std::nullopt;
    const QRect changed = SwapWithHead(slots_[bufferPos_].link);
    bufferPos_ = Prev(bufferPos_);
    HistorySnapshot s = Current();
    s.changed = changed;
    return s;
}

std::optional<HistorySnapshot> ImageHistory::Redo() {
    if (!CanRedo()) return std::nullopt;
    const int pos = Next(bufferPos_);
    const QRect changed = SwapWithHead(slots_[pos].link);
    bufferPos_ = pos;
    HistorySnapshot s = Current();
    s.changed = changed;
    return s;
}

HistorySnapshot ImageHistory::Current() const {
    const Slot& slot = slots_[bufferPos_];
    return HistorySnapshot{head_, slot.outerWidth, slot.outerHeight, QRect()};
}

std::size_t ImageHistory::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + head_.MemoryBytes() + pool_->FreeBytes();
    for (const Slot& slot : slots_) bytes += slot.link.MemoryBytes();
    return bytes;
}

// Exchanges the head's pixels with the patch's: afterwards the head shows the
// other snapshot and the patch holds what the head showed, ready for the step
// back. Returns where the head changed.
QRect ImageHistory::SwapWithHead(Patch& patch) {
    using Kind = Patch::Kind;
    switch (patch.kind) {
        case Kind::None: return {};
        case Kind::Whole:
            std::swap(head_, patch.whole);
            return head_.Rect();
        case Kind::Rows:
            for (std::size_t i = 0; i < patch.rows.size(); ++i)
                std::swap(head_.BlockAt(patch.firstBlock + int(i)), patch.rows[i]);
            return patch.area;
        case Kind::Change: {
            if (head_.Writable()) {
                auto row = [&](int y) { return head_.Row(y); };
                ApplyRows(patch.change, head_.Width(), head_.Height(), row, row);
                return patch.area;
            }
            // Blocks the canvas still shows are not written: the changed
            // picture goes into fresh blocks.
            ReserveBlocks(std::size_t(head_.BlockCount()), head_.BlockBytes(), 0);
            pool_->Hold();
            BlockPicture next = BlockPicture::Uninitialized(head_.Size(), head_.Format(), *pool_);
            ApplyRows(patch.change, head_.Width(), head_.Height(), [&](int y) { return head_.ConstRow(y); },
                      [&](int y) { return next.Row(y); });
            head_ = std::move(next);
            ReleasePool();
            return patch.area;
        }
        case Kind::Area: break;
    }
    const QRect& r = patch.area;
    // A block the canvas still shows as its picture is copied before writing.
    const int shared = head_.SharedBlocks(r.top(), r.bottom());
    if (shared > 0) {
        ReserveBlocks(std::size_t(shared), head_.BlockBytes(), 0);
        pool_->Hold();
        head_.MakeWritable(r.top(), r.bottom(), *pool_);
        ReleasePool();
    }
    for (int y = 0; y < r.height(); ++y) {
        auto* a = reinterpret_cast<uint32_t*>(head_.Row(r.top() + y)) + r.left();
        auto* b = reinterpret_cast<uint32_t*>(patch.pixels.scanLine(y));
        std::swap_ranges(a, a + r.width(), b);
    }
    return r;
}

// Drops what no Undo or Redo can reach any more: the link of the oldest slot
// and the slots outside BufferOldest..BufferNewest.
void ImageHistory::ReleaseUnreachable() {
    slots_[bufferOldest_].link = Patch{};
    for (int s = Next(bufferNewest_); s != bufferOldest_; s = Next(s)) slots_[s] = Slot{};
}

}  // namespace qp
