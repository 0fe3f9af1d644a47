// Shape tools driven through the canvas: rubber bands, final figures,
// constraints, polygon, curve, finish step and preview toggle.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/ShapeTools.h"
#include "platform/pixel_map.h"
#include "shape_fixture.h"

namespace qp {
namespace {

using test::SameImage;

constexpr Color kGray = 0x00C0C0C0;  // the canvas background at start
// Color keeps red in its lowest byte, then green, then blue, the reverse of QRgb, so a raw value
// moved between the two swaps red and blue.
constexpr Color kRed = 0x000000FF;
constexpr Color kGreen = 0x0000FF00;
constexpr Color kBlue = 0x00FF0000;

// These are the numbers doc.ToolMode takes. The enum is unscoped so that a tool converts to int by
// itself in Use() and in the tables below.
enum Tool { kLine = 5, kRectangle = 6, kEllipse = 7, kArrow = 9, kRoundRect = 11, kPolygon = 12, kCurve = 13 };

// A surface holding a copy of an image, to draw what the canvas should show.
struct Reference {
    // The deep copy keeps the caller's picture unchanged while the expected figure is drawn. Mode
    // and style are set here so that the result does not depend on the state a new Surface starts
    // with.
    explicit Reference(const QImage& image) : s(image.width(), image.height()) {
        s.Image() = image.copy();
        DrawState& st = s.State();
        st.drawMode = DrawMode::CopyPen;
        st.drawStyle = DrawStyle::Solid;
    }
    // Pen, Fill and Line return the object, so an expected picture can be built in one expression.
    // The temporary dies at the end of that expression, so take the result of s.Image() into a
    // QImage, not into a reference. A tool with DotSize n is matched by width n + 1.
    Reference& Pen(Color c, int width = 1) {
        s.State().foreColor = c;
        s.State().drawWidth = width;
        return *this;
    }
    // Nothing is drawn here. The fill applies to the closed figures drawn afterwards on s.
    Reference& Fill(Color c, FillStyle style) {
        s.State().fillColor = c;
        s.State().fillStyle = style;
        return *this;
    }
    Reference& Line(QPoint a, QPoint b) {
        s.Line(a.x(), a.y(), b.x(), b.y());
        return *this;
    }
    Surface s;
};

// Positions (x, y) whose pixel differs between two images.
std::vector<QPoint> Changed(const QImage& before, const QImage& after) {
    // The points come out row by row from the top, and left to right within a row, so a test can
    // compare the list with a literal one in that order. The loops use the size of the first
    // image, so the second must be at least as large.
    std::vector<QPoint> out;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) out.emplace_back(x, y);
    return out;
}

QRect Bounds(const std::vector<QPoint>& pts) {
    // A null QRect united with another gives the other, so the first point sets the box and an
    // empty list returns a null one. Both corners are inclusive: points (10,10) and (40,40) give a
    // box 31 pixels wide.
    QRect r;
    for (QPoint p : pts) r |= QRect(p, QSize(1, 1));
    return r;
}

class ShapeToolsTest : public test::ShapesFixture {
protected:
    // The settings go straight into the document, without a press on a tool button, so a polygon
    // left open stays open when a test switches tools this way. Leaving out the last two arguments
    // resets the dot size and fill mode to 0.
    void Use(int tool, int dotSize = 0, int fillMode = 0) {
        w->doc.ToolMode = tool;
        w->doc.DotSize = dotSize;
        w->doc.FillMode = fillMode;
    }
    // A deep copy, so that the snapshot keeps its pixels while later events draw on the canvas.
    QImage Image() { return Canvas().Image().copy(); }
};

// --- geometry ------------------------------------------------------------------

TEST(ShapeGeometry, ConstrainedEnd) {
    struct Row {
        const char* name;
        double x, y;
        // Bits: 1 is Shift, 2 is Ctrl, 4 is Alt. The rows show that the whole value has to match,
        // since Shift with Alt (5) constrains nothing.
        int modifiers;
        // Whether Ctrl may snap to an axis, which the canvas tests below show for Line and Arrow
        // but not for the box shapes.
        bool axis;
        QPoint end;
    };
    const QPoint s(100, 100);
    // Shift cuts the longer distance down to the shorter and keeps its direction: from (100,100)
    // to (60,130) is 40 left and 30 down, so x becomes 100 - 30 = 70. Ctrl keeps the longer
    // distance and drops the other, and a tie counts as vertical. Without a constraint each
    // coordinate is rounded, halves going to the even number: 102.5 gives 102 and 103.5 gives 104.
    const Row rows[] = {
        {"none", 130.4, 79.6, 0, true, {130, 80}},
        {"shift, wider: width from height, rightwards", 140, 120, 1, false, {120, 120}},
        {"shift, wider: leftwards", 60, 130, 1, false, {70, 130}},
        {"shift, taller: height from width, downwards", 110, 150, 1, true, {110, 110}},
        {"shift, taller: upwards", 130, 40, 1, true, {130, 70}},
        {"shift, tie", 80, 80, 1, true, {80, 80}},
        {"ctrl with axis, wider: horizontal", 130, 120, 2, true, {130, 100}},
        {"ctrl with axis, tie: vertical", 120, 120, 2, true, {100, 120}},
        {"ctrl with axis, taller: vertical", 90, 60, 2, true, {100, 60}},
        {"ctrl without axis: no effect", 130, 120, 2, false, {130, 120}},
        {"shift and ctrl: no effect", 130, 120, 3, true, {130, 120}},
        {"alt: no effect", 130, 120, 4, true, {130, 120}},
        {"shift and alt: no effect", 130, 120, 5, false, {130, 120}},
        {"halves round to even", 102.5, 103.5, 0, false, {102, 104}},
    };
    for (const Row& r : rows) EXPECT_EQ(shapes::ConstrainedEnd(s, r.x, r.y, r.modifiers, r.axis), r.end) << r.name;
}

// Offsets are taken from the tip, so the rows do not depend on where the arrow lies. Each head
// stroke is 10 long at 45 degrees to the shaft: along an axis that is 10 * 0.707, rounded to 7
// both ways, and on a diagonal shaft the strokes lie along the axes as (0,-10) and (-10,0). The
// two points turn with the shaft, so p1 stays on the same side of it.
TEST(ShapeGeometry, ArrowHeadOffsets) {
    struct Row {
        const char* name;
        QPoint s, e, off1, off2;
    };
    const Row rows[] = {
        {"right", {10, 50}, {60, 50}, {-7, -7}, {-7, 7}},
        {"left", {60, 50}, {10, 50}, {7, 7}, {7, -7}},
        {"down", {50, 10}, {50, 60}, {7, -7}, {-7, -7}},
        {"up", {50, 60}, {50, 10}, {-7, 7}, {7, 7}},
        {"down-right at 45 degrees", {10, 10}, {40, 40}, {0, -10}, {-10, 0}},
        {"no length", {30, 30}, {30, 30}, {0, 0}, {0, 0}},
    };
    for (const Row& r : rows) {
        const shapes::ArrowHead h = shapes::ArrowHeadPoints(r.s, r.e);
        EXPECT_EQ(h.p1 - r.e, r.off1) << r.name;
        EXPECT_EQ(h.p2 - r.e, r.off2) << r.name;
    }
}

TEST(ShapeGeometry, InscribedEllipse) {
    // A box without width has no ellipse, whatever its height, and callers must check for that
    // before using the result.
    EXPECT_FALSE(shapes::InscribedEllipse({10, 10}, {10, 50}).has_value());
    // The box is 40 by 20, so the center is (30,20), the radius is half the longer side, and the
    // aspect is height over width, 20 / 40.
    const auto wide = shapes::InscribedEllipse({10, 10}, {50, 30});
    ASSERT_TRUE(wide.has_value());
    EXPECT_DOUBLE_EQ(wide->cx, 30);
    EXPECT_DOUBLE_EQ(wide->cy, 20);
    EXPECT_DOUBLE_EQ(wide->radius, 20);  // horizontal radius, aspect below 1
    EXPECT_DOUBLE_EQ(wide->aspect, 0.5);
    // The corners are given bottom right first to show that their order does not matter. The box
    // is 40 by 60: radius 60 / 2 = 30, aspect 60 / 40 = 1.5.
    const auto tall = shapes::InscribedEllipse({50, 70}, {10, 10});
    ASSERT_TRUE(tall.has_value());
    EXPECT_DOUBLE_EQ(tall->radius, 30);  // vertical radius
    EXPECT_DOUBLE_EQ(tall->aspect, 1.5);
}

// --- rubber-band shapes -----------------------------------------------------------

TEST_F(ShapeToolsTest, ClickWithoutMovingDrawsAndRecords) {
    struct Row {
        const char* name;
        int tool;
        std::vector<QPoint> changed;  // pixels drawn in the foreground color
    };
    const Row rows[] = {
        {"Line: a dot", kLine, {{40, 30}}},
        {"Arrow: a dot with a head of no length", kArrow, {{40, 30}}},
        {"Rectangle: nothing", kRectangle, {}},
        {"Ellipse: nothing", kEllipse, {}},
        {"Rounded Rectangle: nothing", kRoundRect, {}},
    };
    for (const Row& r : rows) {
        Canvas().Cls();
        // The rows share one window, so the flag has to be cleared here, or the true left by the
        // row before would satisfy the check below.
        w->doc.Modified = false;
        w->doc.ForeColor = kRed;
        Use(r.tool);
        const QImage before = Image();
        Click(40, 30);
        EXPECT_EQ(Changed(before, Image()), r.changed) << r.name;
        for (QPoint p : r.changed) EXPECT_EQ(Canvas().Point(p.x(), p.y()), kRed) << r.name;
        // Also expected for the tools that drew nothing: the release records a step whether or not
        // a pixel changed.
        EXPECT_TRUE(w->doc.Modified) << r.name;
        EXPECT_FALSE(w->doc.StrokeActive) << r.name;
    }
}

// The pointer keeps x at 50, so the box has no width and InscribedEllipse gives no figure. The
// wide pen and the fill are set to show that neither leaves a mark, yet the step is still
// recorded.
TEST_F(ShapeToolsTest, EllipseDraggedStraightDownDrawsNothing) {
    Use(kEllipse, 2, 1);
    const QImage before = Image();
    Drag({50, 50}, {{50, 60}, {50, 90}});
    EXPECT_TRUE(SameImage(before, Image()));
    EXPECT_TRUE(w->doc.Modified);
}

// Unlike a box without width, one without height still has an ellipse: radius 20 and aspect 0,
// which is the line from (20,50) to (60,50). The move through y = 52 first shows a real ellipse,
// which must be gone at the end.
TEST_F(ShapeToolsTest, EllipseDraggedStraightAcrossIsAFlatLine) {
    Use(kEllipse);
    w->doc.ForeColor = kBlue;
    const QImage before = Image();
    Drag({20, 50}, {{40, 52}, {60, 50}});
    const QImage want = Reference(before).Pen(kBlue).Line({20, 50}, {60, 50}).s.Image();
    EXPECT_TRUE(SameImage(want, Image()));
}

TEST_F(ShapeToolsTest, ShiftGivesSquareCircleAndDiagonal) {
    struct Row {
        const char* name;
        int tool;
        QPoint to;   // pointer at the release, Shift held
        QPoint end;  // constrained end point
    };
    // The start is (10,10). For the Rounded Rectangle the pointer is 30 left and 20 down, so the
    // width is cut to 20 and the end lies at x = 10 - 20 = -10, off the canvas.
    const Row rows[] = {
        {"Rectangle: square", kRectangle, {70, 40}, {40, 40}},
        {"Ellipse: circle", kEllipse, {50, 100}, {50, 50}},
        {"Rounded Rectangle: rounded square", kRoundRect, {-20, 30}, {-10, 30}},
        {"Line: 45 degrees", kLine, {60, 80}, {60, 60}},
        {"Arrow: 45 degrees", kArrow, {80, 60}, {60, 60}},
    };
    for (const Row& r : rows) {
        Canvas().Cls();
        Use(r.tool);
        const QImage before = Image();
        // The first move shows a band to (30,30), Shift being held there too. For the Rounded
        // Rectangle that lies on the other side of the start, so a leftover would widen the bounds
        // checked below.
        Drag({10, 10}, {{30, 50}, r.to}, Qt::ShiftModifier);
        EXPECT_EQ(w->doc.EndPoint, r.end) << r.name;
        if (r.tool == kArrow) continue;  // the head sticks out of the box
        // The figure fills its box exactly (the Rounded Rectangle's platform
        // box excludes its right and bottom edges); the canvas clips at 0.
        QRect box = QRect(QPoint(10, 10), r.end).normalized();
        // The box runs from x = -10 to 10 and y = 10 to 30. Without its right and bottom edges it
        // ends at 9 and 29, and clipping at the canvas edge leaves x = 0 to 9.
        if (r.tool == kRoundRect) box = QRect(QPoint(0, 10), QPoint(9, 29));
        EXPECT_EQ(Bounds(Changed(before, Image())), box) << r.name;
    }
}

// The longer distance from (100,100) decides the axis: (60,90) is 40 left and 10 up, so y goes
// back to 100. At (120,80) both are 20, and the tie goes to the vertical. EndPoint holds the
// constrained point, not the pointer's, and for the Line the whole picture is compared as well.
TEST_F(ShapeToolsTest, CtrlSnapsLinesAndArrowsToTheAxesOnly) {
    struct Row {
        const char* name;
        int tool;
        Qt::KeyboardModifiers mods;
        QPoint to, end;
    };
    const Row rows[] = {
        {"Line, wider: horizontal", kLine, Qt::ControlModifier, {130, 120}, {130, 100}},
        {"Line, tie: vertical", kLine, Qt::ControlModifier, {120, 80}, {100, 80}},
        {"Arrow, taller: vertical", kArrow, Qt::ControlModifier, {90, 140}, {100, 140}},
        {"Arrow, wider: horizontal", kArrow, Qt::ControlModifier, {60, 90}, {60, 100}},
        {"Rectangle: no effect", kRectangle, Qt::ControlModifier, {130, 120}, {130, 120}},
        {"Ellipse: no effect", kEllipse, Qt::ControlModifier, {130, 120}, {130, 120}},
        {"Rounded Rectangle: no effect", kRoundRect, Qt::ControlModifier, {130, 120}, {130, 120}},
        {"Line with Shift and Ctrl: no effect", kLine, Qt::ControlModifier | Qt::ShiftModifier, {130, 120}, {130, 120}},
    };
    for (const Row& r : rows) {
        Canvas().Cls();
        Use(r.tool);
        w->doc.ForeColor = kRed;
        const QImage before = Image();
        Drag({100, 100}, {{110, 130}, r.to}, r.mods);
        EXPECT_EQ(w->doc.EndPoint, r.end) << r.name;
        if (r.tool == kLine) {
            const QImage want = Reference(before).Pen(kRed).Line({100, 100}, r.end).s.Image();
            EXPECT_TRUE(SameImage(want, Image())) << r.name;
        }
    }
}

// DotSize 1 gives a pen of width 2. The head runs from the tip (60,50) by the offsets of a
// rightward arrow, (-7,-7) and (-7,7), to (53,43) and (53,57).
TEST_F(ShapeToolsTest, ArrowIsShaftAndHead) {
    Use(kArrow, 1);
    w->doc.ForeColor = kGreen;
    const QImage before = Image();
    Drag({10, 50}, {{30, 40}, {60, 50}});
    const QImage want = Reference(before)
                            .Pen(kGreen, 2)
                            .Line({10, 50}, {60, 50})
                            .Line({60, 50}, {53, 43})
                            .Line({60, 50}, {53, 57})
                            .s.Image();
    EXPECT_TRUE(SameImage(want, Image()));
}

TEST_F(ShapeToolsTest, FillModesOfTheBoxShapes) {
    struct Row {
        const char* name;
        int fillMode;
        Color edge, inside;
    };
    const Row rows[] = {
        {"outline only", 0, kRed, kGray},
        {"outline and fill", 1, kRed, kGreen},
        {"fill only", 2, kGreen, kGreen},
    };
    for (const Row& r : rows) {
        for (int tool : {kRectangle, kEllipse, kRoundRect}) {
            Canvas().Cls();
            Use(tool, 0, r.fillMode);
            w->doc.ForeColor = kRed;
            w->doc.FillColor = kGreen;
            // The final box is (20,20) to (60,60). The probes below use x = 40 because the ellipse
            // touches the top of its box only at the middle, so one point lies on the edge of the
            // three figures alike. (40,70) is below both this box and the earlier band.
            Drag({20, 20}, {{90, 50}, {60, 60}});
            EXPECT_EQ(Canvas().Point(40, 20), r.edge) << r.name << ", tool " << tool;
            EXPECT_EQ(Canvas().Point(40, 40), r.inside) << r.name << ", tool " << tool;
            EXPECT_EQ(Canvas().Point(40, 70), kGray) << r.name << ", tool " << tool;
        }
    }
}

// The rubber band shows the color itself on background pixels while the
// button is held.
TEST_F(ShapeToolsTest, RubberBandShowsTheColorOnTheBackground) {
    Use(kRectangle, 0, 1);
    w->doc.ForeColor = kRed;
    w->doc.FillColor = kGreen;
    // The band is drawn in XOR with a pen of background ^ color, so on a background pixel the
    // background cancels and the color itself remains. Drawing the same band again restores what
    // was there.
    Press(10, 10);
    MoveTo(50, 40);
    EXPECT_EQ(Canvas().Point(30, 10), kRed);
    EXPECT_EQ(Canvas().Point(30, 25), kGreen);
    // The new band ends at x = 30, so the probes at x = 40 lie only in the old one: first on its
    // top edge, then in its fill.
    MoveTo(30, 30);  // the first band is gone
    EXPECT_EQ(Canvas().Point(40, 10), kGray);
    EXPECT_EQ(Canvas().Point(40, 25), kGray);
    // A band is only a preview, and the document counts as changed only from the release on.
    EXPECT_FALSE(w->doc.Modified);
    Release(30, 30);
    EXPECT_TRUE(w->doc.Modified);
}

// A drag that comes back to its start point leaves nothing behind.
TEST_F(ShapeToolsTest, RectangleBandBackOnTheStartPointLeavesNothing) {
    // Width 4 and a fill are set because a pen or fill applied to a box of no size would show as a
    // spot at the start point.
    Use(kRectangle, 3, 1);
    const QImage before = Image();
    Drag({40, 40}, {{60, 70}, {40, 40}});
    EXPECT_TRUE(SameImage(before, Image()));
}

// Over a picture of many colors, however the band wanders, only the final
// figure differs from the picture before the press.
TEST_F(ShapeToolsTest, RubberBandLeavesOnlyTheFinalFigure) {
    QImage& img = Canvas().Image();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Unsigned multiplication wraps by definition, so this scatter of colors is the same
            // on each run. On such a picture an erase that misses a pixel, or covers it twice,
            // shows up, where a plain background could hide it.
            const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
            img.setPixel(x, y, 0xff000000u | (h & 0x00ffffffu));
        }
    const QImage picture = img.copy();
    const QPoint s(120, 110), f(300, 260);
    // The band leaves the canvas at negative coordinates, switches between Shift, Ctrl and no key,
    // and shrinks to one pixel from the start. The last move is to the release point without a
    // key, so the figure expected is the plain one from s to f.
    const std::vector<std::pair<QPoint, Qt::KeyboardModifiers>> path = {
        {{200, 200}, {}},          {{10, 380}, Qt::ShiftModifier}, {{-30, -40}, {}},
        {{410, 5}, Qt::ControlModifier}, {{121, 111}, {}},         {{500, 500}, Qt::ShiftModifier},
        {{120, 300}, {}},          {{330, 110}, Qt::ControlModifier}, {{250, 240}, {}},
        {f, {}},
    };
    for (int tool : {kLine, kArrow, kRectangle, kEllipse, kRoundRect}) {
        for (int fillMode : {0, 1}) {
            // img refers to the canvas's own image, so this assignment puts the picture back on
            // the canvas before each combination of tool and fill mode.
            img = picture.copy();
            Use(tool, 2, fillMode);
            w->doc.ForeColor = 0x00123456;
            w->doc.FillColor = 0x00ABCDEF;
            Press(s.x(), s.y());
            for (const auto& [p, mods] : path) MoveTo(p.x(), p.y(), mods);
            Release(f.x(), f.y());

            Reference ref(picture);
            ref.Pen(0x00123456, 3).Fill(0x00ABCDEF, FillStyle::Transparent);
            // Line and Arrow ignore the fill mode, so their reference keeps the transparent fill.
            if (fillMode == 1 && tool != kLine && tool != kArrow) ref.Fill(0x00ABCDEF, FillStyle::Solid);
            switch (tool) {
                case kLine: ref.Line(s, f); break;
                // The braces are needed because h is initialized here, and C++ does not allow a
                // jump to a later case past an initialization in the same scope.
                case kArrow: {
                    const shapes::ArrowHead h = shapes::ArrowHeadPoints(s, f);
                    ref.Line(s, f).Line(f, h.p1).Line(f, h.p2);
                    break;
                }
                case kRectangle: ref.s.Box(s.x(), s.y(), f.x(), f.y()); break;
                // The box is 180 by 150, so the center is (210,185) and the radius 90. The aspect
                // is written with 150.0 because 150 / 180 in integers would be 0.
                case kEllipse: ref.s.Circle(210, 185, 90, 150.0 / 180.0); break;
                case kRoundRect: ref.s.RoundRect(s.x(), s.y(), f.x(), f.y(), 10, 10); break;
            }
            EXPECT_TRUE(SameImage(ref.s.Image(), Canvas().Image())) << "tool " << tool << ", fill mode " << fillMode;
        }
    }
}

