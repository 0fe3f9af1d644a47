// Picture surface: canvas model, pixels, lines, closed shapes, raster modes,
// change tracking and coordinates far outside.
#include "platform/surface.h"
#include "platform/pixel_map.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <climits>
#include <functional>

namespace qp {
namespace {

using test::Legend;
using test::MatchesMap;
using test::SameImage;

// Color keeps red in the lowest byte and blue in the highest, the reverse of QRgb. Values pass
// through ToRgb32 before they go into a QImage.
constexpr Color kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
// Letters of the pixel maps: kPen tells only drawn from undrawn, while kShape tells outline (P)
// from fill (F).
const Legend kPen{{'.', kWhite}, {'#', kBlack}};
const Legend kShape{{'.', kWhite}, {'P', kBlack}, {'F', kRed}};

QImage Solid(int w, int h, Color c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToRgb32(c));
    return img;
}

// --- canvas model ------------------------------------------------------------------

TEST(SurfaceCanvas, NewSurfaceShowsBackgroundAndReadsOutsideAsMinusOne) {
    Surface s(4, 3, kBlue);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"bbbb", "bbbb", "bbbb"}, {{'b', kBlue}}));
    // The four neighbours just past each edge, then a point at the limits of int, where careless
    // arithmetic would overflow.
    for (QPoint p : {QPoint(-1, 0), QPoint(0, -1), QPoint(4, 0), QPoint(0, 3), QPoint(INT_MIN, INT_MAX)})
        EXPECT_EQ(s.Point(p.x(), p.y()), -1) << "at (" << p.x() << ", " << p.y() << ")";
    // A surface made without a size has no pixel to read, not even at the origin.
    EXPECT_EQ(Surface().Point(0, 0), -1);
}

TEST(SurfaceCanvas, PictureAssignmentDiscardsDrawingAndTakesThePictureSize) {
    Surface s(10, 10, kWhite);
    // Lies inside the new 4 x 3 picture, so the dot would still show if the drawing were kept.
    s.PSet(1, 1, kBlack);
    s.SetPicture(Solid(4, 3, kRed));
    EXPECT_EQ(s.Width(), 4);
    EXPECT_EQ(s.Height(), 3);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"rrrr", "rrrr", "rrrr"}, {{'r', kRed}}));

    // An empty picture keeps the size and leaves only the background.
    s.PSet(2, 2, kBlack);
    s.SetPicture(QImage());
    EXPECT_EQ(s.Width(), 4);
    EXPECT_EQ(s.Height(), 3);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"wwww", "wwww", "wwww"}, {{'w', kWhite}}));
}

TEST(SurfaceCanvas, BackgroundChangeShowsThePictureOverTheNewColor) {
    Surface s(2, 2, kWhite);
    s.SetPicture(Solid(2, 2, kRed));
    // The picture stays 2 x 2 at the top left, and the added area shows the background.
    s.Resize(4, 3);
    // One dot over the picture and one over bare background. Changing the background repaints both
    // areas, so neither survives.
    s.PSet(0, 0, kBlack);
    s.PSet(3, 2, kBlack);
    s.SetBackColor(kBlue);
    EXPECT_EQ(s.BackColor(), kBlue);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"rrbb", "rrbb", "bbbb"}, {{'r', kRed}, {'b', kBlue}}));
}

TEST(SurfaceCanvas, PictureWithTransparencyIsDrawnOverTheBackground) {
    QImage pic(2, 1, QImage::Format_ARGB32);
    pic.setPixel(0, 0, qRgba(0, 0, 0, 0));
    pic.setPixel(1, 0, qRgba(255, 0, 0, 255));
    Surface s(1, 1, kGreen);
    s.SetPicture(pic);
    // The see-through pixel lets the green through. The surface has also grown from 1 x 1 to the
    // picture's 2 x 1.
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"gr"}, {{'g', kGreen}, {'r', kRed}}));
}

