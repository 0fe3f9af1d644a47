// Filter engine: edge cases per filter, whole-picture edges, progress texts,
// and the scanline kernels against a plain per-pixel transcription of each
// filter (RefFilter below, one GetPixel/SetPixel per pixel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <QImage>
#include <cmath>
#include <random>
#include <vector>

#include "imageops/mdlFilter.h"
#include "platform/units.h"

namespace qp {
namespace {

// Red sits in the low byte and blue in the high one: Rgb(10, 20, 30) is 0x1E140A. Nothing is
// masked, so each channel must already lie in 0..255 or it spills into its neighbour.
Color Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

// --- the per-pixel transcription ---------------------------------------------

struct RefPicture {
    // Held by reference: Set changes the caller's image at once, so a filter that needs the old
    // neighbours has to take them from a copy made beforehand.
    QImage& img;
    Color Get(int x, int y) const {
        // Positions outside give -1 instead of failing, which lets the loops below run one column
        // and one row past the picture.
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return -1;
        return FromRgb32(img.pixel(x, y));
    }
    void Set(int x, int y, Color c) {
        // Writes outside are dropped without notice, the counterpart of Get's -1.
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
        if (c < 0 || c > 0xffffff) return;  // not a color: the pixel stays
        img.setPixel(x, y, ToRgb32(c));
    }
};
struct Ch {
    int r, g, b;
};
// Division and remainder truncate toward zero in C++, so the -1 of an outside pixel splits into
// red -1, green 0, blue 0. That odd red value takes part in the sums of the neighbour filters and
// shows in their edge colors.
Ch Split(Color c) { return {c % 256, (c / 256) % 256, c / 65536}; }
// Clamps at the top only. Callers pass absolute values, since a negative channel would corrupt the
// packed color.
Color Make(int r, int g, int b) { return Rgb(std::min(r, 255), std::min(g, 255), std::min(b, 255)); }
int Near(double v) { return int(RoundHalfEven(v)); }

// The pointwise filters' new color of c (s: the step of Brightness, Darkness).
Color RefPoint(int filter, Color c, int s, const FilterParams& p) {
    const Ch k = Split(c);
    switch (filter) {
    // One bright channel is enough for white; the three are not averaged.
    case 0: return (k.r >= 192 || k.g >= 192 || k.b >= 192) ? Rgb(255, 255, 255) : 0;
    case 2: return Make(Near(std::fabs(k.r + s)), Near(std::fabs(k.g + s)), Near(std::fabs(k.b + s)));
    // The absolute value folds results below zero back up, so a dark channel can get brighter:
    // with s = 32, 10 becomes 22, and 0 becomes 32.
    case 4: return Make(Near(std::fabs(k.r - s)), Near(std::fabs(k.g - s)), Near(std::fabs(k.b - s)));
    // Each channel is built from the one just computed, so the order r1, g1, b1 matters. For (200,
    // 100, 50): r1 = 200 * 350 / 256 = 273, g1 = 273 * 273 / 256 = 291, b1 = 291 * 82 / 256 = 93.
    case 7: {
        const int r1 = Near(std::fabs(double(k.r) * (2 * k.g + k.r - k.b)) / 256);
        const int g1 = Near(std::fabs(double(r1) * (2 * k.b + r1 - k.g)) / 256);
        const int b1 = Near(std::fabs(double(g1) * (2 * k.b + r1 - g1)) / 256);
        // Clamping waits until all three channels exist. 273, 291, 93 become 255, 255, 93 with the
        // mean 201; clamping r1 before computing g1 would lead to 203 instead.
        const Ch k2 = Split(Make(r1, g1, b1));
        const int m = Near((k2.r + k2.g + k2.b) / 3.0);
        return Rgb(m, m, m);
    }
    case 8: {
        // The weight is a float, so products and sum have float type until Near takes the result.
        // All three weights are equal, hence white gives 255 * 0.96 = 244.8, rounded to 245.
        const float w = 0.32f;
        const int v = Near(std::fabs(w * k.r + w * k.g + w * k.b));
        return Make(v, v, v);
    }
    case 10: return c == p.ReplaceFromColor ? p.ReplaceToColor : c;
    default: return c;
    }
}

struct RefRun {
    std::vector<QString> texts;
    // Drops a text equal to the one before it, so several columns that fall on the same percentage
    // leave a single entry.
    void Text(const QString& t) {
        if (texts.empty() || texts.back() != t) texts.push_back(t);
    }
};

// Applies one filter the slow way: resolve the area, copy the old colors if neighbours are needed,
// then write pixel by pixel. The expected progress texts collect in run, in the order the engine
// has to report them. The area is a copy, so the caller's stays as it was.
void RefFilter(int filter, QImage& img, FilterArea a, const FilterParams& p, RefRun& run) {
    RefPicture pic{img};
    // The whole picture becomes 0..width and 0..height, and the loops include x2 and y2. The extra
    // column and row read as -1, and writes to them are dropped.
    if (a.IsWhole()) a = {0, 0, img.width(), img.height()};
    // Measured before clipping, so {-20, -20, 30, 30} counts as 50 * 50 = 2500 even where only 30
    // * 30 of it gets filtered. The result decides both the progress reports and the step of
    // Brightness and Darkness.
    const bool small = int64_t(a.x2 - a.x1) * (a.y2 - a.y1) < 256;
    // These filters read other pixels than the one they write, or write to another row, so they
    // need the snapshot below.
    const bool grid = filter == 1 || filter == 3 || filter == 5 || filter == 6 || filter == 11 || filter == 12 ||
                      filter == 13;
    // The upper limits are width and height, not the last index, which keeps one column and one
    // row of -1 samples at the right and bottom edges.
    if (grid) a = {std::max(a.x1, 0), std::max(a.y1, 0), std::min(a.x2, img.width()), std::min(a.y2, img.height())};
    const int x1 = a.x1, y1 = a.y1, x2 = a.x2, y2 = a.y2;
    // The percentage is relative to the right edge x2, not to the width of the area: an area from
    // column 10 to 40 starts at 25%. The zero case avoids a division by zero.
    auto pct = [&](int col) { return x2 == 0 ? 100 : int(int64_t(col) * 100 / x2); };
    auto progress = [&](int col) {
        if (!small) run.Text(FilteringProgressText(pct(col)));
    };
    // grid[x][y], columns 0..x2, rows 0..y2
    std::vector<std::vector<Color>> g;
    // All colors are read before the first write. Without this copy, a filter would pick up
    // neighbours it had already changed.
    if (grid) {
        // Indexed by absolute picture coordinates, so no offset by x1 or y1 is needed. The max
        // with 0 keeps the sizes valid when the clipped area ends left of or above the picture.
        g.assign(size_t(std::max(x2 + 1, 0)), std::vector<Color>(size_t(std::max(y2 + 1, 0)), 0));
        for (int x = x1; x <= x2; ++x) {
            for (int y = y1; y <= y2; ++y) g[x][y] = pic.Get(x, y);
            if (!small) run.Text(RetrievingProgressText(pct(x)));
        }
    }
    // Small areas get the weak step of 2, others 32. Only Brightness and Darkness use it.
    const int s = small ? 2 : 32;
    FilterRandom rnd(p.Seed);
    switch (filter) {
    case 0: case 2: case 4: case 7: case 8: case 10:
        // No snapshot here: each new color depends on the old color of that same pixel alone, and
        // each pixel is visited once.
        for (int x = x1; x <= x2; ++x) {
            for (int y = y1; y <= y2; ++y) {
                const Color c = pic.Get(x, y);
                if (filter == 10 && c != p.ReplaceFromColor) continue;
                pic.Set(x, y, RefPoint(filter, c, s, p));
            }
            progress(x);
        }
        break;
    case 1:
        // The outer columns and rows of the area are left out so that x - 1 and x + 1 stay inside
        // the grid. At x2 - 1 of a whole picture, x + 1 is the outside column and adds red -1 per
        // sample.
        for (int x = x1 + 1; x <= x2 - 1; ++x) {
            for (int y = y1 + 1; y <= y2 - 1; ++y) {
                int sr = 0, sg = 0, sb = 0;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        const Ch k = Split(g[x + dx][y + dy]);
                        sr += k.r, sg += k.g, sb += k.b;
                    }
                // Nine samples are divided by 10, so a uniform area darkens: 9 * 200 / 10 = 180.
                pic.Set(x, y, Make(Near(std::fabs(sr / 10.0)), Near(std::fabs(sg / 10.0)), Near(std::fabs(sb / 10.0))));
            }
            // Reports x + 1 because the loop stops at x2 - 1; this way the last column yields
            // 100%.
            progress(x + 1);
        }
        break;
    case 3: case 13: {
        const double f = filter == 3 ? 512 : 4;
        for (int x = x1; x <= x2; ++x) {
            // A whole column shifts by a sine of its absolute x, so the shift does not depend on
            // where the area starts. With f = 4, column 2 moves by 3.64, which is 4 rows down. Set
            // drops targets outside the picture as well as the -1 read from the row beyond it, so
            // those pixels keep their color.
            for (int y = y1; y <= y2; ++y) pic.Set(x, Near(std::sin(double(x)) * f + y), g[x][y]);
            progress(x);
        }
        break;
    }
    case 5:
        // The margins of 2 and 3 leave nothing to do in a narrow area: for x1 = 13 and x2 = 17 the
        // loop would run from 15 to 14.
        for (int x = x1 + 2; x <= x2 - 3; ++x) {
            for (int y = y1 + 2; y <= y2 - 3; ++y) {
                // Four random numbers are drawn per pixel, in the order ra, rb, re, rc. The engine
                // has to consume the sequence in the same order and walk column by column, or
                // every later pixel differs.
                const int ra = FilterRandom::Offset(rnd.Next()), rb = FilterRandom::Offset(rnd.Next());
                const int re = FilterRandom::Offset(rnd.Next()), rc = FilterRandom::Offset(rnd.Next());
                // The channels come from different places: red from the same column, green from
                // the same row, blue from a pixel shifted both ways.
                pic.Set(x, y, Make(std::abs(Split(g[x][y + ra]).r), std::abs(Split(g[x + rb][y]).g),
                                   std::abs(Split(g[x + rc][y + re]).b)));
            }
            // The loop ends at x2 - 3, so the offset of 3 brings the last report to 100%.
            progress(x + 3);
        }
        break;
    case 6:
        for (int x = x1; x <= x2 - 1; ++x) {
            for (int y = y1; y <= y2 - 1; ++y) {
                const Ch u = Split(g[x][y]), v = Split(g[x + 1][y + 1]);
                // The difference to the lower right neighbour is moved by -128 and then made
                // positive. Equal colors give 128; 100 against 255 gives -283, so 283, which Make
                // clamps to 255.
                pic.Set(x, y, Make(std::abs(u.r - v.r - 128), std::abs(u.g - v.g - 128), std::abs(u.b - v.b - 128)));
            }
            progress(x + 1);
        }
        break;
    case 11: case 12: {
        const double f = filter == 11 ? 0.5 : 24;
        // Starts one in from the left and top because of the upper left neighbour at x - 1, y - 1,
        // but runs through x2 itself.
        for (int x = x1 + 1; x <= x2; ++x) {
            for (int y = y1 + 1; y <= y2; ++y) {
                const Ch v = Split(g[x][y]), u = Split(g[x - 1][y - 1]);
                // Rounds first and takes the absolute value after. The factor 0.5 or 24 scales the
                // step from the neighbour: 200 next to 100 gives 200 + 50 = 250 with 0.5.
                auto ch = [&](int vv, int uu) { return std::abs(Near(vv + f * (vv - uu))); };
                pic.Set(x, y, Make(ch(v.r, u.r), ch(v.g, u.g), ch(v.b, u.b)));
            }
            progress(x);
        }
        break;
    }
    default:
        break;
    }
}

// --- helpers -------------------------------------------------------------------

QImage RandomPicture(int w, int h, uint32_t seed) {
    // The output of mt19937 for a given seed is fixed by the C++ standard, so a failing picture
    // can be reproduced on any platform.
    std::mt19937 gen(seed);
    // Values around the limits used above: 192 for black and white, the steps 2 and 32, the 128 of
    // filter 6, and 223, the last value that 32 can be added to without clamping.
    const int special[] = {0, 1, 2, 30, 31, 32, 33, 127, 128, 129, 191, 192, 223, 224, 254, 255};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int c[3];
            // About a third of the channels come from the list, the rest are spread over 0..255.
            // The modulus 16 must match the length of the list.
            for (int& v : c) v = (gen() % 3 == 0) ? special[gen() % 16] : int(gen() % 256);
            img.setPixel(x, y, ToRgb32(Rgb(c[0], c[1], c[2])));
        }
    return img;
}

