// The undo ring: menu states, ring stepping, sizes, memory, and random
// sequences checked against a ring of eleven full copies.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cstring>
#include <optional>
#include <random>

#include "history/ImageHistory.h"

namespace qp {
namespace {

QImage Picture(int w, int h, uint32_t seed) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xff000000u | (rng() & 0xffffffu);
    }
    return img;
}

void Paint(QImage& img, const QRect& r, uint32_t color) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) row[x] = color;
    }
}

::testing::AssertionResult SamePixels(const QImage& expected, const QImage& actual) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height()
                                             << ", expected " << expected.width() << "x" << expected.height();
    if (expected.format() != actual.format())
        return ::testing::AssertionFailure() << "format " << actual.format() << ", expected " << expected.format();
    const std::size_t rowBytes = static_cast<std::size_t>(expected.width()) * 4;
    for (int y = 0; y < expected.height(); ++y) {
        const auto* e = reinterpret_cast<const uint32_t*>(expected.constScanLine(y));
        const auto* a = reinterpret_cast<const uint32_t*>(actual.constScanLine(y));
        if (std::memcmp(e, a, rowBytes) == 0) continue;
        for (int x = 0; x < expected.width(); ++x)
            if (e[x] != a[x])
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << a[x] << ", expected " << e[x];
    }
    return ::testing::AssertionSuccess();
}

struct MenuState {
    bool undo, redo;
    bool operator==(const MenuState&) const = default;
};
std::ostream& operator<<(std::ostream& os, const MenuState& m) {
    return os << "{undo " << m.undo << ", redo " << m.redo << "}";
}
MenuState Menus(const ImageHistory& h) { return {h.CanUndo(), h.CanRedo()}; }

// A picture being edited: records its one-pixel strokes with exact areas.
struct Editing {
    ImageHistory history;
    QImage canvas;
    int outerWidth = 0, outerHeight = 0;

    Editing(int w, int h) : canvas(Picture(w, h, 1)), outerWidth(w * 15 + 60), outerHeight(h * 15 + 60) {
        history.ResetImageBuffer(canvas, outerWidth, outerHeight);
    }
    // One stroke: a pixel whose color tells the stroke number.
    void Stroke(int n) {
        const QRect r(n % canvas.width(), n % canvas.height(), 1, 1);
        Paint(canvas, r, 0xff000000u | static_cast<uint32_t>(n * 0x010203));
        history.SetImageBuffer(canvas, outerWidth, outerHeight, r);
    }
    void Show(const std::optional<HistorySnapshot>& s) {
        ASSERT_TRUE(s.has_value());
        canvas = s->image;
        outerWidth = s->outerWidth;
        outerHeight = s->outerHeight;
    }
};

TEST(ImageHistory, ResetDisablesUndoAndRedo) {
    Editing e(8, 6);
    EXPECT_EQ(Menus(e.history), (MenuState{false, false}));
    EXPECT_EQ(e.history.BufferPos(), 0);

    for (int n = 0; n < 4; ++n) e.Stroke(n);
    e.Show(e.history.Undo());
    e.history.ResetImageBuffer(e.canvas, e.outerWidth, e.outerHeight);
    EXPECT_EQ(Menus(e.history), (MenuState{false, false}));
    EXPECT_EQ(e.history.BufferPos(), 0);
    EXPECT_EQ(e.history.BufferOldest(), 0);
    EXPECT_EQ(e.history.BufferNewest(), 0);
    EXPECT_TRUE(SamePixels(e.canvas, e.history.Current().image));
}

TEST(ImageHistory, UndoRestoresAndRedoBringsBack) {
    Editing e(8, 6);
    const QImage opened = e.canvas.copy();
    e.Stroke(3);
    const QImage stroked = e.canvas.copy();
    EXPECT_EQ(Menus(e.history), (MenuState{true, false}));

    e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(opened, e.canvas));
    EXPECT_EQ(Menus(e.history), (MenuState{false, true}));

    e.Show(e.history.Redo());
    EXPECT_TRUE(SamePixels(stroked, e.canvas));
    EXPECT_EQ(Menus(e.history), (MenuState{true, false}));
}

TEST(ImageHistory, StepsThatAreDisabledChangeNothing) {
    Editing e(8, 6);
    EXPECT_FALSE(e.history.Undo().has_value());
    EXPECT_FALSE(e.history.Redo().has_value());
    e.Stroke(1);
    EXPECT_FALSE(e.history.Redo().has_value());
    EXPECT_EQ(e.history.BufferPos(), 1);
    EXPECT_TRUE(SamePixels(e.canvas, e.history.Current().image));
}

