// Shape controls, color swatches and tool pointers.
#include "editor/PaletteControls.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <vector>

#include "platform/crispart.h"
#include "platform/cursorfile.h"

namespace qp {

namespace {
QColor ToQColor(Color c) { return QColor::fromRgb(ToRgb32(c)); }
}  // namespace

PaletteShape::PaletteShape(QWidget* parent, Kind kind, const QString& name) : QWidget(parent), kind_(kind) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaletteShape::SetFill(bool filled, Color c) {
    filled_ = filled;
    fill_ = c;
    update();
}

void PaletteShape::SetBorder(bool shown, Color c) {
    borderShown_ = shown;
    border_ = c;
    update();
}

namespace {

// Half the width of row y of a disc of diameter d, in whole pixels on each
// side of the centre line: pixel centres inside the circle count. The middle
// rows and columns always span the full diameter.
int DiscRowStart(int d, int y) {
    const double r = d / 2.0, dy = y + 0.5 - r;
    int x = 0;
    while (x < d / 2 && (x + 0.5 - r) * (x + 0.5 - r) + dy * dy > r * r) ++x;
    return x;
}

}  // namespace

void PaletteShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (kind_ == Kind::Rectangle) {
        p.setPen(borderShown_ ? QPen(ToQColor(border_), 1) : QPen(Qt::NoPen));
        p.setBrush(filled_ ? QBrush(ToQColor(fill_)) : QBrush(Qt::NoBrush));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    // A dot is drawn pixel for pixel, without smoothing, so that a dot of a
    // few pixels keeps its exact diameter: the inside in the fill color, the
    // pixels at its edge (a 4-neighbour outside) in the border color.
    const int d = std::min(width(), height());
    std::vector<int> start(d);
    for (int y = 0; y < d; ++y) start[y] = DiscRowStart(d, y);
    auto inside = [&](int x, int y) { return y >= 0 && y < d && x >= start[y] && x < d - start[y]; };
    for (int y = 0; y < d; ++y) {
        for (int x = start[y]; x < d - start[y]; ++x) {
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge && borderShown_)
                p.fillRect(x, y, 1, 1, ToQColor(border_));
            else if (filled_)
                p.fillRect(x, y, 1, 1, ToQColor(fill_));
        }
    }
}

ColorSwatch::ColorSwatch(QWidget* parent, const QString& name, std::function<Color()> source)
    : QLabel(parent), source_(std::move(source)) {
    setObjectName(name);
    // A swatch's presses are its own: they never reach (and drag) the bar.
    setAttribute(Qt::WA_NoMousePropagation);
    setMouseTracking(true);
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(source_()));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

std::optional<QCursor> LoadToolCursor(const QString& path, qreal displayScale) {
    const auto cursor = LoadCursorFile(path);
    if (!cursor) return std::nullopt;
    return CrispCursor(cursor->image, cursor->hotSpot, displayScale);
}

}  // namespace qp
