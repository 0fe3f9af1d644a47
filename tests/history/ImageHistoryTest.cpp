// The undo ring: menu states, ring stepping, sizes, memory, and random
// sequences checked against a ring of eleven full copies.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>

#include "history/ImageHistory.h"
#include "platform/sparepictures.h"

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
    BlockPicture shown;  // the picture handed out last, kept as the canvas keeps it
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
        shown = s->picture;
        canvas = s->Image();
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
    EXPECT_TRUE(SamePixels(e.canvas, e.history.Current().Image()));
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
    EXPECT_TRUE(SamePixels(e.canvas, e.history.Current().Image()));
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
    EXPECT_TRUE(SamePixels(after[0], e.history.Current().Image()));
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
    // history keeps one spare buffer for the next step; after the next
    // record the pool keeps at most a picture's worth of free blocks.
    const std::size_t patches = 64 * 1024;
    while (e.history.CanUndo()) e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(opened, e.canvas));
    EXPECT_LE(e.history.MemoryBytes(), 2 * picture + patches);
    e.Stroke(5);
    EXPECT_LE(e.history.MemoryBytes(), 2 * picture + patches);
    e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(opened, e.canvas));

    // Whole-picture changes cost a picture each; emptying the history
    // releases them all.
    for (int n = 0; n < 3; ++n) {
        e.canvas.invertPixels();
        e.history.SetImageBuffer(e.canvas, e.outerWidth, e.outerHeight, e.canvas.rect());
    }
    EXPECT_GE(e.history.MemoryBytes(), 4 * picture);
    // The pool keeps a picture's worth of free blocks (in whole 2 MB areas).
    e.history.ResetImageBuffer(e.canvas, e.outerWidth, e.outerHeight);
    EXPECT_LE(e.history.MemoryBytes(), 2 * picture + BlockPool::kAreaBytes + patches);
}

// Whole-picture steps on a picture large enough for pooled blocks: the ring
// recycles the blocks of the snapshots it drops, and every picture survives.
struct WholeSteps {
    Editing e;
    std::vector<QImage> pictures;  // picture after each record, oldest first

    WholeSteps(int w, int h) : e(w, h) { pictures.push_back(e.canvas.copy()); }
    void Record(const QImage& next, const QRect& area) {
        e.canvas = next.copy();
        e.history.SetImageBuffer(e.canvas, e.outerWidth, e.outerHeight, area);
        pictures.push_back(e.canvas.copy());
    }
    // Undo to the oldest step, then Redo to the newest, checking each picture.
    void CheckAllSteps(const char* what) {
        const int reachable = std::min<int>(int(pictures.size()) - 1, 10);
        for (int k = 1; k <= reachable; ++k) {
            e.Show(e.history.Undo());
            ASSERT_TRUE(SamePixels(pictures[pictures.size() - 1 - std::size_t(k)], e.canvas))
                << what << ": undo " << k;
        }
        EXPECT_FALSE(e.history.CanUndo()) << what;
        for (int k = reachable - 1; k >= 0; --k) {
            e.Show(e.history.Redo());
            ASSERT_TRUE(SamePixels(pictures[pictures.size() - 1 - std::size_t(k)], e.canvas))
                << what << ": redo to " << k;
        }
        EXPECT_FALSE(e.history.CanRedo()) << what;
    }
};