TEST(SurfaceCanvas, PictureStoreShowsItsPictureAndKeepsItWhenTheSourceIsDrawnOn) {
    Surface canvas(3, 2, kWhite);
    canvas.SetPicture(Solid(3, 2, kRed));
    Surface store(1, 1, kWhite);
    // Switched on before the picture is assigned, so the assignment itself already goes by the
    // store's rules.
    store.SetPictureStore(true);
    store.SetPicture(canvas.Image());
    EXPECT_EQ(store.Width(), 3);
    EXPECT_EQ(store.Height(), 2);
    // Drawing on the canvas afterwards changes neither the stored picture nor
    // the store's image.
    canvas.PSet(1, 1, kBlack);
    EXPECT_TRUE(MatchesMap(canvas, {0, 0}, {"rrr", "r#r"}, {{'r', kRed}, {'#', kBlack}}));
    EXPECT_TRUE(MatchesMap(store, {0, 0}, {"rrr", "rrr"}, {{'r', kRed}}));
    EXPECT_TRUE(SameImage(store.Picture(), Solid(3, 2, kRed)));
    // A store keeps its picture's size whatever its box asks for.
    store.Resize(10, 10);
    EXPECT_EQ(store.Width(), 3);
    // Without a picture it holds one pixel of the background.
    store.SetPicture(QImage());
    EXPECT_TRUE(store.Picture().isNull());
    EXPECT_TRUE(MatchesMap(store, {0, 0}, {"w"}, {{'w', kWhite}}));
    // The store shrank from 3 x 2 to one pixel, so (1, 0) is now outside.
    EXPECT_EQ(store.Point(1, 0), -1);
    // A picture with see-through parts is drawn over the background.
    QImage pic(2, 1, QImage::Format_ARGB32);
    pic.setPixel(0, 0, qRgba(0, 0, 0, 0));
    pic.setPixel(1, 0, qRgba(255, 0, 0, 255));
    store.SetPicture(pic);
    EXPECT_TRUE(MatchesMap(store, {0, 0}, {"wr"}, {{'w', kWhite}, {'r', kRed}}));
}

TEST(SurfaceCanvas, ResizeKeepsTheImageAndCutsWhatFallsOutside) {
    Surface s(4, 4, kWhite);
    s.PSet(1, 1, kBlack);
    s.PSet(1, 3, kBlack);
    // Wider and shorter at once: the dot in row 1 stays where it was, the one in row 3 is cut off.
    s.Resize(6, 3);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"......", ".#....", "......"}, kPen));
    s.Resize(6, 4);  // the cut row does not come back
    EXPECT_TRUE(MatchesMap(s, {0, 3}, {"......"}, kPen));
}

TEST(SurfaceCanvas, ClsGoesBackToPictureOverBackground) {
    Surface s(3, 1, kWhite);
    s.SetPicture(Solid(3, 1, kRed));
    s.Line(0, 0, 2, 0, kBlack);
    // The line left this at 2; another value makes sure that Cls itself resets it.
    s.State().currentX = 5;
    s.Cls();
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"rrr"}, {{'r', kRed}}));
    EXPECT_EQ(s.State().currentX, 0);
}

// --- points and lines ------------------------------------------------------------

TEST(SurfacePixels, PSetIsOnePixelInEveryRasterMode) {
    struct Case {
        const char* name;
        DrawMode mode;
        Color expected;
    } cases[] = {
        {"copy pen", DrawMode::CopyPen, 0x123456},
        {"xor pen", DrawMode::XorPen, 0x123456 ^ 0x00F0F0},
        {"invert", DrawMode::Invert, 0xFF0F0F},
    };
    for (const Case& c : cases) {
        Surface s(3, 3, 0x00F0F0);
        s.State().drawMode = c.mode;
        s.State().drawWidth = 5;  // the pen width does not widen a point
        // Both coordinates round to 1.
        s.PSet(1.4, 0.6, 0x123456);
        EXPECT_EQ(s.Point(1, 1), c.expected) << c.name;
        int changed = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) changed += s.Point(x, y) != 0x00F0F0;
        EXPECT_EQ(changed, 1) << c.name;
        // The current position keeps the fraction; only the pixel is rounded.
        EXPECT_EQ(s.State().currentX, 1.4);
    }
}