// --- polygon -----------------------------------------------------------------------

TEST_F(ShapeToolsTest, OnePressAndADoubleClickMakeATwoPointPolygon) {
    Use(kPolygon);
    w->doc.ForeColor = kRed;
    const QImage before = Image();
    Click(20, 20);
    EXPECT_TRUE(w->doc.PolygonOpen);
    EXPECT_TRUE(SameImage(before, Image()));  // one vertex draws nothing
    EXPECT_FALSE(w->doc.Modified);             // presses and releases record nothing
    // The double click adds its own point as the last vertex, once, and closes the polygon. The
    // list of points is still there afterwards. With two vertices the closing side runs back over
    // the first, so the result is a single line.
    DoubleClick(60, 40);
    EXPECT_FALSE(w->doc.PolygonOpen);
    EXPECT_TRUE(w->doc.Modified);
    EXPECT_EQ(w->doc.PolygonPoints, (std::vector<QPoint>{{20, 20}, {60, 40}}));
    const QImage want = Reference(before).Pen(kRed).Line({20, 20}, {60, 40}).s.Image();
    EXPECT_TRUE(SameImage(want, Image()));
}

TEST_F(ShapeToolsTest, PolygonVerticesFollowPressesAndDrags) {
    Use(kPolygon, 0, 0);
    w->doc.ForeColor = kRed;
    const QImage before = Image();
    Click(20, 20);
    Press(100, 20);
    MoveTo(110, 30);  // dragging moves the newest vertex
    MoveTo(100, 25);
    Release(100, 25);
    Click(60, 80);
    EXPECT_EQ(w->doc.PolygonPoints, (std::vector<QPoint>{{20, 20}, {100, 25}, {60, 80}}));
    // The open path shows in the foreground color on the background.
    EXPECT_EQ(Canvas().Point(52, 22), kRed);
    // While the vertex was at (110,30), the segment from (20,20) passed here: at x = 90 its y is
    // 20 + 70 * 10 / 90, about 28. The segment kept ends at (100,25) and passes (52,22) instead.
    EXPECT_EQ(Canvas().Point(90, 28), kGray);  // the segment dragged away from is gone
    EnterReleased();
    EXPECT_FALSE(w->doc.PolygonOpen);
    Reference ref(before);
    ref.Pen(kRed).Fill(0, FillStyle::Transparent);
    // The points are read after Enter, which closes the polygon without adding a vertex or
    // clearing the list.
    ref.s.Polygon(w->doc.PolygonPoints);
    EXPECT_TRUE(SameImage(ref.s.Image(), Image()));
}

