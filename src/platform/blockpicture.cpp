#include "platform/blockpicture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "platform/sparepictures.h"

namespace qp {

namespace {

// The deleter of a block that shows rows of an adopted image: it keeps the
// image alive and frees nothing itself.
struct AdoptedRows {
    std::shared_ptr<const QImage> image;
    void operator()(uchar*) const {}
};

constexpr std::size_t kPageBytes = 4096;

}  // namespace

BlockPool::~BlockPool() {
    for (uchar* a : areas_) munmap(a, kAreaBytes);
    for (auto& [bytes, b] : odd_) delete[] b;
}

bool BlockPool::Pooled(const Block& block) { return std::get_deleter<GiveBackTo>(block) != nullptr; }

// A fresh area on a large-page boundary, every page of it written once: a
// block moves to other places as the ring turns, and a page never written
// would cost a page fault on a later lap, long after the history reached its
// size. With large pages the writes cost one fault per area.
void BlockPool::AddArea() {
    // Room for every block of every area: GiveBack never allocates.
    free_.reserve((areas_.size() + 1) * kAreaBlocks);
    areas_.reserve(areas_.size() + 1);
    if (uchar* returned = spare::TakeReturnedArea()) {
        // The memory of a large picture just let go: its pages are there
        // already (the writes find them, or fault in the few a picture's
        // last area did not reach).
        for (std::size_t off = 0; off < kAreaBytes; off += kPageBytes) static_cast<volatile uchar*>(returned)[off] = 0;
        areas_.push_back(returned);
        for (std::size_t i = 0; i < kAreaBlocks; ++i) free_.push_back(returned + i * kBlockBytes);
        return;
    }
    void* mapped = mmap(nullptr, 2 * kAreaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t area = (begin + kAreaBytes - 1) & ~uintptr_t(kAreaBytes - 1);
    if (area > begin) munmap(mapped, area - begin);
    const uintptr_t tail = area + kAreaBytes, end = begin + 2 * kAreaBytes;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    auto* bytes = reinterpret_cast<uchar*>(area);
#if defined(MADV_HUGEPAGE)
    madvise(bytes, kAreaBytes, MADV_HUGEPAGE);
#endif
    for (std::size_t off = 0; off < kAreaBytes; off += kPageBytes) static_cast<volatile uchar*>(bytes)[off] = 0;
    areas_.push_back(bytes);
    for (std::size_t i = 0; i < kAreaBlocks; ++i) free_.push_back(bytes + i * kBlockBytes);
}

BlockPool::Block BlockPool::Take(std::size_t bytes) {
    if (bytes != kBlockBytes) {
        uchar* raw = nullptr;
        const auto it = std::find_if(odd_.begin(), odd_.end(), [&](const auto& o) { return o.first == bytes; });
        if (it != odd_.end()) {
            raw = it->second;
            odd_.erase(it);
        } else {
            raw = new uchar[bytes];
        }
        // (A failing shared_ptr releases the block through its deleter.)
        return Block(raw, std::default_delete<uchar[]>());
    }
    if (free_.empty()) AddArea();
    uchar* raw = free_.back();
    free_.pop_back();
    // The block comes back here when its last holder lets go; the pool lives
    // as long as any of its blocks.
    return Block(raw, GiveBackTo{shared_from_this()});
}

void BlockPool::Reserve(std::size_t n) {
    const std::size_t before = areas_.size();
    try {
        while (free_.size() < n) AddArea();
    } catch (...) {
        // Only the areas just mapped go back: all their blocks are free.
        while (areas_.size() > before) {
            uchar* a = areas_.back();
            areas_.pop_back();
            free_.erase(std::remove_if(free_.begin(), free_.end(),
                                       [a](uchar* b) { return b >= a && b < a + kAreaBytes; }),
                        free_.end());
            munmap(a, kAreaBytes);
        }
        throw;
    }
}

void BlockPool::ReserveOdd(std::size_t bytes, std::size_t n) {
    const std::size_t have = std::size_t(std::count_if(odd_.begin(), odd_.end(), [&](const auto& o) { return o.first == bytes; }));
    const std::size_t before = odd_.size();
    try {
        for (std::size_t i = have; i < n; ++i) odd_.emplace_back(bytes, new uchar[bytes]);
    } catch (...) {
        while (odd_.size() > before) {
            delete[] odd_.back().second;
            odd_.pop_back();
        }
        throw;
    }
}

void BlockPool::GiveBack(uchar* block) {
    // The free list has room for every block of every area (AddArea).
    free_.push_back(block);
    if (!holding_ && free_.size() > keep_ + 4 * kAreaBlocks) Trim(keep_);
}

void BlockPool::Trim(std::size_t keep) {
    if (free_.size() <= keep) return;
    std::sort(free_.begin(), free_.end());
    std::vector<uchar*> whole;  // areas all of whose blocks are free
    try {
        whole.reserve(free_.size() / kAreaBlocks);
    } catch (...) {
        return;  // (called from block deleters and after steps: never throws)
    }
    for (std::size_t i = 0; i + kAreaBlocks <= free_.size();) {
        uchar* a = free_[i];
        if ((reinterpret_cast<uintptr_t>(a) & (kAreaBytes - 1)) == 0 && free_[i + kAreaBlocks - 1] == a + kAreaBytes - kBlockBytes) {
            whole.push_back(a);
            i += kAreaBlocks;
        } else {
            ++i;
        }
    }
    std::size_t left = free_.size();
    std::size_t count = 0;
    while (count < whole.size() && left > keep) {
        ++count;
        left -= kAreaBlocks;
    }
    if (count == 0) return;
    whole.resize(count);
    const std::vector<uchar*>& unmapped = whole;
    auto gone = [&](const uchar* b) {
        const auto base = reinterpret_cast<uchar*>(reinterpret_cast<uintptr_t>(b) & ~uintptr_t(kAreaBytes - 1));
        return std::binary_search(unmapped.begin(), unmapped.end(), base);
    };
    free_.erase(std::remove_if(free_.begin(), free_.end(), gone), free_.end());
    areas_.erase(std::remove_if(areas_.begin(), areas_.end(), gone), areas_.end());
    for (uchar* a : unmapped) munmap(a, kAreaBytes);
}

void BlockPool::Release(std::size_t keep) {
    holding_ = false;
    keep_ = keep;
    for (auto& [bytes, b] : odd_) delete[] b;
    odd_.clear();
    Trim(keep_);
}

namespace {

std::size_t RowBytesOf(int width, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return (std::size_t(width) * std::size_t(depth) + 7) / 8;
}

}  // namespace

int BlockPicture::Depth() const { return QImage::toPixelFormat(format_).bitsPerPixel(); }

BlockPicture::Layout BlockPicture::LayoutOf(QSize size, QImage::Format format) {
    Layout l;
    if (size.isEmpty()) return l;
    l.rowBytes = std::max<std::size_t>(1, RowBytesOf(size.width(), format));
    const std::size_t total = l.rowBytes * std::size_t(size.height());
    if (total <= BlockPool::kBlockBytes) {
        // A small picture is one block of its own size.
        l.rowsPerBlock = size.height();
        l.blockBytes = total;
    } else if (l.rowBytes > BlockPool::kBlockBytes) {
        l.rowsPerBlock = 1;
        l.blockBytes = l.rowBytes;
    } else {
        l.rowsPerBlock = int(BlockPool::kBlockBytes / l.rowBytes);
        l.blockBytes = BlockPool::kBlockBytes;
    }
    l.blocks = (size.height() + l.rowsPerBlock - 1) / l.rowsPerBlock;
    return l;
}

BlockPicture BlockPicture::Uninitialized(QSize size, QImage::Format format, BlockPool& pool) {
    BlockPicture p;
    const Layout l = LayoutOf(size, format);
    if (l.blocks == 0) return p;
    p.width_ = size.width();
    p.height_ = size.height();
    p.format_ = format;
    p.rowBytes_ = l.rowBytes;
    p.rowsPerBlock_ = l.rowsPerBlock;
    p.blockBytes_ = l.blockBytes;
    p.blocks_.reserve(std::size_t(l.blocks));
    for (int i = 0; i < l.blocks; ++i) p.blocks_.push_back(pool.Take(p.blockBytes_));
    return p;
}

BlockPicture BlockPicture::FromImage(const QImage& image, BlockPool& pool) {
    BlockPicture p = Uninitialized(image.size(), image.format(), pool);
    if (!p.IsNull()) p.CopyFrom(image, p.Rect());
    return p;
}

BlockPicture BlockPicture::Adopt(const QImage& image, BlockPool& pool) {
    const Layout l = LayoutOf(image.size(), image.format());
    if (l.blocks == 0) return {};
    if (std::size_t(image.bytesPerLine()) != l.rowBytes) return FromImage(image, pool);
    BlockPicture p;
    p.width_ = image.width();
    p.height_ = image.height();
    p.format_ = image.format();
    p.rowBytes_ = l.rowBytes;
    p.rowsPerBlock_ = l.rowsPerBlock;
    p.blockBytes_ = l.blockBytes;
    p.blocks_.reserve(std::size_t(l.blocks));
    const auto held = std::make_shared<const QImage>(image);
    // constBits() of the held copy: reading never detaches the image.
    auto* rows = const_cast<uchar*>(held->constBits());
    for (int i = 0; i < l.blocks; ++i)
        p.blocks_.emplace_back(rows + std::size_t(i) * std::size_t(l.rowsPerBlock) * l.rowBytes, AdoptedRows{held});
    return p;
}

std::size_t BlockPicture::ReturnableBlocks() const {
    if (blocks_.empty()) return 0;
    const auto* adopted = std::get_deleter<AdoptedRows>(blocks_.front());
    if (!adopted) return 0;
    for (const BlockPool::Block& b : blocks_)
        if (b.use_count() != 1) return 0;
    return spare::ReturnableAreas(*adopted->image) * BlockPool::kAreaBlocks;
}

QImage BlockPicture::AdoptedImage() const {
    if (blocks_.empty()) return QImage();
    const auto* first = std::get_deleter<AdoptedRows>(blocks_.front());
    if (!first || first->image->size() != Size() || first->image->format() != format_) return QImage();
    const uchar* rows = first->image->constBits();
    const std::size_t step = std::size_t(rowsPerBlock_) * rowBytes_;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const auto* a = std::get_deleter<AdoptedRows>(blocks_[i]);
        if (!a || a->image != first->image || blocks_[i].get() != rows + i * step) return QImage();
    }
    return *first->image;
}

bool BlockPicture::Shares(int block) const {
    const BlockPool::Block& b = blocks_[std::size_t(block)];
    return b.use_count() > 1 || std::get_deleter<AdoptedRows>(b) != nullptr;
}

int BlockPicture::SharedBlocks(int top, int bottom) const {
    int n = 0;
    for (int b = top / rowsPerBlock_; b <= bottom / rowsPerBlock_; ++b) n += Shares(b) ? 1 : 0;
    return n;
}

void BlockPicture::MakeWritable(int top, int bottom, BlockPool& pool) {
    for (int b = top / rowsPerBlock_; b <= bottom / rowsPerBlock_; ++b) {
        if (!Shares(b)) continue;
        BlockPool::Block own = pool.Take(blockBytes_);
        // Only the rows: an adopted image ends with its last row.
        std::memcpy(own.get(), blocks_[std::size_t(b)].get(), BlockRowBytes(b, b));
        blocks_[std::size_t(b)] = std::move(own);
    }
}

void BlockPicture::ReplaceShared(BlockPool& pool) {
    for (int b = 0; b < BlockCount(); ++b)
        if (Shares(b)) blocks_[std::size_t(b)] = pool.Take(blockBytes_);
}

void BlockPicture::CopyFrom(const QImage& image, const QRect& area) {
    const QRect r = area & Rect();
    if (r.isEmpty()) return;
    const int depthBytes = Depth() / 8;
    const std::size_t offset = std::size_t(r.left()) * std::size_t(depthBytes);
    const std::size_t bytes = depthBytes > 0 && r.width() != width_ ? std::size_t(r.width()) * depthBytes : rowBytes_;
    const std::size_t from = bytes == rowBytes_ ? 0 : offset;
    for (int y = r.top(); y <= r.bottom(); ++y) std::memcpy(Row(y) + from, image.constScanLine(y) + from, bytes);
}

void BlockPicture::CopyTo(QImage& image, const QRect& area) const {
    const QRect r = area & Rect();
    if (r.isEmpty()) return;
    const int depthBytes = Depth() / 8;
    const std::size_t offset = std::size_t(r.left()) * std::size_t(depthBytes);
    const std::size_t bytes = depthBytes > 0 && r.width() != width_ ? std::size_t(r.width()) * depthBytes : rowBytes_;
    const std::size_t from = bytes == rowBytes_ ? 0 : offset;
    uchar* base = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) std::memcpy(base + y * bpl + from, ConstRow(y) + from, bytes);
}

QImage BlockPicture::ToImage() const {
    if (IsNull()) return QImage();
    QImage image(Size(), format_);
    if (image.isNull()) throw std::bad_alloc();
    CopyTo(image, Rect());
    return image;
}

}  // namespace qp