TEST(SurfacePixels, PSetRoundsHalvesToEven) {
    Surface s(4, 1, kWhite);
    // Rounding halves upwards would set pixels 3 and 1 instead.
    s.PSet(2.5, 0, kBlack);  // -> 2
    s.PSet(0.5, 0, kBlack);  // -> 0
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"#.#."}, kPen));
}

struct LineCase {
    const char* name;
    QPoint a, b;
    int width;
    DrawStyle style;
    // The map also sets the surface's size: one string per row, all of equal length.
    std::vector<std::string> map;
};

TEST(SurfaceLines, PixelMaps) {
    // A line of width 1 has one pixel per step along its longer axis. For (0,0)-(5,2) the rows 0,
    // 0.4, 0.8, 1.2, 1.6, 2 round to 0, 0, 1, 1, 2, 2. An exact half goes to the larger y
    // whichever way the line slopes: (0,0)-(4,2) has row 0.5 at x = 1 and uses row 1. Solid lines
    // come out the same from either end, but dots are counted from the first point, so a reversed
    // dotted line can set other pixels.
    const LineCase cases[] = {
        {"shallow", {0, 0}, {5, 2}, 1, DrawStyle::Solid, {"##....", "..##..", "....##"}},
        {"shallow reversed", {5, 2}, {0, 0}, 1, DrawStyle::Solid, {"##....", "..##..", "....##"}},
        {"halfway ties round down the screen", {0, 0}, {4, 2}, 1, DrawStyle::Solid,
         {"#....", ".##..", "...##"}},
        {"rising", {0, 2}, {4, 0}, 1, DrawStyle::Solid, {"....#", "..##.", "##..."}},
        {"steep", {0, 0}, {1, 3}, 1, DrawStyle::Solid, {"#.", "#.", ".#", ".#"}},
        {"diagonal", {3, 0}, {0, 3}, 1, DrawStyle::Solid, {"...#", "..#.", ".#..", "#..."}},
        {"single point", {1, 1}, {1, 1}, 1, DrawStyle::Solid, {"...", ".#.", "..."}},
        {"dot of width 2", {1, 1}, {1, 1}, 2, DrawStyle::Solid, {"....", ".##.", ".##.", "...."}},
        {"dot of width 4", {3, 3}, {3, 3}, 4, DrawStyle::Solid,
         {".......", ".......", "...##..", "..####.", "..####.", "...##..", "......."}},
        {"thick horizontal", {2, 2}, {5, 2}, 3, DrawStyle::Solid,
         {"........", ".######.", ".######.", ".######.", "........"}},
        {"thick diagonal", {1, 1}, {3, 3}, 2, DrawStyle::Solid,
         {".....", ".##..", ".###.", "..###", "...##"}},
        {"dotted even length", {0, 0}, {6, 0}, 1, DrawStyle::Dot, {"#.#.#.#"}},
        {"dotted starts at its first point", {5, 0}, {0, 0}, 1, DrawStyle::Dot, {".#.#.#"}},
        {"dotted diagonal", {0, 0}, {3, 3}, 1, DrawStyle::Dot, {"#...", "....", "..#.", "...."}},
        {"wide pens are never dotted", {0, 0}, {3, 0}, 2, DrawStyle::Dot, {"####", "####"}},
    };
    for (const LineCase& c : cases) {
        const int h = int(c.map.size()), w = int(c.map[0].size());
        Surface s(w, h, kWhite);
        s.State().drawWidth = c.width;
        s.State().drawStyle = c.style;
        // Line is called without a color here, so it draws in foreColor.
        s.State().foreColor = kBlack;
        s.Line(c.a.x(), c.a.y(), c.b.x(), c.b.y());
        EXPECT_TRUE(MatchesMap(s, {0, 0}, c.map, kPen)) << c.name;
        // The position moves to the second point as given, also for lines drawn from right to
        // left.
        EXPECT_EQ(s.State().currentX, c.b.x()) << c.name;
        EXPECT_EQ(s.State().currentY, c.b.y()) << c.name;
    }
}

