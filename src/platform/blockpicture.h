// A picture stored as blocks of whole rows. Copies of a BlockPicture share
// their blocks; a block is written only while one picture holds it, so a
// change to a few rows costs a copy of their blocks, never of the picture.
//
// Blocks of large pictures all have one size and come from a BlockPool that
// takes them back when their last holder lets go: a history that drops one
// snapshot while it records the next reuses the same memory again and again.
// The pool carves its blocks out of 2 MB areas that it asks the system to
// back with large pages and writes once when it maps them, so a picture's
// worth of fresh blocks costs a few dozen page faults instead of thousands,
// and a block that comes back waits in the pool for the next step.
//
// A picture may also be a view of the rows of an image that nobody writes
// (a freshly opened picture, or the canvas's image after a whole-picture
// step, until the canvas's next change gives the canvas pixels of its own):
// its blocks keep that image alive and are never written; a write copies
// such a block first, like a shared one.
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
    // The areas blocks are carved from (one large page each).
    static constexpr std::size_t kAreaBytes = 2 * 1024 * 1024;
    static constexpr std::size_t kAreaBlocks = kAreaBytes / kBlockBytes;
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
    // pool keeps about `keep` of them (whole areas go back to the system).
    void Hold() { holding_ = true; }
    void Release(std::size_t keep);

    // A block of a pool's own (as opposed to an odd-sized one or a view of
    // an adopted image).
    static bool Pooled(const Block& block);
    // A pool block that nobody else holds: it comes back when dropped.
    static bool Reusable(const Block& block) { return block.use_count() == 1 && Pooled(block); }

private:
    struct GiveBackTo {
        std::shared_ptr<BlockPool> pool;
        void operator()(uchar* block) const { pool->GiveBack(block); }
    };
    BlockPool() = default;
    void GiveBack(uchar* block);
    // Maps one more area and puts its blocks in the free list.
    void AddArea();
    // Returns areas whose blocks all wait in the pool until at most `keep`
    // free blocks are left (or no whole area is free).
    void Trim(std::size_t keep);

    std::vector<uchar*> free_;
    std::vector<uchar*> areas_;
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
    // A picture that shows the image's own rows without copying them; the
    // image must not be written while the picture's blocks live (its
    // blocks are never written through the picture). Images whose lines
    // are padded are copied into blocks of `pool` instead.
    static BlockPicture Adopt(const QImage& image, BlockPool& pool);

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
    // Whether a write to the block has to copy it first: another holder
    // shares it, or it shows the rows of an adopted image.
    bool Shares(int block) const;
    // Whether no block needs copying before a write.
    bool Writable() const { return SharedBlocks(0, height_ - 1) == 0; }
    // Blocks of rows top..bottom that other holders share (the ones a write
    // there has to copy first).
    int SharedBlocks(int top, int bottom) const;
    // For a view of an adopted image that nothing else holds and whose
    // memory a pool takes over when it goes (see spare::ReturnableAreas):
    // the pool blocks that memory gives. 0 otherwise.
    std::size_t ReturnableBlocks() const;
    // When the picture is exactly the rows of one adopted image, block by
    // block in order: that image (a shallow copy, never to be written while
    // the picture lives); a null image otherwise.
    QImage AdoptedImage() const;
    // Gives every block of rows top..bottom a copy of its own where another
    // holder shares it. Throws std::bad_alloc, having copied some blocks.
    void MakeWritable(int top, int bottom, BlockPool& pool);
    // Gives every shared block a fresh one of its own without copying its
    // rows (for a write of every row). Throws std::bad_alloc, having
    // replaced some blocks.
    void ReplaceShared(BlockPool& pool);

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
