// A picture stored as blocks of whole rows. Copies of a BlockPicture share
// their blocks; a block is written only while one picture holds it, so a
// change to a few rows costs a copy of their blocks, never of the picture.
//
// Blocks of large pictures all have one size and come from a BlockPool that
// takes them back when their last holder lets go: a history that drops one
// snapshot while it records the next reuses the same memory again and again.
#pragma once

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace qp {

class BlockPool : public std::enable_shared_from_this<BlockPool> {
public:
    // Blocks of this size hold the rows of large pictures (a row longer than
    // a block gets a block of its own size, kept outside the pool).
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    using Block = std::shared_ptr<uchar>;

    static std::shared_ptr<BlockPool> Create() { return std::shared_ptr<BlockPool>(new BlockPool()); }
    ~BlockPool();

    // A block of `bytes` bytes (contents undefined). Throws std::bad_alloc.
    Block Take(std::size_t bytes);
    // Makes sure at least n pool-sized blocks wait in the pool (while
    // holding); throws std::bad_alloc and then leaves the pool as it was.
    void Reserve(std::size_t n);
    // Same for blocks of another size (small pictures, very long rows),
    // which the pool keeps only until Release.
    void ReserveOdd(std::size_t bytes, std::size_t n);
    std::size_t FreeBlocks() const { return free_.size(); }
    std::size_t FreeBytes() const { return free_.size() * kBlockBytes; }

    // While holding, blocks given back all stay in the pool; afterwards the
    // pool keeps at most `keep` of them.
    void Hold() { holding_ = true; }
    void Release(std::size_t keep);

private:
    BlockPool() = default;
    void GiveBack(uchar* block);

    std::vector<uchar*> free_;
    std::vector<std::pair<std::size_t, uchar*>> odd_;
    bool holding_ = false;
    std::size_t keep_ = 0;
};

class BlockPicture {
public:
    BlockPicture() = default;
    // A picture of the image's size and format, its rows copied from it.
    // Throws std::bad_alloc.
    static BlockPicture FromImage(const QImage& image, BlockPool& pool);
    // A picture whose rows are not set yet.
    static BlockPicture Uninitialized(QSize size, QImage::Format format, BlockPool& pool);

    // How a picture of that size and format is split: block count and block
    // bytes (0, 0 for an empty size).
    struct Layout {
        int blocks = 0;
        std::size_t blockBytes = 0;
        int rowsPerBlock = 1;
        std::size_t rowBytes = 0;
    };
    static Layout LayoutOf(QSize size, QImage::Format format);

    bool IsNull() const { return width_ <= 0 || height_ <= 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    QSize Size() const { return {width_, height_}; }
    QRect Rect() const { return {0, 0, width_, height_}; }
    QImage::Format Format() const { return format_; }
    int Depth() const;
    std::size_t RowBytes() const { return rowBytes_; }
    int RowsPerBlock() const { return rowsPerBlock_; }
    int BlockCount() const { return int(blocks_.size()); }
    static int BlockOfRow(int y, int rowsPerBlock) { return y / rowsPerBlock; }

    const uchar* ConstRow(int y) const {
        return blocks_[std::size_t(y / rowsPerBlock_)].get() + std::size_t(y % rowsPerBlock_) * rowBytes_;
    }
    // A row of a block this picture alone holds (see MakeWritable).
    uchar* Row(int y) { return const_cast<uchar*>(ConstRow(y)); }

    BlockPool::Block& BlockAt(int i) { return blocks_[std::size_t(i)]; }
    const BlockPool::Block& BlockAt(int i) const { return blocks_[std::size_t(i)]; }
    std::size_t BlockBytes() const { return blockBytes_; }
    bool Shares(int block) const { return blocks_[std::size_t(block)].use_count() > 1; }
    // Blocks of rows top..bottom that other holders share (the ones a write
    // there has to copy first).
    int SharedBlocks(int top, int bottom) const;
    // Gives every block of rows top..bottom a copy of its own where another
    // holder shares it. Throws std::bad_alloc, having copied some blocks.
    void MakeWritable(int top, int bottom, BlockPool& pool);

    // Copies the rows of `area` from an image of the same size and depth.
    void CopyFrom(const QImage& image, const QRect& area);
    // Copies the rows of `area` into an image of the same size and depth.
    void CopyTo(QImage& image, const QRect& area) const;
    QImage ToImage() const;
    bool SameFormatAs(const QImage& image) const {
        return !IsNull() && image.size() == Size() && image.format() == format_;
    }

    // Bytes of the rows held (a block's unused tail, less than one row, is
    // left out like any allocator's rounding).
    std::size_t MemoryBytes() const { return rowBytes_ * std::size_t(height_); }
    // Bytes of the rows of the blocks first..last.
    std::size_t BlockRowBytes(int first, int last) const {
        const int top = first * rowsPerBlock_, bottom = std::min(height_, (last + 1) * rowsPerBlock_);
        return bottom > top ? std::size_t(bottom - top) * rowBytes_ : 0;
    }

private:
    int width_ = 0, height_ = 0;
    QImage::Format format_ = QImage::Format_Invalid;
    std::size_t rowBytes_ = 0;
    int rowsPerBlock_ = 1;
    std::size_t blockBytes_ = 0;
    std::vector<BlockPool::Block> blocks_;
};

}  // namespace qp