TEST(ImageHistory, ElevenRecordsAllowOnlyTenUndoSteps) {
    Editing e(16, 12);
    std::vector<QImage> after;  // picture after stroke n
    for (int n = 0; n < 11; ++n) {
        e.Stroke(n);
        after.push_back(e.canvas.copy());
    }
    for (int n = 9; n >= 0; --n) {
        e.Show(e.history.Undo());
        EXPECT_TRUE(SamePixels(after[n], e.canvas)) << "undo back to stroke " << n;
    }
    // The opened picture was the eleventh-oldest: it is gone.
    EXPECT_EQ(Menus(e.history), (MenuState{false, true}));
    EXPECT_FALSE(e.history.Undo().has_value());
    EXPECT_TRUE(SamePixels(after[0], e.history.Current().image));
}

TEST(ImageHistory, FullRingWrapsIntoSlotZero) {
    Editing e(8, 6);
    for (int n = 1; n <= 10; ++n) {
        e.Stroke(n);
        EXPECT_EQ(e.history.BufferPos(), n);
        EXPECT_EQ(e.history.BufferOldest(), 0);
    }
    e.Stroke(11);
    EXPECT_EQ(e.history.BufferPos(), 0);
    EXPECT_EQ(e.history.BufferNewest(), 0);
    EXPECT_EQ(e.history.BufferOldest(), 1);

    std::vector<int> visited;
    while (e.history.CanUndo()) {
        e.Show(e.history.Undo());
        visited.push_back(e.history.BufferPos());
    }
    EXPECT_EQ(visited, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(ImageHistory, RecordAfterUndoDropsTheStepsAhead) {
    Editing e(8, 6);
    for (int n = 0; n < 4; ++n) e.Stroke(n);
    e.Show(e.history.Undo());
    e.Show(e.history.Undo());
    EXPECT_EQ(Menus(e.history), (MenuState{true, true}));
    e.Stroke(7);
    const QImage latest = e.canvas.copy();
    EXPECT_EQ(Menus(e.history), (MenuState{true, false}));
    EXPECT_FALSE(e.history.Redo().has_value());
    EXPECT_EQ(e.history.BufferNewest(), 3);
    e.Show(e.history.Undo());
    e.Show(e.history.Redo());
    EXPECT_TRUE(SamePixels(latest, e.canvas));
}

TEST(ImageHistory, OuterSizesRoundTrip) {
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"five-digit height", 12000, 99999},
        {"six-digit height", 9000, 150000},
        {"height with leading zeros", 4500, 9999},
        {"wide canvas", 123456, 300},
        {"zero", 0, 0},
    };
    for (const Case& c : cases) {
        ImageHistory h;
        const QImage pic = Picture(4, 3, 5);
        h.ResetImageBuffer(pic, c.width, c.height);
        h.SetImageBuffer(pic, 100, 200, QRect());
        const auto s = h.Undo();
        ASSERT_TRUE(s.has_value()) << c.name;
        EXPECT_EQ(s->outerWidth, c.width) << c.name;
        EXPECT_EQ(s->outerHeight, c.height) << c.name;
        const auto r = h.Redo();
        EXPECT_EQ(r->outerWidth, 100) << c.name;
        EXPECT_EQ(r->outerHeight, 200) << c.name;
    }
}

TEST(ImageHistory, CanvasResizeIsUndoneWithItsSize) {
    Editing e(10, 8);
    const QImage before = e.canvas.copy();
    const int w0 = e.outerWidth, h0 = e.outerHeight;
    QImage bigger = Picture(14, 5, 9);
    bigger.setPixel(0, 0, 0xff123456u);
    e.history.SetImageBuffer(bigger, 270, 135, QRect(0, 0, 1, 1));  // area from before the resize
    e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(before, e.canvas));
    EXPECT_EQ(e.outerWidth, w0);
    EXPECT_EQ(e.outerHeight, h0);
    e.Show(e.history.Redo());
    EXPECT_TRUE(SamePixels(bigger, e.canvas));
    EXPECT_EQ(e.outerWidth, 270);
    EXPECT_EQ(e.outerHeight, 135);
}

TEST(ImageHistory, SmallStepsOnALargePictureCostLittleMemory) {
    Editing e(4000, 3000);
    const QImage opened = e.canvas.copy();
    const std::size_t picture = static_cast<std::size_t>(opened.sizeInBytes());
    for (int n = 0; n < 10; ++n) e.Stroke(n * 97);
    EXPECT_LE(e.history.MemoryBytes(), 2 * picture);

    // While stepping, the canvas holds the picture handed out last and the
    // history keeps one spare buffer for the next step; the next record lets
    // it go.
    const std::size_t patches = 64 * 1024;
    while (e.history.CanUndo()) e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(opened, e.canvas));
    EXPECT_LE(e.history.MemoryBytes(), 2 * picture + patches);
    e.Stroke(5);
    EXPECT_LE(e.history.MemoryBytes(), picture + patches);
    e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(opened, e.canvas));

    // Whole-picture changes cost a picture each; emptying the history
    // releases them all.
    for (int n = 0; n < 3; ++n) {
        e.canvas.invertPixels();
        e.history.SetImageBuffer(e.canvas, e.outerWidth, e.outerHeight, e.canvas.rect());
    }
    EXPECT_GE(e.history.MemoryBytes(), 4 * picture);
    e.history.ResetImageBuffer(e.canvas, e.outerWidth, e.outerHeight);
    EXPECT_LE(e.history.MemoryBytes(), picture + patches);
}