TEST(ImageHistory, RecycledWholePictureStepsKeepEveryPicture) {
    WholeSteps steps(400, 300);  // 480 kB: several pooled blocks
    const std::size_t picture = 400 * 300 * 4;
    for (int n = 0; n < 15; ++n) {
        QImage next = Picture(400, 300, 100 + uint32_t(n));
        steps.Record(next, next.rect());
        // A full ring holds the head and ten patches, no more (and the
        // free rest of the pool's last 2 MB area).
        EXPECT_LE(steps.e.history.MemoryBytes(), sizeof(ImageHistory) + 11 * picture + BlockPool::kAreaBytes)
            << "step " << n;
    }
    steps.CheckAllSteps("whole pictures");

    // Wide bands (blocks of rows) and narrow areas mixed, after the turns
    // above: the oldest reachable picture is still the right one.
    for (int n = 0; n < 13; ++n) {
        QImage next = steps.pictures.back().copy();
        const QRect band = n % 2 ? QRect(0, 20 * n, 400, 7) : QRect(10 * n, 5, 30, 200);
        Paint(next, band, 0xff000000u | uint32_t(n * 0x111111));
        steps.Record(next, band);
    }
    steps.CheckAllSteps("bands and areas");
}

TEST(ImageHistory, StepsAfterTheSizeChangedRecycleAcrossSizes) {
    WholeSteps steps(400, 300);
    // Quarter turns of a picture: the size alternates at every step.
    for (int n = 0; n < 14; ++n) {
        const QSize size = n % 2 ? QSize(400, 300) : QSize(300, 400);
        QImage next = Picture(size.width(), size.height(), 200 + uint32_t(n));
        steps.Record(next, next.rect());
    }
    steps.CheckAllSteps("alternating sizes");
    // A step of a new size, then narrow changes on it.
    QImage wider = Picture(640, 300, 7);
    steps.Record(wider, wider.rect());
    for (int n = 0; n < 3; ++n) {
        QImage next = steps.pictures.back().copy();
        Paint(next, QRect(600 - n, 290, 3, 3), 0xff00ff00u);
        steps.Record(next, QRect(600 - n, 290, 3, 3));
    }
    steps.CheckAllSteps("after growing");
}

// The canvas keeps the picture handed out by Undo as its base picture; the
// history copies a block the canvas shares before writing to it.
TEST(ImageHistory, ABasePictureSharedWithTheHeadNeverChanges) {
    WholeSteps steps(400, 300);
    QImage next = Picture(400, 300, 3);
    steps.Record(next, next.rect());
    steps.e.Show(steps.e.history.Undo());
    const BlockPicture held = steps.e.shown;
    const QImage heldPixels = held.ToImage();
    ASSERT_TRUE(SamePixels(steps.pictures[0], heldPixels));
    for (int n = 0; n < 12; ++n) {
        const QRect r(5 * n, 3 * n, n % 3 ? 2 : 400, 2);
        Paint(steps.e.canvas, r, 0xff0000ffu + uint32_t(n));
        steps.e.history.SetImageBuffer(steps.e.canvas, steps.e.outerWidth, steps.e.outerHeight, r);
        if (n % 4 == 3) steps.e.Show(steps.e.history.Undo());
    }
    EXPECT_TRUE(SamePixels(heldPixels, held.ToImage()));
}

