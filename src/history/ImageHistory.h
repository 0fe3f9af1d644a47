// The undo ring of one editor window: eleven snapshot slots (0..10) of the
// canvas picture and its outer size, stepped through by Undo and Redo.
//
// The ring behaves as eleven full snapshots but keeps only one full picture:
// the one of slot BufferPos (the "head"), stored in blocks of rows (see
// BlockPicture). Between two neighbouring live slots it keeps a patch of
// whichever of the two snapshots the head does not show: the pixels of a
// narrow changed area, the head's blocks of the changed rows when the change
// spans at least half the width, or the whole picture when the size or pixel
// format changed. Undo and Redo swap the patch with the head (blocks by
// handing them over, without copying), so one patch serves both directions
// and a step costs the size of its change, not of the picture.
//
// A change the history can compute both ways (a color inversion, a flip)
// keeps no pixels at all: its link names the change, and Undo and Redo apply
// it to the head.
//
// A step that changes every row, or whose link keeps none of the head's
// pixels, copies nothing: the head becomes a view of the canvas image's own
// rows (BlockPicture::Adopt), which the canvas then shares until its next
// change. The canvas gives itself pixels of its own before that change
// (Surface::DetachImage), in a buffer prepared meanwhile or in the memory of
// a picture a step let go (see spare::PrepareAhead); Undo and Redo hand out
// such a view, which the canvas shows without a copy.
//
// Blocks come from a pool of the history's own: the blocks of the snapshot a
// record drops (the oldest of a full ring, or the steps ahead after Undo) are
// the ones the new step takes, and the pool keeps up to a picture's worth of
// free blocks between steps, so in steady state a step allocates nothing.
//
// Counters follow the ring rules: the slot after i is i + 1 and after 10 is 0;
// the slot before i is i - 1 and before 0 is 10. All three are 0 at start and
// after every ResetImageBuffer.
//
// Every operation either completes or, when memory runs out, throws
// qp::StepFailed and leaves the history exactly as it was.
//
// What the editor window does around this class:
//
//   SetImageBuffer()  (after a finished change is on the canvas)
//       history.SetImageBuffer(canvas image, outer width, outer height,
//                              area changed since the last record/reset);
//       Modified = true; mnuUndo enabled = CanUndo(); mnuRedo enabled = CanRedo();
//       when the history now shares the canvas image's pixels, have the
//       buffer for the canvas's next change prepared (spare::PrepareAhead).
//
//   ResetImageBuffer()  (after a new picture is on the canvas)
//       history.ResetImageBuffer(canvas image, outer width, outer height);
//       forget the changed area tracked so far; menus from CanUndo()/CanRedo();
//       Modified is not touched.
//
//   Undo  (mnuUndo and key character 26 on the canvas or the selection)
//       if !CanUndo(): nothing at all.  Leave the zoomed view; drop a showing
//       selection (may record) and focus the canvas, or else run the finish
//       step; then s = history.Undo(); put s->picture on the canvas (only
//       s->changed plus the area changed since the last record need copying
//       when the size stayed), set the canvas's outer size to
//       s->outerWidth x s->outerHeight; forget the changed area tracked so
//       far (the canvas now equals the head); menus from CanUndo()/CanRedo();
//       re-place handles and scroll bars.
//
//   Redo  (mnuRedo)
//       if !CanRedo(): nothing.  Leave the zoomed view; hide a showing
//       selection without dropping it and disable Cut/Copy/Delete/Crop;
//       s = history.Redo(); put it on the canvas as for Undo and forget the
//       changed area; menus; run the finish step; re-place handles and scroll
//       bars.
//
//   The picture handed out shares its blocks with the head and may become
//   the canvas's base picture: the history copies a shared block before it
//   writes it, so the picture handed out never changes.
//
//   The changed area must cover every pixel that differs from the last
//   recorded (or reset, undone, redone) picture. If the canvas's own dirty
//   tracking is also consumed by repaints, keep a separate union for the
//   history. An area reaching outside the picture is taken as a sign that the
//   tracking is off: the history then compares the whole picture itself.
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/blockpicture.h"

