// Picture surface: canvas model, change tracking and drawing primitives.
#include "platform/surface.h"

#include "platform/raster.h"
#include "platform/sparepictures.h"
#include "platform/units.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace qp {

namespace {

using raster::Coverage;
using raster::ToPixel;

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// The device fonts are measured against: the surface's image, or a stand-in
// of the same resolution while the surface is empty.
const QPaintDevice* FontDevice(const QImage& image) {
    static const QImage standIn(1, 1, QImage::Format_RGB32);
    return image.isNull() ? static_cast<const QPaintDevice*>(&standIn) : &image;
}

// Text is stamped in whole pixels of the pen color, never blended.
QFont StampFont(const QFont& font) {
    QFont f = font;
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

}  // namespace

Surface::Surface(int width, int height, Color back) : backColor_(back) {
    image_ = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    Rebuild();
}

void Surface::Rebuild() {
    if (pictureStore_ && picture_.format() == QImage::Format_RGB32) {
        image_ = picture_;
        MarkAllDirty();
        return;
    }
    if (image_.isNull()) return;
    const bool plainBlocks = !pictureBlocks_.IsNull() && pictureBlocks_.Format() == QImage::Format_RGB32;
    const bool plainPicture = picture_.format() == QImage::Format_RGB32 && picture_.size() == image_.size();
    if (plainPicture && image_.constBits() == picture_.constBits()) {
        MarkAllDirty();  // the image shows the picture's own pixels
        return;
    }
    // Every pixel is set below.
    DetachImage(false);
    if (plainPicture) {
        // An opaque picture that covers the image: its rows are copied.
        const std::size_t bytes = std::size_t(image_.width()) * 4;
        for (int y = 0; y < image_.height(); ++y) std::memcpy(image_.scanLine(y), picture_.constScanLine(y), bytes);
        MarkAllDirty();
        return;
    }
    if (!(plainBlocks && pictureBlocks_.Size() == image_.size())) image_.fill(ToRgb32(backColor_));
    if (!picture_.isNull()) {
        QPainter p(&image_);
        p.drawImage(0, 0, picture_);
    } else if (plainBlocks) {
        // An opaque picture of the image's format: its rows are copied.
        const QRect overlap = pictureBlocks_.Rect() & image_.rect();
        if (overlap.width() == pictureBlocks_.Width()) {
            pictureBlocks_.CopyTo(image_, overlap);
        } else {
            const std::size_t bytes = std::size_t(overlap.width()) * 4;
            for (int y = 0; y < overlap.height(); ++y)
                std::memcpy(image_.scanLine(y), pictureBlocks_.ConstRow(y), bytes);
        }
    } else if (!pictureBlocks_.IsNull()) {
        QPainter p(&image_);
        p.drawImage(0, 0, pictureBlocks_.ToImage());
    }
    MarkAllDirty();
}

void Surface::SetBackColor(Color c) {
    backColor_ = c;
    Rebuild();
}

void Surface::SetPicture(const BlockPicture& picture, const QRect& differs) {
    const bool known = !picture.IsNull() && picture.Size() == image_.size() &&
                       picture.Format() == QImage::Format_RGB32 && image_.format() == QImage::Format_RGB32 &&
                       (differs.isNull() || image_.rect().contains(differs));
    picture_ = QImage();
    pictureBlocks_ = picture;
    if (known && image_.format() == QImage::Format_RGB32) {
        // A picture that is the pixels of one image (the history's picture
        // of a whole-picture step): the image shares them, no copy.
        if (QImage adopted = picture.AdoptedImage(); !adopted.isNull()) {
            spare::Give(std::move(image_));
            image_ = std::move(adopted);
            MarkDirty(differs);
            return;
        }
    }
    if (!known) {
        if (!picture.IsNull() && picture.Size() != image_.size()) {
            // A step back over a change of size: the buffer of that size
            // the change left is taken again, and this one kept for the
            // step forward.
            QImage next = spare::Take(picture.Size());
            spare::Give(std::move(image_));
            image_ = std::move(next);
        }
        Rebuild();
        return;
    }
    DetachImage(differs != image_.rect());
    pictureBlocks_.CopyTo(image_, differs);
    MarkDirty(differs);
}

void Surface::SetPicture(const QImage& picture) {
    pictureBlocks_ = BlockPicture();
    picture_ = picture;
    if (pictureStore_) {
        // The picture itself, or a single pixel: never an image of the size
        // the store had before.
        image_ = QImage();
        if (picture_.format() != QImage::Format_RGB32)
            image_ = QImage(picture_.isNull() ? QSize(1, 1) : picture_.size(), QImage::Format_RGB32);
        Rebuild();
        return;
    }
    if (picture_.format() == QImage::Format_RGB32) {
        // An opaque picture shows as it is: the image shares its pixels
        // until the first change, and the buffer it had waits for that one.
        spare::Give(std::move(image_));
        image_ = picture_;
        MarkAllDirty();
        return;
    }
    if (!picture_.isNull() && picture_.size() != image_.size()) {
        QImage next = spare::Take(picture_.size());
        spare::Give(std::move(image_));
        image_ = std::move(next);
    }
    Rebuild();
}

void Surface::DetachImage(bool keepPixels) {
    if (image_.isNull() || image_.isDetached()) return;
    QImage next = spare::Take(image_.size());
    if (next.isNull() || next.format() != image_.format() || next.bytesPerLine() != image_.bytesPerLine()) return;
    if (keepPixels) std::memcpy(next.bits(), image_.constBits(), std::size_t(image_.sizeInBytes()));
    image_ = std::move(next);
}

void Surface::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (pictureStore_ || (width == Width() && height == Height())) return;
    QImage next(width, height, QImage::Format_RGB32);
    if (!next.isNull()) {
        next.fill(ToRgb32(backColor_));
        const int w = std::min(width, Width()), h = std::min(height, Height());
        for (int y = 0; y < h; ++y)
            std::memcpy(next.scanLine(y), image_.constScanLine(y), size_t(w) * 4);
    }
    image_ = next;
    MarkAllDirty();
}

