// The window shape control: regions computed from the window's size, the
// property rules and the mask the window receives.
#include <QFrame>
#include <gtest/gtest.h>
#include <memory>

#include "colorpicker/ocxFormShape.h"
#include "platform/ui/twips.h"

namespace qp {
namespace {

using Kind = ShapeRegion::Kind;

// A captionless window of the given size in pixels with the control sitting
// in a frame on it, as the color picker holds it.
struct ShapedWindow {
    // The window is never shown; these tests read only the region and the mask it is given. The
    // frame is a child of the window, so the control has to reach the window through its parent
    // rather than find it directly above.
    explicit ShapedWindow(int w, int h) : form(std::make_unique<QWidget>()) {
        form->setWindowFlag(Qt::FramelessWindowHint);
        form->resize(w, h);
        frame = new QFrame(form.get());
        ctl = new ocxFormShape(frame);
    }
    // Owns the window and, through Qt's parent-child rule, the frame in it; the raw pointers below
    // are valid only as long as this one.
    std::unique_ptr<QWidget> form;
    QFrame* frame = nullptr;
    ocxFormShape* ctl = nullptr;
};

TEST(FormShapeTest, PickerWindowGetsItsRoundRect) {
    ShapedWindow win(79, 111);  // 1185 x 1665 twips
    // Sets the defaults first, among them the corner value of 40 checked below.
    win.ctl->InitProperties();
    win.ctl->SetShape(4);
    const ShapeRegion& r = win.ctl->CurrentRegion();
    EXPECT_EQ(r.kind, Kind::RoundRect);
    // QRect serves here only to compare four numbers at once. Right and bottom of the region are
    // exclusive edges: 79 and 111 stand for last column 78 and last row 110, as the mask's
    // bounding box shows.
    EXPECT_EQ(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)), QRect(QPoint(0, 0), QPoint(79, 111)));
    EXPECT_EQ(r.cornerWidth, 40);
    EXPECT_EQ(r.cornerHeight, 40);

    const QRegion mask = win.form->mask();
    EXPECT_EQ(mask.boundingRect(), QRect(0, 0, 79, 111));
    // With a corner ellipse 40 across, the radius is 20 around (20, 20). The point (3, 3) is about
    // 24 away from that centre, so it is cut off although it lies well within the rectangle.
    for (QPoint corner : {QPoint(0, 0), QPoint(78, 0), QPoint(0, 110), QPoint(78, 110), QPoint(3, 3)})
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    // (20, 0) and (0, 20) are where the corner arc meets the straight edges, so they must survive
    // the cut.
    for (QPoint inside : {QPoint(39, 55), QPoint(20, 0), QPoint(0, 20), QPoint(78, 55), QPoint(39, 110)})
        EXPECT_TRUE(mask.contains(inside)) << inside.x() << "," << inside.y();
    // Symmetric left-right and top-bottom.
    for (int y = 0; y < 111; ++y)
        for (int x = 0; x < 79; ++x) {
            ASSERT_EQ(mask.contains(QPoint(x, y)), mask.contains(QPoint(78 - x, y))) << x << "," << y;
            ASSERT_EQ(mask.contains(QPoint(x, y)), mask.contains(QPoint(x, 110 - y))) << x << "," << y;
        }
}

TEST(FormShapeTest, OutOfRangeShapeStoresOneAndRemovesTheRegion) {
    ShapedWindow win(79, 111);
    win.ctl->SetShape(2);
    ASSERT_FALSE(win.form->mask().isEmpty());
    for (int v : {11, -1}) {
        // Puts a real region back before each bad value; otherwise the second pass would start
        // without a mask and prove nothing.
        win.ctl->SetShape(2);
        win.ctl->SetShape(v);
        EXPECT_EQ(win.ctl->shape(), 1) << v;
        EXPECT_EQ(win.ctl->CurrentRegion().kind, Kind::None) << v;
        // Qt reports an empty region for a widget that has no mask, so empty means unclipped here,
        // not fully hidden.
        EXPECT_TRUE(win.form->mask().isEmpty()) << v;
    }
}

TEST(FormShapeTest, DiamondTopVertexRoundsHalvesToEven) {
    // 101 / 2 = 50.5 gives 50 and 103 / 2 = 51.5 gives 52. Both widths are needed: rounding halves
    // up would fail the first, and truncating would fail the second.
    struct Case { int w, x; } cases[] = {{101, 50}, {103, 52}};
    for (auto c : cases) {
        ShapedWindow win(c.w, 60);
        win.ctl->SetShape(8);
        const ShapeRegion& r = win.ctl->CurrentRegion();
        ASSERT_EQ(r.kind, Kind::Polygon);
        ASSERT_EQ(r.points.size(), 4u);
        // The points run top, left, bottom, right, and the order is part of what is checked.
        EXPECT_EQ(r.points[0], QPoint(c.x, 0)) << c.w;
        EXPECT_EQ(r.points[1], QPoint(0, 30)) << c.w;
        EXPECT_EQ(r.points[2], QPoint(c.x, 60)) << c.w;
        EXPECT_EQ(r.points[3], QPoint(c.w, 30)) << c.w;
        // The top row of the mask is the vertex alone.
        const QRegion top = win.form->mask() & QRect(0, 0, c.w, 1);
        EXPECT_EQ(top.boundingRect(), QRect(c.x, 0, 1, 1)) << c.w;
    }
}