// An opened picture is shared by the history until the first record.
TEST(ImageHistory, ASharedOpenedPictureComesBackByUndo) {
    const QImage opened = Picture(400, 300, 11);
    ImageHistory h;
    h.ResetImageBufferShared(opened, 6060, 4560);
    EXPECT_EQ(h.MemoryBytes(), sizeof(ImageHistory) + std::size_t(opened.sizeInBytes()));
    EXPECT_TRUE(SamePixels(opened, h.Current().Image()));
    QImage canvas = opened.copy();
    Paint(canvas, QRect(0, 10, 400, 20), 0xff00ff00u);
    h.SetImageBuffer(canvas, 6060, 4560, QRect(0, 10, 400, 20));
    Paint(canvas, QRect(7, 7, 2, 2), 0xff0000ffu);
    h.SetImageBuffer(canvas, 6060, 4560, QRect(7, 7, 2, 2));
    h.Undo();
    const auto s = h.Undo();
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(SamePixels(opened, s->Image()));
    EXPECT_FALSE(h.CanUndo());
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
    QImage shown = s->Image();
    Paint(shown, shown.rect(), 0xffff0000u);
    EXPECT_TRUE(SamePixels(opened, e.history.Current().Image()));
    EXPECT_TRUE(SamePixels(opened, s->Image()));
    e.Show(e.history.Redo());
    EXPECT_TRUE(SamePixels(stroked, e.canvas));
    e.Show(e.history.Undo());
    EXPECT_TRUE(SamePixels(opened, e.canvas));
    // The picture handed out first kept its pixels through both steps.
    EXPECT_TRUE(SamePixels(opened, s->Image()));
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

// Flips and inversions are kept as the change itself: ten of them cost the
// history no pixels, and every step comes back exact, also while the
// picture handed out by Undo is held (its blocks are then never written).
TEST(ImageHistory, ReversibleChangesKeepNoPixels) {
    using Kind = ReversibleChange::Kind;
    const ReversibleChange changes[] = {
        {Kind::Xor, 0x00c0c0c0u}, {Kind::FlipHorizontal, 0}, {Kind::FlipVertical, 0}, {Kind::Xor, 0x00ffffffu},
    };
    const QImage opened = Picture(401, 300, 21);  // pooled blocks, a partial last one
    const std::size_t picture = std::size_t(opened.sizeInBytes());
    ImageHistory h;
    h.ResetImageBufferShared(opened, 6075, 4560);
    std::vector<QImage> pictures{opened.copy()};
    QImage canvas = opened.copy();
    std::size_t afterFirst = 0;
    for (int n = 0; n < 12; ++n) {
        ApplyChange(canvas, changes[n % 4]);
        h.SetImageBuffer(canvas, 6075, 4560, changes[n % 4]);
        pictures.push_back(canvas.copy());
        if (n == 0) afterFirst = h.MemoryBytes();
    }
    EXPECT_TRUE(SamePixels(Picture(401, 300, 21), opened)) << "the opened picture was written";
    // The head and the free rest of the pool's one area, nothing per step.
    EXPECT_LE(afterFirst, sizeof(ImageHistory) + picture + BlockPool::kAreaBytes);
    EXPECT_LE(h.MemoryBytes(), afterFirst);
    BlockPicture held;
    for (int k = 1; k <= 10; ++k) {
        const auto s = h.Undo();
        ASSERT_TRUE(s.has_value());
        ASSERT_TRUE(SamePixels(pictures[12 - std::size_t(k)], s->Image())) << "undo " << k;
        EXPECT_EQ(s->changed, opened.rect());
        held = s->picture;
    }
    EXPECT_FALSE(h.CanUndo());
    const QImage heldPixels = held.ToImage();
    for (int k = 9; k >= 0; --k) {
        const auto s = h.Redo();
        ASSERT_TRUE(s.has_value());
        ASSERT_TRUE(SamePixels(pictures[12 - std::size_t(k)], s->Image())) << "redo to " << k;
    }
    EXPECT_FALSE(h.CanRedo());
    EXPECT_TRUE(SamePixels(heldPixels, held.ToImage())) << "a picture handed out was changed";

    // A change that does not give the canvas is caught while verifying.
    h.SetVerifyChangedArea(true);
    Paint(canvas, QRect(3, 3, 1, 1), 0xff123456u);
    ApplyChange(canvas, changes[1]);
    h.SetImageBuffer(canvas, 6075, 4560, changes[1]);
    EXPECT_EQ(h.ChangedAreaMisses(), 1);
    const auto s = h.Undo();
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(SamePixels(pictures.back(), s->Image()));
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
struct FullCopy {
    QImage image;
    int outerWidth = 0;
    int outerHeight = 0;
};
struct NaiveRing {
    std::array<FullCopy, ImageHistory::kSlotCount> copies;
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
    std::optional<FullCopy> Undo() {
        if (pos == oldest) return std::nullopt;
        pos = ImageHistory::Prev(pos);
        return copies[pos];
    }
    std::optional<FullCopy> Redo() {
        if (pos == newest) return std::nullopt;
        pos = ImageHistory::Next(pos);
        return copies[pos];
    }
};

::testing::AssertionResult SameSnapshot(const std::optional<FullCopy>& expected,
                                        const std::optional<HistorySnapshot>& actual) {
    if (expected.has_value() != actual.has_value())
        return ::testing::AssertionFailure() << "step " << (actual ? "happened" : "refused");
    if (!expected) return ::testing::AssertionSuccess();
    if (expected->outerWidth != actual->outerWidth || expected->outerHeight != actual->outerHeight)
        return ::testing::AssertionFailure() << "outer size " << actual->outerWidth << "x" << actual->outerHeight
                                             << ", expected " << expected->outerWidth << "x"
                                             << expected->outerHeight;
    return SamePixels(expected->image, actual->Image());
}

TEST(ImageHistory, RandomSequencesMatchElevenFullCopies) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };

        ImageHistory history;
        NaiveRing model;
        QImage canvas = Picture(23, 17, seed);
        BlockPicture held;
        QImage heldPixels;
        int outerW = 405, outerH = 315;
        history.ResetImageBuffer(canvas, outerW, outerH);
        model.Reset(canvas, outerW, outerH);

        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", step " << step);
            const int op = pick(100);
            const QImage before = model.copies[model.pos].image;
            std::optional<HistorySnapshot> got;
            std::optional<FullCopy> want;
            if (op < 50) {
                // Change the canvas, then record with an area of one of several kinds.
                QRect changed;
                const int kind = pick(12);
                std::optional<ReversibleChange> change;
                if (kind == 0) {
                    canvas = Picture(5 + pick(30), 5 + pick(20), rng());  // new size
                    changed = canvas.rect();
                } else if (kind == 1) {
                    canvas = canvas.convertToFormat(canvas.format() == QImage::Format_RGB32
                                                        ? QImage::Format_ARGB32
                                                        : QImage::Format_RGB32);
                } else if (kind >= 10) {
                    // A flip, an inversion or a quarter turn (placed
                    // anywhere) of the recorded picture, sometimes drawn on.
                    using Kind = ReversibleChange::Kind;
                    const Kind kinds[] = {Kind::Xor, Kind::FlipHorizontal, Kind::FlipVertical, Kind::TurnClockwise,
                                          Kind::TurnAnticlockwise};
                    change = ReversibleChange{kinds[pick(5)], static_cast<uint32_t>(rng() & 0xffffffu),
                                              pick(5) - 2, canvas.width() / 2 + canvas.height() / 2 + pick(5) - 4};
                    ApplyChange(canvas, *change);
                    // Drawn on as well: found while verifying.
                    if (change->IsTurn() && pick(2)) {
                        Paint(canvas, QRect(pick(canvas.width()), 0, 1, 1), 0xff010203u);
                        history.SetVerifyChangedArea(true);
                    }
                } else if (kind != 2) {
                    const int x = pick(canvas.width()), y = pick(canvas.height());
                    changed = QRect(x, y, 1 + pick(canvas.width() - x), 1 + pick(canvas.height() - y));
                    Paint(canvas, changed, 0xff000000u | (rng() & 0xffffffu));
                }
                outerW += pick(3) - 1;
                outerH += pick(3) * 50000;
                if (change)
                    history.SetImageBuffer(canvas, outerW, outerH, *change);
                else if (kind == 3)
                    history.SetImageBuffer(canvas, outerW, outerH);
                else if (kind == 4)  // larger than the change, inside the picture
                    history.SetImageBuffer(canvas, outerW, outerH,
                                           changed.adjusted(-3, -3, 3, 3).intersected(canvas.rect()));
                else if (kind == 5)  // reaching outside the picture
                    history.SetImageBuffer(canvas, outerW, outerH, changed.adjusted(-40, -40, 40, 40));
                else
                    history.SetImageBuffer(canvas, outerW, outerH, changed);
                history.SetVerifyChangedArea(false);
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
                held = pick(3) ? got->picture : BlockPicture();
                heldPixels = held.ToImage();
                canvas = got->Image();
                outerW = got->outerWidth;
                outerH = got->outerHeight;
            }
            ASSERT_TRUE(SamePixels(heldPixels, held.ToImage())) << "a picture handed out was changed";
            ASSERT_EQ(history.BufferPos(), model.pos);
            ASSERT_EQ(history.BufferOldest(), model.oldest);
            ASSERT_EQ(history.BufferNewest(), model.newest);
            ASSERT_TRUE(SameSnapshot(model.copies[model.pos], history.Current()));
            if (got && before.size() == got->picture.Size() && before.format() == got->picture.Format()) {
                // The canvas copies only the area the step reports: outside
                // it the new picture equals the one shown before.
                const QRect differs = DifferingArea(before, got->Image());
                ASSERT_TRUE(differs.isEmpty() || got->changed.contains(differs)) << "changed area misses pixels";
            }
        }
    }
}