TEST_F(ShapeToolsTest, FillOnlyPolygonIsOutlinedInTheFillColor) {
    Use(kPolygon, 1, 2);
    w->doc.ForeColor = kRed;
    w->doc.FillColor = kGreen;
    Click(20, 20);
    Click(120, 20);
    // The triangle's long side is the line x + y = 140, so (40,40), with sum 80, is inside and
    // (100,100), with sum 200, is outside.
    Click(20, 120);
    w->FinishStep();  // as a left press on a tool button
    EXPECT_FALSE(w->doc.PolygonOpen);
    EXPECT_TRUE(w->doc.Modified);
    EXPECT_EQ(Canvas().Point(20, 20), kGreen);   // vertex
    EXPECT_EQ(Canvas().Point(70, 20), kGreen);   // edge
    EXPECT_EQ(Canvas().Point(40, 40), kGreen);   // inside
    EXPECT_EQ(Canvas().Point(100, 100), kGray);  // outside
    // Not one pixel may keep the foreground color, neither as outline nor as a remnant of the path
    // shown while the polygon was open. ASSERT ends the test at the first such pixel instead of
    // reporting each one.
    for (int y = 0; y < Canvas().Height(); ++y)
        for (int x = 0; x < Canvas().Width(); ++x) ASSERT_NE(Canvas().Point(x, y), kRed) << x << "," << y;
}