namespace qp {

// A change of the whole picture that the history can compute both ways.
// The inversion and the flips are their own inverse. A quarter turn of a
// w x h picture gives an h x w one that shows at (x, y) the pixel before it
// at (y + shift, end - x) (clockwise) or (end - y, x + shift)
// (anticlockwise); its inverse is the turn the other way with -shift. A
// turn placed off centre loses a row or a column and shows the background
// in another: the history keeps such pixels, and any others its caller's
// turn did not carry over, as pixels.
struct ReversibleChange {
    enum class Kind { Xor, FlipHorizontal, FlipVertical, TurnClockwise, TurnAnticlockwise };
    Kind kind = Kind::Xor;
    uint32_t mask = 0;  // Xor: the bits every pixel is XORed with
    int shift = 0;      // turns: see above
    int end = 0;

    bool IsTurn() const { return kind == Kind::TurnClockwise || kind == Kind::TurnAnticlockwise; }
};

// The change that undoes `change` (itself, but for the turns).
ReversibleChange Inverse(const ReversibleChange& change);
// The size of a picture of `size` after the change.
QSize ChangedSize(QSize size, const ReversibleChange& change);

// Applies the change to a 32-bit picture (a turn gives a new picture, whose
// pixels with no source are black).
void ApplyChange(QImage& picture, const ReversibleChange& change);

// The pixels of a picture that a quarter turn of its neighbour in the ring
// does not give: those outside the area the turn fills, row by row, and
// those inside it that differ, as positions (y x width + x) and values.
struct TurnPixels {
    std::vector<uint32_t> outside, at, value;
    std::size_t Count() const { return outside.size() + at.size(); }
    std::size_t Bytes() const { return (outside.capacity() + at.capacity() + value.capacity()) * sizeof(uint32_t); }
};

// What a slot holds: the canvas picture and its outer size in twips.
struct HistorySnapshot {
    BlockPicture picture;
    int outerWidth = 0;
    int outerHeight = 0;
    // Where this picture differs from the one shown before the step (the
    // whole picture when the size or format changed; empty: no pixel).
    QRect changed;
    QImage Image() const { return picture.ToImage(); }
};

class ImageHistory {
public:
    static constexpr int kSlotCount = 11;  // slots 0..10: at most ten Undo steps

    // Empty history: counters 0, slot 0 holds a null picture of size 0 x 0.
    ImageHistory() = default;

    // Empties the history; the given picture becomes the only snapshot
    // (slot 0) and slots 1..10 are released.
    void ResetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight);
    // The same with a picture equal to the canvas image, such as a freshly
    // loaded base picture: the head shows the picture's own rows instead of
    // copying them (a write to the picture detaches it from the history's
    // shallow copy, as for any QImage).
    void ResetImageBufferShared(const QImage& unwrittenPicture, int outerWidth, int outerHeight);

    // Records a new snapshot in the slot after BufferPos. `changedArea` is the
    // area that differs from the snapshot at BufferPos (an empty rect: nothing
    // changed). It is trusted when it lies inside the picture and the picture
    // kept its size and format; otherwise the history works it out itself.
    void SetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight,
                        const QRect& changedArea);
    // Same, finding the changed area by comparing the whole picture.
    void SetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight);
    // Records a canvas that is `change` applied to the snapshot at
    // BufferPos (nothing else drawn since): the step keeps no pixels (a
    // quarter turn only those it does not carry over). A canvas of another
    // size or format is recorded by comparison instead.
    void SetImageBuffer(const QImage& canvasImage, int outerWidth, int outerHeight,
                        const ReversibleChange& change);

    // Steps back (forward) one slot and returns the snapshot to put on the
    // canvas; nothing happens and nullopt comes back while the step is not
    // possible. The returned picture shares blocks with the history, which
    // never writes a shared block.
    std::optional<HistorySnapshot> Undo();
    std::optional<HistorySnapshot> Redo();

    // The enabled states of "&Undo" and "&Redo".
    bool CanUndo() const { return bufferPos_ != bufferOldest_; }
    bool CanRedo() const { return bufferPos_ != bufferNewest_; }

    int BufferPos() const { return bufferPos_; }
    int BufferOldest() const { return bufferOldest_; }
    int BufferNewest() const { return bufferNewest_; }

    // The snapshot of slot BufferPos.
    HistorySnapshot Current() const;

    // Bytes held by the history's pictures and patches (a block shared with
    // a picture handed out counts once, with the head) and by the blocks its
    // pool keeps for the next step.
    std::size_t MemoryBytes() const;
    // Of those, what the steps keep: everything but the head's picture, the
    // pool's free blocks and the picture kept for the step back over the
    // last quarter turn undone or redone (which takes their place).
    std::size_t StepBytes() const;

    // When on, a given changed area is checked against a full comparison and
    // the compared area is used if the given one misses a change; a given
    // reversible change is checked likewise and the step recorded by
    // comparison if it does not give the canvas (for tests of callers; costs
    // one pass over the picture per record).
    void SetVerifyChangedArea(bool on) { verifyChangedArea_ = on; }
    // Records whose given changed area missed a change (while verifying).
    int ChangedAreaMisses() const { return changedAreaMisses_; }

    static constexpr int Next(int slot) { return slot == kSlotCount - 1 ? 0 : slot + 1; }
    static constexpr int Prev(int slot) { return slot == 0 ? kSlotCount - 1 : slot - 1; }