void Surface::Cls() {
    state_.currentX = state_.currentY = 0;
    Rebuild();
}

void Surface::MarkDirty(const QRect& r) { dirty_ |= r & image_.rect(); }
void Surface::MarkAllDirty() { dirty_ = image_.rect(); }
QRect Surface::TakeDirty() {
    QRect r = dirty_;
    dirty_ = QRect();
    return r;
}

Color Surface::Point(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return -1;
    return FromRgb32(reinterpret_cast<const uint32_t*>(image_.constScanLine(y))[x]);
}

void Surface::ApplyPass(const Coverage& cov, Color c) {
    MarkDirty(raster::Apply(image_, cov, state_.drawMode, ToRgb32(c)));
}

void Surface::PSet(double x, double y, Color c) {
    state_.currentX = x;
    state_.currentY = y;
    const int64_t px = ToPixel(x), py = ToPixel(y);
    if (px < 0 || py < 0 || px >= Width() || py >= Height()) return;
    uint32_t& pixel = reinterpret_cast<uint32_t*>(image_.scanLine(int(py)))[px];
    pixel = raster::Combine(pixel, state_.drawMode, ToRgb32(c));
    MarkDirty(QRect(int(px), int(py), 1, 1));
}

void Surface::Line(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, state_.foreColor); }

void Surface::Line(double x1, double y1, double x2, double y2, Color c) {
    state_.currentX = x2;
    state_.currentY = y2;
    Coverage cov(image_.rect());
    raster::AddLine(cov, ToPixel(x1), ToPixel(y1), ToPixel(x2), ToPixel(y2), raster::PenOf(state_));
    ApplyPass(cov, c);
}

void Surface::FilledBox(double x1, double y1, double x2, double y2, Color c) {
    state_.currentX = x2;
    state_.currentY = y2;
    const int64_t ax = ToPixel(x1), ay = ToPixel(y1), bx = ToPixel(x2), by = ToPixel(y2);
    const int64_t l = std::min(ax, bx), r = std::max(ax, bx);
    Coverage cov(image_.rect());
    for (int64_t y = std::max<int64_t>(std::min(ay, by), 0); y <= std::min<int64_t>(std::max(ay, by), Height() - 1); ++y)
        cov.AddSpan(y, l, r);
    ApplyPass(cov, c);
}

