// Picture surface: painting pictures (stretch, mirror, raster operation)
// and text.
#include "platform/surface.h"
#include "platform/pixel_map.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using test::Legend;
using test::MatchesMap;
using test::SameImage;

constexpr Color kWhite = 0xFFFFFF;
// The six letters stand for six different colors, so a pixel painted in the wrong place shows up
// as a wrong letter in the map.
const Legend kAbc{{'.', kWhite}, {'a', 0x000001}, {'b', 0x000002}, {'c', 0x000003},
                  {'d', 0x000004}, {'e', 0x000005}, {'f', 0x000006}};

// setPixel takes Qt's own pixel layout, so each legend color goes through ToRgb32 first.
QImage Abc() {
    QImage img(3, 2, QImage::Format_RGB32);
    const char* rows[] = {"abc", "def"};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) img.setPixel(x, y, ToRgb32(kAbc.at(rows[y][x])));
    return img;
}

TEST(SurfacePaintPicture, PlacesStretchesAndMirrors) {
    struct Case {
        const char* name;
        // d* is the target rectangle and s* the source rectangle. A negative width or height
        // mirrors and runs back from the given edge: dx 3 with dw -3 covers columns 0 to 2.
        int dx, dy, dw, dh, sx, sy, sw, sh;
        // The stretched rows follow from sampling at pixel centers. Widening 3 columns to 5 reads
        // source column (x + 0.5) * 3 / 5, rounded down: 0, 0, 1, 2, 2, hence "aabcc". Squeezing
        // to 2 x 1 reads columns 0 and 2 of row 1, hence "df". Target pixels whose source lies
        // outside the picture keep the surface's white.
        std::vector<std::string> expected;
    } cases[] = {
        {"one to one", 1, 1, 3, 2, 0, 0, 3, 2, {"......", ".abc..", ".def..", "......"}},
        {"clipped at the top left", -1, -1, 3, 2, 0, 0, 3, 2, {"ef....", "......", "......", "......"}},
        {"part of the source", 4, 2, 2, 1, 1, 1, 2, 1, {"......", "......", "....ef", "......"}},
        {"mirrored left to right", 3, 0, -3, 2, 0, 0, 3, 2, {"cba...", "fed...", "......", "......"}},
        {"mirrored top to bottom", 0, 2, 3, -2, 0, 0, 3, 2, {"def...", "abc...", "......", "......"}},
        {"doubled", 0, 0, 6, 4, 0, 0, 3, 2, {"aabbcc", "aabbcc", "ddeeff", "ddeeff"}},
        {"widened by half", 0, 0, 5, 2, 0, 0, 3, 2, {"aabcc.", "ddeff.", "......", "......"}},
        {"squeezed", 0, 0, 2, 1, 0, 0, 3, 2, {"df....", "......", "......", "......"}},
        {"source partly outside", 0, 0, 3, 1, 1, 0, 3, 1, {"bc....", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        Surface s(6, 4, kWhite);
        s.PaintPicture(Abc(), c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
        EXPECT_TRUE(MatchesMap(s, {0, 0}, c.expected, kAbc)) << c.name;
    }
}

// XOR is its own inverse, so painting the same picture twice has to bring back the plain 0xC0C0C0
// surface.
TEST(SurfacePaintPicture, InvertOperationXorsTheSourceIntoTheSurface) {
    Surface s(3, 2, 0xC0C0C0);
    s.PaintPicture(Abc(), 0, 0, RasterOp::Invert);
    EXPECT_EQ(s.Point(0, 0), 0xC0C0C0 ^ 0x000001);
    EXPECT_EQ(s.Point(2, 1), 0xC0C0C0 ^ 0x000006);
    s.PaintPicture(Abc(), 0, 0, RasterOp::Invert);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"ggg", "ggg"}, {{'g', 0xC0C0C0}}));
}

// Source and target are the same pixels here. A copy that read back what it had just written would
// turn "abc" into "cbc" instead of "cba".
TEST(SurfacePaintPicture, OwnImageCanBeMirroredOntoItself) {
    Surface s(3, 2, kWhite);
    s.SetPicture(Abc());
    s.PaintPicture(s.Image(), 3, 0, -3, 2, 0, 0, 3, 2);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"cba", "fed"}, kAbc));
    // Drops the area reported so far, so that the last check sees only the second paint.
    s.TakeDirty();
    s.PaintPicture(s.Image(), 0, 2, 3, -2, 0, 0, 3, 2);
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {"fed", "cba"}, kAbc));
    EXPECT_EQ(s.TakeDirty(), QRect(0, 0, 3, 2));
}

TEST(SurfacePaintPicture, LargeCopyEqualsTheSource) {
    QImage big(700, 500, QImage::Format_RGB32);
    // Red and green carry the low bytes of x and y, so a shift of fewer than 256 pixels in either
    // direction shows.
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    Surface s(700, 500, kWhite);
    s.PaintPicture(big, 0, 0);
    EXPECT_TRUE(SameImage(big, s.Image()));
}

TEST(SurfaceText, PrintStampsGlyphsInThePenColorAndAdvances) {
    Surface s(200, 60, kWhite);
    QFont font;
    font.setPixelSize(24);
    s.State().font = font;
    s.State().foreColor = 0x0000FF;
    s.State().currentX = 10;
    s.State().currentY = 5;
    const QSize size = s.TextSize("Hello");
    // Guards the checks below: with an empty text size they would prove nothing.
    ASSERT_GT(size.width(), 20);
    ASSERT_GT(size.height(), 10);
    s.State().drawMode = DrawMode::XorPen;  // text is not affected by the raster mode
    s.Print("Hello");
    EXPECT_EQ(s.State().currentX, 10 + size.width());
    EXPECT_EQ(s.State().currentY, 5);
    // Two pixels of slack on each side, for glyphs that reach slightly past their measured box.
    const QRect box = QRect(QPoint(10, 5), size).adjusted(-2, -2, 2, 2);
    int ink = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            const Color c = s.Point(x, y);
            if (c == kWhite) continue;
            // Every inked pixel must have exactly the pen color, so smoothed glyph edges blended
            // with the background would fail here.
            EXPECT_EQ(c, 0x0000FF) << "pixel (" << x << ", " << y << ")";
            EXPECT_TRUE(box.contains(x, y)) << "pixel (" << x << ", " << y << ") outside " << box.x() << ","
                                            << box.y() << " " << box.width() << "x" << box.height();
            ++ink;
        }
    EXPECT_GT(ink, 50);
    EXPECT_TRUE(s.TakeDirty().contains(QRect(QPoint(10, 5), size)));
}

}  // namespace
}  // namespace qp