QImage Uniform(int w, int h, Color c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToRgb32(c));
    return img;
}

Color At(const QImage& img, int x, int y) { return FromRgb32(img.pixel(x, y)); }

// First differing pixel, for a readable failure.
::testing::AssertionResult SamePixels(const QImage& expected, const QImage& got) {
    // Sizes are compared first because the loop asks both images for the same coordinates.
    if (expected.size() != got.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (expected.pixel(x, y) != got.pixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): expected " << std::hex << At(expected, x, y) << ", got "
                       << At(got, x, y);
    return ::testing::AssertionSuccess();
}

struct Filtered {
    QImage img;
    std::vector<QString> texts;
};

Filtered Filter(int filter, QImage img, FilterArea area = FilterArea::Whole(), FilterParams params = {}) {
    // Being static, one context serves every call of this helper, with changing filters and
    // picture sizes. Leftovers from an earlier run that influence a later one would show up as
    // pixel differences.
    static FilterContext context;  // reused between runs, as the editor does
    Filtered run{std::move(img), {}};
    // The engine writes the resolved area back, here into the by-value parameter, so the caller's
    // area is untouched.
    FilterPicture(filter, run.img, area, params, context,
                  [&](const FilterProgress& p) {
                      // Filtering texts carry info 4, the retrieving ones 5.
                      EXPECT_EQ(p.info, p.text.startsWith("Filtering") ? 4 : 5);
                      EXPECT_TRUE(p.text.contains(QStringLiteral("(%1% complete)").arg(p.percent)));
                      run.texts.push_back(p.text);
                  });
    return run;
}

// --- the scanline kernels equal the per-pixel definition ------------------------

TEST(FilterPicture, EveryFilterEqualsItsPerPixelDefinition) {
    // 61 is not a multiple of four, so each full row leaves one pixel over after the kernels'
    // four-pixel steps.
    const QImage picture = RandomPicture(61, 47, 7);
    FilterParams params;
    // Taken from the picture itself so that filter 10 has at least one pixel to replace.
    params.ReplaceFromColor = At(picture, 5, 5);
    params.ReplaceToColor = Rgb(1, 2, 3);
    params.Seed = 12345;
    const FilterArea areas[] = {
        FilterArea::Whole(),
        {-3, -2, 8, 9},     // a brush square over the top-left corner
        {55, 40, 65, 52},   // beyond the bottom-right corner
        {56, -4, 63, 3},    // over the top-right corner
        {10, 12, 40, 30},   // inside, large enough for progress
        {20, 20, 20, 20},   // one pixel
        {0, 0, 61, 2},      // a strip along the top
        {-20, -20, 30, 30}, // large, partly outside: progress of the clipped area
    };
    // Filter 9 is part of the range although the transcription has no case for it: picture and
    // texts must then both stay as they were.
    for (int filter = 0; filter <= 13; ++filter)
        for (const FilterArea& area : areas) {
            SCOPED_TRACE(::testing::Message() << "filter " << filter << " area " << area.x1 << "," << area.y1 << ","
                                              << area.x2 << "," << area.y2);
            QImage expected = picture.copy();
            RefRun ref;
            RefFilter(filter, expected, area, params, ref);
            const Filtered got = Filter(filter, picture.copy(), area, params);
            EXPECT_TRUE(SamePixels(expected, got.img));
            // The complete list of texts is compared, so a missing, repeated or misordered
            // percentage fails even where the pixels agree.
            EXPECT_EQ(ref.texts, got.texts);
        }
}

TEST(FilterPicture, WideAndOddPicturesEqualTheDefinitionToo) {
    // Widths around the four-pixel steps of the kernels, and a picture wide
    // enough to be worked in several bands.
    for (QSize size : {QSize(1, 1), QSize(2, 3), QSize(5, 4), QSize(7, 9), QSize(1300, 3), QSize(600, 9)}) {
        const QImage picture = RandomPicture(size.width(), size.height(), 99);
        for (int filter = 0; filter <= 13; ++filter) {
            SCOPED_TRACE(::testing::Message() << "filter " << filter << " size " << size.width() << "x" << size.height());
            QImage expected = picture.copy();
            RefRun ref;
            // From and to color are both black here, so filter 10 must leave these pictures as
            // they are; only its progress texts can vary.
            RefFilter(filter, expected, FilterArea::Whole(), FilterParams{0, 0, 5}, ref);
            const Filtered got = Filter(filter, picture.copy(), FilterArea::Whole(), FilterParams{0, 0, 5});
            EXPECT_TRUE(SamePixels(expected, got.img));
            EXPECT_EQ(ref.texts, got.texts);
        }
    }
}

// --- single colors ---------------------------------------------------------------

struct ColorCase {
    const char* name;
    int filter;
    // Selects the step of 2 instead of 32 for the filters that have one.
    bool small;  // a picture under 256 pixels in area
    Color in, expected;
};

TEST(FilterPicture, PointwiseFiltersMapColors) {
    // The expected colors are written out as literals instead of computed with RefPoint, so an
    // error shared by engine and transcription would still be noticed.
    const ColorCase cases[] = {
        {"B&W 191 gray is black", 0, false, Rgb(191, 191, 191), 0},
        {"B&W red 192 is white", 0, false, Rgb(192, 0, 0), Rgb(255, 255, 255)},
        {"B&W green 192 is white", 0, false, Rgb(0, 192, 0), Rgb(255, 255, 255)},
        {"B&W blue 192 is white", 0, false, Rgb(0, 0, 192), Rgb(255, 255, 255)},
        {"Brightness adds 32, clamps", 2, false, Rgb(10, 250, 0), Rgb(42, 255, 32)},
        {"Brightness adds 2 on small", 2, true, Rgb(10, 250, 0), Rgb(12, 252, 2)},
        {"Darkness: black to 32", 4, false, 0, Rgb(32, 32, 32)},
        {"Darkness: 10 to 22, 200 to 168", 4, false, Rgb(10, 200, 32), Rgb(22, 168, 0)},
        {"Darkness subtracts 2 on small", 4, true, Rgb(1, 2, 3), Rgb(1, 0, 1)},
        {"Grayscale of white is 245", 8, false, Rgb(255, 255, 255), Rgb(245, 245, 245)},
        {"Grayscale weighs 0.96 in all", 8, false, Rgb(100, 100, 100), Rgb(96, 96, 96)},
        {"Grayscale 0.32 x 3 = 0.96", 8, false, Rgb(3, 0, 0), Rgb(1, 1, 1)},
        {"Gray B&W of white", 7, false, Rgb(255, 255, 255), Rgb(255, 255, 255)},
        {"Gray B&W tints", 7, false, Rgb(200, 100, 50), Rgb(201, 201, 201)},
        {"Gray B&W zero red is black", 7, false, Rgb(0, 200, 100), 0},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 10 * 10 = 100 lies under the limit of 256, 20 * 20 = 400 above it.
        const int side = c.small ? 10 : 20;
        const Filtered run = Filter(c.filter, Uniform(side, side, c.in));
        EXPECT_EQ(At(run.img, 3, 4), c.expected) << std::hex << At(run.img, 3, 4);
        EXPECT_EQ(At(run.img, side - 1, side - 1), c.expected);
    }
}

// Every color once: the four-at-a-time arithmetic of the tinting filters
// against their per-pixel definitions.
TEST(FilterPicture, GrayFiltersOverEveryColor) {
    // 4096 * 4096 is 2^24, exactly the number of 24-bit colors, so each pixel can hold a different
    // one.
    QImage all(4096, 4096, QImage::Format_RGB32);
    for (int y = 0; y < 4096; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(all.scanLine(y));
        for (int x = 0; x < 4096; ++x) row[x] = 0xff000000u | uint32_t(y * 4096 + x);
    }
    for (int filter : {kFilterGrayBlackWhite, kFilterGrayscale, kFilterBlackWhite, kFilterDarkness,
                       kFilterBrightness}) {
        const Filtered run = Filter(filter, all);
        int wrong = 0;
        for (int y = 0; y < 4096; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(run.img.constScanLine(y));
            for (int x = 0; x < 4096; ++x) {
                // The input color is recomputed from the position, using the same formula that
                // filled the picture.
                const Color c = FromRgb32(uint32_t(y * 4096 + x));
                // The step is 32 because a picture of this size is far from small.
                const Color expected = RefPoint(filter, c, 32, {});
                // Only the first five mismatches per filter are printed, but counting goes on, so
                // the total below stays right without millions of messages.
                if (FromRgb32(row[x]) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "filter " << filter << " color " << std::hex << c << ": expected " << expected
                                  << ", got " << FromRgb32(row[x]);
            }
        }
        EXPECT_EQ(wrong, 0) << "filter " << filter;
    }
}

TEST(FilterPicture, ReplaceColorsReplacesExactlyTheForegroundColor) {
    // The two middle pixels miss the searched color by one, in blue and in red. A comparison that
    // ignored a channel or allowed a tolerance would replace them.
    QImage img = Uniform(4, 1, Rgb(10, 20, 30));
    img.setPixel(1, 0, ToRgb32(Rgb(10, 20, 31)));
    img.setPixel(2, 0, ToRgb32(Rgb(11, 20, 30)));
    const Filtered run = Filter(kFilterReplaceColors, img, FilterArea::Whole(), {Rgb(10, 20, 30), Rgb(1, 2, 3)});
    EXPECT_EQ(At(run.img, 0, 0), Rgb(1, 2, 3));
    EXPECT_EQ(At(run.img, 1, 0), Rgb(10, 20, 31));
    EXPECT_EQ(At(run.img, 2, 0), Rgb(11, 20, 30));
    EXPECT_EQ(At(run.img, 3, 0), Rgb(1, 2, 3));
    // Foreground equal to fill: nothing changes.
    const Filtered same = Filter(kFilterReplaceColors, img, FilterArea::Whole(), {Rgb(10, 20, 30), Rgb(10, 20, 30)});
    EXPECT_TRUE(SamePixels(img, same.img));
    // The invalid color as replacement leaves the pixels.
    const Filtered invalid = Filter(kFilterReplaceColors, img, FilterArea::Whole(), {Rgb(10, 20, 30), -1});
    EXPECT_TRUE(SamePixels(img, invalid.img));
}

// --- whole-picture edges -------------------------------------------------------

TEST(FilterPicture, BlurOfUniformAreaAndItsLastColumnAndRow) {
    const Filtered run = Filter(kFilterBlur, Uniform(20, 15, Rgb(200, 200, 200)));
    EXPECT_EQ(At(run.img, 0, 7), Rgb(200, 200, 200)) << "column 0 is not blurred";
    EXPECT_EQ(At(run.img, 7, 0), Rgb(200, 200, 200)) << "row 0 is not blurred";
    EXPECT_EQ(At(run.img, 7, 7), Rgb(180, 180, 180)) << "nine samples of 200 divided by 10";
    // Last column: three samples beyond the picture (red -1, green 0, blue 0).
    EXPECT_EQ(At(run.img, 19, 7), Rgb(120, 120, 120)) << "1197 / 10 and 1200 / 10";
    EXPECT_EQ(At(run.img, 7, 14), Rgb(120, 120, 120));
    // Corner: five samples outside; 795 / 10 = 79.5 rounds to 80.
    EXPECT_EQ(At(run.img, 19, 14), Rgb(80, 80, 80));
}

TEST(FilterPicture, EmbossOfUniformAreaAndItsLastColumnAndRow) {
    const Filtered run = Filter(kFilterEmboss, Uniform(20, 15, Rgb(200, 200, 200)));
    EXPECT_EQ(At(run.img, 0, 0), Rgb(128, 128, 128));
    // The last pixel whose lower right neighbour, (19, 14), still lies inside the 20 by 15
    // picture.
    EXPECT_EQ(At(run.img, 18, 13), Rgb(128, 128, 128));
    // The neighbour beyond the picture counts as red -1, green 0, blue 0.
    EXPECT_EQ(At(run.img, 19, 5), Rgb(73, 72, 72));
    EXPECT_EQ(At(run.img, 5, 14), Rgb(73, 72, 72));
}

TEST(FilterPicture, SharpenAndSnowChannelsAndDroppedWrites) {
    struct Case {
        int filter, v, u, expected;
    } const cases[] = {
        {11, 200, 100, 250}, {11, 100, 200, 50}, {11, 0, 255, 128},  // -127.5 rounds to -128
        {11, 255, 0, 255},   {11, 1, 0, 2},      {11, 3, 0, 4},      // 1.5 -> 2, 4.5 -> 4
        {12, 100, 100, 100}, {12, 10, 9, 34},    {12, 0, 10, 240},  {12, 0, 11, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "filter " << c.filter << " v " << c.v << " u " << c.u);
        // In a 2 by 2 picture only (1, 1) has an upper left neighbour inside the loops' range, so
        // u at (0, 0) and v elsewhere test a single formula result.
        QImage img = Uniform(2, 2, Rgb(c.v, c.v, c.v));
        img.setPixel(0, 0, ToRgb32(Rgb(c.u, c.u, c.u)));
        const Filtered run = Filter(c.filter, img);
        EXPECT_EQ(At(run.img, 1, 1), Rgb(c.expected, c.expected, c.expected));
        // Column 0 and row 0 are never written; writes at column and row 2
        // lie beyond the picture and are dropped.
        EXPECT_EQ(At(run.img, 0, 0), Rgb(c.u, c.u, c.u));
        EXPECT_EQ(At(run.img, 1, 0), Rgb(c.v, c.v, c.v));
        EXPECT_EQ(At(run.img, 0, 1), Rgb(c.v, c.v, c.v));
        EXPECT_EQ(run.img.size(), QSize(2, 2));
    }
}

TEST(FilterPicture, WaveMovesWholeColumns) {
    // Each row its own color: red = row.
    QImage img(8, 20, QImage::Format_RGB32);
    // Green holds the column, so a pixel that strayed sideways would be noticed along with a wrong
    // row.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(x, y, ToRgb32(Rgb(y, x, 0)));
    const Filtered run = Filter(kFilterWave, img);
    for (int y = 0; y < 20; ++y) EXPECT_EQ(At(run.img, 0, y), Rgb(y, 0, 0)) << "column 0 moves by 0, row " << y;
    // Column 2: nearest(4 sin 2) = 4 rows down; rows 0..3 receive nothing.
    for (int y = 0; y < 20; ++y) EXPECT_EQ(At(run.img, 2, y), Rgb(y < 4 ? y : y - 4, 2, 0)) << "row " << y;
    // Column 5: nearest(4 sin 5) = -4, four rows up; the row read beyond the
    // picture and the rows that receive nothing keep their pixels.
    for (int y = 0; y < 20; ++y) EXPECT_EQ(At(run.img, 5, y), Rgb(y < 16 ? y + 4 : y, 5, 0)) << "row " << y;
}

TEST(FilterPicture, DiffuseBrushWithDotSizeTwoOrLessChangesNothing) {
    const QImage picture = RandomPicture(30, 30, 3);
    for (int dot = 0; dot <= 2; ++dot) {
        FilterArea area = *FilterBrushArea(15, 15, dot);
        const Filtered run = Filter(kFilterDiffuse, picture.copy(), area, FilterParams{0, 0, 77});
        EXPECT_TRUE(SamePixels(picture, run.img)) << "DotSize " << dot;
        EXPECT_TRUE(run.texts.empty());
    }
    FilterArea area = *FilterBrushArea(15, 15, 3);
    // Rests on the fixed picture and seed: if either changes, the drawn offsets must still bring
    // in a differing channel value for this to hold.
    EXPECT_FALSE(SamePixels(picture, Filter(kFilterDiffuse, picture.copy(), area, FilterParams{0, 0, 77}).img))
        << "DotSize 3 diffuses its centre pixel";
}

TEST(FilterPicture, DiffuseDependsOnlyOnTheSeed) {
    const QImage picture = RandomPicture(40, 30, 4);
    const Filtered a = Filter(kFilterDiffuse, picture.copy(), FilterArea::Whole(), FilterParams{0, 0, 1});
    // Runs after another pass through the same context, so equality also shows that the random
    // sequence restarts from the seed each time.
    const Filtered b = Filter(kFilterDiffuse, picture.copy(), FilterArea::Whole(), FilterParams{0, 0, 1});
    const Filtered c = Filter(kFilterDiffuse, picture.copy(), FilterArea::Whole(), FilterParams{0, 0, 2});
    EXPECT_TRUE(SamePixels(a.img, b.img));
    EXPECT_FALSE(SamePixels(a.img, c.img));
}

TEST(FilterPicture, FilterNineAndUnknownNumbersChangeNothing) {
    const QImage picture = RandomPicture(30, 20, 5);
    for (int filter : {9, 14, -1}) {
        const Filtered run = Filter(filter, picture.copy());
        EXPECT_TRUE(SamePixels(picture, run.img)) << filter;
        EXPECT_TRUE(run.texts.empty());
    }
}

TEST(FilterPicture, WholeAreaIsResolvedAndWrittenBack) {
    QImage img = Uniform(30, 20, 0);
    FilterArea area = FilterArea::Whole();
    FilterContext context;
    // Called without a progress callback, which is optional.
    FilterPicture(kFilterDarkness, img, area, {}, context);
    // The resolved limits are width and height, not the last column and row.
    EXPECT_EQ(area, (FilterArea{0, 0, 30, 20}));
}

TEST(FilterPicture, BrushSquareLeftOrAboveThePictureDoesNothing) {
    // -8 + 7 = -1 ends left of column 0, so there is no area. At -7 the square still reaches
    // column 0 and is returned.
    EXPECT_FALSE(FilterBrushArea(-8, 5, 7).has_value());
    EXPECT_FALSE(FilterBrushArea(5, -8, 7).has_value());
    EXPECT_EQ(*FilterBrushArea(-7, -7, 7), (FilterArea{-14, -14, 0, 0}));
    // The function is not told the picture size, so a square far to the right or below is still
    // returned. Its 14 * 14 = 196 makes it small.
    EXPECT_TRUE(IsSmallArea(*FilterBrushArea(100, 100, 7)));
}

TEST(FilterPicture, ProgressEndsWithOneHundred) {
    const QImage picture = RandomPicture(300, 40, 6);
    for (int filter : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13}) {
        const Filtered run = Filter(filter, picture.copy(), FilterArea::Whole(), FilterParams{0, 1, 2});
        // Has to be an ASSERT: back() and front() on an empty vector are undefined.
        ASSERT_FALSE(run.texts.empty()) << filter;
        EXPECT_EQ(run.texts.back(), "Filtering... (100% complete)") << filter;
        const bool grid = filter == 1 || filter == 3 || filter == 5 || filter == 6 || filter >= 11;
        EXPECT_EQ(run.texts.front(),
                  grid ? "Retrieving color information... (0% complete)" : "Filtering... (0% complete)")
            << filter;
    }
    // Areas under 256 pixels report nothing.
    EXPECT_TRUE(Filter(kFilterBrightness, picture.copy(), {10, 10, 25, 25}).texts.empty());
}

// The percentages arrive while the pass runs, not all at its end: when the
// count passes the middle, part of the picture is filtered and part is not.
TEST(FilterPicture, ProgressIsReportedWhileThePassRuns) {
    const QImage before = RandomPicture(600, 300, 9);
    // Counts the pixels that differ from the untouched picture. It is also called from inside the
    // progress callback, while the filter is still at work on img.
    const auto changedPixels = [&](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += At(img, x, y) != At(before, x, y);
        return n;
    };
    for (int filter : {kFilterBrightness, kFilterBlur, kFilterDiffuse, kFilterWave}) {
        SCOPED_TRACE(filter);
        QImage img = before.copy();
        FilterContext context;
        FilterArea area = FilterArea::Whole();
        FilterParams params;
        params.Seed = 7;
        // -1 means not sampled yet. The count is taken once, at the first percentage of 50 or
        // more.
        int changedAtHalf = -1;
        std::vector<int> percents;
        FilterPicture(filter, img, area, params, context, [&](const FilterProgress& p) {
            // Retrieving reports are skipped: they run up to 100% before a pixel is written, so
            // they would spoil both the sample at the middle and the ascending order.
            if (p.info != 4) return;
            percents.push_back(p.percent);
            if (p.percent >= 50 && changedAtHalf < 0) changedAtHalf = changedPixels(img);
        });
        ASSERT_FALSE(percents.empty());
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        // With the sorted check before it, having no equal neighbours means the percentages
        // strictly increase.
        EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());  // each once
        EXPECT_EQ(percents.back(), 100);
        EXPECT_GT(changedAtHalf, 0);
        // Reports sent only after the work would give the full count here, and reports sent before
        // it would give 0 above.
        EXPECT_LT(changedAtHalf, changedPixels(img));
    }
}

}  // namespace
}  // namespace qp