TEST_F(ShapeToolsTest, ColorChangeRedrawsTheOpenPolygonPath) {
    Use(kPolygon);
    w->doc.ForeColor = 0;
    const QImage before = Image();
    Click(20, 20);
    Click(80, 20);
    Click(80, 60);
    // What the color bar does on a swatch press.
    auto chooseForeColor = [&](Color c) {
        // The order matters. This first call erases the path with the pen that drew it. If the
        // color changed before it, the second XOR would not cancel the first and the old path
        // would remain as a mix of both. The last call then draws the path with the new pen.
        w->TogglePreview();
        w->doc.ForeColor = c;
        Canvas().State().drawMode = DrawMode::XorPen;
        // XOR with the background cancels it: for gray and red the pen is C0C0C0 ^ 0000FF, and on
        // a gray pixel that leaves 0000FF.
        Canvas().State().foreColor = w->BackColor() ^ c;
        w->TogglePreview();
    };
    chooseForeColor(kRed);
    Reference ref(before);
    ref.s.State().drawMode = DrawMode::XorPen;
    // Drawn as the same two lines in XOR, so that the vertex they share at (80,20), which both may
    // touch, comes out as it does on the canvas. A plain pen could differ there.
    ref.Pen(kGray ^ kRed).Line({20, 20}, {80, 20}).Line({80, 20}, {80, 60});
    EXPECT_TRUE(SameImage(ref.s.Image(), Image()));
    EXPECT_EQ(Canvas().Point(50, 20), kRed);
    // The next vertex joins in the new color.
    Click(20, 60);
    EXPECT_EQ(Canvas().Point(50, 60), kRed);
}

