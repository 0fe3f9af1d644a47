// Small controls of the tool palette and the color bar: the shapes that show
// dot sizes and fill samples, the color swatches, and the tool pointers read
// from cursor files.
#pragma once

#include <QCursor>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/surface.h"

namespace qp {

// A shape control: a circle or a rectangle with a border color and an
// optional fill. It takes no mouse events; presses reach its frame.
class PaletteShape : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Circle, Rectangle };
    PaletteShape(QWidget* parent, Kind kind, const QString& name);

    Color FillColor() const { return fill_; }
    Color BorderColor() const { return border_; }
    bool Filled() const { return filled_; }
    bool BorderShown() const { return borderShown_; }
    void SetFill(bool filled, Color c = 0);
    void SetBorder(bool shown, Color c = 0);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind kind_;
    bool filled_ = false, borderShown_ = true;
    Color fill_ = 0, border_ = 0;
};

// A color swatch: a label with a single-line border showing the color its
// source gives (read at each paint, so it always shows the current value).
class ColorSwatch : public QLabel {
    Q_OBJECT

public:
    ColorSwatch(QWidget* parent, const QString& name, std::function<Color()> source);
    Color SwatchColor() const { return source_(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<Color()> source_;
};

// The pointer of a cursor file (.cur) with its hot spot, for a widget on a
// display of that scale (its devicePixelRatioF): on a scaled display the
// picture's pixels are enlarged as whole blocks (see CrispCursor). Missing,
// short or broken files give nullopt.
std::optional<QCursor> LoadToolCursor(const QString& path, qreal displayScale = 1.0);

}  // namespace qp