// Writing into a picture handed out by Undo, or into the canvas after a
// record, must not reach the history.
TEST(ImageHistory, PicturesHandedOutStayIndependent) {
    Editing e(8, 6);
    const QImage opened = e.canvas.copy();
    e.Stroke(2);
    const QImage stroked = e.canvas.copy();
    Paint(e.canvas, e.canvas.rect(), 0xff00ff00u);  // not recorded

    auto s = e.history.Undo();
    ASSERT_TRUE(s.has_value());
    Paint(s->image, s->image.rect(), 0xffff0000u);
    EXPECT_TRUE(SamePixels(opened, e.history.Current().image));
    e.Show(e.history.Redo());
    EXPECT_TRUE(SamePixels(stroked, e.canvas));
    e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(opened, e.canvas));
}

TEST(ImageHistory, UntrustworthyChangedAreaIsWorkedOut) {
    struct Case {
        const char* name;
        std::optional<QRect> area;  // nullopt: no area given
    };
    const Case cases[] = {
        {"no area given", std::nullopt},
        {"area reaching outside", QRect(-5, -5, 40, 40)},
        {"negative size", QRect(3, 2, -2, -2)},
        {"zero width", QRect(3, 2, 0, 4)},
    };
    for (const Case& c : cases) {
        Editing e(20, 16);
        const QImage opened = e.canvas.copy();
        Paint(e.canvas, QRect(4, 5, 2, 3), 0xff0000ffu);
        const QImage painted = e.canvas.copy();
        if (c.area)
            e.history.SetImageBuffer(e.canvas, e.outerWidth, e.outerHeight, *c.area);
        else
            e.history.SetImageBuffer(e.canvas, e.outerWidth, e.outerHeight);
        // Only the changed 2x3 block is kept next to the head.
        EXPECT_LE(e.history.MemoryBytes(), sizeof(ImageHistory) + opened.sizeInBytes() + 1024) << c.name;
        e.Show(e.history.Undo());
        EXPECT_TRUE(SamePixels(opened, e.canvas)) << c.name;
        e.Show(e.history.Redo());
        EXPECT_TRUE(SamePixels(painted, e.canvas)) << c.name;
    }
}

TEST(ImageHistory, VerifyingCatchesAnAreaThatMissesAChange) {
    Editing e(12, 10);
    e.history.SetVerifyChangedArea(true);
    const QImage opened = e.canvas.copy();
    Paint(e.canvas, QRect(1, 1, 1, 1), 0xff101010u);
    Paint(e.canvas, QRect(9, 8, 1, 1), 0xff202020u);
    e.history.SetImageBuffer(e.canvas, e.outerWidth, e.outerHeight, QRect(1, 1, 1, 1));
    EXPECT_EQ(e.history.ChangedAreaMisses(), 1);
    e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(opened, e.canvas));

    Paint(e.canvas, QRect(2, 2, 1, 1), 0xff303030u);
    e.history.SetImageBuffer(e.canvas, e.outerWidth, e.outerHeight, QRect(2, 2, 3, 3));
    EXPECT_EQ(e.history.ChangedAreaMisses(), 1);
}

TEST(ImageHistory, DifferingAreaIsTheBoundingBoxOfChanges) {
    struct Case {
        const char* name;
        std::vector<QPoint> changed;
        QRect expected;
    };
    const Case cases[] = {
        {"equal", {}, QRect()},
        {"one pixel", {{3, 4}}, QRect(3, 4, 1, 1)},
        {"two corners", {{0, 6}, {9, 0}}, QRect(0, 0, 10, 7)},
        {"one row", {{2, 5}, {7, 5}}, QRect(2, 5, 6, 1)},
    };
    const QImage a = Picture(10, 7, 3);
    for (const Case& c : cases) {
        QImage b = a.copy();
        for (QPoint p : c.changed) Paint(b, QRect(p, QSize(1, 1)), ~a.pixel(p) | 0xff000000u);
        EXPECT_EQ(DifferingArea(a, b), c.expected) << c.name;
    }
}

