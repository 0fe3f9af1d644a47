// Small rasteriser behind the picture surface. Every primitive is turned into
// a Coverage (the set of pixels of one drawing pass, kept as row spans) and
// then applied to the image in one go, so each pixel of a pass is touched
// exactly once whatever the raster mode: drawing a figure twice in XOR pen
// restores every pixel.
//
// Pixel rules (pixel (x, y) is the unit square whose centre is (x, y)):
// - lines include both end points; the minor coordinate of the pixel at major
//   step k is the exact value rounded half up, computed from the end point
//   with the smaller major coordinate, so a line and its reverse cover the
//   same pixels;
// - a pen of width w is a round dab of w x w pixels (square up to w = 3)
//   swept along the one-pixel path;
// - the dotted pen (width 1 only; wider pens are solid) sets every other
//   pixel of the path, starting with the first;
// - closed figures are row shapes: the outline is the set of inside pixels
//   with a 4-neighbour outside, the fill is the rest of the inside minus
//   the (possibly thick) outline, so outline and fill never overlap.
#pragma once

#include "platform/surface.h"

#include <QPointF>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

namespace qp::raster {

struct Span {
    int y, x0, x1;  // inclusive
};

// Pixels of one pass, clipped to a rectangle.
class Coverage {
public:
    explicit Coverage(const QRect& clip) : clip_(clip) {}

    const QRect& Clip() const { return clip_; }
    void AddSpan(int64_t y, int64_t x0, int64_t x1);  // inclusive, clipped
    void AddPixel(int64_t x, int64_t y) { AddSpan(y, x, x); }
    // Removes the pixels of other from this coverage.
    void Subtract(const Coverage& other);
    // Spans sorted by row and column, disjoint and not touching.
    const std::vector<Span>& Spans() const;
    QRect Bounds() const;
    bool IsEmpty() const { return Spans().empty(); }

private:
    void Normalize() const;

    QRect clip_;
    mutable std::vector<Span> spans_;
    mutable bool normalized_ = true;
    mutable std::vector<int> lastInRow_;  // index of each row's latest span, -1 none
};

// Applies a coverage to a Format_RGB32 image in a raster mode with a color
// given as 0xffRRGGBB. Returns the bounds of the touched pixels.
QRect Apply(QImage& image, const Coverage& cov, DrawMode mode, uint32_t rgb32);
// The pixel a raster mode makes of dst.
inline uint32_t Combine(uint32_t dst, DrawMode mode, uint32_t rgb32) {
    switch (mode) {
    case DrawMode::XorPen: return dst ^ (rgb32 & 0x00ffffffu);
    case DrawMode::Invert: return dst ^ 0x00ffffffu;
    case DrawMode::CopyPen: break;
    }
    return rgb32 | 0xff000000u;
}

struct Pen {
    int width = 1;  // >= 1
    bool dotted = false;
};
// The pen of a drawing state: width clamped to a sane range, dotted only at
// width 1.
Pen PenOf(const DrawState& state);

// Fractional coordinate -> pixel (halves to even), clamped far outside any
// surface so the arithmetic below never overflows; NaN goes far outside.
int64_t ToPixel(double v);

// Outline passes.
void AddLine(Coverage& cov, int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Pen& pen);
void AddPolyline(Coverage& cov, const std::vector<QPoint>& pts, bool closed, const Pen& pen);

// A shape given row by row: row(y, xl, xr) yields the inclusive run of
// inside pixels of row y, or false when the row is empty. Rows between top
// and bottom are never empty. centre orders the dotted outline.
struct RowShape {
    int64_t top = 0, bottom = -1;
    std::function<bool(int64_t y, int64_t& xl, int64_t& xr)> row;
    QPointF centre;
};
void AddShapeOutline(Coverage& cov, const RowShape& shape, const Pen& pen);
// Inside pixels that are not on the one-pixel outline.
void AddShapeInterior(Coverage& cov, const RowShape& shape);

RowShape BoxShape(int64_t l, int64_t t, int64_t r, int64_t b);
// Ellipse of centre (cx, cy) and radii rx, ry (radii below half a pixel
// count as half a pixel, so a flat ellipse is a one-pixel line).
RowShape EllipseShape(double cx, double cy, double rx, double ry);
// Rectangle l..r, t..b (inclusive) whose corners are rounded by an ellipse
// of w x h pixels.
RowShape RoundRectShape(int64_t l, int64_t t, int64_t r, int64_t b, int64_t w, int64_t h);

// Dotted outline of the box l..r, t..b (inclusive), traced clockwise from
// the top-left corner.
void AddDottedBox(Coverage& cov, int64_t l, int64_t t, int64_t r, int64_t b);

// Inside of a closed polygon by the alternate (even-odd) rule, sampled at
// pixel centres.
void AddPolygonFill(Coverage& cov, const std::vector<QPoint>& pts);

// Points of a cubic Bezier segment flattened to pixels (end points exact).
std::vector<QPoint> FlattenBezier(QPoint p0, QPoint p1, QPoint p2, QPoint p3);

// Replaces every pixel of the 4-connected area of the color found at (x, y)
// by rgb32. Returns the bounds of the changed pixels (empty when nothing
// changed). Iterative scanline fill; no recursion.
QRect FloodFillArea(QImage& image, int x, int y, uint32_t rgb32);

}  // namespace qp::raster