void Surface::DrawShape(const raster::RowShape& shape, std::function<void(Coverage&)> dottedOutline) {
    const raster::Pen pen = raster::PenOf(state_);
    // The fill and the outline are two passes that never share a pixel, so
    // in XOR pen each shows its own color and drawing twice restores all.
    Coverage outline(image_.rect());
    raster::AddShapeOutline(outline, shape, raster::Pen{pen.width, false});
    if (state_.fillStyle == FillStyle::Solid) {
        Coverage fill(image_.rect());
        raster::AddShapeInterior(fill, shape);
        fill.Subtract(outline);
        ApplyPass(fill, state_.fillColor);
    }
    if (pen.dotted) {
        Coverage dots(image_.rect());
        if (dottedOutline)
            dottedOutline(dots);
        else
            raster::AddShapeOutline(dots, shape, pen);
        ApplyPass(dots, state_.foreColor);
    } else {
        ApplyPass(outline, state_.foreColor);
    }
}

void Surface::Box(double x1, double y1, double x2, double y2) {
    state_.currentX = x2;
    state_.currentY = y2;
    const int64_t ax = ToPixel(x1), ay = ToPixel(y1), bx = ToPixel(x2), by = ToPixel(y2);
    const int64_t l = std::min(ax, bx), r = std::max(ax, bx), t = std::min(ay, by), b = std::max(ay, by);
    DrawShape(raster::BoxShape(l, t, r, b), [&](Coverage& cov) {
        if (l == r || t == b)
            raster::AddLine(cov, ax, ay, bx, by, raster::Pen{1, true});
        else
            raster::AddDottedBox(cov, l, t, r, b);
    });
}

void Surface::Circle(double cx, double cy, double radius, double aspect) {
    state_.currentX = cx;
    state_.currentY = cy;
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::isnan(radius) || std::isnan(aspect)) return;
    radius = std::fabs(radius);
    aspect = std::fabs(aspect);
    const double rx = aspect < 1 ? radius : radius / aspect;
    const double ry = aspect < 1 ? radius * aspect : radius;
    DrawShape(raster::EllipseShape(cx, cy, rx, ry), {});
}

void Surface::RoundRect(int x1, int y1, int x2, int y2, int w, int h) {
    const int64_t l = std::min(x1, x2), r = int64_t(std::max(x1, x2)) - 1;
    const int64_t t = std::min(y1, y2), b = int64_t(std::max(y1, y2)) - 1;
    if (r < l || b < t) return;
    DrawShape(raster::RoundRectShape(l, t, r, b, w, h), {});
}

void Surface::Polygon(const std::vector<QPoint>& pts) {
    if (pts.size() < 2) return;
    const raster::Pen pen = raster::PenOf(state_);
    Coverage outline(image_.rect());
    raster::AddPolyline(outline, pts, true, raster::Pen{pen.width, false});
    if (state_.fillStyle == FillStyle::Solid) {
        Coverage fill(image_.rect());
        raster::AddPolygonFill(fill, pts);
        fill.Subtract(outline);
        ApplyPass(fill, state_.fillColor);
    }
    if (pen.dotted) {
        Coverage dots(image_.rect());
        raster::AddPolyline(dots, pts, true, pen);
        ApplyPass(dots, state_.foreColor);
    } else {
        ApplyPass(outline, state_.foreColor);
    }
}

void Surface::PolyBezier(QPoint p0, QPoint p1, QPoint p2, QPoint p3) {
    Coverage cov(image_.rect());
    raster::AddPolyline(cov, raster::FlattenBezier(p0, p1, p2, p3), false, raster::PenOf(state_));
    ApplyPass(cov, state_.foreColor);
}

void Surface::FloodFill(int x, int y) {
    const Color here = Point(x, y);
    if (here == -1) return;
    // Every pixel of the area has the same color, so the raster mode gives
    // one new color for all of them.
    const uint32_t paint = raster::Combine(ToRgb32(here), state_.drawMode, ToRgb32(state_.fillColor));
    MarkDirty(raster::FloodFillArea(image_, x, y, paint));
}

void Surface::Print(const QString& text) {
    const QFont font = StampFont(state_.font);
    const QFontMetrics fm(font, FontDevice(image_));
    const QPointF origin(state_.currentX, state_.currentY);
    state_.currentX += fm.horizontalAdvance(text);
    if (image_.isNull() || text.isEmpty()) return;
    QPainter p(&image_);
    p.setFont(font);
    p.setPen(QColor::fromRgb(ToRgb32(state_.foreColor)));
    p.drawText(origin + QPointF(0, fm.ascent()), text);
    p.end();
    const QRectF box = QRectF(fm.boundingRect(text)).translated(origin + QPointF(0, fm.ascent()));
    MarkDirty(box.toAlignedRect().adjusted(-1, -1, 1, 1) | QRectF(origin, TextSize(text)).toAlignedRect());
}