TEST(SurfaceLines, FarEndPointsAreClippedWithoutChangingTheLine) {
    Surface s(50, 50, kWhite);
    s.Line(-1e9, 5, 1e9, 5, kBlack);
    // Drawn after the black line, so it owns the pixel at (5, 5) where they cross; the loop leaves
    // that one out of the row check.
    s.Line(-1e9, -1e9, 1e9, 1e9, kRed);
    for (int x = 0; x < 50; ++x) {
        if (x != 5) {
            EXPECT_EQ(s.Point(x, 5), kBlack) << "row 5 at " << x;
        }
        // Cutting the line at the surface's edge must not shift its slope: even one pixel of error
        // would break the diagonal.
        EXPECT_EQ(s.Point(x, x), kRed) << "diagonal at " << x;
    }
}

// --- closed shapes ---------------------------------------------------------------

struct ShapeCase {
    const char* name;
    // Runs after the common pen and fill are set, so a case can change just what it needs.
    std::function<void(Surface&)> draw;
    std::vector<std::string> map;
};

TEST(SurfaceShapes, PixelMaps) {
    const ShapeCase cases[] = {
        {"box with corners included", [](Surface& s) { s.Box(1, 1, 4, 3); },
         {"......", ".PPPP.", ".PFFP.", ".PPPP.", "......"}},
        {"box from the other corner", [](Surface& s) { s.Box(4, 3, 1, 1); },
         {"......", ".PPPP.", ".PFFP.", ".PPPP.", "......"}},
        {"box of zero size leaves a dot of the pen width",
         [](Surface& s) {
             // The pen is centred on the point, so width 3 covers columns and rows 1 to 3 around
             // (2, 2).
             s.State().drawWidth = 3;
             s.Box(2, 2, 2, 2);
         },
         {".....", ".PPP.", ".PPP.", ".PPP.", "....."}},
        {"thick box keeps the fill inside its outline",
         [](Surface& s) {
             // The pen reaches one pixel to each side of the outline: columns 0..2 and 5..7, rows
             // 0..2 and 4..6. That leaves only (3, 3) and (4, 3) for the fill.
             s.State().drawWidth = 3;
             s.Box(1, 1, 6, 5);
         },
         {"PPPPPPPP", "PPPPPPPP", "PPPPPPPP", "PPPFFPPP", "PPPPPPPP", "PPPPPPPP", "PPPPPPPP"}},
        {"dotted box runs round from its top-left corner",
         [](Surface& s) {
             // The dots do not start again at the corners. Counted clockwise from (0, 0), the
             // corner (4, 0) is step 4 and set, (4, 3) is step 7 and clear, and (3, 3) is step 8
             // and set.
             s.State().drawStyle = DrawStyle::Dot;
             s.State().fillStyle = FillStyle::Transparent;
             s.Box(0, 0, 4, 3);
         },
         {"P.P.P", ".....", "P...P", ".P.P."}},
        {"filled box is all pen color", [](Surface& s) { s.FilledBox(3, 2, 1, 1); },
         {".....", ".PPP.", ".PPP.", "....."}},
        {"circle", [](Surface& s) { s.Circle(3, 3, 2); },
         {".......", "..PPP..", ".PFFFP.", ".PFFFP.", ".PFFFP.", "..PPP..", "......."}},
        {"ellipse inscribed in the box (0,0)-(8,4)",
         [](Surface& s) {
             s.State().fillStyle = FillStyle::Transparent;
             // An aspect below 1 shrinks the height: radius 4 across and 4 * 0.5 = 2 down.
             s.Circle(4, 2, 4, 0.5);
         },
         {"..PPPPP..", "PP.....PP", "P.......P", "PP.....PP", "..PPPPP.."}},
        {"upright ellipse takes the radius vertically",
         [](Surface& s) {
             s.State().fillStyle = FillStyle::Transparent;
             // An aspect above 1 shrinks the width instead: radius 4 down and 4 / 2 = 2 across.
             s.Circle(2, 4, 4, 2);
         },
         {".PPP.", ".P.P.", "P...P", "P...P", "P...P", "P...P", "P...P", ".P.P.", ".PPP."}},
        {"flat ellipse is a line", [](Surface& s) { s.Circle(4, 1, 3, 0); },
         {".........", ".PPPPPPP.", "........."}},
        {"round rectangle leaves out its right and bottom edge",
         [](Surface& s) {
             s.State().fillStyle = FillStyle::Transparent;
             // Corners at 7 and 6, but the drawing ends at column 6 and row 5. Box, by contrast,
             // includes both of its corners.
             s.RoundRect(0, 0, 7, 6, 4, 4);
         },
         {".PPPPP..", "P.....P.", "P.....P.", "P.....P.", "P.....P.", ".PPPPP..", "........"}},
        {"round rectangle without rounding is a box", [](Surface& s) { s.RoundRect(4, 3, 1, 0, 0, 0); },
         {".PPP", ".PFP", ".PPP", "...."}},
        {"triangle", [](Surface& s) { s.Polygon({{0, 0}, {6, 0}, {0, 6}}); },
         {"PPPPPPP.", "PFFFFP..", "PFFFP...", "PFFP....", "PFP.....", "PP......", "P.......", "........"}},
        {"polygon with a hole by the alternate rule",
         [](Surface& s) { s.Polygon({{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}, {2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}}); },
         {"PPPPPPPPP", "PPFFFFFFP", "PFPPPPPFP", "PFP...PFP", "PFP...PFP", "PFP...PFP", "PFPPPPPFP", "PFFFFFFFP", "PPPPPPPPP"}},
        {"straight curve is a line", [](Surface& s) { s.PolyBezier({0, 1}, {3, 1}, {6, 1}, {9, 1}); },
         {"..........", "PPPPPPPPPP", ".........."}},
    };
    for (const ShapeCase& c : cases) {
        const int h = int(c.map.size()), w = int(c.map[0].size());
        Surface s(w, h, kWhite);
        s.State().foreColor = kBlack;
        s.State().fillColor = kRed;
        // Filled unless the case says otherwise, so shapes meant to show only an outline switch to
        // Transparent themselves.
        s.State().fillStyle = FillStyle::Solid;
        c.draw(s);
        EXPECT_TRUE(MatchesMap(s, {0, 0}, c.map, kShape)) << c.name;
    }
}

