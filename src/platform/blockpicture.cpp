#include "platform/blockpicture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qp {

namespace {

// A fresh pool block, every page of it written once. The last block of a
// picture fills only part of its rows, and a block moves to other places as
// the ring turns: a page never written would cost a page fault on a later
// lap, long after the history reached its size.
uchar* NewPoolBlock() { return new uchar[BlockPool::kBlockBytes](); }

}  // namespace

BlockPool::~BlockPool() {
    for (uchar* b : free_) delete[] b;
    for (auto& [bytes, b] : odd_) delete[] b;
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
    uchar* raw = nullptr;
    if (!free_.empty()) {
        raw = free_.back();
        free_.pop_back();
    } else {
        raw = NewPoolBlock();
    }
    // The block comes back here when its last holder lets go; the pool lives
    // as long as any of its blocks.
    return Block(raw, [pool = shared_from_this()](uchar* b) { pool->GiveBack(b); });
}

void BlockPool::Reserve(std::size_t n) {
    if (free_.size() >= n) return;
    const std::size_t before = free_.size();
    try {
        free_.reserve(n);
        while (free_.size() < n) free_.push_back(NewPoolBlock());
    } catch (...) {
        while (free_.size() > before) {
            delete[] free_.back();
            free_.pop_back();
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
    if (holding_ || free_.size() < keep_) {
        try {
            free_.push_back(block);
            return;
        } catch (...) {
        }
    }
    delete[] block;
}

void BlockPool::Release(std::size_t keep) {
    holding_ = false;
    keep_ = keep;
    for (auto& [bytes, b] : odd_) delete[] b;
    odd_.clear();
    while (free_.size() > keep_) {
        delete[] free_.back();
        free_.pop_back();
    }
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

int BlockPicture::SharedBlocks(int top, int bottom) const {
    int n = 0;
    for (int b = top / rowsPerBlock_; b <= bottom / rowsPerBlock_; ++b) n += Shares(b) ? 1 : 0;
    return n;
}

void BlockPicture::MakeWritable(int top, int bottom, BlockPool& pool) {
    for (int b = top / rowsPerBlock_; b <= bottom / rowsPerBlock_; ++b) {
        if (!Shares(b)) continue;
        BlockPool::Block own = pool.Take(blockBytes_);
        std::memcpy(own.get(), blocks_[std::size_t(b)].get(), blockBytes_);
        blocks_[std::size_t(b)] = std::move(own);
    }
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