TEST_F(ShapeToolsTest, TogglePreviewWithNothingInProgressDrawsNothing) {
    const QImage before = Image();
    for (int tool : {kPolygon, kCurve, kLine}) {
        Use(tool);
        w->TogglePreview();
        EXPECT_TRUE(SameImage(before, Image())) << "tool " << tool;
    }
    // An open polygon does not show its preview under another tool.
    Use(kPolygon);
    Click(10, 10);
    Click(50, 10);
    // Taken with the path showing. The toggle under the curve tool must neither erase this path
    // nor draw a curve, since none has been started.
    const QImage open = Image();
    Use(kCurve);
    w->TogglePreview();
    EXPECT_TRUE(SameImage(open, Image()));
}

// --- curve -------------------------------------------------------------------------

QImage CurveOn(const QImage& before, Color c, QPoint p0, QPoint p1, QPoint p2, QPoint p3) {
    // This draws in the plain pen, yet the tests compare it with the XOR preview too. That works
    // because the canvas is one even background, on which both give the same color.
    Reference ref(before);
    ref.Pen(c);
    ref.s.PolyBezier(p0, p1, p2, p3);
    return ref.s.Image();
}

TEST_F(ShapeToolsTest, CurvePressPlacesHandlesAndPreview) {
    Use(kCurve);
    w->doc.ForeColor = kRed;
    const QImage before = Image();
    Click(100, 100);
    ASSERT_TRUE(w->CurveInProgress());
    // The handles sit 50 to each side of the press, in the order top left, top right, bottom left,
    // bottom right. A handle is 4 wide and its control point is its middle, so left 50 stands for
    // 52. Handles 0 and 3 are the ends of the curve, while 1 and 2 bend it.
    const QPoint lefts[4] = {{50, 50}, {150, 50}, {50, 150}, {150, 150}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(w->imgBezier[i]->isHidden()) << i;
        EXPECT_EQ(QPoint(int(w->imgBezier[i]->Left()), int(w->imgBezier[i]->Top())), lefts[i]) << i;
        EXPECT_EQ(w->imgBezier[i]->Width(), 4);
        EXPECT_EQ(w->imgBezier[i]->BorderWidth(), 1);
    }
    // The preview is in XOR: the foreground on the background.
    EXPECT_TRUE(SameImage(CurveOn(before, kRed, {52, 52}, {152, 52}, {52, 152}, {152, 152}), Image()));
    EXPECT_FALSE(w->doc.Modified);
}

