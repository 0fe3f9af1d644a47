#include "history/ImageHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "app/mdlGeneral.h"
#include "imageops/mdlEffect.h"
#include "platform/sparepictures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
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

// Whether the head can show the canvas's own pixels (BlockPicture::Adopt)
// instead of a copy of them: an unpadded picture, as every 32-bit one is.
bool Adoptable(const QImage& canvas) {
    const BlockPicture::Layout l = BlockPicture::LayoutOf(canvas.size(), canvas.format());
    return l.blocks > 0 && std::size_t(canvas.bytesPerLine()) == l.rowBytes;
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

// The geometry of a quarter turn: the turned picture shows at (x, y) the
// source pixel (SourceX(x, y), SourceY(x, y)); the source row depends on x
// alone, the source column on y alone.
struct TurnMap {
    bool clockwise;
    int shift, end;
    explicit TurnMap(const ReversibleChange& c)
        : clockwise(c.kind == ReversibleChange::Kind::TurnClockwise), shift(c.shift), end(c.end) {}
    int SourceY(int x) const { return clockwise ? end - x : x + shift; }
    int SourceX(int y) const { return clockwise ? y + shift : end - y; }
    // The area of the turned picture (of size `to`) whose sources lie in a
    // picture of size `from`, and the area of those sources.
    QRect Carried(QSize from, QSize to) const {
        const int x0 = clockwise ? end - from.height() + 1 : -shift;
        const int y0 = clockwise ? -shift : end - from.width() + 1;
        return QRect(x0, y0, from.height(), from.width()) & QRect(QPoint(0, 0), to);
    }
    QRect Sources(const QRect& carried) const {
        if (carried.isEmpty()) return {};
        const int xa = SourceX(carried.top()), xb = SourceX(carried.bottom());
        const int ya = SourceY(carried.left()), yb = SourceY(carried.right());
        return QRect(QPoint(std::min(xa, xb), std::min(ya, yb)), QPoint(std::max(xa, xb), std::max(ya, yb)));
    }
};

// Visits the carried area of a turn in tiles: for each tile, the source
// rows of its columns are looked up once, and `block` gets four by four
// pixels (as four rows of four turned pixels) where it can, `pixel` single
// ones elsewhere. `from(y)` gives the source row y.
template <class From, class Block, class Pixel>
void VisitTurn(const TurnMap& m, const QRect& area, From from, Block block, Pixel pixel) {
    constexpr int T = 64;
    const uint32_t* rows[T];
    for (int x0 = area.left(); x0 <= area.right(); x0 += T) {
        const int x1 = std::min(area.right(), x0 + T - 1);
        for (int x = x0; x <= x1; ++x) rows[x - x0] = reinterpret_cast<const uint32_t*>(from(m.SourceY(x)));
        for (int y0 = area.top(); y0 <= area.bottom(); y0 += T) {
            const int y1 = std::min(area.bottom(), y0 + T - 1);
            int y = y0;
            for (; y + 3 <= y1; y += 4) {
                int x = x0;
#if defined(__SSE2__)
                // The four turned rows y..y + 3 read four neighbouring
                // source pixels of each source row: a transpose.
                const int column = m.clockwise ? m.SourceX(y) : m.SourceX(y + 3);
                for (; x + 3 <= x1; x += 4) {
                    __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(rows[x - x0] + column));
                    __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(rows[x + 1 - x0] + column));
                    __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(rows[x + 2 - x0] + column));
                    __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(rows[x + 3 - x0] + column));
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    alignas(16) uint32_t turned[4][4];
                    _mm_store_ps(reinterpret_cast<float*>(turned[m.clockwise ? 0 : 3]), r0);
                    _mm_store_ps(reinterpret_cast<float*>(turned[m.clockwise ? 1 : 2]), r1);
                    _mm_store_ps(reinterpret_cast<float*>(turned[m.clockwise ? 2 : 1]), r2);
                    _mm_store_ps(reinterpret_cast<float*>(turned[m.clockwise ? 3 : 0]), r3);
                    block(x, y, turned);
                }
#endif
                for (; x <= x1; ++x)
                    for (int j = 0; j < 4; ++j) pixel(x, y + j, rows[x - x0][m.SourceX(y + j)]);
            }
            for (; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) pixel(x, y, rows[x - x0][m.SourceX(y)]);
        }
    }
}

