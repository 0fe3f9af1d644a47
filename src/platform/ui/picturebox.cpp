/*
 * Shows a Surface inside a border on a Qt widget and passes mouse, key and drop input to
 * callbacks, with mouse positions in surface pixels. Position and outer size are kept in the
 * container's units; ApplyGeometry turns them into widget pixels and fits the surface into what
 * the border leaves. Mouse and key handlers run their callback first and then Refresh, which adds
 * the surface's dirty area to changed_ and schedules its repaint. TakeChangedSinceRecord hands out
 * that collected area and clears it.
 */
#include "platform/ui/picturebox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/units.h"

namespace qp {

PictureBox::PictureBox(QWidget* parent, ContainerScale scale, const QString& name)
    : QWidget(parent), surface_(1, 1, 0x00FFFFFF), scale_(scale) {
    setObjectName(name);
    // Qt no longer erases the background before paintEvent, which avoids flicker but leaves old
    // pixels wherever nothing is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

int PictureBox::ToPixels(double v) const {
    return scale_ == ContainerScale::Twips ? TwipsToPixels(v) : CLng(v);
}

// Child positions count from inside the parent's border: left 0 in a box with border 2 lands at
// widget x 2.
int PictureBox::ParentBorder() const {
    auto* p = qobject_cast<const PictureBox*>(parentWidget());
    return p ? p->BorderWidth() : 0;
}

double PictureBox::OuterForInner(int pixels) const {
    const int outer = pixels + 2 * border_;
    return scale_ == ContainerScale::Twips ? PixelsToTwips(outer) : outer;
}

// The outer size stays, so the surface gives way: at 100 pixels wide, going from border 0 to 2
// cuts it to 96.
void PictureBox::SetBorderWidth(int px) {
    border_ = px;
    ApplyGeometry();
}

void PictureBox::Move(double left, double top) { Move(left, top, width_, height_); }

void PictureBox::Move(double left, double top, double width, double height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
}

void PictureBox::ApplyGeometry() {
    const int pb = ParentBorder();
    const int w = std::max(0, ToPixels(width_));
    const int h = std::max(0, ToPixels(height_));
    setGeometry(ToPixels(left_) + pb, ToPixels(top_) + pb, w, h);
    // The surface keeps at least one pixel each way, even when the borders use up the box: width 3
    // with border 2 gives -1, raised to 1.
    const int iw = std::max(1, w - 2 * border_);
    const int ih = std::max(1, h - 2 * border_);
    if (iw != surface_.Width() || ih != surface_.Height()) {
        surface_.Resize(iw, ih);
        // The whole surface is recorded as changed and update() below repaints the whole widget,
        // so the surface's own dirty area is dropped.
        changed_ |= QRect(0, 0, iw, ih);
        (void)surface_.TakeDirty();
    }
    update();
}

void PictureBox::SetPicture(const QImage& picture) {
    surface_.SetPicture(picture);
    if (!picture.isNull()) AdoptSurfaceSize();
    Refresh();
}

void PictureBox::SetPicture(const BlockPicture& picture, const QRect& differs) {
    const QSize before(surface_.Width(), surface_.Height());
    surface_.SetPicture(picture, differs);
    // At an unchanged size width_ and height_ keep their exact values instead of being recomputed
    // from whole pixels.
    if (!picture.IsNull() && QSize(surface_.Width(), surface_.Height()) != before) AdoptSurfaceSize();
    Refresh();
}

void PictureBox::AdoptSurfaceSize() {
    width_ = OuterForInner(surface_.Width());
    height_ = OuterForInner(surface_.Height());
    ApplyGeometry();
}

void PictureBox::Refresh() {
    const QRect d = surface_.TakeDirty();
    if (d.isEmpty()) return;
    // TakeDirty has emptied the surface's record, so the area must be kept here for
    // TakeChangedSinceRecord.
    changed_ |= d;
    update(d.translated(border_, border_));
}

QRect PictureBox::TakeChangedSinceRecord() {
    changed_ |= surface_.PeekDirty();
    Refresh();
    const QRect r = changed_;
    changed_ = QRect();
    return r;
}

bool PictureBox::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && onKeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The keypad flag is ignored, but Shift or Alt with Ctrl leaves the key to the shortcuts.
        // ownCtrlKeys holds codes as KeyAscii gives them, such as 3 for Ctrl+C.
        const bool ctrlOnly = (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (ctrlOnly && k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z &&
            ownCtrlKeys.contains(k->key() - Qt::Key_A + 1)) {
            e->accept();  // the key comes to keyPressEvent instead of a shortcut
            return true;
        }
    }
    return QWidget::event(e);
}

void PictureBox::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect target = e->rect();
    const QRect img = target.translated(-border_, -border_) & surface_.Image().rect();
    if (!img.isEmpty()) p.drawImage(img.topLeft() + QPoint(border_, border_), surface_.Image(), img);
    if (border_ > 0) {
        const QRect outer = rect();
        // Two one-pixel rings give a sunken look. The light lines come after the dark ones and so
        // own the shared bottom-left and top-right corners.
        if (border_ >= 2) {
            p.setPen(QColor(128, 128, 128));
            p.drawLine(outer.topLeft(), outer.topRight());
            p.drawLine(outer.topLeft(), outer.bottomLeft());
            p.setPen(QColor(255, 255, 255));
            p.drawLine(outer.bottomLeft(), outer.bottomRight());
            p.drawLine(outer.topRight(), outer.bottomRight());
            p.setPen(QColor(64, 64, 64));
            const QRect in = outer.adjusted(1, 1, -1, -1);
            p.drawLine(in.topLeft(), in.topRight());
            p.drawLine(in.topLeft(), in.bottomLeft());
            p.setPen(QColor(212, 208, 200));
            p.drawLine(in.bottomLeft(), in.bottomRight());
            p.drawLine(in.topRight(), in.bottomRight());
        } else {
            p.setPen(Qt::black);
            // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the
            // -1.
            p.drawRect(outer.adjusted(0, 0, -1, -1));
        }
    }
}

