// Shape controls, color swatches and tool pointers.
#include "editor/PaletteControls.h"

#include <QPainter>
#include <QPixmap>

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

void PaletteShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(borderShown_ ? QPen(ToQColor(border_), 1) : QPen(Qt::NoPen));
    p.setBrush(filled_ ? QBrush(ToQColor(fill_)) : QBrush(Qt::NoBrush));
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (kind_ == Kind::Circle) {
        p.setRenderHint(QPainter::Antialiasing);
        p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        p.drawRect(r);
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

std::optional<QCursor> LoadToolCursor(const QString& path) {
    const auto cursor = LoadCursorFile(path);
    if (!cursor) return std::nullopt;
    return QCursor(QPixmap::fromImage(cursor->image), cursor->hotSpot.x(), cursor->hotSpot.y());
}

}  // namespace qp
