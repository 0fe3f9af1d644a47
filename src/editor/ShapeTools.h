// Geometry of the shape tools, kept free of widgets so it can be checked on
// its own: the Shift/Ctrl end-point constraint, the arrow head, the ellipse
// inscribed in a dragged box and the pen/fill colors by fill mode.
#pragma once

#include <QPoint>
#include <optional>

#include "platform/surface.h"

namespace qp::shapes {

// Modifier state of mouse events: 1 Shift, 2 Ctrl, 4 Alt, added together.
constexpr int kShift = 1;
constexpr int kCtrl = 2;

// The end point of a drag from s to the pointer (x, y). Exactly Shift makes
// the extent in both directions the smaller of the two distances (square,
// circle, 45-degree line), keeping the drag's direction. Exactly Ctrl with
// `axis` snaps to the vertical (ties included) or horizontal through s.
// Anything else is the rounded pointer.
QPoint ConstrainedEnd(QPoint s, double x, double y, int modifiers, bool axis);

// The two head strokes of an arrow from s to e run from e to p1 and p2:
// 10 pixels long at 45 degrees either side of the shaft, pointing back.
struct ArrowHead {
    QPoint p1, p2;
};
ArrowHead ArrowHeadPoints(QPoint s, QPoint e);

// The ellipse inscribed in the box with corners s and e, as the surface's
// circle takes it (centre, radius, aspect = vertical / horizontal). None
// when the box has no width (aspect undefined). A box with no height gives
// aspect 0: a flat ellipse, drawn as a horizontal line.
struct EllipseFit {
    double cx = 0, cy = 0, radius = 0, aspect = 1;
};
std::optional<EllipseFit> InscribedEllipse(QPoint s, QPoint e);

// Pen color, fill color and fill pattern of a closed shape by fill mode
// (0 outline only, 1 outline and fill, 2 fill only). The fill color is left
// alone in mode 0.
struct FillSettings {
    Color pen = 0;
    std::optional<Color> fill;
    FillStyle pattern = FillStyle::Transparent;
};
FillSettings FillFor(int fillMode, Color foreColor, Color fillColor);

}  // namespace qp::shapes