// Writes the carried area of the turn of `from` into `to` (rows by
// accessor; the pixels outside it are left as they are).
template <class From, class To>
void TurnRows(const TurnMap& m, const QRect& area, From from, To to) {
    VisitTurn(
        m, area, from,
        [&](int x, int y, const uint32_t (&turned)[4][4]) {
            for (int j = 0; j < 4; ++j) std::memcpy(reinterpret_cast<uint32_t*>(to(y + j)) + x, turned[j], 16);
        },
        [&](int x, int y, uint32_t v) { reinterpret_cast<uint32_t*>(to(y))[x] = v; });
}

// Calls span(y, x0, x1) for the pixels of row y outside `inside`, x0..x1
// (inclusive), row by row: the order of TurnPixels::outside.
template <class Span>
void ForOutside(QSize size, const QRect& inside, Span span) {
    for (int y = 0; y < size.height(); ++y) {
        if (inside.isEmpty() || y < inside.top() || y > inside.bottom()) {
            span(y, 0, size.width() - 1);
            continue;
        }
        if (inside.left() > 0) span(y, 0, inside.left() - 1);
        if (inside.right() < size.width() - 1) span(y, inside.right() + 1, size.width() - 1);
    }
}

// The pixels a quarter turn of `before` does not carry into `after`, for
// each of the two pictures. False when there are more than `limit` of them
// in all.
// Without `compare`, the pictures are taken to agree wherever the turn
// carries a pixel.
template <class BeforeRow>
bool TurnResidue(const TurnMap& m, QSize beforeSize, BeforeRow before, const QImage& after, std::size_t limit,
                 bool compare, TurnPixels& afterPixels, TurnPixels& beforePixels) {
    const QRect carried = m.Carried(beforeSize, after.size());
    const QRect sources = m.Sources(carried);
    const int aw = after.width(), bw = beforeSize.width();
    auto afterRow = [&](int y) { return reinterpret_cast<const uint32_t*>(after.constScanLine(y)); };
    auto beforeRow = [&](int y) { return reinterpret_cast<const uint32_t*>(before(y)); };
    // Pixels with no counterpart: everything outside the carried areas.
    std::size_t count = 0;
    ForOutside(after.size(), carried, [&](int, int x0, int x1) { count += std::size_t(x1 - x0 + 1); });
    ForOutside(beforeSize, sources, [&](int, int x0, int x1) { count += std::size_t(x1 - x0 + 1); });
    if (count > limit) return false;
    afterPixels.outside.reserve(count);
    ForOutside(after.size(), carried, [&](int y, int x0, int x1) {
        afterPixels.outside.insert(afterPixels.outside.end(), afterRow(y) + x0, afterRow(y) + x1 + 1);
    });
    ForOutside(beforeSize, sources, [&](int y, int x0, int x1) {
        beforePixels.outside.insert(beforePixels.outside.end(), beforeRow(y) + x0, beforeRow(y) + x1 + 1);
    });
    if (!compare) return true;
    bool over = false;
    auto differs = [&](int x, int y, uint32_t carriedPixel) {
        const uint32_t v = afterRow(y)[x];
        if (v == carriedPixel || over) return;
        afterPixels.at.push_back(uint32_t(y) * uint32_t(aw) + uint32_t(x));
        afterPixels.value.push_back(v);
        beforePixels.at.push_back(uint32_t(m.SourceY(x)) * uint32_t(bw) + uint32_t(m.SourceX(y)));
        beforePixels.value.push_back(carriedPixel);
        over = afterPixels.Count() + beforePixels.Count() > limit;
    };
    VisitTurn(
        m, carried, before,
        [&](int x, int y, const uint32_t (&turned)[4][4]) {
            for (int j = 0; j < 4; ++j) {
                if (std::memcmp(afterRow(y + j) + x, turned[j], 16) == 0) continue;
                for (int k = 0; k < 4; ++k) differs(x + k, y + j, turned[j][k]);
            }
        },
        differs);
    return !over;
}