int PictureBox::ButtonCode(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return 1;
        case Qt::RightButton: return 2;
        case Qt::MiddleButton: return 4;
        default: return 0;
    }
}

// Moves report the sum of the held buttons, left and right together being 3, while presses and
// releases report the one button that changed.
int PictureBox::ButtonsCode(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int PictureBox::ShiftCode(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Nothing is clipped: a point on the left or top border comes out negative.
QPointF PictureBox::SurfacePoint(const QPointF& pos) const { return pos - QPointF(border_, border_); }

void PictureBox::mousePressEvent(QMouseEvent* e) {
    if (onMouseDown) {
        const QPointF p = SurfacePoint(e->position());
        onMouseDown(ButtonCode(e->button()), ShiftCode(e->modifiers()), p.x(), p.y());
    }
    Refresh();
}

void PictureBox::mouseMoveEvent(QMouseEvent* e) {
    if (onMouseMove) {
        const QPointF p = SurfacePoint(e->position());
        onMouseMove(ButtonsCode(e->buttons()), ShiftCode(e->modifiers()), p.x(), p.y());
    }
    Refresh();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
    if (onMouseUp) {
        const QPointF p = SurfacePoint(e->position());
        onMouseUp(ButtonCode(e->button()), ShiftCode(e->modifiers()), p.x(), p.y());
    }
    Refresh();
}

// A handler can therefore get onMouseUp without a matching onMouseDown.
void PictureBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click is reported only as the double
    // click (press, release, double click, release); its release follows.
    if (e->button() == Qt::LeftButton && onDblClick) onDblClick();
    Refresh();
}

int PictureBox::KeyAscii(const QKeyEvent* e) {
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return e->key() - Qt::Key_A + 1;  // Ctrl+A = 1 ... Ctrl+Z = 26
    // Keys without text, such as the arrows, give 0, which keyPressEvent passes on to QWidget.
    return e->text().isEmpty() ? 0 : e->text().at(0).unicode();
}

void PictureBox::keyPressEvent(QKeyEvent* e) {
    if (onKeyPress) {
        const int ascii = KeyAscii(e);
        if (ascii != 0) {
            onKeyPress(ascii);
            Refresh();
            e->accept();  // handled here: the container must not see it again
            return;
        }
    }
    Refresh();
    QWidget::keyPressEvent(e);
}

void PictureBox::keyReleaseEvent(QKeyEvent* e) {
    // A held key sends repeated releases; only the real one is reported.
    if (onKeyUp && !e->isAutoRepeat()) {
        int code = e->key();
        if (code == Qt::Key_Return || code == Qt::Key_Enter) code = 13;
        onKeyUp(code, ShiftCode(e->modifiers()));
    }
    Refresh();
    QWidget::keyReleaseEvent(e);
}

// Without onDrop the drag stays unaccepted, so Qt sends no drop here.
void PictureBox::dragEnterEvent(QDragEnterEvent* e) {
    if (onDrop) e->acceptProposedAction();
}

void PictureBox::dragMoveEvent(QDragMoveEvent* e) {
    if (onDrop) e->acceptProposedAction();
}

void PictureBox::dropEvent(QDropEvent* e) {
    if (!onDrop) return;
    e->acceptProposedAction();
    // The data belongs to the drag, so onDrop must read it during the call and not keep the
    // pointer.
    onDrop(e->mimeData());
    Refresh();
}

}  // namespace qp
