// Picture surface: canvas model, change tracking and drawing primitives.
#include "platform/surface.h"

#include "platform/units.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace qp {

namespace {

constexpr double kFar = 1 << 30;

int ToPixel(double v) {
    if (std::isnan(v)) return static_cast<int>(kFar);
    return static_cast<int>(RoundHalfEven(std::clamp(v, -kFar, kFar)));
}

inline void Apply(uint32_t& px, DrawMode mode, uint32_t rgb32) {
    switch (mode) {
    case DrawMode::CopyPen: px = rgb32; break;
    case DrawMode::XorPen: px ^= (rgb32 & 0x00ffffffu); break;
    case DrawMode::Invert: px ^= 0x00ffffffu; break;
    }
}

}  // namespace

Surface::Surface(int width, int height, Color back) : backColor_(back) {
    image_ = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    Rebuild();
}

void Surface::Rebuild() {
    if (image_.isNull()) return;
    image_.fill(ToRgb32(backColor_));
    if (!picture_.isNull()) {
        QPainter p(&image_);
        p.drawImage(0, 0, picture_);
    }
    MarkAllDirty();
}

void Surface::SetBackColor(Color c) {
    backColor_ = c & 0x00ffffff;
    Rebuild();
}

void Surface::SetPicture(const QImage& picture) {
    picture_ = picture;
    if (!picture_.isNull() && picture_.size() != image_.size())
        image_ = QImage(picture_.size(), QImage::Format_RGB32);
    Rebuild();
}

void Surface::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height()) return;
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

void Surface::PSet(double x, double y, Color c) {
    state_.currentX = x;
    state_.currentY = y;
    const int px = ToPixel(x), py = ToPixel(y);
    if (px < 0 || py < 0 || px >= Width() || py >= Height()) return;
    Apply(reinterpret_cast<uint32_t*>(image_.scanLine(py))[px], state_.drawMode, ToRgb32(c));
    MarkDirty(QRect(px, py, 1, 1));
}

void Surface::Line(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, state_.foreColor); }

void Surface::Line(double x1, double y1, double x2, double y2, Color c) {
    // Provisional: one-pixel Bresenham, endpoints included.
    int ax = ToPixel(x1), ay = ToPixel(y1), bx = ToPixel(x2), by = ToPixel(y2);
    state_.currentX = x2;
    state_.currentY = y2;
    const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    int err = dx + dy;
    const uint32_t v = ToRgb32(c);
    for (int guard = 0; guard < 1 << 16; ++guard) {
        if (ax >= 0 && ay >= 0 && ax < Width() && ay < Height()) {
            Apply(reinterpret_cast<uint32_t*>(image_.scanLine(ay))[ax], state_.drawMode, v);
            MarkDirty(QRect(ax, ay, 1, 1));
        }
        if (ax == bx && ay == by) break;
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; ax += sx; }
        if (e2 <= dx) { err += dx; ay += sy; }
    }
}

void Surface::FilledBox(double x1, double y1, double x2, double y2, Color c) {
    state_.currentX = x2;
    state_.currentY = y2;
    QRect r = QRect(QPoint(ToPixel(x1), ToPixel(y1)), QPoint(ToPixel(x2), ToPixel(y2))).normalized();
    r &= image_.rect();
    if (r.isEmpty()) return;
    const uint32_t v = ToRgb32(c);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(image_.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) Apply(row[x], state_.drawMode, v);
    }
    MarkDirty(r);
}

void Surface::Box(double x1, double y1, double x2, double y2) {
    if (state_.fillStyle == FillStyle::Solid) {
        const double l = std::min(x1, x2) + 1, r = std::max(x1, x2) - 1;
        const double t = std::min(y1, y2) + 1, b = std::max(y1, y2) - 1;
        if (l <= r && t <= b) FilledBox(l, t, r, b, state_.fillColor);
    }
    Line(x1, y1, x2, y1);
    Line(x2, y1 + (y2 > y1 ? 1 : -1), x2, y2);
    Line(x2 + (x1 > x2 ? 1 : -1), y2, x1, y2);
    Line(x1, y2 + (y1 > y2 ? 1 : -1), x1, y1 + (y2 > y1 ? 1 : -1));
    state_.currentX = x2;
    state_.currentY = y2;
}

void Surface::Circle(double cx, double cy, double radius, double aspect) {
    (void)cx; (void)cy; (void)radius; (void)aspect;
}

void Surface::RoundRect(int x1, int y1, int x2, int y2, int w, int h) {
    (void)w; (void)h;
    Box(x1, y1, x2 - 1, y2 - 1);
}

void Surface::Polygon(const std::vector<QPoint>& pts) {
    for (size_t i = 0; i < pts.size(); ++i) {
        const QPoint a = pts[i], b = pts[(i + 1) % pts.size()];
        Line(a.x(), a.y(), b.x(), b.y());
    }
}

void Surface::PolyBezier(QPoint p0, QPoint p1, QPoint p2, QPoint p3) {
    (void)p1; (void)p2;
    Line(p0.x(), p0.y(), p3.x(), p3.y());
}

void Surface::FloodFill(int x, int y) { (void)x; (void)y; }

void Surface::Print(const QString& text) {
    if (image_.isNull()) return;
    QPainter p(&image_);
    p.setFont(state_.font);
    p.setPen(QColor::fromRgb(ToRgb32(state_.foreColor)));
    const QFontMetrics fm(state_.font, &image_);
    p.drawText(QPointF(state_.currentX, state_.currentY + fm.ascent()), text);
    state_.currentX += fm.horizontalAdvance(text);
    MarkAllDirty();
}

QSize Surface::TextSize(const QString& text) const {
    const QFontMetrics fm(state_.font);
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void Surface::PaintPicture(const QImage& src, int dx, int dy, int dw, int dh,
                           int sx, int sy, int sw, int sh, RasterOp op) {
    (void)dw; (void)dh; (void)sw; (void)sh;
    if (image_.isNull()) return;
    const QImage s = src.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const int tx = dx + x, ty = dy + y, fx = sx + x, fy = sy + y;
            if (tx < 0 || ty < 0 || tx >= Width() || ty >= Height()) continue;
            if (fx < 0 || fy < 0 || fx >= s.width() || fy >= s.height()) continue;
            uint32_t& d = reinterpret_cast<uint32_t*>(image_.scanLine(ty))[tx];
            const uint32_t v = reinterpret_cast<const uint32_t*>(s.constScanLine(fy))[fx];
            d = op == RasterOp::Copy ? v : (d ^ (v & 0x00ffffffu));
        }
    MarkAllDirty();
}

}  // namespace qp