// Sets the pixels of `p` that the turn from a picture of `from` size did
// not give.
void SetPixels(BlockPicture& p, const TurnMap& m, QSize from, const TurnPixels& pixels) {
    const uint32_t* next = pixels.outside.data();
    ForOutside(p.Size(), m.Carried(from, p.Size()), [&](int y, int x0, int x1) {
        std::memcpy(reinterpret_cast<uint32_t*>(p.Row(y)) + x0, next, std::size_t(x1 - x0 + 1) * 4);
        next += x1 - x0 + 1;
    });
    const uint32_t w = uint32_t(p.Width());
    for (std::size_t i = 0; i < pixels.at.size(); ++i)
        reinterpret_cast<uint32_t*>(p.Row(int(pixels.at[i] / w)))[pixels.at[i] % w] = pixels.value[i];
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

ReversibleChange Inverse(const ReversibleChange& change) {
    using Kind = ReversibleChange::Kind;
    if (!change.IsTurn()) return change;
    ReversibleChange back = change;
    back.kind = change.kind == Kind::TurnClockwise ? Kind::TurnAnticlockwise : Kind::TurnClockwise;
    back.shift = -change.shift;
    return back;
}

QSize ChangedSize(QSize size, const ReversibleChange& change) { return change.IsTurn() ? size.transposed() : size; }

void ApplyChange(QImage& picture, const ReversibleChange& change) {
    if (picture.depth() != 32) return;
    if (change.IsTurn()) {
        QImage turned(ChangedSize(picture.size(), change), picture.format());
        if (turned.isNull()) throw std::bad_alloc();
        turned.fill(0xff000000u);
        const TurnMap m(change);
        TurnRows(m, m.Carried(picture.size(), turned.size()), [&](int y) { return picture.constScanLine(y); },
                 [&](int y) { return turned.scanLine(y); });
        picture = turned;
        return;
    }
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
        case Kind::Turn: return fixOther.Bytes() + fixHead.Bytes();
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
    // As many free blocks as the head has of the pool's: a head that shows
    // an image's own pixels needs none for the next step.
    std::size_t keep = 0;
    if (head_.BlockBytes() == BlockPool::kBlockBytes)
        for (int b = 0; b < head_.BlockCount(); ++b) keep += BlockPool::Pooled(head_.BlockAt(b)) ? 1 : 0;
    keep -= std::min(keep, UniquePoolBlocks(turnCache_));  // the cache is such blocks too
    pool_->Release(keep);
}

void ImageHistory::DropTurnCache() {
    turnCache_ = BlockPicture();
    turnCacheFor_ = nullptr;
}

void ImageHistory::ResetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight) {
    std::size_t reusable = UniquePoolBlocks(head_) + UniquePoolBlocks(turnCache_);
    for (const Slot& slot : slots_) reusable += slot.link.ReusableBlocks();
    const BlockPicture::Layout layout = BlockPicture::LayoutOf(canvasImage.size(), canvasImage.format());
    ReserveBlocks(std::size_t(layout.blocks), layout.blockBytes, reusable);

    pool_->Hold();
    DropTurnCache();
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
    DropTurnCache();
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
    if (change.IsTurn()) {
        // (While verifying, the pixels the turn carries are compared, and
        // any that differ kept.)
        Record(canvasImage, outerWidth, outerHeight, std::nullopt, change);
        return;
    }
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
    std::size_t need = 0, bytes = 0, dropped = 0;
    // Whether the head lets go of its blocks before it takes the canvas's
    // pixels into new ones (the pool then reuses them, or the memory of an
    // opened picture that nothing else holds).
    bool replaceHead = false;
    // Whether the head shows the canvas's own pixels instead of a copy: a
    // step that changes every row (or whose link keeps no pixels of the
    // head) keeps the canvas's picture as it is, and the canvas's next
    // change gives the canvas pixels of its own (Surface::DetachImage), in
    // memory prepared meanwhile. The step itself copies nothing.
    bool adopt = false;
    if (change && change->IsTurn() && TurnPatch(canvasImage, *change, link)) {
        // The head takes the canvas's pixels in blocks of the new size.
        const BlockPicture::Layout layout = BlockPicture::LayoutOf(canvasImage.size(), canvasImage.format());
        need = std::size_t(layout.blocks);
        bytes = layout.blockBytes;
        dropped = UniquePoolBlocks(head_) + head_.ReturnableBlocks();
        replaceHead = true;
    } else if (change && !change->IsTurn() && Patchable(head_, canvasImage)) {
        // The head takes the canvas's pixels; blocks it shares are replaced.
        link.kind = Kind::Change;
        link.change = *change;
        link.area = head_.Rect();
        bytes = head_.BlockBytes();
        need = std::size_t(head_.SharedBlocks(0, head_.Height() - 1));
        if (const std::size_t returnable = head_.ReturnableBlocks()) {
            need = std::size_t(head_.BlockCount());
            dropped = returnable;
            replaceHead = true;
        }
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
    if (link.kind != Kind::Area && link.kind != Kind::None && Adoptable(canvasImage) &&
        (link.kind != Kind::Rows ||
         (link.firstBlock == 0 && link.area.bottom() / head_.RowsPerBlock() == head_.BlockCount() - 1))) {
        adopt = true;
        need = 0;
    }
    const int newPos = Next(bufferPos_);
    // A full ring overwrites its oldest snapshot.
    const int newOldest = bufferOldest_ == newPos ? Next(bufferOldest_) : bufferOldest_;
    if (need > 0)
        ReserveBlocks(need, bytes, ReusableBlocks(newPos, newOldest, newPos) + dropped + UniquePoolBlocks(turnCache_));

    pool_->Hold();
    DropTurnCache();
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
            if (adopt) {
                for (int b = 0; b <= last; ++b) link.rows.push_back(std::move(head_.BlockAt(b)));
                head_ = BlockPicture::Adopt(canvasImage, *pool_);
                break;
            }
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
            head_ = adopt ? BlockPicture::Adopt(canvasImage, *pool_) : BlockPicture::FromImage(canvasImage, *pool_);
            break;
        case Kind::Change:
        case Kind::Turn:
            if (adopt) {
                head_ = BlockPicture();  // its memory may serve the canvas's next change
                head_ = BlockPicture::Adopt(canvasImage, *pool_);
                break;
            }
            if (replaceHead) {
                head_ = BlockPicture();
                head_ = BlockPicture::FromImage(canvasImage, *pool_);
                break;
            }
            head_.ReplaceShared(*pool_);
            head_.CopyFrom(canvasImage, head_.Rect());
            break;
        case Kind::None: break;
    }
    slot.link = std::move(link);
    ReleasePool();
}

