// Effect engine: flips, resize sizes and stretch, the size guard, inversion,
// and RotatePicture against a plain per-step transcription (RefRotate).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <random>

#include "imageops/mdlEffect.h"
#include "platform/units.h"

namespace qp {
namespace {

// Red sits in the low byte, so Rgb(1, 2, 3) is 0x030201. QImage pixels hold red in the high colour
// byte, hence the ToRgb32 and FromRgb32 calls wherever the two meet.
Color Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }
Color At(const QImage& img, int x, int y) { return FromRgb32(img.pixel(x, y)); }

// One generator feeds the pixels row by row, so changing the loop order would change the picture a
// seed stands for.
QImage RandomPicture(int w, int h, uint32_t seed) {
    std::mt19937 gen(seed);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, 0xff000000u | (gen() & 0xffffffu));
    return img;
}

::testing::AssertionResult SamePixels(const QImage& expected, const QImage& got) {
    // Sizes come first because the loops read both pictures at the same coordinates. The first
    // mismatch ends the comparison, and its colours are printed in hex in Color order, blue first.
    if (expected.size() != got.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (expected.pixel(x, y) != got.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): expected " << std::hex
                                                     << At(expected, x, y) << ", got " << At(got, x, y);
    return ::testing::AssertionSuccess();
}

constexpr Color kLightGray = 0x00C0C0C0;
constexpr int kCanvasBorder = 2;

// The picture is taken by value and QImage shares pixels until one side writes, so the caller's
// copy must come through unchanged. The static context links the tests: a call may find buffers of
// another size left by an earlier one.
QImage Effect(int effect, QImage img, const EffectSettings& settings = {}, Color back = kLightGray,
              int border = kCanvasBorder) {
    static EffectContext context;  // reused, as the editor does
    EffectPicture(effect, img, back, border, settings, context);
    return img;
}

// RotateClockwise keeps its default. The comparisons with RefRotate(..., true) rely on that
// default being clockwise.
EffectSettings Turn(float angle) {
    EffectSettings s;
    s.RotateAngle = angle;
    return s;
}

// The turn step by step, one GetPixel/SetPixel per read and write.
QImage RefRotate(const QImage& scratch, Color back, float angle, bool clockwise) {
    const double pi = 3.14159265358979;
    // The steps below look up a source for each target pixel, and a clockwise turn is expressed as
    // the rest of the full circle: 90 becomes 270, 0 becomes 360.
    if (clockwise) angle = 360 - angle;
    const int sw = scratch.width(), sh = scratch.height();
    // Halves round to the even neighbour, so a 61 x 47 picture has its centre at (30, 24): 30.5
    // goes down, 23.5 goes up. Ordinary rounding would shift the picture for some odd sizes.
    const int a = int(RoundHalfEven(sw / 2.0)), b = int(RoundHalfEven(sh / 2.0));
    const int c = a, d = b;
    // Half the longer side, so the steps reach out far enough in both directions. On the shorter
    // side they run past the edge, and get and set drop those points.
    const int n = int(RoundHalfEven(std::max(sw, sh) / 2.0));
    int h = 0, g = 0;
    QImage target(sw, sh, QImage::Format_RGB32);
    if (angle == 90 || angle == 270) {
        // The -2 shifts the result left. For 200 x 100, h is -52 and g is 50, so the source centre
        // (100, 50) lands at (48, 100) in the 100 x 200 target.
        h = int(RoundHalfEven((sh - sw) / 2.0 - 2));
        g = int(RoundHalfEven((sw - sh) / 2.0));
        target = QImage(sh, sw, QImage::Format_RGB32);
    }
    target.fill(ToRgb32(back));
    // Single precision is deliberate to the result: the angle error decides which way a step close
    // to a rounding edge goes, so widening this to double can change pixels.
    const float theta = float(angle * pi / 180);
    auto get = [&](int x, int y) -> Color {
        // -1 marks a point outside the source. It cannot collide with a 24-bit colour, and set
        // skips it so that the background filled in above stays.
        return (x < 0 || y < 0 || x >= sw || y >= sh) ? -1 : FromRgb32(scratch.pixel(x, y));
    };
    auto set = [&](int x, int y, Color v) {
        if (v != -1 && x >= 0 && y >= 0 && x < target.width() && y < target.height())
            target.setPixel(x, y, ToRgb32(v));
    };
    // Each step handles four points a quarter turn apart, so one quadrant of offsets covers the
    // whole square. Points on the axes are written twice, first with i = 0 and later with j = 0.
    // Where the two roundings differ the later write stands, so the loop order matters.
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            // The separate case for i = 0 avoids dividing by zero, which at the centre would be 0
            // / 0 and give NaN.
            const float t = i == 0 ? float(pi / 2) : float(std::atan(double(j) / i));
            // The radius is rounded before it is turned, and the coordinates are rounded again. At
            // angle 0, i = 2 and j = 1 give r = 2 from 2.236, then l = 2 from 1.79 and m = 1 from
            // 0.89, the same point.
            const int r = int(RoundHalfEven(std::sqrt(double(i * i + j * j))));
            const float tt = t + theta;
            const int l = int(RoundHalfEven(r * std::cos(double(tt))));
            const int m = int(RoundHalfEven(r * std::sin(double(tt))));
            const Color p0 = get(a + l, b + m), p1 = get(a - l, b - m), p2 = get(a + m, b - l),
                        p3 = get(a - m, b + l);
            set(c + h + i, d + g + j, p0);
            set(c + h - i, d + g - j, p1);
            set(c + h + j, d + g - i, p2);
            set(c + h - j, d + g + i, p3);
        }
    return target;
}