TEST(FormShapeTest, CornerCurveIsClampedToHalfTheWidthInTwips) {
    ShapedWindow win(79, 111);
    // The limit comes from 79 pixels * 15 = 1185 twips, half of which is 592.5.
    win.ctl->SetCornerCurve(700);
    EXPECT_EQ(win.ctl->CornerCurve(), 592);  // 592.5 rounds to even
    win.ctl->SetCornerCurve(592);
    EXPECT_EQ(win.ctl->CornerCurve(), 592);
    win.ctl->SetCornerCurve(30);
    EXPECT_EQ(win.ctl->CornerCurve(), 30);
}

TEST(FormShapeTest, EveryShapeGivesItsOutline) {
    struct Case {
        int shape;
        bool inverted;
        Kind kind;
        std::vector<QPoint> points;  // polygons
        QRect box;                   // l, t, r, b as a rect of the two corners
    };
    // A window of 100 x 60 pixels: w/2 50, w/4 25, 3w/4 75, h/2 30, h/4 15, 3h/4 45.
    const Case cases[] = {
        {0, false, Kind::Rect, {}, QRect(QPoint(20, 0), QPoint(80, 60))},
        {2, false, Kind::Ellipse, {}, QRect(QPoint(0, 0), QPoint(100, 60))},
        {3, false, Kind::Ellipse, {}, QRect(QPoint(20, 0), QPoint(80, 60))},
        {5, false, Kind::RoundRect, {}, QRect(QPoint(20, 0), QPoint(80, 60))},
        {6, false, Kind::Polygon, {{50, 0}, {0, 60}, {100, 60}}, {}},
        {6, true, Kind::Polygon, {{0, 0}, {50, 60}, {100, 0}}, {}},
        {7, false, Kind::Polygon, {{25, 0}, {0, 15}, {0, 45}, {25, 60}, {75, 60}, {100, 45}, {100, 15}, {75, 0}}, {}},
        {9, false, Kind::Polygon, {{50, 0}, {0, 30}, {25, 60}, {75, 60}, {100, 30}}, {}},
        {9, true, Kind::Polygon, {{25, 0}, {0, 30}, {50, 60}, {100, 30}, {75, 0}}, {}},
        {10, false, Kind::Polygon, {{25, 0}, {0, 30}, {25, 60}, {75, 60}, {100, 30}, {75, 0}}, {}},
        {10, true, Kind::Polygon, {{50, 0}, {0, 15}, {0, 45}, {50, 60}, {100, 45}, {100, 15}}, {}},
    };
    // Shapes 1, 4 and 8 are missing from the table because the tests above cover them. Shapes 0, 3
    // and 5 are narrowed to the height and centred: (100 - 60) / 2 = 20, so they span 20 to 80.
    for (const Case& c : cases) {
        // Works from plain numbers without any window, so the outline can be checked apart from
        // the control.
        const ShapeRegion r = BuildShapeRegion(c.shape, c.inverted, 100, 60, 40);
        EXPECT_EQ(r.kind, c.kind) << c.shape;
        // Compares the vertices in sequence; the same outline begun at another vertex would fail.
        if (c.kind == Kind::Polygon) EXPECT_EQ(r.points, c.points) << c.shape << " " << c.inverted;
        else EXPECT_EQ(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)), c.box) << c.shape;
    }
    // The narrowed rectangle covers exactly columns 20..79.
    EXPECT_TRUE((BuildShapeRegion(0, false, 100, 60, 40).ToRegion(100, 60) ^ QRegion(20, 0, 60, 60)).isEmpty());
    // The circle of shape 3 is as wide as it is high.
    EXPECT_EQ(BuildShapeRegion(3, false, 100, 60, 40).ToRegion(100, 60).boundingRect(), QRect(20, 0, 60, 60));
    // An upright triangle is one pixel wide at the top and full width at the bottom.
    const QRegion tri = BuildShapeRegion(6, false, 100, 60, 40).ToRegion(100, 60);
    EXPECT_EQ((tri & QRect(0, 0, 100, 1)).boundingRect(), QRect(50, 0, 1, 1));
    // The base lies at y = 60, just below the last row, so the slanting sides still take one pixel
    // from row 59: 99 instead of 100.
    EXPECT_EQ((tri & QRect(0, 59, 100, 1)).boundingRect().width(), 99);
    const QRegion down = BuildShapeRegion(6, true, 100, 60, 40).ToRegion(100, 60);
    // Inverted, the base lies on row 0 itself, and the row has all 100 pixels.
    EXPECT_EQ((down & QRect(0, 0, 100, 1)).boundingRect(), QRect(0, 0, 100, 1));
}

