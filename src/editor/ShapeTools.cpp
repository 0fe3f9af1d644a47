// Geometry of the shape tools.
#include "editor/ShapeTools.h"

#include <cmath>

#include "platform/units.h"

namespace qp::shapes {

namespace {

constexpr double kPi = 3.14159265358979;

}  // namespace

QPoint ConstrainedEnd(QPoint s, double x, double y, int modifiers, bool axis) {
    const double dx = std::fabs(x - s.x());
    const double dy = std::fabs(y - s.y());
    if (modifiers == kShift) {
        if (dy >= dx) return {CLng(x), CLng(y > s.y() ? s.y() + dx : s.y() - dx)};
        return {CLng(x > s.x() ? s.x() + dy : s.x() - dy), CLng(y)};
    }
    if (modifiers == kCtrl && axis) {
        if (dy >= dx) return {s.x(), CLng(y)};
        return {CLng(x), s.y()};
    }
    return {CLng(x), CLng(y)};
}

ArrowHead ArrowHeadPoints(QPoint s, QPoint e) {
    const double theta =
        e.x() == s.x() ? 90.0 : std::atan(double(e.y() - s.y()) / double(e.x() - s.x())) * 180.0 / kPi;
    // The direction of the shaft along its own line (0 for a shaft of no
    // length, which folds the head onto e).
    int f = 0;
    if (s.x() < e.x())
        f = 1;
    else if (e.x() < s.x())
        f = -1;
    else if (s.y() < e.y())
        f = 1;
    else if (e.y() < s.y())
        f = -1;
    const double a = (45 + theta) * kPi / 180;
    const double b = (45 - theta) * kPi / 180;
    // Canvas coordinates stay far inside 32 bits; 16-bit rounding would wrap
    // for a pointer dragged far outside a large canvas.
    return {{CLng(e.x() - 10 * std::cos(a) * f), CLng(e.y() - 10 * std::sin(a) * f)},
            {CLng(e.x() - 10 * std::cos(b) * f), CLng(e.y() + 10 * std::sin(b) * f)}};
}

std::optional<EllipseFit> InscribedEllipse(QPoint s, QPoint e) {
    if (e.x() == s.x()) return std::nullopt;
    const double dx = std::abs(e.x() - s.x());
    const double dy = std::abs(e.y() - s.y());
    EllipseFit fit;
    fit.cx = (s.x() + e.x()) / 2.0;
    fit.cy = (s.y() + e.y()) / 2.0;
    fit.radius = dy < dx ? dx / 2 : dy / 2;
    fit.aspect = std::fabs(double(e.y() - s.y()) / double(e.x() - s.x()));
    return fit;
}

FillSettings FillFor(int fillMode, Color foreColor, Color fillColor) {
    switch (fillMode) {
        case 1: return {foreColor, fillColor, FillStyle::Solid};
        case 2: return {fillColor, fillColor, FillStyle::Solid};
        default: return {foreColor, std::nullopt, FillStyle::Transparent};
    }
}

}  // namespace qp::shapes