// A quarter turn as the editor's turn makes it, pixel by pixel: the old
// centre a, b lands on c + h, d + g (c = a, d = b), the turned picture two
// pixels left of the centre; target offset (i, j) from there shows the old
// pixel at offset (j, -i) clockwise and (-j, i) anticlockwise, and pixels
// with no source show the background.
struct QuarterTurn {
    QImage picture;
    ReversibleChange change;
};
QuarterTurn TurnOf(const QImage& old, bool clockwise, uint32_t background) {
    const int sw = old.width(), sh = old.height();
    auto nearest = [](double v) { return int(std::nearbyint(v)); };  // halves to even
    const int a = nearest(sw / 2.0), b = nearest(sh / 2.0);
    const int cx = a + nearest((sh - sw) / 2.0 - 2), cy = b + nearest((sw - sh) / 2.0);
    QImage turned(sh, sw, QImage::Format_RGB32);
    for (int y = 0; y < sw; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(turned.scanLine(y));
        for (int x = 0; x < sh; ++x) {
            const int i = x - cx, j = y - cy;
            const int sx = clockwise ? a + j : a - j, sy = clockwise ? b - i : b + i;
            const bool inside = sx >= 0 && sy >= 0 && sx < sw && sy < sh;
            row[x] = inside ? reinterpret_cast<const uint32_t*>(old.constScanLine(sy))[sx] : background;
        }
    }
    using Kind = ReversibleChange::Kind;
    // Clockwise the source is (y + a - cy, b + cx - x); anticlockwise
    // (a + cy - y, x + b - cx).
    const ReversibleChange change = clockwise ? ReversibleChange{Kind::TurnClockwise, 0, a - cy, b + cx}
                                              : ReversibleChange{Kind::TurnAnticlockwise, 0, b - cx, a + cy};
    return {turned, change};
}

