// Draws the program's own pictures and writes them under an assets folder:
//
//   Cursors/*.cur        canvas pointers of the tools (32 x 32, with hot spots)
//   tools/toolNN.png     the eighteen tool buttons (26 x 25)
//   brushes/brushN.png   the ten brush shapes (9 x 9)
//   splash.png           the start-up picture (346 x 100)
//   icon.png             the window icon (32 x 32)
//   icons/<n>.png        the same icon at the desktop's sizes 16 to 256
//   icons/scalable.svg   the same icon as a vector drawing
//   fit.png              the "Fit to Picture" button (32 x 24)
//   return.png           the element editor's return button (24 x 24)
//
// The files are committed; run this only after changing a drawing:
//
//   cmake --build build --target make_assets
//   QT_QPA_PLATFORM=offscreen build/make_assets assets [--sheet /tmp/sheet.png]
//
// --sheet also writes every picture enlarged on one page, to look at them.
// All drawing is deterministic, so running it twice gives the same files.
#include "platform/cursorfile.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kDark(64, 64, 64);
const QColor kGlass(200, 230, 255);

// A new QImage holds uninitialised memory, so the fill is what makes the untouched pixels clear.
QImage Blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Shapes are described in the coordinates of a 26 x 25 tool button; the
// transform places them on a button or, enlarged, on a cursor.
struct Place {
    // Identity by default, which leaves a shape in button coordinates.
    QTransform m;
    double pen = 1.0;  // outline width in pixels

    QPainterPath Map(const QPainterPath& path) const { return m.map(path); }
    QPointF Map(QPointF p) const { return m.map(p); }
};