// Both ways have to end alike: handles hidden, step recorded, and the curve drawn with the plain
// pen where its preview was. The canvas and the flag are reset for each row because the window is
// shared.
TEST_F(ShapeToolsTest, EnterFinishesACurveAsADoubleClickDoes) {
    struct Row {
        const char* name;
        bool enter;
    };
    for (const Row& r : {Row{"double click", false}, Row{"Enter", true}}) {
        Canvas().Cls();
        w->doc.Modified = false;
        Use(kCurve, 1);
        w->doc.ForeColor = kBlue;
        const QImage before = Image();
        Click(100, 100);
        if (r.enter)
            EnterReleased();
        else
            DoubleClick(100, 100);
        EXPECT_FALSE(w->CurveInProgress()) << r.name;
        for (PictureBox* h : w->imgBezier) EXPECT_TRUE(h->isHidden()) << r.name;
        EXPECT_TRUE(w->doc.Modified) << r.name;
        Reference ref(before);
        ref.Pen(kBlue, 2);
        ref.s.PolyBezier({52, 52}, {152, 52}, {52, 152}, {152, 152});
        EXPECT_TRUE(SameImage(ref.s.Image(), Image())) << r.name;
    }
}

TEST_F(ShapeToolsTest, DraggingOnTheCanvasMovesTheWholeCurve) {
    Use(kCurve);
    w->doc.ForeColor = kRed;
    const QImage before = Image();
    Click(100, 100);
    Press(120, 120);  // a press elsewhere keeps the curve where it is
    EXPECT_EQ(w->imgBezier[0]->Left(), 50);
    MoveTo(125, 130);
    MoveTo(130, 125);
    // Only the way from the press to the last position counts: (120,120) to (130,125) moves each
    // handle by 10 and 5, so handle 0 goes from (50,50) to (60,55). The detour through (125,130)
    // adds nothing.
    Release(130, 125);
    EXPECT_EQ(w->imgBezier[0]->Left(), 60);
    EXPECT_EQ(w->imgBezier[0]->Top(), 55);
    EXPECT_EQ(w->imgBezier[3]->Left(), 160);
    EXPECT_TRUE(SameImage(CurveOn(before, kRed, {62, 57}, {162, 57}, {62, 157}, {162, 157}), Image()));
    // Finishing replaces the preview with the final curve, so on an even background the picture
    // stays the same and only the flag changes.
    w->FinishStep();
    EXPECT_TRUE(SameImage(CurveOn(before, kRed, {62, 57}, {162, 57}, {62, 157}, {162, 157}), Image()));
    EXPECT_TRUE(w->doc.Modified);
}