// Quarter turns recorded as the turn itself, mixed with strokes, flips,
// Undo and Redo: every step gives the picture, the outer size and the menus
// a ring of eleven full copies gives.
TEST(ImageHistory, QuarterTurnsComeBackExact) {
    // C / A: turn clockwise / anticlockwise; X: clockwise, with pixels
    // drawn but not recorded before and after it, recorded while
    // verifying; D: a recorded stroke; F: a flip; u / r: Undo / Redo (also
    // where the ring refuses them).
    struct Case {
        const char* name;
        int width, height;
        const char* steps;
    };
    const Case cases[] = {
        {"turn, draw, turn, undo x3, redo", 37, 21, "CDCuuur"},
        {"both ways on a square", 16, 16, "CACAuuuurrrr"},
        {"four anticlockwise and back", 9, 14, "AAAAuuuurrrr"},
        {"a stroke and a flip between turns", 30, 11, "CDFAuuuuurrrrrr"},
        {"a turn after Undo drops the steps ahead", 20, 13, "CCuAurrC"},
        {"the ring wraps past ten steps", 23, 17, "CDCACDCACDCACDuuuuuuuuuuurrrrrrrrrrrr"},
        {"drawing the turn did not carry", 19, 12, "XDXuuurrr"},
        {"one pixel wide", 1, 9, "CCAuuurrr"},
        {"two pixels", 2, 1, "ACuurr"},
    };
    constexpr uint32_t kBackground = 0xffc0c0c0u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHistory history;
        NaiveRing model;
        QImage canvas = Picture(c.width, c.height, 7);
        int outerW = (c.width + 4) * 15, outerH = (c.height + 4) * 15;
        history.ResetImageBuffer(canvas, outerW, outerH);
        model.Reset(canvas, outerW, outerH);
        int n = 0;
        for (const char* step = c.steps; *step; ++step, ++n) {
            SCOPED_TRACE(::testing::Message() << "step " << n << " '" << *step << "'");
            std::optional<HistorySnapshot> got;
            std::optional<FullCopy> want;
            switch (*step) {
                case 'C':
                case 'A':
                case 'X': {
                    if (*step == 'X') Paint(canvas, QRect(0, c.height / 2, 1, 1), 0xff102030u);
                    const QuarterTurn t = TurnOf(canvas, *step != 'A', kBackground);
                    canvas = t.picture;
                    std::swap(outerW, outerH);
                    if (*step == 'X') {
                        // Pixels the turn did not carry are found only by
                        // comparing, which verifying does.
                        Paint(canvas, QRect(canvas.width() / 2, 0, 1, 1), 0xff405060u);
                        history.SetVerifyChangedArea(true);
                    }
                    const int misses = history.ChangedAreaMisses();
                    history.SetImageBuffer(canvas, outerW, outerH, t.change);
                    EXPECT_EQ(history.ChangedAreaMisses(), misses + (*step == 'X' ? 1 : 0));
                    history.SetVerifyChangedArea(false);
                    model.Set(canvas, outerW, outerH);
                    break;
                }
                case 'D': {
                    const QRect r(n % canvas.width(), n % canvas.height(), 1, 1);
                    Paint(canvas, r, 0xff000000u | uint32_t(n * 0x030507));
                    history.SetImageBuffer(canvas, outerW, outerH, r);
                    model.Set(canvas, outerW, outerH);
                    break;
                }
                case 'F': {
                    const ReversibleChange flip{ReversibleChange::Kind::FlipHorizontal, 0};
                    canvas = canvas.mirrored(true, false);
                    history.SetImageBuffer(canvas, outerW, outerH, flip);
                    model.Set(canvas, outerW, outerH);
                    break;
                }
                default:
                    got = *step == 'u' ? history.Undo() : history.Redo();
                    want = *step == 'u' ? model.Undo() : model.Redo();
                    ASSERT_TRUE(SameSnapshot(want, got));
                    if (got) {
                        canvas = got->Image();
                        outerW = got->outerWidth;
                        outerH = got->outerHeight;
                        EXPECT_EQ(got->changed.isEmpty(), false);
                    }
                    break;
            }
            ASSERT_TRUE(SameSnapshot(model.copies[model.pos], history.Current()));
            ASSERT_EQ(Menus(history), (MenuState{model.pos != model.oldest, model.pos != model.newest}));
            ASSERT_EQ(history.BufferPos(), model.pos);
            ASSERT_EQ(history.BufferOldest(), model.oldest);
            ASSERT_EQ(history.BufferNewest(), model.newest);
        }
    }
}

