// Picture buffers (Format_RGB32) left over when a picture changes its size,
// kept for the next change back: a quarter turn and its Undo and Redo swap
// between two sizes, and each then finds the buffer of the other size
// waiting instead of taking fresh memory from the system (a fresh picture
// costs a page fault for every 4 kB it is written to).
//
// One user-interface thread uses it; the buffer kept is the last one given
// (a picture's worth of memory at most).
#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>

namespace qp::spare {

// A w x h Format_RGB32 buffer with undefined pixels: the kept one when it
// has that size, else a new one (null when memory runs out).
QImage Take(QSize size);
// A new w x h Format_RGB32 buffer with undefined pixels (null when memory
// runs out). A large one lies on large-page boundaries with the system
// asked for large pages, so writing it costs a page fault per 2 MB, not per
// 4 kB.
QImage NewPicture(QSize size);
// Keeps the buffer for a later Take when nobody else holds its pixels; it
// replaces the buffer kept so far.
void Give(QImage&& picture);
// Drops the kept buffer, the one being prepared, and the memory given back
// that waits (below).
void Clear();

// Prepares a w x h buffer for the next Take on another thread, every page
// of it written once, unless one of that size waits already (kept, being
// prepared, or the memory of a large buffer given back, below). The editor
// asks for one after a step whose picture the history and the canvas share:
// the next change of the canvas needs pixels of its own, and fresh memory
// costs a page fault and the system's zeroing for every page written,
// better spent while the user looks at the result than in the next command.
void PrepareAhead(QSize size);

// Memory of large buffers given back. When the last copy of a large buffer
// from NewPicture goes, its memory (all written, on large pages) waits for
// reuse: as a whole by the next Take of a picture it holds, or as 2 MB
// areas of a block pool (see BlockPool). A history step that drops its
// oldest picture thus hands that memory to the canvas's next change instead
// of having fresh pages zeroed. Only the last buffer given back waits (so at
// most one picture's worth).
//
// The 2 MB areas of the large buffer that `picture` shows, when `picture`
// is its only copy (0 otherwise, also for buffers of other origin).
std::size_t ReturnableAreas(const QImage& picture);
// A 2 MB area on a 2 MB boundary of a buffer given back, or nullptr.
uchar* TakeReturnedArea();
// Gives what waits back to the system.
void DropReturned();
}  // namespace qp::spare
