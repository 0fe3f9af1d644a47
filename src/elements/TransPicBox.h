// The element control: a picture floating over its container (the canvas)
// whose pixels of one color, the mask color, are see-through. While
// `BackStyle` is 0 the control is visible and takes the mouse exactly on the
// pixels that are not `MaskColor`; elsewhere whatever lies beneath shows and
// receives the mouse. With `BackStyle` 1 the whole rectangle is opaque.
//
// Place and size are in the container's pixels (the canvas's inner scale);
// with `AutoSize` the control always has its picture's size.
#pragma once

#include <QImage>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/surface.h"

namespace qp {

// Stored properties, in the order they are written and read, with the
// published description texts.
struct TransPicBoxProperty {
    const char* name;
    const char* description;
};
extern const TransPicBoxProperty kTransPicBoxProperties[6];

// A saved property set: name and value, in writing order.
using PropertyList = std::vector<std::pair<QString, QVariant>>;

class TransPicBox : public QWidget {
    Q_OBJECT

public:
    static constexpr short kDefaultAppearance = 1;
    static constexpr short kDefaultBackStyle = 0;
    static constexpr short kDefaultBorderStyle = 0;
    static constexpr Color kDefaultMaskColor = 0x00FFFFFF;
    static constexpr bool kDefaultAutoSize = true;

    // A new instance as placed in a designer: AutoSize true, the other
    // properties at their defaults.
    explicit TransPicBox(QWidget* container, const QString& name = {});

    // --- properties ---------------------------------------------------------
    short Appearance() const { return appearance_; }
    void SetAppearance(int v);
    short BackStyle() const { return backStyle_; }
    void SetBackStyle(int v);
    short BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v);
    Color MaskColor() const { return maskColor_; }
    void SetMaskColor(Color c);
    // The element's picture, also its mask picture; null for none.
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);

    // Names of the properties reported as changed, in order (for a designer).
    std::function<void(const QString& name)> PropertyChanged;

    // --- placement in the container's pixels -----------------------------------
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Move(int left, int top);
    void Move(int left, int top, int width, int height);
    // Argument 0 brings the control to the front of its siblings.
    void ZOrder(int position = 0);

    // True where the control is visible and takes the mouse (own pixels).
    bool Opaque(int x, int y) const;

    // --- saving and loading the instance's properties -----------------------------
    // Values equal to their default are not written.
    PropertyList WriteProperties() const;
    // In the same order; the picture goes through SetPicture and AutoSize is
    // read after it, so a stored picture does not resize the control here.
    void ReadProperties(const PropertyList& bag);

    // --- events: the control's own mouse events passed on ----------------------------
    // Button 1 left, 2 right, 4 middle; Shift 1 Shift, 2 Ctrl, 4 Alt; X, Y in
    // the control's pixels.
    std::function<void(short button, short shift, float x, float y)> MouseDown, MouseUp, MouseMove;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Changed(const char* name);
    void Reshape();          // the shown pixels and the mouse area from picture and mask
    void ApplyGeometry();
    void SizeToPicture();
    int ContainerBorder() const;

    short appearance_ = kDefaultAppearance;
    short backStyle_ = kDefaultBackStyle;
    short borderStyle_ = kDefaultBorderStyle;
    Color maskColor_ = kDefaultMaskColor;
    bool autoSize_ = kDefaultAutoSize;
    QImage picture_;     // Format_RGB32
    QImage shown_;       // premultiplied: mask pixels fully transparent
    bool anyShown_ = false;
    bool allShown_ = false;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

}  // namespace qp