// A link that gives the head's picture from the canvas's by the inverse of
// the turn, and back, with the pixels the turn does not carry; false when
// the pictures do not suit one (then the step keeps the whole picture).
bool ImageHistory::TurnPatch(const QImage& canvasImage, const ReversibleChange& turn, Patch& link) {
    if (head_.IsNull() || head_.Depth() != 32 || canvasImage.format() != head_.Format() ||
        canvasImage.size() != ChangedSize(head_.Size(), turn))
        return false;
    const std::size_t pixels = std::size_t(head_.Width()) * std::size_t(head_.Height());
    if (pixels > std::numeric_limits<uint32_t>::max()) return false;
    // A turn placed off centre loses a row or a column: a few rows' worth
    // is the usual, a sixteenth of the picture more than a turn ever needs.
    const std::size_t limit = pixels / 16 + 4 * std::size_t(head_.Width() + head_.Height());
    TurnPixels canvasFix, headFix;
    try {
        if (!TurnResidue(TurnMap(turn), head_.Size(), [&](int y) { return head_.ConstRow(y); }, canvasImage, limit,
                         verifyChangedArea_, canvasFix, headFix))
            return false;
        if (!canvasFix.at.empty()) ++changedAreaMisses_;
        for (TurnPixels* p : {&canvasFix, &headFix}) {
            p->at.shrink_to_fit();
            p->value.shrink_to_fit();
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
    // The head will show the canvas: the link turns it back into the
    // picture it shows now.
    link.kind = Patch::Kind::Turn;
    link.change = Inverse(turn);
    link.area = QRect(QPoint(0, 0), canvasImage.size());
    link.fixOther = std::move(headFix);
    link.fixHead = std::move(canvasFix);
    return true;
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
    return sizeof(*this) + head_.MemoryBytes() + turnCache_.MemoryBytes() + pool_->FreeBytes() + StepBytes();
}

std::size_t ImageHistory::StepBytes() const {
    std::size_t bytes = 0;
    for (const Slot& slot : slots_) bytes += slot.link.MemoryBytes();
    return bytes;
}

// Exchanges the head's pixels with the patch's: afterwards the head shows the
// other snapshot and the patch holds what the head showed, ready for the step
// back. Returns where the head changed.
QRect ImageHistory::SwapWithHead(Patch& patch) {
    using Kind = Patch::Kind;
    // The picture kept from the last turned step serves only the step back
    // over the same link.
    if (patch.kind != Kind::Turn || turnCacheFor_ != &patch) DropTurnCache();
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
            // picture goes into a buffer of its own, which the canvas can
            // then share, or else into fresh blocks.
            if (QImage next = spare::Take(head_.Size()); !next.isNull() && head_.SameFormatAs(next) &&
                                                            Adoptable(next)) {
                ApplyRows(patch.change, head_.Width(), head_.Height(), [&](int y) { return head_.ConstRow(y); },
                          [&](int y) { return reinterpret_cast<uint32_t*>(next.scanLine(y)); });
                head_ = BlockPicture();
                head_ = BlockPicture::Adopt(next, *pool_);
                return patch.area;
            }
            ReserveBlocks(std::size_t(head_.BlockCount()), head_.BlockBytes(), 0);
            pool_->Hold();
            BlockPicture next = BlockPicture::Uninitialized(head_.Size(), head_.Format(), *pool_);
            ApplyRows(patch.change, head_.Width(), head_.Height(), [&](int y) { return head_.ConstRow(y); },
                      [&](int y) { return next.Row(y); });
            head_ = std::move(next);
            ReleasePool();
            return patch.area;
        }
        case Kind::Turn: {
            const QSize size = ChangedSize(head_.Size(), patch.change);
            BlockPicture next;
            if (turnCacheFor_ == &patch && turnCache_.Size() == size) {
                next = std::move(turnCache_);
                pool_->Hold();
            } else {
                const BlockPicture::Layout layout = BlockPicture::LayoutOf(size, head_.Format());
                ReserveBlocks(std::size_t(layout.blocks), layout.blockBytes, 0);
                pool_->Hold();
                next = BlockPicture::Uninitialized(size, head_.Format(), *pool_);
                const TurnMap m(patch.change);
                TurnRows(m, m.Carried(head_.Size(), size), [&](int y) { return head_.ConstRow(y); },
                         [&](int y) { return next.Row(y); });
                SetPixels(next, m, head_.Size(), patch.fixOther);
            }
            // The picture the head showed is what the step back over this
            // link gives: it stays, instead of the pool's free blocks, until
            // another step needs them.
            turnCache_ = std::move(head_);
            turnCacheFor_ = &patch;
            head_ = std::move(next);
            patch.change = Inverse(patch.change);
            std::swap(patch.fixOther, patch.fixHead);
            patch.area = head_.Rect();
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