// Ten quarter turns of a picture cost the history under a twentieth of a
// picture besides its head (the rows and columns they drop); they come back
// exact while the pictures handed out are held, as the canvas holds them.
TEST(ImageHistory, TenQuarterTurnsKeepNoCopy) {
    const QImage opened = Picture(1600, 1200, 31);
    const std::size_t picture = std::size_t(opened.sizeInBytes());
    ImageHistory h;
    h.ResetImageBufferShared(opened, 24060, 18060);
    std::vector<QImage> pictures{opened.copy()};
    QImage canvas = opened.copy();
    int outerW = 24060, outerH = 18060;
    for (int n = 0; n < 10; ++n) {
        const QuarterTurn t = TurnOf(canvas, n % 3 != 1, 0xffc0c0c0u);
        canvas = t.picture;
        std::swap(outerW, outerH);
        h.SetImageBuffer(canvas, outerW, outerH, t.change);
        pictures.push_back(canvas.copy());
    }
    EXPECT_LT(double(h.StepBytes()), 0.05 * double(picture));
    // The head and the free rest of the pool's areas.
    EXPECT_LE(h.MemoryBytes(), sizeof(ImageHistory) + picture + BlockPool::kAreaBytes + h.StepBytes());
    BlockPicture held;
    for (int k = 1; k <= 10; ++k) {
        const auto s = h.Undo();
        ASSERT_TRUE(s.has_value());
        ASSERT_TRUE(SamePixels(pictures[10 - std::size_t(k)], s->Image())) << "undo " << k;
        held = s->picture;
    }
    EXPECT_FALSE(h.CanUndo());
    const QImage heldPixels = held.ToImage();
    for (int k = 9; k >= 0; --k) {
        const auto s = h.Redo();
        ASSERT_TRUE(s.has_value());
        ASSERT_TRUE(SamePixels(pictures[10 - std::size_t(k)], s->Image())) << "redo to " << k;
        EXPECT_EQ(s->outerWidth, k % 2 ? 18060 : 24060);
    }
    EXPECT_TRUE(SamePixels(heldPixels, held.ToImage())) << "a picture handed out was changed";
    EXPECT_TRUE(SamePixels(Picture(1600, 1200, 31), opened)) << "the opened picture was written";
    EXPECT_LT(double(h.StepBytes()), 0.05 * double(picture));
}