TEST(FormShapeTest, InitPropertiesNeedsAWindow) {
    // Without a parent there is no window to shape, which has to raise an error instead of being
    // ignored.
    ocxFormShape loose(nullptr);
    try {
        loose.InitProperties();
        FAIL() << "no error";
    } catch (const ControlError& e) {
        EXPECT_EQ(e.number, 0x80040401u);
        EXPECT_EQ(e.source, QStringLiteral("InitProperties"));
        EXPECT_EQ(e.description, QStringLiteral("UserControl must be placed on a form."));
    }
    ShapedWindow win(79, 111);
    // Moves each of the four properties off its default, so that the checks after InitProperties
    // can tell a reset from a value that was never changed.
    win.ctl->SetShape(6);
    win.ctl->SetInverted(true);
    win.ctl->SetMouseMoveable(true);
    win.ctl->SetCornerCurve(12);
    win.ctl->InitProperties();
    EXPECT_EQ(win.ctl->shape(), 1);
    EXPECT_EQ(win.ctl->CornerCurve(), 40);
    EXPECT_FALSE(win.ctl->Inverted());
    EXPECT_FALSE(win.ctl->MouseMoveable());
    // Resetting the shape to 1 also takes away the triangle's mask that was already applied.
    EXPECT_TRUE(win.form->mask().isEmpty());
}

TEST(FormShapeTest, SavedSettingsRoundTripWithCaseInsensitiveKeys) {
    ShapedWindow win(79, 111);
    PropertyBag saved;
    saved.WriteProperty(QStringLiteral("shape"), 4, 1);  // the picker's lower-case key
    // Reading applies the region at once, with no call to Redraw, and a setting absent from the
    // bag takes its default, as the corner value of 40 shows.
    win.ctl->ReadProperties(saved);
    EXPECT_EQ(win.ctl->shape(), 4);
    EXPECT_EQ(win.ctl->CornerCurve(), 40);
    EXPECT_EQ(win.form->mask().boundingRect(), QRect(0, 0, 79, 111));

    PropertyBag out;
    win.ctl->WriteProperties(out);
    EXPECT_EQ(out.Count(), 1);  // only the value differing from its default
    // The fallback passed here is 1, so getting 4 proves that the key was found despite its
    // different case.
    EXPECT_EQ(out.ReadProperty(QStringLiteral("SHAPE"), 1).toInt(), 4);

    win.ctl->SetInverted(true);
    win.ctl->SetCornerCurve(20);
    win.ctl->SetMouseMoveable(true);
    // Writes into the same bag again; the three changed settings join the stored shape.
    win.ctl->WriteProperties(out);
    ShapedWindow other(79, 111);
    other.ctl->ReadProperties(out);
    EXPECT_EQ(other.ctl->shape(), 4);
    EXPECT_EQ(other.ctl->CornerCurve(), 20);
    EXPECT_TRUE(other.ctl->Inverted());
    EXPECT_TRUE(other.ctl->MouseMoveable());
    // The exclusive-or of two regions is empty only when they are identical. This relies on both
    // windows having the same size.
    EXPECT_TRUE((other.form->mask() ^ win.form->mask()).isEmpty());
}

TEST(FormShapeTest, MouseMoveableOnlyStores) {
    ShapedWindow win(79, 111);
    win.ctl->SetShape(2);
    const QRegion before = win.form->mask();
    win.ctl->SetMouseMoveable(true);
    EXPECT_TRUE(win.ctl->MouseMoveable());
    // The flag must not disturb the region that is already in place.
    EXPECT_EQ(win.form->mask(), before);
}

TEST(FormShapeTest, ResizingTheWindowLaterKeepsTheRegion) {
    ShapedWindow win(79, 111);
    win.ctl->SetShape(2);
    // The region is worked out when the shape is set, not on resize, so the mask keeps the old 79
    // x 111 box.
    win.form->resize(200, 200);
    EXPECT_EQ(win.form->mask().boundingRect(), QRect(0, 0, 79, 111));
    // Anyone resizing a shaped window has to call this afterwards to fit the region to the new
    // size.
    win.ctl->Redraw();
    EXPECT_EQ(win.form->mask().boundingRect(), QRect(0, 0, 200, 200));
}

}  // namespace
}  // namespace qp