// Shapes are mapped before they are painted, so this width is not enlarged with them: a shape
// drawn at 1.3 times its size still gets an outline of at.pen pixels. Round joins keep sharp tips
// from growing spikes.
QPen Outline(const Place& at, QColor c = kInk) {
    return QPen(c, at.pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Maps the shape first and paints it afterwards with an unscaled pen. The painter keeps this pen
// and brush, so a caller that goes on to draw directly has to set its own.
void DrawShape(QPainter& p, const Place& at, const QPainterPath& local, QColor fill) {
    p.setPen(Outline(at));
    p.setBrush(fill);
    p.drawPath(at.Map(local));
}

// Adding a polygon does not close it; without closeSubpath the outline would lack its last side.
QPainterPath Poly(std::initializer_list<QPointF> pts) {
    QPainterPath path;
    path.addPolygon(QPolygonF(pts));
    path.closeSubpath();
    return path;
}

QPainterPath RectPath(double x, double y, double w, double h, double r = 0) {
    QPainterPath path;
    if (r > 0)
        path.addRoundedRect(QRectF(x, y, w, h), r, r);
    else
        path.addRect(QRectF(x, y, w, h));
    return path;
}

QPainterPath EllipsePath(QPointF c, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(c, rx, ry);
    return path;
}

// A frame along a diagonal: local x runs from the tip towards the upper
// right, local y across it.
QTransform Diagonal(QPointF tip, double angle = -45.0) {
    // Qt applies the last call first: a local point is turned about the origin, then moved to the
    // tip. With the tip at (4.5, 20.5) and -45 degrees, local (10, 0) lands at about (11.6, 13.4),
    // up and to the right.
    QTransform t;
    t.translate(tip.x(), tip.y());
    t.rotate(angle);
    return t;
}

QPainterPath Along(const QTransform& frame, const QPainterPath& path) { return frame.map(path); }

// ---------------------------------------------------------------------------
// Shapes shared by buttons and cursors. Each returns its hot point (button
// coordinates) where a cursor made of it should point.

QPointF Pencil(QPainter& p, const Place& at, QPointF tip = {4.5, 20.5}) {
    // The parts follow each other along local x: wood 0 to 5, body 5 to 16, metal 16 to 18, rubber
    // 18 to 21.5. The far end comes to about (19.7, 5.3), still inside the button.
    const QTransform f = Diagonal(tip);
    DrawShape(p, at, Along(f, Poly({{0, 0}, {5, -2.5}, {5, 2.5}})), QColor(238, 204, 150));
    // Drawn over the wood, which starts at the same point.
    DrawShape(p, at, Along(f, Poly({{0, 0}, {2, -1}, {2, 1}})), kInk);
    DrawShape(p, at, Along(f, RectPath(5, -2.5, 11, 5)), QColor(250, 200, 30));
    p.setPen(Outline(at, QColor(190, 130, 0)));
    p.drawLine(at.Map(f.map(QPointF(6, 0))), at.Map(f.map(QPointF(15, 0))));
    DrawShape(p, at, Along(f, RectPath(16, -2.5, 2, 5)), kSilver);
    DrawShape(p, at, Along(f, RectPath(18, -2.5, 3.5, 5, 1.2)), QColor(240, 140, 160));
    return tip;
}

QPointF Eyedropper(QPainter& p, const Place& at, QPointF tip = {4.5, 20.5}) {
    // The glass runs from 1.5 to 12 along the diagonal, and the blue part covers its first 4.5
    // units. The black point is drawn after both so that it overlaps the open end.
    const QTransform f = Diagonal(tip);
    DrawShape(p, at, Along(f, RectPath(1.5, -1.5, 10.5, 3)), kPaper);
    DrawShape(p, at, Along(f, RectPath(1.5, -1.5, 4.5, 3)), QColor(60, 90, 220));  // a drop taken up
    DrawShape(p, at, Along(f, Poly({{0, 0}, {2, -1.2}, {2, 1.2}})), kInk);
    DrawShape(p, at, Along(f, RectPath(12, -3, 2.5, 6)), kShadow);
    DrawShape(p, at, Along(f, RectPath(14.5, -2.5, 6.5, 5, 2.4)), kDark);
    return tip;
}

QPointF Brush(QPainter& p, const Place& at, QPointF tip = {4.5, 20.5}) {
    const QTransform f = Diagonal(tip);
    // Two mirrored curves that start and end at the tip, so the bristles close in a point exactly
    // at the hot point.
    QPainterPath bristles;
    bristles.moveTo(0, 0);
    bristles.cubicTo(1.5, -2.6, 4, -2.6, 6.5, -2.2);
    bristles.lineTo(6.5, 2.2);
    bristles.cubicTo(4, 2.6, 1.5, 2.6, 0, 0);
    DrawShape(p, at, Along(f, bristles), QColor(30, 60, 200));
    DrawShape(p, at, Along(f, RectPath(6.5, -2.2, 3, 4.4)), kSilver);
    DrawShape(p, at, Along(f, Poly({{9.5, -1.8}, {21, -1.1}, {21, 1.1}, {9.5, 1.8}})),
              QColor(170, 90, 40));
    return tip;
}

// A pail tipped to the left, paint running over its lip down to a drop.
QPointF Bucket(QPainter& p, const Place& at) {
    // The pail is built upright around (0, 0), then turned 35 degrees anticlockwise, which lowers
    // its left rim, and moved to (14, 12).
    QTransform f;
    f.translate(14, 12);
    f.rotate(-35);
    QPainterPath body;
    body.moveTo(-6, -5);
    body.lineTo(-4.5, 6);
    // Qt measures arc angles anticlockwise from the right. Starting at 180 and sweeping 180 goes
    // from (-4.5, 6), where the side just ended, under the bottom to (4.5, 6).
    body.arcTo(QRectF(-4.5, 4.4, 9, 3.2), 180, 180);
    body.lineTo(6, -5);
    body.closeSubpath();
    DrawShape(p, at, Along(f, body), kSilver);
    DrawShape(p, at, Along(f, EllipsePath({0, -5}, 6, 2.2)), QColor(200, 30, 30));
    QPainterPath handle;
    handle.moveTo(-6, -5);
    handle.cubicTo(-6, 4, 6, 4, 6, -5);
    p.setPen(Outline(at));
    p.setBrush(Qt::NoBrush);
    p.drawPath(at.Map(f.map(handle)));

    // The left rim point after the turn, about (6.2, 11.3). The paint is built from it in plain
    // button coordinates, without f, so that it runs straight down and not along the tilted pail.
    const QPointF lip = f.map(QPointF(-6, -5));
    QPainterPath paint;
    paint.moveTo(lip + QPointF(1.5, -1));
    paint.cubicTo(lip + QPointF(-0.5, -1.8), lip + QPointF(-2, -0.5), lip + QPointF(-2, 2));
    paint.lineTo(lip + QPointF(-2, 7.5));
    paint.cubicTo(lip + QPointF(-2, 10), lip + QPointF(0.5, 10), lip + QPointF(0.5, 7.5));
    paint.lineTo(lip + QPointF(0.5, 2.5));
    paint.cubicTo(lip + QPointF(0.5, 1), lip + QPointF(1, 0.3), lip + QPointF(1.5, -1));
    DrawShape(p, at, paint, QColor(220, 30, 30));
    // The lowest point of the drop: its closing curve is deepest halfway, at x -0.75 and y 7.5 / 4
    // + 10 * 3 / 4 = 9.375 from the lip.
    return lip + QPointF(-0.75, 9.4);
}

QPointF Eraser(QPainter& p, const Place& at) {
    // Three faces of a box that meet at (17, 11). The blue band is drawn once on the front and
    // once on the top, and both pieces share the edge from (11, 11) to (17, 11).
    const QColor top(250, 250, 250), front(240, 150, 170), side(190, 100, 120), band(60, 90, 200);
    DrawShape(p, at, Poly({{9, 6}, {21, 6}, {17, 11}, {5, 11}}), top);
    DrawShape(p, at, Poly({{17, 11}, {21, 6}, {21, 13}, {17, 18}}), side);
    DrawShape(p, at, RectPath(5, 11, 12, 7), front);
    DrawShape(p, at, RectPath(11, 11, 6, 7), band);
    DrawShape(p, at, Poly({{15, 6}, {21, 6}, {17, 11}, {11, 11}}), band.lighter(150));
    // The lower left corner of the front face.
    return {5, 18};
}

QPointF Airbrush(QPainter& p, const Place& at) {
    // Can, standing on the right, nozzle aimed at the spray cloud.
    DrawShape(p, at, RectPath(13, 10, 8, 11, 1.5), QColor(60, 160, 80));
    DrawShape(p, at, RectPath(13, 14, 8, 3), kPaper);
    DrawShape(p, at, RectPath(15, 7, 4, 3), kSilver);
    DrawShape(p, at, RectPath(12, 7.5, 3, 2), kDark);
    // A fixed scatter of dots, denser towards the middle.
    static const QPointF dots[] = {{7, 7},   {5, 5},   {9, 5},  {4, 8},  {8, 10}, {6, 3},
                                   {10, 8},  {3, 6},   {6, 10}, {9, 3},  {4, 11}, {10, 11},
                                   {2, 9},   {7, 12},  {11, 6}, {5, 7}};
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Dots grow with the horizontal scale in whole pixels and are at least one pixel wide: scales
    // 1.0 and 1.3 both give 1, and 1.5 would give 2.
    const int side = std::max(1, int(std::lround(at.m.m11())));
    for (QPointF d : dots) {
        const QPointF c = at.Map(d);
        // Rounding down to whole pixels keeps each dot crisp; a fractional position would be
        // smeared over its neighbours by antialiasing.
        p.fillRect(QRect(int(std::floor(c.x())), int(std::floor(c.y())), side, side), kInk);
    }
    return {7, 7.5};
}

QPointF Funnel(QPainter& p, const Place& at) {
    // Colours going in at the top, one colour coming out of the spout.
    const QPainterPath funnel = at.Map(
        Poly({{3.5, 4.5}, {21.5, 4.5}, {14.5, 12.5}, {14.5, 18.5}, {10.5, 18.5}, {10.5, 12.5}}));
    // Three layers: the glass fill, the color bands clipped to it, and the outline last, so that
    // the bands cannot cover the line.
    p.setPen(Qt::NoPen);
    p.setBrush(kGlass);
    p.drawPath(funnel);
    // The clip may last for the bands alone. Left in place it would cut off the outer half of the
    // outline and the whole drop, which hangs below the spout from about y 19.8.
    p.save();
    p.setClipPath(funnel);
    const QColor bands[] = {QColor(230, 40, 40), QColor(40, 180, 60), QColor(40, 80, 230)};
    // The bands lie at y 5, 7 and 9, each 2 high, so plain glass shows from y 11 down.
    for (int i = 0; i < 3; ++i)
        p.fillRect(at.m.mapRect(QRectF(0, 5 + 2 * i, 26, 2)), bands[i]);
    p.restore();
    p.setPen(Outline(at));
    p.setBrush(Qt::NoBrush);
    p.drawPath(funnel);
    DrawShape(p, at, EllipsePath({12.5, 21.5}, 1.4, 1.7), QColor(120, 70, 160));
    return {12.5, 18.5};
}

QPointF Magnifier(QPainter& p, const Place& at) {
    // The handle goes first: its round end reaches into the lens, which is then painted over it.
    // All widths here are multiples of at.pen.
    QPen handle(kDark, 3.2 * at.pen, Qt::SolidLine, Qt::RoundCap);
    p.setPen(handle);
    p.drawLine(at.Map(QPointF(14.5, 14.5)), at.Map(QPointF(20.5, 20.5)));
    p.setPen(QPen(kInk, 1.6 * at.pen));
    p.setBrush(kGlass);
    p.drawPath(at.Map(EllipsePath({10, 10}, 6, 6)));
    p.setPen(QPen(kPaper, 1.2 * at.pen, Qt::SolidLine, Qt::RoundCap));
    QPainterPath glint;
    // Moves to the start of the arc. Without it arcTo would first draw a line from the path's
    // origin to that point. The arc from 100 to 160 degrees is the upper left of the lens.
    glint.arcMoveTo(QRectF(6, 6, 8, 8), 100);
    glint.arcTo(QRectF(6, 6, 8, 8), 100, 60);
    p.setBrush(Qt::NoBrush);
    p.drawPath(at.Map(glint));
    return {10, 10};
}

// A vertical line of one pixel, snapped to whole pixels after placing, so
// the creases of a hand stay sharp when the hand is enlarged.
void Crease(QPainter& p, const Place& at, double x, double y0, double y1) {
    const QPointF a = at.Map(QPointF(x, y0)), b = at.Map(QPointF(x, y1));
    // A pen one pixel wide centred on a half coordinate fills exactly one column: x 10.5 gives
    // 10.5 and so column 10. The flat cap keeps the line from running past its rounded ends.
    const double cx = std::floor(a.x()) + 0.5;
    p.setPen(QPen(kInk, 1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(cx, std::round(a.y())), QPointF(cx, std::round(b.y())));
}

// A bar with round ends centred on a and b, so it reaches half a width beyond each. From (9, 13)
// to (9, 4.5) with width 3 the bar is 11.5 long and its top is at y 3.
QPainterPath Capsule(QPointF a, QPointF b, double width) {
    const QLineF l(a, b);
    QTransform t;
    t.translate(a.x(), a.y());
    // QLineF counts angles anticlockwise while QTransform turns clockwise on a y axis pointing
    // down, hence the minus sign.
    t.rotate(-l.angle());
    return t.map(RectPath(-width / 2, -width / 2, l.length() + width, width, width / 2));
}

QPointF OpenHand(QPainter& p, const Place& at) {
    // Palm, fingers and thumb are united into one path before drawing; outlined one by one, their
    // edges would cross the palm. The four fingers are 3 wide and 3 apart, so they touch at x
    // 10.5, 13.5 and 16.5, where the creases then part them again.
    QPainterPath hand = RectPath(7.5, 10.5, 12, 10.5, 3.5);
    hand = hand.united(Capsule({9, 13}, {9, 4.5}, 3));
    hand = hand.united(Capsule({12, 13}, {12, 3}, 3));
    hand = hand.united(Capsule({15, 13}, {15, 4}, 3));
    hand = hand.united(Capsule({18, 13}, {18, 6.5}, 3));
    hand = hand.united(Capsule({9, 18}, {4, 12.5}, 3.2));
    DrawShape(p, at, hand.simplified(), kPaper);
    for (double x : {10.5, 13.5, 16.5})
        Crease(p, at, x, 7.5, 12);
    // GrabHand returns the same point, so the two hand cursors agree on their hot spot.
    return {13.5, 15};
}

QPointF GrabHand(QPainter& p, const Place& at) {
    // The knuckles are joined to the fist, but the thumb is drawn separately afterwards, so that
    // its whole outline shows lying across the fingers.
    QPainterPath fist = RectPath(7.5, 9.5, 12, 11.5, 3.5);
    for (double x : {9, 12, 15, 18})
        fist = fist.united(EllipsePath({x, 9.5}, 1.7, 1.7));
    DrawShape(p, at, fist.simplified(), kPaper);
    DrawShape(p, at, Capsule({6, 14.5}, {12, 13}, 3), kPaper);
    for (double x : {10.5, 13.5, 16.5})
        Crease(p, at, x, 8.5, 11);
    return {13.5, 15};
}

// ---------------------------------------------------------------------------
// Tool buttons: 26 x 25, the picture kept inside the button's bevel.

void Pixel(QPainter& p, int x, int y, QColor c = kInk) { p.fillRect(x, y, 1, 1, c); }

void ToolSelect(QPainter& p) {
    // Dotted band: two on, two off, all round.
    const int x0 = 4, y0 = 5, x1 = 21, y1 = 19;
    // One counter runs through all four sides, so the dashes carry on round the corners. Each side
    // stops one pixel short of its end, because the next side begins there; no corner is counted
    // twice.
    int i = 0;
    auto dash = [&](int x, int y) {
        // Counts 0 and 1 are drawn, 2 and 3 left out, 4 and 5 drawn again.
        if ((i++ / 2) % 2 == 0)
            Pixel(p, x, y);
    };
    for (int x = x0; x < x1; ++x) dash(x, y0);
    for (int y = y0; y < y1; ++y) dash(x1, y);
    for (int x = x1; x > x0; --x) dash(x, y1);
    for (int y = y1; y > y0; --y) dash(x0, y);
}

void ToolLine(QPainter& p) {
    // Draw switches antialiasing on for every picture, so a drawing made of hard pixels has to
    // switch it off. The second line, one pixel beside the first, thickens the stroke.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kInk, 1));
    p.drawLine(5, 19, 20, 5);
    p.drawLine(6, 19, 20, 6);
}

void ToolRectangle(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    // The outline of an integer rectangle reaches one pixel past its size: 17 x 12 covers x 4 to
    // 21 and y 6 to 18.
    p.drawRect(4, 6, 17, 12);
}

void ToolEllipse(QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    // Half coordinates put the pen on pixel centres, so the antialiased outline stays sharp where
    // it runs straight across or down. The rounded rectangle and the polygon use the same trick.
    p.drawEllipse(QRectF(3.5, 5.5, 18, 13));
}

void ToolRoundRect(QPainter& p) {
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4.5, 6.5, 16, 11), 4, 4);
}

void ToolText(QPainter& p) {
    // The picture depends on the fonts installed: where this family is missing Qt substitutes
    // another, and the button comes out different. The size is given in pixels, so the screen's
    // resolution plays no part.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, 26, 25), Qt::AlignCenter, QStringLiteral("A"));
}

void ToolArrow(QPainter& p) {
    p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The shaft ends inside the head, about one pixel past its base, so the filled triangle hides
    // the round end.
    p.drawLine(QPointF(5, 20), QPointF(17, 8));
    p.setPen(QPen(kInk, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({QPointF(21, 4), QPointF(19.5, 12), QPointF(13, 5.5)}));
}

void ToolPolygon(QPainter& p) {
    p.setPen(QPen(kInk, 1.1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({QPointF(4.5, 19.5), QPointF(4.5, 9.5), QPointF(11.5, 4.5),
                             QPointF(20.5, 8.5), QPointF(14.5, 12.5), QPointF(20.5, 19.5)}));
}

void ToolCurve(QPainter& p) {
    QPainterPath s;
    s.moveTo(4, 19);
    // The control points, one far above and one far below, pull the line into an S; the curve
    // itself does not reach them.
    s.cubicTo(7, 0, 17, 25, 21, 5);
    p.setPen(QPen(kInk, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
}

using Drawing = std::function<void(QPainter&)>;

// Runs a drawing on a clear image with a painter of its own, so pens, clips and hints set in one
// picture cannot reach the next. Antialiasing starts switched on.
QImage Draw(int w, int h, const Drawing& draw) {
    QImage img = Blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    draw(p);
    return img;
}

std::vector<QImage> ToolButtons() {
    const Place button;  // identity: button coordinates
    // The position in this list is the number in the file name, since main writes entry 3 to
    // tool03.png. Inserting or moving an entry renumbers the buttons after it. The lambdas hold
    // button by reference and are all run before this function returns.
    const std::vector<Drawing> tools = {
        ToolSelect,                                          // 0 Select Area
        [&](QPainter& p) { Eyedropper(p, button); },         // 1 Pick Color
        [&](QPainter& p) { Eraser(p, button); },             // 2 Eraser
        [&](QPainter& p) { Bucket(p, button); },             // 3 Fill
        [&](QPainter& p) { Pencil(p, button); },             // 4 Pencil
        ToolLine,                                            // 5 Line
        ToolRectangle,                                       // 6 Rectangle
        ToolEllipse,                                         // 7 Ellipse
        ToolText,                                            // 8 Text
        ToolArrow,                                           // 9 Arrow
        [&](QPainter& p) { Airbrush(p, button); },           // 10 Air Brush
        ToolRoundRect,                                       // 11 Rounded Rectangle
        ToolPolygon,                                         // 12 Polygon
        ToolCurve,                                           // 13 Curve
        [&](QPainter& p) { Funnel(p, button); },             // 14 Filter Brush
        [&](QPainter& p) { Magnifier(p, button); },          // 15 Zoom
        [&](QPainter& p) { Brush(p, button); },              // 16 Brush
        [&](QPainter& p) { OpenHand(p, button); },           // 17 Hand
    };
    std::vector<QImage> out;
    for (const Drawing& d : tools)
        out.push_back(Draw(26, 25, d));
    return out;
}

// ---------------------------------------------------------------------------
// Cursors: 32 x 32. The shapes of the buttons, enlarged and placed so the
// hot point stays well inside the picture.

struct CursorArt {
    // Name inside the Cursors folder; string literals are used, so nothing has to be freed.
    const char* file;
    QImage image;
    // In pixels of the image, not in button coordinates.
    QPoint hotSpot;
};

// Draws shape enlarged by scale, moved so its hot point lands on target.
CursorArt ShapeCursor(const char* file, double scale, QPointF target,
                      const std::function<QPointF(QPainter&, const Place&)>& shape) {
    // First pass (thrown away) finds the hot point in button coordinates.
    QImage scratch = Blank(32, 32);
    QPointF hot;
    {
        // A shape returns its hot point in button coordinates whatever Place it is given, so the
        // identity will do here. The block ends the painter before the scratch image goes.
        QPainter p(&scratch);
        hot = shape(p, Place{});
    }
    Place at;
    // A point q ends up at target + (q - hot) * scale, so the hot point itself falls on the
    // target. For the pencil, with its tip at (4.5, 20.5), scale 1.3 and target (2, 29), the shift
    // is (-3.85, 2.35), and 4.5 * 1.3 - 3.85 = 2.
    at.m.translate(target.x() - hot.x() * scale, target.y() - hot.y() * scale);
    at.m.scale(scale, scale);
    // Kept at one pixel although the shape is enlarged.
    at.pen = 1.0;
    QImage img = Draw(32, 32, [&](QPainter& p) { shape(p, at); });
    const QPointF h = at.Map(hot);
    // Rounding down names the pixel that contains the mapped point.
    return {file, img, QPoint(int(std::floor(h.x())), int(std::floor(h.y())))};
}

CursorArt CrossCursor() {
    QImage img = Draw(32, 32, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        // White edging so the cross shows on dark pictures too.
        const QColor edge(255, 255, 255);
        // White arms three pixels wide come first and the black lines are laid along their
        // middles. The square from 14 to 17 both ways stays clear except for the one black pixel
        // at the hot spot, so the picture shows around the point aimed at.
        p.fillRect(14, 3, 3, 11, edge);
        p.fillRect(14, 18, 3, 11, edge);
        p.fillRect(3, 14, 11, 3, edge);
        p.fillRect(18, 14, 11, 3, edge);
        p.fillRect(15, 4, 1, 9, kInk);
        p.fillRect(15, 19, 1, 9, kInk);
        p.fillRect(4, 15, 9, 1, kInk);
        p.fillRect(19, 15, 9, 1, kInk);
        p.fillRect(15, 15, 1, 1, kInk);
    });
    return {"cross.cur", img, QPoint(15, 15)};
}

CursorArt TextCursor() {
    QImage img = Draw(32, 32, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const QColor edge(255, 255, 255);
        // I-beam: stem with serifs, edged in white.
        p.fillRect(14, 6, 3, 21, edge);
        // All the white goes down before any black; a white serif drawn later would wipe out part
        // of the stem.
        p.fillRect(11, 5, 9, 3, edge);
        p.fillRect(11, 24, 9, 3, edge);
        p.fillRect(15, 7, 1, 18, kInk);
        p.fillRect(12, 6, 3, 1, kInk);
        p.fillRect(16, 6, 3, 1, kInk);
        p.fillRect(12, 25, 3, 1, kInk);
        p.fillRect(16, 25, 3, 1, kInk);
    });
    return {"text.cur", img, QPoint(15, 15)};
}

std::vector<CursorArt> Cursors() {
    // A full button would come to 33.8 x 32.5 pixels at this scale, more than a cursor holds. The
    // shapes fill less than a button, and each target is chosen to place its shape within the 32 x
    // 32 picture.
    const double s = 1.3;
    // Pencil, Eyedropper and Brush take a third parameter with a default value. A std::function
    // cannot use that default, so they are wrapped in lambdas, while the other shapes are passed
    // as they are.
    return {
        ShapeCursor("pick.cur", s, {2, 29}, [](QPainter& p, const Place& at) { return Eyedropper(p, at); }),
        ShapeCursor("eraser.cur", s, {3, 25}, Eraser),
        ShapeCursor("fill.cur", s, {4, 29}, Bucket),
        ShapeCursor("pencil.cur", s, {2, 29}, [](QPainter& p, const Place& at) { return Pencil(p, at); }),
        CrossCursor(),
        TextCursor(),
        ShapeCursor("airbrush.cur", s, {9, 9}, Airbrush),
        ShapeCursor("filter.cur", s, {16, 27}, Funnel),
        ShapeCursor("zoom.cur", s, {12, 12}, Magnifier),
        ShapeCursor("brush.cur", s, {2, 29}, [](QPainter& p, const Place& at) { return Brush(p, at); }),
        ShapeCursor("handflat.cur", s, {16, 17}, OpenHand),
        ShapeCursor("handgrab.cur", s, {16, 17}, GrabHand),
    };
}

// ---------------------------------------------------------------------------
// Brush shapes: 9 x 9, black on clear, a = 3 around the centre (4, 4).

QImage BrushShape(int shape) {
    // Seven rows of seven characters; each # becomes an ink pixel.
    static const char* const disc[] = {"..###..", ".#####.", "#######", "#######",
                                       "#######", ".#####.", "..###.."};
    static const char* const ring[] = {"..###..", ".#...#.", "#.....#", "#.....#",
                                       "#.....#", ".#...#.", "..###.."};
    QImage img = Blank(9, 9);
    QPainter p(&img);
    // The offset of 1 puts the 7 x 7 pattern on pixels 1 to 7, leaving a clear border one pixel
    // wide in the 9 x 9 picture.
    auto map = [&](const char* const rows[]) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (rows[y][x] == '#')
                    Pixel(p, 1 + x, 1 + y);
    };
    auto line = [&](int x0, int y0, int x1, int y1) {
        // One step per pixel along the longer direction. The two ends must differ, since n is a
        // divisor below. From (1, 7) to (7, 1) n is 6, and step 2 gives (3, 5).
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i)
            Pixel(p, x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n);
    };
    // The number is also the one in the file name brushN.png. A number outside 0 to 9 leaves the
    // picture clear.
    switch (shape) {
    case 0: p.fillRect(1, 1, 7, 7, kInk); break;
    case 1: map(disc); break;
    case 2: line(1, 1, 7, 1); line(7, 1, 7, 7); line(7, 7, 1, 7); line(1, 7, 1, 1); break;
    case 3: map(ring); break;
    case 4: line(1, 4, 7, 4); line(4, 1, 4, 7); break;
    case 5: line(1, 7, 7, 1); line(1, 1, 7, 7); break;
    case 6: line(1, 7, 7, 1); break;
    case 7: line(1, 1, 7, 7); break;
    case 8: line(1, 4, 7, 4); break;
    case 9: line(4, 1, 4, 7); break;
    }
    return img;
}

// ---------------------------------------------------------------------------
// Window icon and splash picture.

void Landscape(QPainter& p, const QRectF& r) {
    // Restoring at the end gives back the caller's pen and brush as well as its clip. PaintIcon
    // and FitButton rely on this: they set a pen before the landscape and draw the frame with it
    // afterwards.
    p.save();
    p.setClipRect(r);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(90, 160, 240));
    sky.setColorAt(1, QColor(200, 230, 255));
    p.fillRect(r, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 40));
    // The position follows the width and height of r, but both radii come from the height, so the
    // sun stays round in a rectangle of any proportions.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.3),
                  r.height() * 0.16, r.height() * 0.16);
    QPainterPath hills;
    // Starts and ends on the bottom corners, so the area below the wavy line is filled.
    hills.moveTo(r.bottomLeft());
    hills.lineTo(r.left(), r.top() + r.height() * 0.7);
    hills.cubicTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.45,
                  r.left() + r.width() * 0.55, r.top() + r.height() * 0.85, r.right(),
                  r.top() + r.height() * 0.6);
    hills.lineTo(r.bottomRight());
    hills.closeSubpath();
    p.setBrush(QColor(60, 170, 70));
    p.drawPath(hills);
    p.restore();
}

