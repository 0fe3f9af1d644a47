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
// Drops the kept buffer.
void Clear();
}  // namespace qp::spare