// --- rotation ---------------------------------------------------------------------

TEST(RotatePicture, By90ClockwiseTurnsAndLiesOnePixelLeft) {
    // Column 0 shows source row 98 and column 98 shows row 0. Column 99 would need row -1, so it
    // is background, and source row 99 appears nowhere in the result.
    const QImage old = RandomPicture(200, 100, 1);
    const QImage turned = Effect(kEffectRotate, old, Turn(90));
    ASSERT_EQ(turned.size(), QSize(100, 200));
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 99; ++x)
            ASSERT_EQ(At(turned, x, y), At(old, y, 98 - x)) << "(" << x << ", " << y << ")";
        ASSERT_EQ(At(turned, 99, y), kLightGray) << "the last column shows the background, row " << y;
    }
}

TEST(RotatePicture, EveryMenuAngleEqualsTheStepByStepTurn) {
    // The sizes mix odd and even sides, so half-even rounding goes both up and down, and include
    // pictures too small to have much of a surrounding. Angles 30 and 0 are neither quarter turns
    // nor diagonals.
    for (QSize size : {QSize(200, 100), QSize(61, 47), QSize(37, 64), QSize(1, 1), QSize(2, 5), QSize(150, 151)})
        for (float angle : {45.0f, 90.0f, 135.0f, 225.0f, 270.0f, 315.0f, 30.0f, 0.0f}) {
            SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << " by " << angle);
            const QImage old = RandomPicture(size.width(), size.height(), uint32_t(size.width() * 7 + angle));
            EXPECT_TRUE(SamePixels(RefRotate(old, kLightGray, angle, true), Effect(kEffectRotate, old, Turn(angle))));
        }
}

TEST(RotatePicture, LargeQuarterTurnsMatchTheStepByStepTurn) {
    // Big enough that some steps lie within the single-precision angle
    // error of a rounding edge.
    for (float angle : {90.0f, 270.0f, 45.0f, 135.0f}) {
        SCOPED_TRACE(angle);
        const QImage old = RandomPicture(1200, 1100, 3);
        EXPECT_TRUE(SamePixels(RefRotate(old, kLightGray, angle, true), Effect(kEffectRotate, old, Turn(angle))));
    }
}