// The first inversion or turn after opening lets go of the opened picture,
// which nothing else holds any more: the history's picture is the canvas's
// own pixels, no copy, and the opened picture's memory waits for the
// canvas's next change instead of fresh memory; Undo still gives the
// picture.
TEST(ImageHistory, AnOpenedPicturesMemoryServesTheCanvasNextChange) {
    for (bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turn" : "inversion");
        spare::Clear();
        QImage opened = spare::NewPicture(QSize(2000, 1100));  // a large picture, as a file opens into
        ASSERT_FALSE(opened.isNull());
        const QImage pixels = Picture(2000, 1100, 41);
        for (int y = 0; y < 1100; ++y) std::memcpy(opened.scanLine(y), pixels.constScanLine(y), 2000 * 4);
        const auto* begin = opened.constBits();
        const auto* end = begin + opened.sizeInBytes();
        ImageHistory h;
        h.ResetImageBufferShared(opened, 30060, 16560);
        QImage canvas = pixels.copy();
        ReversibleChange change{ReversibleChange::Kind::Xor, 0x00ffffffu};
        if (turn) {
            QuarterTurn t = TurnOf(canvas, true, 0xffc0c0c0u);
            canvas = t.picture;
            change = t.change;
        } else {
            ApplyChange(canvas, change);
        }
        opened = QImage();  // only the history holds the opened picture now
        h.SetImageBuffer(canvas, turn ? 16560 : 30060, turn ? 30060 : 16560, change);
        const QImage shown = h.Current().picture.AdoptedImage();
        EXPECT_EQ(shown.constBits(), canvas.constBits()) << "the step copied the canvas";
        QImage next = spare::Take(canvas.size());
        EXPECT_TRUE(next.constBits() == begin) << "the canvas's next change takes fresh memory";
        EXPECT_LE(next.constBits() + next.sizeInBytes(), end + 2 * 1024 * 1024);
        next = QImage();
        const auto s = h.Undo();
        ASSERT_TRUE(s.has_value());
        EXPECT_TRUE(SamePixels(pixels, s->Image()));
        spare::Clear();
    }
}

}  // namespace
}  // namespace qp