// A quill from its nib (lower left) to the top of its vane.
void Quill(QPainter& p, QPointF nib, double length, double angle) {
    // The quill is described as 100 units long, from the nib at (0, 0) along x. Points are scaled
    // first, then turned, then moved to the nib; a length of 30 gives the factor 0.3.
    QTransform f;
    f.translate(nib.x(), nib.y());
    f.rotate(angle);
    f.scale(length / 100.0, length / 100.0);
    QPainterPath vane;
    vane.moveTo(18, 0);
    vane.cubicTo(40, -16, 80, -18, 100, -2);
    vane.cubicTo(80, 8, 45, 12, 18, 0);
    // The path is mapped but the pen is not, so its width is worked out from the length, with 0.8
    // as the least: length 30 would give 0.5 and gets 0.8, length 66 gives 1.1.
    p.setPen(QPen(QColor(90, 60, 30), std::max(0.8, length / 60.0)));
    p.setBrush(QColor(250, 248, 235));
    p.drawPath(f.map(vane));
    p.setPen(QPen(QColor(120, 90, 50), std::max(0.8, length / 70.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(f.map(QPointF(6, 0)), f.map(QPointF(98, -1)));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Last, so that the ink covers the start of the shaft at 6.
    p.drawPath(f.map(Poly({{0, 0}, {8, -2}, {8, 2}})));
}

// The icon is drawn on a 32-unit grid and scaled to any size.
void PaintIcon(QPainter& p) {
    const QRectF frame(2.5, 4.5, 25, 22);
    p.setPen(QPen(QColor(110, 70, 30), 2));
    p.setBrush(Qt::NoBrush);
    // The frame's pen is 2 wide and lies half inside the rectangle. Shrinking the landscape by 1
    // on each side makes it end where the frame's inner edge begins.
    Landscape(p, frame.adjusted(1, 1, -1, -1));
    p.drawRect(frame);
    Quill(p, QPointF(7, 29), 30, -52);
}

QImage Icon(int size = 32) {
    // Each size is painted anew from the shapes and not resampled from a bitmap. The division by
    // 32.0 has to be in floating point: 16 / 32 in integers would be 0 and leave nothing to see.
    return Draw(size, size, [size](QPainter& p) {
        p.scale(size / 32.0, size / 32.0);
        PaintIcon(p);
    });
}

// The same drawing as an SVG file on a 32 x 32 view box.
bool SaveIconSvg(const QString& path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(32, 32));
    svg.setViewBox(QRectF(0, 0, 32, 32));
    svg.setTitle(QStringLiteral("Quillet Photo"));
    QPainter p;
    // Fails when the file cannot be opened for writing.
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", qPrintable(path));
        return false;
    }
    // This painter does not come from Draw, so the hint has to be set here.
    p.setRenderHint(QPainter::Antialiasing, true);
    PaintIcon(p);
    // The generator writes the document out when painting ends, so this result belongs to the
    // success of the save.
    return p.end();
}

// A window frame closing in on the picture it holds.
QImage FitButton() {
    return Draw(32, 24, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        // With its extra pixel the outline covers the whole 32 x 24 button.
        p.drawRect(0, 0, 31, 23);
        p.fillRect(1, 1, 30, 3, QColor(0, 0, 128));
        Landscape(p, QRectF(10, 9, 12, 10));
        // The paper brush is active again after Landscape; without this line the frame would be
        // filled and hide the picture. The frame runs one pixel outside the landscape on every
        // side.
        p.setBrush(Qt::NoBrush);
        p.drawRect(9, 8, 13, 11);
        // Arrows from both sides pressing the frame onto the picture.
        for (int side : {0, 1}) {
            // Fills rows y0 to y1, both included, in one column. For the second side the column is
            // mirrored, x 2 becoming 29, so one description serves both arrows.
            auto col = [&](int x, int y0, int y1) {
                p.fillRect(side ? 31 - x : x, y0, 1, y1 - y0 + 1, kInk);
            };
            for (int x = 2; x <= 5; ++x)
                col(x, 13, 14);
            // The head narrows towards the picture: 8, 6 and 4 pixels high, ending right beside
            // the frame at x 9.
            col(6, 10, 17);
            col(7, 11, 16);
            col(8, 12, 15);
        }
    });
}