// The placement the history records a quarter turn by is where the turn
// puts every pixel: each turned pixel shows the source the placement names,
// or the background where that lies outside.
TEST(RotatePicture, QuarterTurnsPutEveryPixelWhereTheirPlacementSays) {
    for (QSize size : {QSize(200, 100), QSize(61, 47), QSize(37, 64), QSize(1, 9), QSize(2, 1), QSize(16, 16),
                       QSize(1201, 1100)})
        for (bool clockwise : {true, false}) {
            SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << (clockwise ? " CW" : " CCW"));
            // A placement is two numbers. Clockwise, target (x, y) shows source (y + shift, end -
            // x); counter-clockwise, it shows (end - y, x + shift). For 200 x 100
            // counter-clockwise, RefRotate's arithmetic gives (200 - y, x + 2), so row 0 and
            // columns 98 and 99 are background.
            const auto place = ExactQuarterTurn(size, 90, clockwise);
            ASSERT_TRUE(place.has_value());
            EXPECT_EQ(place->clockwise, clockwise);
            const QImage old = RandomPicture(size.width(), size.height(), uint32_t(size.height()));
            EffectSettings s = Turn(90);
            s.RotateClockwise = clockwise;
            const QImage turned = Effect(kEffectRotate, old, s);
            QImage expected(size.transposed(), QImage::Format_RGB32);
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    const int sx = clockwise ? y + place->shift : place->end - y;
                    const int sy = clockwise ? place->end - x : x + place->shift;
                    const bool inside = sx >= 0 && sy >= 0 && sx < size.width() && sy < size.height();
                    expected.setPixel(x, y, inside ? old.pixel(sx, sy) : ToRgb32(kLightGray));
                }
            EXPECT_TRUE(SamePixels(expected, turned));
        }
    EXPECT_EQ(ExactQuarterTurn(QSize(200, 100), 90, true)->end, 98) << "column x shows row 98 - x";
    // Angles other than a quarter turn have no such placement, not even 180. For 270 the next
    // check asks just that a placement exists, not which direction it names.
    for (float angle : {45.0f, 135.0f, 180.0f, 0.0f}) EXPECT_FALSE(ExactQuarterTurn(QSize(20, 10), angle, true));
    EXPECT_TRUE(ExactQuarterTurn(QSize(20, 10), 270, false)) << "By 90 CCW the other way round";
}

TEST(RotatePicture, By45KeepsTheSizeAndShowsBackgroundInTheCorners) {
    const QImage old = RandomPicture(120, 80, 2);
    const QImage turned = Effect(kEffectRotate, old, Turn(45));
    ASSERT_EQ(turned.size(), QSize(120, 80));
    // Corner (0, 0) lies 60 and 40 from the centre. Turned by 45 degrees that becomes about 71
    // along one axis and 14 along the other, and 71 exceeds both half sides, so the source point
    // is outside.
    for (QPoint corner : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 79), QPoint(119, 79)})
        EXPECT_EQ(At(turned, corner.x(), corner.y()), kLightGray);
    // At i = j = 0 the radius is 0, so the centre reads itself at any angle.
    EXPECT_EQ(At(turned, 60, 40), At(old, 60, 40)) << "the centre stays";
}

// The half turn is built from two flips and does not go through kEffectRotate.
TEST(RotatePicture, By180IsHorizontalThenVertical) {
    const QImage old = RandomPicture(31, 20, 4);
    const QImage flipped = Effect(kEffectFlipVertical, Effect(kEffectFlipHorizontal, old));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 31; ++x) ASSERT_EQ(At(flipped, x, y), At(old, 30 - x, 19 - y));
}

// --- flips, resize, inversion -----------------------------------------------------------