TEST(SurfaceShapes, CurveRunsFromFirstToLastPointInsideItsHull) {
    Surface s(40, 40, kWhite);
    s.PolyBezier({2, 30}, {10, 0}, {30, 0}, {37, 30});
    EXPECT_EQ(s.Point(2, 30), kBlack);
    EXPECT_EQ(s.Point(37, 30), kBlack);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (s.Point(x, y) == kBlack) {
                // A Bezier curve never leaves the box around its four points. The upper limit here
                // is tighter than that, as the curve's top at 7.5 may round no higher than row 7.
                EXPECT_TRUE(x >= 2 && x <= 37 && y >= 7 && y <= 30) << x << ", " << y;
            }
    // Its highest point is (19.875, 7.5), at t = 1/2.
    EXPECT_EQ(s.Point(20, 8), kBlack);
}

TEST(SurfaceShapes, TwoPointPolygonIsALineThereAndBack) {
    Surface a(8, 8, kWhite), b(8, 8, kWhite);
    a.State().fillStyle = b.State().fillStyle = FillStyle::Solid;
    // The polygon has no inside, so any red pixel would make the two images differ.
    a.State().fillColor = kRed;
    a.Polygon({{1, 1}, {6, 4}});
    b.Line(1, 1, 6, 4);
    EXPECT_TRUE(SameImage(b.Image(), a.Image()));
}