private:
    // Link between a slot and the slot before it: the pixels of whichever of
    // the two snapshots the head does not currently show.
    struct Patch {
        enum class Kind { None, Area, Rows, Whole, Change, Turn };
        Kind kind = Kind::None;
        QRect area;                          // the changed area (Area, Rows)
        QImage pixels;                       // Area: the pixels of `area`
        int firstBlock = 0;                  // Rows: the head's blocks from here
        std::vector<BlockPool::Block> rows;  // Rows: the other picture's blocks
        std::size_t rowsBytes = 0;           // Rows: bytes of their pixel rows
        std::size_t rowsBlockBytes = 0;      // Rows: size of each block
        BlockPicture whole;                  // Whole: the complete other picture
        ReversibleChange change;             // Change, Turn: gives the other picture
        // Turn: the pixels `change` does not carry over: those of the other
        // picture, which the step sets after the turn, and those of the
        // head's, for the step back.
        TurnPixels fixOther, fixHead;
        std::size_t MemoryBytes() const;
        // Pool blocks that only this patch holds.
        std::size_t ReusableBlocks() const;
    };
    struct Slot {
        int outerWidth = 0;
        int outerHeight = 0;
        Patch link;  // to the slot before; unused for BufferOldest
    };

    void Record(const QImage& canvasImage, int outerWidth, int outerHeight,
                std::optional<QRect> changedArea, std::optional<ReversibleChange> change = std::nullopt);
    bool TurnPatch(const QImage& canvasImage, const ReversibleChange& turn, Patch& link);
    QRect TrustedArea(const QImage& canvasImage, std::optional<QRect> changedArea);
    // Pool blocks of the links a record is about to drop that nobody else holds.
    std::size_t ReusableBlocks(int newPos, int newOldest, int newNewest) const;
    void ReserveBlocks(std::size_t count, std::size_t bytes, std::size_t reusable);
    QRect SwapWithHead(Patch& patch);
    void ReleaseUnreachable();
    void ReleasePool();
    void DropTurnCache();

    std::shared_ptr<BlockPool> pool_ = BlockPool::Create();
    BlockPicture head_;  // picture of slot BufferPos
    // After Undo or Redo over a quarter turn: the picture the head showed
    // before, which the step back over the same link gives (an undone turn
    // redone, or a redone one undone, costs no turn).
    BlockPicture turnCache_;
    const Patch* turnCacheFor_ = nullptr;
    std::array<Slot, kSlotCount> slots_{};
    int bufferPos_ = 0;
    int bufferOldest_ = 0;
    int bufferNewest_ = 0;
    bool verifyChangedArea_ = false;
    int changedAreaMisses_ = 0;
};

// Bounding box of the pixels that differ between two pictures of equal size
// and 32-bit format; an empty rect when they are equal.
QRect DifferingArea(const QImage& a, const QImage& b);
QRect DifferingArea(const BlockPicture& a, const QImage& b);

}  // namespace qp