TEST(EffectPicture, FlipsMirror) {
    // Width 1 must come back unchanged, and odd widths have a middle column that must stay in
    // place. The other widths lie on both sides of 8 and beyond 16.
    for (int w : {1, 2, 7, 8, 9, 17}) {
        const QImage old = RandomPicture(w, 3, uint32_t(w));
        const QImage h = Effect(kEffectFlipHorizontal, old), v = Effect(kEffectFlipVertical, old);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(At(h, x, y), At(old, w - 1 - x, y)) << "width " << w;
                ASSERT_EQ(At(v, x, y), At(old, x, 2 - y)) << "width " << w;
            }
    }
}

// The border is added on both sides, the sum is scaled and rounded, and the border is taken off
// again. For 1 x 1 with border 2 that is 5 * 0.25 = 1.25, rounded to 1, less 4, which is -3 and is
// raised to 1.
TEST(EffectPicture, ResizeScalesTheOuterSize) {
    struct Case {
        const char* caption;
        QSize inner;
        int border;
        QSize expected;
    } const cases[] = {
        {"25%", {100, 60}, 2, {22, 12}},   // outer 104 x 64 -> 26 x 16
        {"25%", {100, 60}, 0, {25, 15}},   // a selection has no border
        {"10%", {100, 60}, 2, {110, 66}},  // factor 1.1: 114.4 -> 114, 70.4 -> 70
        {"50%", {100, 60}, 2, {48, 28}},   // 104 outside becomes 52 outside, 48 inside
        {"200%", {10, 5}, 0, {20, 10}},
        {"25%", {1, 1}, 2, {1, 1}},        // never below one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const auto item = std::find_if(kResizeMenu.begin(), kResizeMenu.end(),
                                       [&](const ResizeMenuItem& m) { return QString(m.caption) == c.caption; });
        // Fatal, since the iterator is dereferenced next and a renamed caption would leave it at
        // the end.
        ASSERT_NE(item, kResizeMenu.end());
        EffectSettings s;
        s.ResizeFactorX = s.ResizeFactorY = item->factor;
        const QImage out =
            Effect(kEffectResize, RandomPicture(c.inner.width(), c.inner.height(), 5), s, kLightGray, c.border);
        EXPECT_EQ(out.size(), c.expected);
    }
    EXPECT_FLOAT_EQ(kResizeMenu[0].factor, 1.1f);
}