// --- raster modes over every primitive -----------------------------------------------

// Each primitive in several pens; drawn on a noisy picture so that any pixel
// touched twice, or left out, shows.
struct Primitive {
    std::string name;
    std::function<void(Surface&)> draw;
};

// Crosses 15 shapes with 4 pens and 2 fills, giving 120 named primitives. A shape or pen added to
// its table is then tried in all combinations by both raster tests.
std::vector<Primitive> Primitives() {
    std::vector<Primitive> out;
    const std::pair<const char*, std::function<void(DrawState&)>> pens[] = {
        {"width 1", [](DrawState& st) { st.drawWidth = 1; }},
        {"width 2", [](DrawState& st) { st.drawWidth = 2; }},
        {"width 7", [](DrawState& st) { st.drawWidth = 7; }},
        {"dotted", [](DrawState& st) { st.drawWidth = 1, st.drawStyle = DrawStyle::Dot; }},
    };
    // Coordinates suit a 44 x 38 surface. The zero and flat shapes have outlines that fold onto
    // themselves, the clipped circle runs over the left and top edges, and the curve crosses
    // itself.
    const std::pair<const char*, std::function<void(Surface&)>> shapes[] = {
        {"line", [](Surface& s) { s.Line(3, 4, 41, 27); }},
        {"steep line", [](Surface& s) { s.Line(30, 2, 22, 35); }},
        {"zero line", [](Surface& s) { s.Line(20, 20, 20, 20); }},
        {"box", [](Surface& s) { s.Box(5, 6, 30, 25); }},
        {"flat box", [](Surface& s) { s.Box(5, 6, 30, 6); }},
        {"zero box", [](Surface& s) { s.Box(9, 9, 9, 9); }},
        {"filled box", [](Surface& s) { s.FilledBox(2, 3, 20, 30); }},
        {"circle", [](Surface& s) { s.Circle(20, 18, 12); }},
        {"ellipse", [](Surface& s) { s.Circle(20.5, 18, 15, 0.4); }},
        {"tall ellipse", [](Surface& s) { s.Circle(20, 18.5, 15, 2.5); }},
        {"clipped circle", [](Surface& s) { s.Circle(2, 3, 20); }},
        {"round rect", [](Surface& s) { s.RoundRect(4, 4, 37, 30, 10, 10); }},
        {"polygon", [](Surface& s) { s.Polygon({{3, 3}, {40, 10}, {10, 20}, {35, 33}, {4, 30}}); }},
        {"curve", [](Surface& s) { s.PolyBezier({2, 30}, {50, -10}, {-10, -10}, {40, 30}); }},
        {"point", [](Surface& s) { s.PSet(7, 7); }},
    };
    for (const auto& [shape, draw] : shapes)
        for (const auto& [pen, setPen] : pens)
            for (FillStyle fill : {FillStyle::Transparent, FillStyle::Solid})
                out.push_back({std::string(shape) + ", " + pen + (fill == FillStyle::Solid ? ", filled" : ""),
                               [draw, setPen, fill](Surface& s) {
                                   // The shape reads pen and fill from the surface's state, so
                                   // they are set first. Functions are captured by value because
                                   // the tables above are gone once this function returns.
                                   setPen(s.State());
                                   s.State().fillStyle = fill;
                                   draw(s);
                               }});
    return out;
}

QImage Noise(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same picture in every run, so a failure can be repeated.
    uint32_t v = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps round by definition; the upper 24 bits of each value
            // become the color.
            v = v * 1103515245u + 12345u;
            img.setPixel(x, y, 0xff000000u | (v >> 8));
        }
    return img;
}

