// The window shape control: placed anywhere on a window, it gives the whole
// window a non-rectangular outline (a window mask) chosen by a shape number
// 0..10, a corner size and an "inverted" switch. Its settings are stored in
// a property bag with the window's layout and restored when it is created.
#pragma once

#include <QImage>
#include <QMap>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <stdexcept>
#include <vector>

namespace qp {

// The outline of a shaped window in its own pixels. Rectangles and
// ellipses exclude their right and bottom edges (l, t, r, b as the
// platform's region calls take them); polygons fill by the alternate rule.
struct ShapeRegion {
    enum class Kind { None, Rect, Ellipse, RoundRect, Polygon };
    Kind kind = Kind::None;
    int left = 0, top = 0, right = 0, bottom = 0;
    int cornerWidth = 0, cornerHeight = 0;  // RoundRect
    std::vector<QPoint> points;             // Polygon

    // The region, clipped to a window of w x h pixels. Kind None yields an
    // empty region: no mask, the plain rectangle.
    QRegion ToRegion(int w, int h) const;
};

// The outline of shape number `shape` (0..10; anything else is the plain
// rectangle) for a window of w x h pixels with corner size `corner`.
ShapeRegion BuildShapeRegion(int shape, bool inverted, int w, int h, int corner);

// Saved settings of a control: keys are looked up ignoring case.
class PropertyBag {
public:
    QVariant ReadProperty(const QString& key, const QVariant& defaultValue) const;
    // A value equal to its default is not stored (and any stored one dropped).
    void WriteProperty(const QString& key, const QVariant& value, const QVariant& defaultValue);
    bool Contains(const QString& key) const { return values_.contains(key.toLower()); }
    int Count() const { return int(values_.size()); }

private:
    QMap<QString, QVariant> values_;  // lower-case keys
};

// Raised by a control that cannot live where it was placed.
class ControlError : public std::runtime_error {
public:
    ControlError(uint32_t number, QString source, QString description)
        : std::runtime_error(description.toStdString()),
          number(number), source(std::move(source)), description(std::move(description)) {}
    uint32_t number;
    QString source;
    QString description;
};

class ocxFormShape : public QWidget {
    Q_OBJECT

public:
    // The control lives on `parent`'s window (the form), whatever widget
    // inside it holds the control.
    explicit ocxFormShape(QWidget* parent);

    static constexpr int kDefaultShape = 1;
    static constexpr short kDefaultCornerCurve = 40;
    static constexpr uint32_t kNotOnFormError = 0x80040401;  // object error base + 1025

    int shape() const { return shape_; }
    void SetShape(int v);
    short CornerCurve() const { return cornerCurve_; }
    void SetCornerCurve(int v);
    bool MouseMoveable() const { return mouseMoveable_; }
    void SetMouseMoveable(bool v) { mouseMoveable_ = v; }
    bool Inverted() const { return inverted_; }
    void SetInverted(bool v);

    // Rebuilds the region from the window's present size and applies it.
    void Redraw();
    // The region the window was last given (kind None: no region).
    const ShapeRegion& CurrentRegion() const { return region_; }

    // A new instance without saved settings: the defaults. Throws
    // ControlError when the control is not placed on a window.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // The picture "Form.ico" of the program's folder (null when missing).
    const QImage& Picture() const { return picture_; }

private:
    QWidget* Form() const;
    // The window's size in pixels, from its width and height in twips.
    QSize FormPixels() const;

    int shape_ = kDefaultShape;
    short cornerCurve_ = kDefaultCornerCurve;
    bool mouseMoveable_ = false;
    bool inverted_ = false;
    ShapeRegion region_;
    QImage picture_;
};

}  // namespace qp