// Four distinct reds make a blended or misplaced pixel visible. Border 0 lets the factor act on
// the picture size directly, 2 to 4.
TEST(EffectPicture, ResizeStretchesWithoutSmoothing) {
    QImage old(2, 2, QImage::Format_RGB32);
    old.setPixel(0, 0, ToRgb32(Rgb(1, 0, 0)));
    old.setPixel(1, 0, ToRgb32(Rgb(2, 0, 0)));
    old.setPixel(0, 1, ToRgb32(Rgb(3, 0, 0)));
    old.setPixel(1, 1, ToRgb32(Rgb(4, 0, 0)));
    EffectSettings s;
    s.ResizeFactorX = s.ResizeFactorY = 2;
    const QImage big = Effect(kEffectResize, old, s, kLightGray, 0);
    ASSERT_EQ(big.size(), QSize(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(big, x, y), At(old, x / 2, y / 2));
    s.ResizeFactorX = s.ResizeFactorY = 0.5f;
    // Each 2 x 2 block of the enlarged picture has one colour, so this step does not pin down
    // which of the four pixels the shrink picks.
    const QImage small = Effect(kEffectResize, big, s, kLightGray, 0);
    EXPECT_TRUE(SamePixels(old, small));
}

// At 15 twips a pixel, 1666 * 2 * 15 is 49,980 and fits, while 1667 gives 50,010 and does not.
// Likewise 3030 * 1.1 * 15 is 49,995, and 3031 gives 50,011.5. Either side alone can fail the
// check.
TEST(EffectPicture, ResizeGuardStopsAtFiftyThousandTwips) {
    EXPECT_TRUE(ResizeFitsGuard({1666, 100}, 2.0f));
    EXPECT_FALSE(ResizeFitsGuard({1667, 100}, 2.0f));
    EXPECT_FALSE(ResizeFitsGuard({100, 1667}, 2.0f));
    EXPECT_TRUE(ResizeFitsGuard({3030, 3030}, 1.1f));
    EXPECT_FALSE(ResizeFitsGuard({3031, 10}, 1.1f));
    EXPECT_TRUE(ResizeFitsGuard({13333, 13333}, 0.25f));
}

// XOR works on each channel: 10 ^ 255 is 245, and 192 ^ 255 is 63. A pixel equal to the background
// becomes 0, so the result is a true negative just for a white background.
TEST(EffectPicture, InvertXorsWithTheBackgroundColor) {
    struct Case {
        Color back, in, expected;
    } const cases[] = {
        {Rgb(255, 255, 255), 0, Rgb(255, 255, 255)},
        {Rgb(255, 255, 255), Rgb(10, 20, 30), Rgb(245, 235, 225)},
        {kLightGray, 0, kLightGray},
        {kLightGray, kLightGray, 0},
        {kLightGray, Rgb(255, 255, 255), Rgb(63, 63, 63)},
    };
    for (const Case& c : cases) {
        QImage img(9, 2, QImage::Format_RGB32);
        img.fill(ToRgb32(c.in));
        const QImage out = Effect(kEffectInvert, img, {}, c.back);
        EXPECT_EQ(At(out, 0, 0), c.expected) << std::hex << c.back << " " << c.in;
        EXPECT_EQ(At(out, 8, 1), c.expected);
    }
}

TEST(EffectPicture, RepeatedEffectsReuseTheSpareBuffer) {
    EffectContext context;
    QImage img = RandomPicture(40, 30, 6);
    // A deep copy, because a second holder of the same pixels would keep the buffer from being
    // reused.
    const QImage original = img.copy();
    EffectSettings s = Turn(90);
    EffectPicture(kEffectRotate, img, kLightGray, 2, s, context);
    EffectPicture(kEffectRotate, img, kLightGray, 2, s, context);
    // Turns alternate between the picture and the spare, so the address is taken after two turns
    // and compared after two more. constBits is used because bits would detach a shared image and
    // could move it.
    const uchar* bits = img.constBits();
    EffectPicture(kEffectRotate, img, kLightGray, 2, s, context);
    EffectPicture(kEffectRotate, img, kLightGray, 2, s, context);
    EXPECT_EQ(img.constBits(), bits) << "two turns later the same buffer holds the picture";
    EXPECT_EQ(img.size(), original.size());
    // A picture someone else still holds is never written.
    QImage held = img;
    // held shares its pixels with img. The first turn moves img to another buffer, and the second
    // is the one that could write into the shared pixels if they had been kept as the spare, so
    // both turns are needed.
    const QImage heldCopy = held.copy();
    EffectPicture(kEffectRotate, img, kLightGray, 2, s, context);
    EffectPicture(kEffectRotate, img, kLightGray, 2, s, context);
    EXPECT_TRUE(SamePixels(heldCopy, held));
}

// A turn writes every pixel of the buffer it reuses: where the turned picture
// shows no source, the background, and nothing of the pixels the buffer held.
TEST(EffectPicture, ATurnIntoTheSpareBufferLeavesNothingOfItsOldPixels) {
    // These angles keep the picture size, so the spare fits the second turn without a new
    // allocation and its old pixels are really at stake.
    for (float angle : {45.0f, 135.0f, 30.0f}) {
        SCOPED_TRACE(angle);
        EffectContext context;
        EffectSettings s = Turn(angle);
        QImage img = RandomPicture(300, 170, 8);
        EffectPicture(kEffectRotate, img, kLightGray, 2, s, context);  // the spare now holds the random picture
        const QImage before = img.copy();
        EffectPicture(kEffectRotate, img, kLightGray, 2, s, context);
        // RefRotate fills a new image with the background before drawing, so any pixel left over
        // from the spare shows up as a difference.
        EXPECT_TRUE(SamePixels(RefRotate(before, kLightGray, angle, true), img));
    }
}

}  // namespace
}  // namespace qp