QSize Surface::TextSize(const QString& text) const {
    const QFontMetrics fm(StampFont(state_.font), FontDevice(image_));
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void Surface::PaintPicture(const QImage& src, int dx, int dy, int dw, int dh,
                           int sx, int sy, int sw, int sh, RasterOp op) {
    if (image_.isNull() || src.isNull() || dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
    // A shallow copy keeps the source intact when it is this surface's own
    // image (writing below detaches the image from it).
    const QImage from = src.format() == QImage::Format_RGB32 ? src : src.convertToFormat(QImage::Format_RGB32);
    // Destination pixels are counted from the edge at dx (dy) in the
    // direction of dw (dh); a negative size runs backwards and so mirrors.
    const int64_t adw = Abs64(dw), adh = Abs64(dh), asw = Abs64(sw), ash = Abs64(sh);
    // Nearest neighbour: destination pixel t samples source pixel
    // floor((t + 1/2) * source size / destination size).
    auto sourceOf = [](int64_t s, int64_t size, int64_t t, int64_t asize, int64_t adsize) {
        const int64_t u = int64_t((__int128(2) * t + 1) * asize / (__int128(2) * adsize));
        return size > 0 ? s + u : s - 1 - u;
    };
    const int64_t x0 = dw > 0 ? dx : int64_t(dx) + dw, y0 = dh > 0 ? dy : int64_t(dy) + dh;
    const int64_t cl = std::max<int64_t>(x0, 0), cr = std::min<int64_t>(x0 + adw, Width()) - 1;
    const int64_t ct = std::max<int64_t>(y0, 0), cb = std::min<int64_t>(y0 + adh, Height()) - 1;
    if (cl > cr || ct > cb) return;

    // Source column of each destination column (-1 where it lies outside).
    std::vector<int> columns(size_t(cr - cl + 1));
    for (int64_t x = cl; x <= cr; ++x) {
        const int64_t t = dw > 0 ? x - dx : int64_t(dx) - 1 - x;
        const int64_t s = sourceOf(sx, sw, t, asw, adw);
        columns[size_t(x - cl)] = s >= 0 && s < from.width() ? int(s) : -1;
    }
    const bool straight = dw > 0 && sw > 0 && adw == asw;
    uchar* base = image_.bits();
    const qsizetype bpl = image_.bytesPerLine();
    const uchar* sbase = from.constBits();
    const qsizetype sbpl = from.bytesPerLine();
    QRect changed;
    for (int64_t y = ct; y <= cb; ++y) {
        const int64_t t = dh > 0 ? y - dy : int64_t(dy) - 1 - y;
        const int64_t sy64 = sourceOf(sy, sh, t, ash, adh);
        if (sy64 < 0 || sy64 >= from.height()) continue;
        uint32_t* out = reinterpret_cast<uint32_t*>(base + y * bpl);
        const uint32_t* in = reinterpret_cast<const uint32_t*>(sbase + sy64 * sbpl);
        if (straight && op == RasterOp::Copy) {
            // Plain copy: the valid source columns are one contiguous run.
            int64_t a = cl, b = cr;
            while (a <= b && columns[size_t(a - cl)] < 0) ++a;
            while (b >= a && columns[size_t(b - cl)] < 0) --b;
            if (a <= b) std::memcpy(out + a, in + columns[size_t(a - cl)], size_t(b - a + 1) * 4);
        } else if (op == RasterOp::Copy) {
            for (int64_t x = cl; x <= cr; ++x) {
                const int s = columns[size_t(x - cl)];
                if (s >= 0) out[x] = in[s];
            }
        } else {
            for (int64_t x = cl; x <= cr; ++x) {
                const int s = columns[size_t(x - cl)];
                if (s >= 0) out[x] ^= in[s] & 0x00ffffffu;
            }
        }
        changed |= QRect(int(cl), int(y), int(cr - cl + 1), 1);
    }
    MarkDirty(changed);
}

}  // namespace qp
