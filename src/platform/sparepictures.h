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
// Drops the kept buffer, and the memory given back that waits (below).
void Clear();

// Memory of large buffers given back. When the last copy of a large buffer
// from NewPicture goes, its memory (all written, on large pages) waits for
// reuse as 2 MB areas of a block pool (see BlockPool) until the pool's next
// release: a history that lets go of an opened picture while it copies the
// canvas into blocks of its own reuses the picture's pages instead of
// having fresh ones zeroed. Only the last buffer given back waits (so at
// most one picture's worth, until the next history step).
//
// The 2 MB areas of the large buffer that `picture` shows, when `picture`
// is its only copy (0 otherwise, also for buffers of other origin).
std::size_t ReturnableAreas(const QImage& picture);
// A 2 MB area on a 2 MB boundary of a buffer given back, or nullptr.
uchar* TakeReturnedArea();
// Gives what waits back to the system.
void DropReturned();
}  // namespace qp::spare
