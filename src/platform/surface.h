// A picture surface: background color, base picture, persistent image and a
// drawing state, with the drawing operations the editor's tools use.
//
// Colors at this interface are 0x00BBGGRR (red in the low byte). The image is
// kept as QImage::Format_RGB32 (0xffRRGGBB in memory); conversions happen at
// the edge of each operation, never per pixel through a call in a hot loop.
//
// Coordinates are pixels of the surface. Fractional coordinates are rounded
// to the nearest pixel, halves to even (see RoundHalfEven in units.h).
// Reading a pixel outside the surface yields -1; drawing outside is clipped.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/blockpicture.h"

namespace qp {

namespace raster {
class Coverage;
struct RowShape;
}  // namespace raster

using Color = int32_t;  // 0x00BBGGRR; -1 = "no pixel"

// 0x00BBGGRR <-> 0xffRRGGBB (QImage RGB32)
constexpr uint32_t ToRgb32(Color c) {
    const uint32_t v = static_cast<uint32_t>(c);
    return 0xff000000u | ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu);
}
constexpr Color FromRgb32(uint32_t p) {
    return static_cast<Color>(((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu));
}

enum class DrawMode { Invert = 6, XorPen = 7, CopyPen = 13 };
enum class DrawStyle { Solid = 0, Dot = 2 };
enum class FillStyle { Solid = 0, Transparent = 1 };
enum class RasterOp { Copy, Invert /* SRCINVERT: dst ^= src */ };

struct DrawState {
    Color foreColor = 0;            // pen color
    int drawWidth = 1;              // pen width in pixels (>= 1)
    DrawStyle drawStyle = DrawStyle::Solid;
    DrawMode drawMode = DrawMode::CopyPen;
    Color fillColor = 0;
    FillStyle fillStyle = FillStyle::Transparent;
    QFont font;
    double currentX = 0, currentY = 0;
};

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, Color back = 0x00FFFFFF);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool IsNull() const { return image_.isNull(); }

    // --- canvas model -------------------------------------------------------
    Color BackColor() const { return backColor_; }
    // Discards everything drawn since the base picture was assigned and shows
    // the base picture over the new color.
    void SetBackColor(Color c);
    // Changes the background color and keeps the image as it is: what was
    // drawn stays, and only what is cleared or added later shows the color.
    void SetBackColorKeepImage(Color c) { backColor_ = c; }
    // Assigning a base picture discards everything drawn; a non-empty picture
    // resizes the surface to its size, an empty one keeps the size.
    void SetPicture(const QImage& picture);
    // The same for a picture kept in blocks (a history snapshot), which the
    // surface shares rather than copies. When the picture has the image's
    // size and 32-bit format and the image already equals it outside
    // `differs`, only that area is copied (and marked dirty).
    void SetPicture(const BlockPicture& picture, const QRect& differs);
    QImage Picture() const { return pictureBlocks_.IsNull() ? picture_ : pictureBlocks_.ToImage(); }
    // A surface that only keeps a picture (a hidden box such as the zoom
    // tool's unzoomed copy): an opaque 32-bit picture is its image, shared
    // rather than drawn into an image of its own; without a picture it holds
    // a single pixel of the background color, and Resize leaves it as it is.
    void SetPictureStore(bool on) { pictureStore_ = on; }
    bool IsPictureStore() const { return pictureStore_; }
    // Keeps the image: new area shows the background color, area beyond a
    // smaller size is cut off.
    void Resize(int width, int height);
    // Forgets the base picture but keeps the image as it is (an effect's
    // result then shows as drawing: a later background change discards it).
    void ForgetPicture() {
        picture_ = QImage();
        pictureBlocks_ = BlockPicture();
    }
    // Clears the drawing back to base picture over background and moves the
    // current position to (0, 0).
    void Cls();

    // The persistent image (Format_RGB32). Kernels may write it directly and
    // then call MarkDirty for the changed area.
    const QImage& Image() const { return image_; }
    QImage& Image() { return image_; }
    // Gives the image pixels of its own, in a spare buffer (see
    // spare::Take), when another holder still shows them: the history keeps
    // the picture of its last step by sharing the canvas's pixels, so the
    // first change after a step calls this before it writes (any other
    // write copies the pixels as for any shared QImage, into fresh memory).
    // keepPixels false: the caller writes every pixel anew.
    void DetachImage(bool keepPixels = true);
    // Copy of the persistent image (what snapshots and saving take).
    QImage Snapshot() const { return image_.copy(); }

    // --- change tracking ----------------------------------------------------
    // Union of everything changed since the last TakeDirty (for the widget's
    // partial repaint and for history patches).
    void MarkDirty(const QRect& r);
    void MarkAllDirty();
    QRect TakeDirty();
    QRect PeekDirty() const { return dirty_; }

    // --- drawing state ------------------------------------------------------
    DrawState& State() { return state_; }
    const DrawState& State() const { return state_; }

    // --- pixels -------------------------------------------------------------
    Color Point(int x, int y) const;          // -1 outside
    // One pixel whatever the pen width; raster mode applies. Moves the
    // current position to (x, y).
    void PSet(double x, double y, Color c);
    void PSet(double x, double y) { PSet(x, y, state_.foreColor); }

    // --- primitives (raster mode of the state applies to outline and fill) --
    // Pixel rules (details in raster.h): lines include both end points; a pen
    // of width w is a round dab of w x w pixels swept along the path, so a
    // line from P to P leaves a dot of the pen width; the dotted style sets
    // every other pixel and applies at width 1 only. Fill and outline are two
    // passes that never share a pixel, each touching its pixels once: any
    // figure drawn twice in XOR pen or invert restores every pixel.

    // Line in the pen (width, style). Moves the current position to (x2, y2).
    void Line(double x1, double y1, double x2, double y2);
    void Line(double x1, double y1, double x2, double y2, Color c);
    // Box with corners (both included): outline in the pen, inside by fill
    // style / fill color. A box of zero size leaves a dot of the pen width.
    // Moves the current position to (x2, y2).
    void Box(double x1, double y1, double x2, double y2);
    // Box with corners (both included) filled entirely with color c (the pen
    // color if not given); pen width and style do not matter. Moves the
    // current position to (x2, y2).
    void FilledBox(double x1, double y1, double x2, double y2, Color c);
    void FilledBox(double x1, double y1, double x2, double y2) {
        FilledBox(x1, y1, x2, y2, state_.foreColor);
    }
    // Circle/ellipse: radius is the horizontal radius when aspect < 1,
    // the vertical one otherwise; aspect = vertical / horizontal. Outline in
    // the pen, inside by fill style. A radius r spans the pixels from
    // centre - r to centre + r; a flat ellipse (aspect 0) is a line.
    // Moves the current position to the centre.
    void Circle(double cx, double cy, double radius, double aspect = 1.0);
    // Round rectangle with corners (x1,y1)-(x2,y2) (right/bottom exclusive as
    // the platform's RoundRect) and a corner ellipse of w x h. Outline in the
    // pen, inside by fill style; an empty rectangle draws nothing.
    void RoundRect(int x1, int y1, int x2, int y2, int w, int h);
    // Closed polygon: outline in the pen, inside by fill style with the
    // alternate fill rule. Fewer than two points draw nothing.
    void Polygon(const std::vector<QPoint>& pts);
    // One cubic Bezier segment in the pen, from p0 to p3 (both drawn).
    void PolyBezier(QPoint p0, QPoint p1, QPoint p2, QPoint p3);
    // Flood fill of the area of the surface color found at (x, y) (all
    // 4-connected pixels of exactly that color) with the fill color in the
    // raster mode (the fill style is not consulted). Outside: nothing.
    void FloodFill(int x, int y);
    // Text at the current position (its top-left), transparent background,
    // pen color, stamped without smoothing; the raster mode does not apply.
    // Advances currentX past the text; currentY stays.
    void Print(const QString& text);
    QSize TextSize(const QString& text) const;

    // Paints src(sx, sy, sw, sh) onto this surface at (dx, dy, dw, dh).
    // Negative dw / dh mirror (the destination then runs from dx + dw to
    // dx); the sizes may stretch (nearest neighbour, sampling at pixel
    // centres). Copy replaces, Invert XORs the source in. Source pixels
    // outside src leave the destination as it is. src may be Image().
    void PaintPicture(const QImage& src, int dx, int dy, int dw, int dh,
                      int sx, int sy, int sw, int sh, RasterOp op = RasterOp::Copy);
    void PaintPicture(const QImage& src, int dx, int dy, RasterOp op = RasterOp::Copy) {
        PaintPicture(src, dx, dy, src.width(), src.height(), 0, 0, src.width(), src.height(), op);
    }

private:
    void Rebuild();  // image = background + base picture
    // Applies one drawing pass in the raster mode and marks it dirty.
    void ApplyPass(const raster::Coverage& cov, Color c);
    // Fill (by fill style) then outline of a closed shape; dottedOutline
    // replaces the outline's dotted tracing where the shape has its own.
    void DrawShape(const raster::RowShape& shape, std::function<void(raster::Coverage&)> dottedOutline);

    QImage image_;
    QImage picture_;
    BlockPicture pictureBlocks_;
    Color backColor_ = 0x00FFFFFF;
    bool pictureStore_ = false;
    DrawState state_;
    QRect dirty_;
};

}  // namespace qp