// The ring as eleven full copies, stepped exactly as the editor does.
struct NaiveRing {
    std::array<HistorySnapshot, ImageHistory::kSlotCount> copies;
    int pos = 0, oldest = 0, newest = 0;

    void Reset(const QImage& img, int w, int h) {
        pos = oldest = newest = 0;
        copies = {};
        copies[0] = {img.copy(), w, h};
    }
    void Set(const QImage& img, int w, int h) {
        pos = ImageHistory::Next(pos);
        copies[pos] = {img.copy(), w, h};
        newest = pos;
        if (oldest == pos) oldest = ImageHistory::Next(oldest);
    }
    std::optional<HistorySnapshot> Undo() {
        if (pos == oldest) return std::nullopt;
        pos = ImageHistory::Prev(pos);
        return copies[pos];
    }
    std::optional<HistorySnapshot> Redo() {
        if (pos == newest) return std::nullopt;
        pos = ImageHistory::Next(pos);
        return copies[pos];
    }
};

::testing::AssertionResult SameSnapshot(const std::optional<HistorySnapshot>& expected,
                                        const std::optional<HistorySnapshot>& actual) {
    if (expected.has_value() != actual.has_value())
        return ::testing::AssertionFailure() << "step " << (actual ? "happened" : "refused");
    if (!expected) return ::testing::AssertionSuccess();
    if (expected->outerWidth != actual->outerWidth || expected->outerHeight != actual->outerHeight)
        return ::testing::AssertionFailure() << "outer size " << actual->outerWidth << "x" << actual->outerHeight
                                             << ", expected " << expected->outerWidth << "x"
                                             << expected->outerHeight;
    return SamePixels(expected->image, actual->image);
}

TEST(ImageHistory, RandomSequencesMatchElevenFullCopies) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };

        ImageHistory history;
        NaiveRing model;
        QImage canvas = Picture(23, 17, seed);
        QImage held, heldPixels;
        int outerW = 405, outerH = 315;
        history.ResetImageBuffer(canvas, outerW, outerH);
        model.Reset(canvas, outerW, outerH);

        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", step " << step);
            const int op = pick(100);
            std::optional<HistorySnapshot> got, want;
            if (op < 50) {
                // Change the canvas, then record with an area of one of several kinds.
                QRect changed;
                const int kind = pick(10);
                if (kind == 0) {
                    canvas = Picture(5 + pick(30), 5 + pick(20), rng());  // new size
                    changed = canvas.rect();
                } else if (kind == 1) {
                    canvas = canvas.convertToFormat(canvas.format() == QImage::Format_RGB32
                                                        ? QImage::Format_ARGB32
                                                        : QImage::Format_RGB32);
                } else if (kind != 2) {
                    const int x = pick(canvas.width()), y = pick(canvas.height());
                    changed = QRect(x, y, 1 + pick(canvas.width() - x), 1 + pick(canvas.height() - y));
                    Paint(canvas, changed, 0xff000000u | (rng() & 0xffffffu));
                }
                outerW += pick(3) - 1;
                outerH += pick(3) * 50000;
                if (kind == 3)
                    history.SetImageBuffer(canvas, outerW, outerH);
                else if (kind == 4)  // larger than the change, inside the picture
                    history.SetImageBuffer(canvas, outerW, outerH,
                                           changed.adjusted(-3, -3, 3, 3).intersected(canvas.rect()));
                else if (kind == 5)  // reaching outside the picture
                    history.SetImageBuffer(canvas, outerW, outerH, changed.adjusted(-40, -40, 40, 40));
                else
                    history.SetImageBuffer(canvas, outerW, outerH, changed);
                model.Set(canvas, outerW, outerH);
            } else if (op < 75) {
                got = history.Undo();
                want = model.Undo();
            } else if (op < 97) {
                got = history.Redo();
                want = model.Redo();
            } else {
                history.ResetImageBuffer(canvas, outerW, outerH);
                model.Reset(canvas, outerW, outerH);
            }
            ASSERT_TRUE(SameSnapshot(want, got));
            if (got) {
                // Like the canvas: keep the picture as a base picture that is
                // never written, and draw into it or into a copy.
                held = pick(3) ? got->image : QImage();
                heldPixels = held.copy();
                canvas = pick(2) ? got->image : got->image.copy();
                outerW = got->outerWidth;
                outerH = got->outerHeight;
            }
            ASSERT_TRUE(SamePixels(heldPixels, held)) << "a picture handed out was changed";
            ASSERT_EQ(history.BufferPos(), model.pos);
            ASSERT_EQ(history.BufferOldest(), model.oldest);
            ASSERT_EQ(history.BufferNewest(), model.newest);
            ASSERT_TRUE(SameSnapshot(model.copies[model.pos], history.Current()));
        }
    }
}

}  // namespace
}  // namespace qp