TEST_F(ShapeToolsTest, AHandleDragsOneControlPointAnywhere) {
    Use(kCurve);
    w->doc.ForeColor = kRed;
    const QImage before = Image();
    Click(100, 100);
    PictureBox* h = w->imgBezier[1];
    // Positions sent to a handle are relative to the handle, and the drag keeps the grabbed point
    // (1,0) under the pointer. The right button is used here, so a handle drag is not tied to the
    // left one.
    Send(h, QEvent::MouseButtonPress, 1, 0, Qt::RightButton, Qt::RightButton, {});
    EXPECT_TRUE(w->doc.DragActive);
    Send(h, QEvent::MouseMove, 21, -30, Qt::NoButton, Qt::RightButton, {});  // the handle follows
    // The handle has already moved by (20,-30), so this position is measured from its new place
    // and adds another (300,-40). The release at the same relative point finds the handle there
    // and adds nothing.
    Send(h, QEvent::MouseMove, 1 + 300, 0 - 40, Qt::NoButton, Qt::RightButton, {});
    Send(h, QEvent::MouseButtonRelease, 1 + 300, 0 - 40, Qt::RightButton, Qt::NoButton, {});
    EXPECT_FALSE(w->doc.DragActive);
    EXPECT_EQ(h->Left(), 150 + 20 + 300);  // beyond the canvas's right edge
    EXPECT_EQ(h->Top(), 50 - 30 - 40);
    // The handle's corner is at (470,-20), and its middle lies 2 further each way. The control
    // point is not held within the canvas.
    const QPoint p1(472, -18);
    EXPECT_TRUE(SameImage(CurveOn(before, kRed, {52, 52}, p1, {52, 152}, {152, 152}), Image()));
    EnterReleased();
    EXPECT_TRUE(SameImage(CurveOn(before, kRed, {52, 52}, p1, {52, 152}, {152, 152}), Image()));
}