TEST(SurfaceRasterModes, DrawingTwiceInXorOrInvertRestoresEveryPixel) {
    const QImage noise = Noise(44, 38);
    for (const Primitive& p : Primitives()) {
        for (DrawMode mode : {DrawMode::XorPen, DrawMode::Invert}) {
            // The starting size does not matter, since the picture brings its own 44 x 38.
            Surface s(1, 1, kWhite);
            s.SetPicture(noise);
            s.State().drawMode = mode;
            s.State().foreColor = 0x5A3C1E;
            s.State().fillColor = 0x13579B;
            p.draw(s);
            // Without this check a primitive that draws nothing would pass, as the picture would
            // trivially be unchanged.
            EXPECT_FALSE(SameImage(noise, s.Image())) << p.name << ": drew nothing";
            // Since c ^ p ^ p = c, and inverting twice gives the first value back, the picture
            // returns only if both passes hit the same pixels. State left behind by the first pass
            // must not alter the second.
            p.draw(s);
            EXPECT_TRUE(SameImage(noise, s.Image())) << p.name << (mode == DrawMode::Invert ? " (invert)" : " (xor)");
        }
    }
}

TEST(SurfaceRasterModes, XorTouchesExactlyThePixelsCopyDrawsOnce) {
    // On a one-color surface, XOR must give background ^ color wherever copy
    // pen draws that color: a pixel hit twice would show the background.
    for (const Primitive& p : Primitives()) {
        Surface copy(44, 38, kWhite), xored(44, 38, kWhite);
        // Same colors on both surfaces; the draw mode set below is the only difference between
        // them.
        for (Surface* s : {&copy, &xored}) {
            s->State().foreColor = kBlack;
            s->State().fillColor = kRed;
        }
        xored.State().drawMode = DrawMode::XorPen;
        p.draw(copy);
        p.draw(xored);
        // A copy of its own, because `copy` is still read while the expected picture is being
        // changed.
        QImage expected = copy.Snapshot();
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (copy.Point(x, y) != kWhite) expected.setPixel(x, y, ToRgb32(copy.Point(x, y) ^ kWhite));
        EXPECT_TRUE(SameImage(expected, xored.Image())) << p.name;
    }
}

TEST(SurfaceRasterModes, FillAndOutlineShowTheirOwnColorsInXor) {
    // A rubber band: pen and fill are background ^ color, so on the
    // background each part shows its true color.
    Surface s(6, 5, kWhite);
    s.State().drawMode = DrawMode::XorPen;
    s.State().drawWidth = 2;
    // The surface XORs again with white: 0xFFFFFF for the pen gives black, and 0xFFFF00 for the
    // fill gives red.
    s.State().foreColor = kWhite ^ kBlack;
    s.State().fillColor = kWhite ^ kRed;
    s.State().fillStyle = FillStyle::Solid;
    // A pen of width 2 covers the line and the pixel right of it or below it. The outline takes
    // columns 0, 1, 4 and 5 and rows 0, 1, 3 and 4, leaving two pixels of fill in row 2.
    s.Box(0, 0, 4, 3);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"PPPPPP", "PPPPPP", "PPFFPP", "PPPPPP", "PPPPPP"}, kShape));
}

// --- change tracking -----------------------------------------------------------------

TEST(SurfaceDirty, PrimitivesMarkWhatTheyChanged) {
    Surface s(50, 40, kWhite);
    // A new surface counts as changed all over. Taking the area also clears it, as the next line
    // shows.
    EXPECT_EQ(s.TakeDirty(), QRect(0, 0, 50, 40));
    EXPECT_TRUE(s.TakeDirty().isEmpty());

    s.State().drawWidth = 3;
    s.Line(10, 10, 20, 15);
    // The pen of width 3 adds one pixel on every side of (10, 10)-(20, 15). QRect made from two
    // points includes both corners.
    EXPECT_EQ(s.TakeDirty(), QRect(QPoint(9, 9), QPoint(21, 16)));

    // Drawing entirely outside must not mark anything, or the owner would repaint for no visible
    // change.
    s.PSet(-5, 3);
    s.Line(-10, -10, -20, -3);
    EXPECT_TRUE(s.PeekDirty().isEmpty());

    s.PSet(1, 1);
    s.Circle(45, 35, 10);
    // Changes gather into one rectangle around all of them, including untouched pixels between.
    // The circle alone would reach (55, 45) and is cut at the surface's last pixel, (49, 39).
    EXPECT_EQ(s.TakeDirty(), QRect(QPoint(1, 1), QPoint(49, 39)));
}

