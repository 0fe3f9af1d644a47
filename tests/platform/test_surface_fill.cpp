// Picture surface: flood fill of an area of one color.
#include "platform/surface.h"
#include "platform/pixel_map.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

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

// The 4-connected area a plain pixel-by-pixel search finds from (sx, sy),
// one flag per pixel, and its bounds.
std::vector<char> AreaBySearch(const QImage& picture, int sx, int sy, QRect& bounds) {
    const int w = picture.width(), h = picture.height();
    const uint32_t target = picture.pixel(sx, sy);
    std::vector<char> in(size_t(w) * h, 0);
    std::deque<QPoint> queue{{sx, sy}};
    in[size_t(sy) * w + sx] = 1;
    bounds = QRect();
    while (!queue.empty()) {
        const QPoint p = queue.front();
        queue.pop_front();
        bounds |= QRect(p, QSize(1, 1));
        for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint q = p + d;
            if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h) continue;
            if (in[size_t(q.y()) * w + q.x()] || picture.pixel(q) != target) continue;
            in[size_t(q.y()) * w + q.x()] = 1;
            queue.push_back(q);
        }
    }
    return in;
}

// Fills from (sx, sy) and checks every pixel and the dirty area against the
// search; returns the number of pixels filled.
long ExpectFillMatchesSearch(Surface& s, int sx, int sy, const std::string& label) {
    const QImage before = s.Image().copy();
    QRect bounds;
    const std::vector<char> in = AreaBySearch(before, sx, sy, bounds);
    s.TakeDirty();
    s.State().fillColor = 0x00123456;
    s.FloodFill(sx, sy);
    EXPECT_EQ(s.TakeDirty(), bounds) << label;
    long filled = 0;
    for (int y = 0; y < s.Height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(s.Image().constScanLine(y));
        const auto* was = reinterpret_cast<const uint32_t*>(before.constScanLine(y));
        for (int x = 0; x < s.Width(); ++x) {
            const bool inside = in[size_t(y) * s.Width() + x];
            filled += inside;
            const uint32_t want = inside ? ToRgb32(0x00123456) : was[x];
            if (row[x] != want) {
                ADD_FAILURE() << label << " at " << x << ", " << y;
                return filled;
            }
        }
    }
    return filled;
}

// Random pictures of two or three colors (many small areas, ragged edges):
// the fill paints exactly the 4-connected area a plain pixel-by-pixel search
// finds, and reports its bounds as the dirty area.
TEST(SurfaceFloodFill, RandomAreasMatchAPixelByPixelSearch) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const int w = 3 + int(rng() % 70), h = 2 + int(rng() % 40);
        const int colors = 2 + int(seed % 2);
        const Color palette[3] = {kWhite, kBlack, kRed};
        const int density = 30 + int(rng() % 50);  // percent of the first color
        Surface s(w, h, kWhite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int p = int(rng() % 100) < density ? 0 : 1 + int(rng() % uint32_t(colors - 1));
                s.PSet(x, y, palette[p]);
            }
        const int sx = int(rng() % uint32_t(w)), sy = int(rng() % uint32_t(h));
        ExpectFillMatchesSearch(s, sx, sy, "seed " + std::to_string(seed));
    }
}

// A wide picture is filled a band of rows at a time: a ragged area that
// winds up and down across many bands, several times over, is still filled
// exactly.
TEST(SurfaceFloodFill, AWideRaggedAreaAcrossManyRowBandsMatchesAPixelByPixelSearch) {
    const int w = 4000, h = 400;
    Surface s(w, h, kWhite);
    std::mt19937 rng(7);
    QImage& img = s.Image();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (rng() % 100 >= 64) row[x] = ToRgb32(kBlack);
    }
    const int sx = w / 2, sy = h / 2;
    reinterpret_cast<uint32_t*>(img.scanLine(sy))[sx] = ToRgb32(kWhite);
    const long filled = ExpectFillMatchesSearch(s, sx, sy, "wide picture");
    EXPECT_GT(filled, long(w) * h / 4);  // the area reaches across the picture
}


// Corridors one pixel wide are followed several rows at a time, within the
// band of rows being filled: one-pixel stripes joined along one row, a
// spiral, and stripes whose walls have random doors and whose corridors
// random blocks (corridors that branch and end between two rows), on a
// picture of several row bands, filled from where the fill has to run
// down, up and round.
TEST(SurfaceFloodFill, CorridorsOnePixelWideAcrossRowBandsMatchAPixelByPixelSearch) {
    const int w = 4000, h = 300;
    const uint32_t wall = ToRgb32(kBlack), open = ToRgb32(kWhite);
    auto stripes = [&](QImage& img, int openRow) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            if (y != openRow)
                for (int x = 1; x < w; x += 2) row[x] = wall;
        }
    };
    struct Case {
        const char* name;
        std::function<void(QImage&)> draw;
        QPoint start;
    } cases[] = {
        {"stripes open along the top, from the top", [&](QImage& img) { stripes(img, 0); }, {0, 0}},
        {"stripes open along the top, from the bottom", [&](QImage& img) { stripes(img, 0); }, {2, h - 1}},
        {"stripes open along the bottom, from the top edge", [&](QImage& img) { stripes(img, h - 1); }, {w - 2, 0}},
        {"spiral",
         [&](QImage& img) {
             auto px = [&](int x, int y) -> uint32_t& { return reinterpret_cast<uint32_t*>(img.scanLine(y))[x]; };
             // Each loop of the wall runs two pixels inside the one before,
             // open at its top left corner to the corridor outside it.
             int l = 0, t = 0, r = w - 1, b = h - 1;
             for (bool first = true; r - l >= 4 && b - t >= 4; first = false) {
                 for (int x = l; x <= r; ++x) px(x, t) = px(x, b) = wall;
                 for (int y = t; y <= b; ++y) px(r, y) = wall;
                 for (int y = first ? t + 1 : t + 2; y <= b; ++y) px(l, y) = wall;
                 for (int x = l; x <= l + 2; ++x) px(x, t + 2) = wall;
                 l += 2, t += 2, r -= 2, b -= 2;
             }
         },
         {1, 1}},
        {"stripes with doors and blocks",
         [&](QImage& img) {
             std::mt19937 rng(11);
             stripes(img, -1);
             for (int y = 0; y < h; ++y) {
                 auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
                 for (int x = 0; x < w; ++x) {
                     const uint32_t r = rng() % 100;
                     if (row[x] == wall && r < 5) row[x] = open;          // a door
                     else if (row[x] == open && r < 2) row[x] = wall;     // a block
                 }
             }
             reinterpret_cast<uint32_t*>(img.scanLine(h / 2))[w / 2] = open;
         },
         {w / 2, h / 2}},
    };
    for (const Case& c : cases) {
        Surface s(w, h, kWhite);
        c.draw(s.Image());
        const long filled = ExpectFillMatchesSearch(s, c.start.x(), c.start.y(), c.name);
        EXPECT_GT(filled, long(w) * h / 100) << c.name;  // the area reaches far
    }
}

}  // namespace
}  // namespace qp