TEST_F(ShapeToolsTest, ColorChangeRedrawsTheCurvePreview) {
    Use(kCurve);
    const QImage before = Image();
    Click(100, 100);
    w->TogglePreview();
    EXPECT_TRUE(SameImage(before, Image()));  // erased in the old pen
    w->doc.ForeColor = kGreen;
    Canvas().State().foreColor = w->BackColor() ^ kGreen;
    // The width may change only between the two toggles, like the color: a wider pen would not
    // erase exactly what the thin one drew. The draw mode is not set here because the preview has
    // left the canvas in XOR.
    Canvas().State().drawWidth = 3;
    w->TogglePreview();
    Reference ref(before);
    ref.Pen(kGreen, 3);
    ref.s.PolyBezier({52, 52}, {152, 52}, {52, 152}, {152, 152});
    EXPECT_TRUE(SameImage(ref.s.Image(), Image()));
}

// --- finish step -----------------------------------------------------------------

TEST_F(ShapeToolsTest, FinishStepWithNothingInProgressDoesNothing) {
    const QImage before = Image();
    // The casts give the list a single element type. Mixing the enum with plain integers would
    // leave the type of the braced list undeducible.
    for (int tool : {0, int(kLine), int(kPolygon), int(kCurve), 4}) {
        Use(tool);
        w->FinishStep();
        EXPECT_TRUE(SameImage(before, Image())) << "tool " << tool;
        EXPECT_FALSE(w->doc.Modified) << "tool " << tool;
    }
}

}  // namespace
}  // namespace qp