// A small picture with a bent arrow leaving it: the picture goes back.
QImage ReturnButton() {
    return Draw(24, 24, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(1, 7, 14, 15);
        Landscape(p, QRectF(3, 9, 11, 12));
        // The arrow: up from the picture's corner, then left, head pointing left.
        const QColor arrow(0, 0, 128);
        p.fillRect(18, 3, 2, 13, arrow);
        p.fillRect(8, 3, 12, 2, arrow);
        // The head widens from left to right by one pixel above and below per column: x 4 covers
        // rows 3 and 4, and x 7 covers rows 0 to 7. The shaft takes over at x 8.
        for (int k = 0; k < 4; ++k) p.fillRect(4 + k, 3 - k, 1, 2 + 2 * k, arrow);
    });
}

QImage Splash() {
    return Draw(346, 100, [](QPainter& p) {
        QLinearGradient back(0, 0, 346, 100);
        back.setColorAt(0, QColor(24, 36, 92));
        back.setColorAt(1, QColor(86, 38, 120));
        p.fillRect(0, 0, 346, 100, back);

        // Dabs of paint along the bottom, like a used palette.
        const struct {
            double x, y, r;
            QColor c;
        } dabs[] = {{250, 78, 9, QColor(230, 40, 40)},  {272, 70, 8, QColor(250, 200, 30)},
                    {294, 78, 9, QColor(40, 170, 70)},  {316, 70, 8, QColor(40, 110, 230)},
                    {334, 82, 7, QColor(240, 240, 240)}};
        p.setPen(Qt::NoPen);
        for (const auto& d : dabs) {
            // The gradient's centre is moved up and left by a third of the radius, which makes the
            // dab look lit from that side.
            QRadialGradient g(QPointF(d.x - d.r / 3, d.y - d.r / 3), d.r * 1.3);
            g.setColorAt(0, d.c.lighter(140));
            g.setColorAt(1, d.c);
            p.setBrush(g);
            p.drawEllipse(QPointF(d.x, d.y), d.r, d.r * 0.8);
        }

        // A small picture in a frame, and the quill that drew it.
        const QRectF frame(16.5, 14.5, 82, 70);
        // Inset by 2, half the width of the frame's pen, for the same reason as in the icon.
        Landscape(p, frame.adjusted(2, 2, -2, -2));
        p.setPen(QPen(QColor(200, 160, 90), 4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        // At 42 degrees the 66 pixels end near x 111, short of the title, which starts at 122.
        Quill(p, QPointF(62, 76), 66, -42);

        // The largest title that fits right of the quill.
        const QRectF text(122, 8, 216, 52);
        QFont title(QStringLiteral("DejaVu Serif"));
        title.setBold(true);
        title.setItalic(true);
        // Tries 34 pixels first and stops at the first size whose text is at most 212 wide. If
        // none fits, the last one tried, 13, stays set.
        for (int px = 34; px > 12; --px) {
            title.setPixelSize(px);
            if (QFontMetricsF(title).horizontalAdvance(QStringLiteral("Quillet Photo")) <= text.width() - 4)
                break;
        }
        p.setFont(title);
        p.setPen(QColor(0, 0, 0, 140));
        // The translucent shadow goes down first, 2 pixels right and below, and the white text
        // covers most of it.
        p.drawText(text.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillet Photo"));
        p.setPen(kPaper);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillet Photo"));
    });
}

// ---------------------------------------------------------------------------

bool Save(const QImage& img, const QString& path) {
    // The format is named, so the file's extension does not decide it; the sheet's path may be
    // anything the user types.
    if (img.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "make_assets: cannot write %s\n", qPrintable(path));
    return false;
}

// Every picture enlarged eight times (cursors with their hot spot marked),
// on a checked background that shows what is clear.
QImage Sheet(const std::vector<QImage>& tools, const std::vector<QImage>& brushes,
             const std::vector<CursorArt>& cursors, const QImage& icon, const QImage& fit,
             const QImage& splash) {
    // Cells are 34 picture pixels wide, enough for a cursor and a gap of 2. Enlarged they are 272
    // pixels, and the sheet is 6 by 9 cells: tools in rows 0 to 2, cursors in 3 and 4, brushes
    // with icon and fit button in 5, the splash from 6 on.
    const int z = 8;
    QImage sheet(6 * 34 * z, 9 * 34 * z, QImage::Format_RGB32);
    QPainter p(&sheet);
    // The image starts uninitialised and the squares cover it completely, so they are the
    // background as well as the pattern.
    for (int y = 0; y < sheet.height(); y += 16)
        for (int x = 0; x < sheet.width(); x += 16)
            p.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(200, 200, 200) : QColor(230, 230, 230));
    // Smooth scaling is off by default in QPainter, so each picture pixel becomes a hard 8 x 8
    // square.
    auto put = [&](const QImage& img, int cellX, int cellY) {
        p.drawImage(QRect(cellX * 34 * z, cellY * 34 * z, img.width() * z, img.height() * z), img);
    };
    int i = 0;
    for (const QImage& t : tools) put(t, i % 6, i / 6), ++i;
    i = 0;
    for (const CursorArt& c : cursors) {
        put(c.image, i % 6, 3 + i / 6);
        p.setPen(QPen(Qt::red, 2));
        p.setBrush(Qt::NoBrush);
        // Outlines the enlarged hot-spot pixel: for the first cursor, hot spot (2, 29), the square
        // starts at x 16 and y 816 + 232 = 1048.
        p.drawRect((i % 6) * 34 * z + c.hotSpot.x() * z, (3 + i / 6) * 34 * z + c.hotSpot.y() * z, z, z);
        ++i;
    }
    // Reads exactly ten entries, so the caller must pass at least that many. Five to a row at 96
    // pixels take 480, which fits in the two cells left of the icon.
    for (int b = 0; b < 10; ++b)
        p.drawImage(QRect((b % 5) * 12 * z, 5 * 34 * z + (b / 5) * 12 * z, 9 * z, 9 * z), brushes[b]);
    put(icon, 2, 5);
    put(fit, 3, 5);
    // Enlarged four times only: eight times 346 would be 2768 pixels, wider than the sheet's 1632.
    p.drawImage(QRect(0, 6 * 34 * z, splash.width() * 4, splash.height() * 4), splash);
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which reads the variable when it is built. A
    // platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The folder has to come first; an option in its place gives the usage text and exit code 2.
    if (args.isEmpty() || args.first().startsWith('-')) {
        std::fprintf(stderr, "usage: make_assets ASSETS_DIR [--sheet FILE.png]\n");
        return 2;
    }
    const QDir root(args.first());
    // mkpath also creates missing parents, the assets folder included, and accepts folders that
    // already exist.
    for (const char* sub : {"Cursors", "tools", "brushes"})
        if (!root.mkpath(QString::fromLatin1(sub))) {
            std::fprintf(stderr, "make_assets: cannot create %s/%s\n", qPrintable(root.path()), sub);
            return 1;
        }

    // Collects the result of every save from here on. The &= still runs its right side after a
    // failure, so one bad file does not keep the others from being written; it shows in the exit
    // code.
    bool ok = true;
    const std::vector<QImage> tools = ToolButtons();
    // Padded with zeros to two digits, so entry 3 goes to tool03.png.
    for (size_t i = 0; i < tools.size(); ++i)
        ok &= Save(tools[i], root.filePath(QStringLiteral("tools/tool%1.png").arg(i, 2, 10, QChar('0'))));
    // The pictures are kept as well as saved, because Sheet needs them again.
    std::vector<QImage> brushes;
    for (int i = 0; i < 10; ++i) {
        brushes.push_back(BrushShape(i));
        ok &= Save(brushes.back(), root.filePath(QStringLiteral("brushes/brush%1.png").arg(i)));
    }
    const std::vector<CursorArt> cursors = Cursors();
    for (const CursorArt& c : cursors) {
        const QString path = root.filePath(QStringLiteral("Cursors/") + QLatin1String(c.file));
        if (!qp::SaveCursorFile(path, c.image, c.hotSpot)) {
            std::fprintf(stderr, "make_assets: cannot write %s\n", qPrintable(path));
            ok = false;
        }
    }
    const QImage icon = Icon();
    const QImage splash = Splash();
    ok &= Save(icon, root.filePath(QStringLiteral("icon.png")));
    // The desktop's icon theme sizes (installed under share/icons/hicolor).
    if (!root.mkpath(QStringLiteral("icons"))) ok = false;
    // The files are named by size alone, such as icons/48.png.
    for (int size : {16, 32, 48, 128, 256})
        ok &= Save(Icon(size), root.filePath(QStringLiteral("icons/%1.png").arg(size)));
    ok &= SaveIconSvg(root.filePath(QStringLiteral("icons/scalable.svg")));
    ok &= Save(splash, root.filePath(QStringLiteral("splash.png")));
    const QImage fit = FitButton();
    ok &= Save(fit, root.filePath(QStringLiteral("fit.png")));
    ok &= Save(ReturnButton(), root.filePath(QStringLiteral("return.png")));

    // The index is -1 when the option is absent and cannot be 0, where the folder stands. The
    // sheet is written only if a path follows, and that path is used as given, not taken from the
    // assets folder.
    const int sheetAt = args.indexOf(QStringLiteral("--sheet"));
    if (sheetAt > 0 && sheetAt + 1 < args.size())
        ok &= Save(Sheet(tools, brushes, cursors, icon, fit, splash), args[sheetAt + 1]);
    return ok ? 0 : 1;
}
