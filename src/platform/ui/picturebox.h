// A picture box: a widget showing a Surface, with its own place and size in
// its container's scale (twips on a window, canvas pixels inside the canvas),
// an optional border, a custom pointer and mouse/key callbacks that report
// positions in the surface's pixels.
#pragma once

#include <QCursor>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QMimeData;

#include "platform/surface.h"

namespace qp {

enum class ContainerScale { Twips, Pixels };

class PictureBox : public QWidget {
    Q_OBJECT

public:
    PictureBox(QWidget* parent, ContainerScale scale, const QString& name = {});

    Surface& surface() { return surface_; }
    const Surface& surface() const { return surface_; }

    // Border width in screen pixels on each side: 0 none, 1 single line,
    // 2 the canvas's sunken border.
    void SetBorderWidth(int px);
    int BorderWidth() const { return border_; }

    // Place and outer size in the container's scale.
    double Left() const { return left_; }
    double Top() const { return top_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    void Move(double left, double top);
    void Move(double left, double top, double width, double height);
    void SetLeft(double v) { Move(v, top_); }
    void SetTop(double v) { Move(left_, v); }
    // Changing the outer size resizes the surface (keeping its image).
    void SetWidth(double v) { Move(left_, top_, v, height_); }
    void SetHeight(double v) { Move(left_, top_, width_, v); }

    // The outer size that holds a surface of w x h pixels, in container units.
    double OuterForInner(int pixels) const;
    // Assigns a base picture; a non-empty one resizes the box around it.
    void SetPicture(const QImage& picture);
    // Assigns a picture kept in blocks; `differs` as Surface::SetPicture.
    void SetPicture(const BlockPicture& picture, const QRect& differs);
    // Sizes the box around the surface's current size.
    void AdoptSurfaceSize();

    // Repaints what was drawn since the last refresh (the surface's dirty
    // area) and remembers it as changed since the last history recording.
    void Refresh();
    QRect TakeChangedSinceRecord();
    // The area TakeChangedSinceRecord would return, leaving it in place.
    QRect PeekChangedSinceRecord() const { return changed_ | surface_.PeekDirty(); }

    void SetCustomCursor(const QCursor& c) { setCursor(c); }

    // Mouse and key callbacks. Buttons 1 left, 2 right, 4 middle (on move:
    // the held set); shift 1 Shift, 2 Ctrl, 4 Alt; x, y in surface pixels.
    std::function<void(int button, int shift, double x, double y)> onMouseDown, onMouseMove, onMouseUp;
    std::function<void()> onDblClick;
    std::function<void(int keyAscii)> onKeyPress;           // typed character code
    std::function<void(int keyCode, int shift)> onKeyUp;    // 13 = Enter
    // Ctrl+letter codes (Ctrl+A = 1 ... Ctrl+Z = 26) the box handles itself
    // through onKeyPress while it has the focus, before any menu shortcut.
    QList<int> ownCtrlKeys;
    // Data dropped on the box (drops are accepted only while set).
    std::function<void(const QMimeData* data)> onDrop;

    static int ButtonCode(Qt::MouseButton b);
    static int ButtonsCode(Qt::MouseButtons b);
    static int ShiftCode(Qt::KeyboardModifiers m);
    // The typed character code of a key press (Ctrl+letter 1..26), 0 for none.
    static int KeyAscii(const QKeyEvent* e);

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void ApplyGeometry();
    int ToPixels(double v) const;
    int ParentBorder() const;
    QPointF SurfacePoint(const QPointF& widgetPos) const;

    Surface surface_;
    ContainerScale scale_;
    int border_ = 0;
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    QRect changed_;
};

}  // namespace qp
