// Picture surface: flood fill of an area of one color.
#include "platform/surface.h"
#include "platform/pixel_map.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using test::Legend;
using test::MatchesMap;
using test::PaintMap;

constexpr Color kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF;
const Legend kFill{{'.', kWhite}, {'#', kBlack}, {'R', kRed}, {'x', kWhite ^ kRed}};

TEST(SurfaceFloodFill, FillsTheFourConnectedAreaAndStopsAtOtherColors) {
    struct Case {
        const char* name;
        QPoint start;
        DrawMode mode;
        std::vector<std::string> expected;
    } cases[] = {
        // (0,0) touches the area only diagonally; (3,4) is walled in.
        {"copy pen", {0, 2}, DrawMode::CopyPen, {".#RRRR", "#RRRRR", "RRRRRR", "RR##RR", "RR#.#R"}},
        {"xor pen", {5, 4}, DrawMode::XorPen, {".#xxxx", "#xxxxx", "xxxxxx", "xx##xx", "xx#.#x"}},
        {"on the wall", {1, 0}, DrawMode::CopyPen, {".R....", "#.....", "......", "..##..", "..#.#."}},
        {"walled-in pixel", {3, 4}, DrawMode::CopyPen, {".#....", "#.....", "......", "..##..", "..#R#."}},
    };
    for (const Case& c : cases) {
        Surface s(6, 5, kWhite);
        PaintMap(s, {0, 0}, {".#....", "#.....", "......", "..##..", "..#.#."}, kFill);
        s.State().drawMode = c.mode;
        s.State().fillColor = kRed;
        s.FloodFill(c.start.x(), c.start.y());
        EXPECT_TRUE(MatchesMap(s, {0, 0}, c.expected, kFill)) << c.name;
    }
}

TEST(SurfaceFloodFill, FillsAHundredByHundredAreaCompletely) {
    Surface s(120, 120, kWhite);
    s.State().foreColor = kBlack;
    s.Box(10, 10, 111, 111);
    s.TakeDirty();
    s.State().fillColor = kRed;
    s.FloodFill(50, 50);
    long red = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inside = x > 10 && x < 111 && y > 10 && y < 111;
            red += s.Point(x, y) == kRed;
            if (inside != (s.Point(x, y) == kRed)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << test::ColorText(s.Point(x, y));
                return;
            }
        }
    EXPECT_EQ(red, 100 * 100);
    EXPECT_EQ(s.TakeDirty(), QRect(11, 11, 100, 100));
}

TEST(SurfaceFloodFill, FillsAWholeLargePictureOfOneColor) {
    Surface s(4000, 3000, kWhite);
    s.State().fillColor = kRed;
    s.FloodFill(1234, 2345);
    for (int y = 0; y < s.Height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(s.Image().constScanLine(y));
        for (int x = 0; x < s.Width(); ++x)
            if (row[x] != ToRgb32(kRed)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << test::ColorText(FromRgb32(row[x]));
                return;
            }
    }
}

TEST(SurfaceFloodFill, ThinMazeIsFilledWithoutLeaking) {
    // A long serpentine corridor: the fill must follow it round every turn.
    const int n = 201;
    Surface s(n, n, kBlack);
    for (int y = 1; y < n - 1; y += 2) s.Line(1, y, n - 2, y, kWhite);
    for (int y = 2; y < n - 1; y += 2) s.PSet((y / 2) % 2 ? n - 2 : 1, y, kWhite);
    s.PSet(0, 0, kWhite);  // separate, touching the corridor only diagonally
    s.State().fillColor = kRed;
    s.FloodFill(1, 1);
    EXPECT_EQ(s.Point(n - 2, n - 2), kRed);
    EXPECT_EQ(s.Point(0, 0), kWhite);
    EXPECT_EQ(s.Point(2, 2), kBlack);
}

TEST(SurfaceFloodFill, NothingChangesOutsideOrInTheSameColor) {
    Surface s(5, 5, kWhite);
    s.TakeDirty();
    s.State().fillColor = kWhite;
    s.FloodFill(2, 2);
    s.FloodFill(-1, 2);
    s.FloodFill(2, 5);
    EXPECT_TRUE(s.TakeDirty().isEmpty());
    EXPECT_TRUE(MatchesMap(s, {0, 0}, {".....", ".....", ".....", ".....", "....."}, kFill));
}

}  // namespace
}  // namespace qp