// --- far outside -----------------------------------------------------------------------

TEST(SurfaceExtremes, DrawingFarOutsideIsClippedAndQuick) {
    // 1e9 still fits an int, though its products do not; 1e300 fits no integer type, and huge *
    // huge overflows to infinity.
    const double big = 1e9, huge = 1e300;
    const std::pair<const char*, std::function<void(Surface&)>> calls[] = {
        {"line across", [&](Surface& s) { s.Line(-big, -big / 3, big, big / 2); }},
        {"line huge", [&](Surface& s) { s.Line(-huge, huge, huge, -huge); }},
        {"box around", [&](Surface& s) { s.Box(-big, -big, big, big); }},
        {"filled box around", [&](Surface& s) { s.FilledBox(-huge, -huge, huge, huge); }},
        {"circle huge radius", [&](Surface& s) { s.Circle(20, 20, big, 0.7); }},
        {"circle far away", [&](Surface& s) { s.Circle(big, -big, 5); }},
        {"circle extreme aspect", [&](Surface& s) { s.Circle(20, 20, 30, 1e-300); }},
        {"circle infinite aspect", [&](Surface& s) { s.Circle(20, 20, 30, huge * huge); }},
        {"point", [&](Surface& s) { s.PSet(huge, -huge); }},
        {"round rect", [](Surface& s) { s.RoundRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MIN); }},
        {"polygon", [](Surface& s) { s.Polygon({{INT_MIN, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX}}); }},
        {"curve", [](Surface& s) { s.PolyBezier({INT_MIN, 0}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, 5}); }},
        {"flood fill outside", [](Surface& s) { s.FloodFill(INT_MAX, -1); }},
        {"picture far away", [](Surface& s) { s.PaintPicture(Solid(3, 3, kRed), INT_MAX, INT_MIN, INT_MIN, INT_MAX, 0, 0, 3, 3); }},
        {"picture huge stretch", [](Surface& s) { s.PaintPicture(Solid(3, 3, kRed), INT_MIN / 2, 0, INT_MAX, 40, 0, 0, 3, 3); }},
        {"picture huge both ways",
         [](Surface& s) { s.PaintPicture(Solid(3, 3, kRed), INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN); }},
    };
    for (const auto& [name, call] : calls) {
        // A thin and a wide pen with both fills, for every call, since these settings can lead to
        // different drawing code. That makes 64 runs, so one slow call is quickly felt.
        for (int width : {1, 9}) {
            for (FillStyle fill : {FillStyle::Transparent, FillStyle::Solid}) {
                Surface s(40, 40, kWhite);
                s.State().drawWidth = width;
                s.State().fillStyle = fill;
                // The main check is that the call comes back at all: no crash, and no walk over
                // billions of pixels outside the surface.
                call(s);
                SCOPED_TRACE(name);
                EXPECT_EQ(s.Width(), 40);
            }
        }
    }
    Surface s(40, 40, kWhite);
    s.State().fillStyle = FillStyle::Solid;
    s.State().fillColor = kRed;
    // The outline lies far outside on all sides, so only fill is visible. Two opposite corners
    // show that clipping kept the inside of the box and did not drop the shape.
    s.Box(-big, -big, big, big);
    EXPECT_EQ(s.Point(0, 0), kRed);
    EXPECT_EQ(s.Point(39, 39), kRed);
}

}  // namespace
}  // namespace qp
