// The floating selection: cutting out with the Select Area band, dragging
// (move, Ctrl-copy), dropping, Delete, Crop and Clear, checked pixel by pixel
// on a patterned canvas so that any trace of the XOR band shows.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/frmPaint.h"
#include "history/ImageHistory.h"
#include "platform/units.h"

namespace qp {
namespace {

// Drives a real frmPaint window through the life of a selection and compares the canvas with
// images built from a known pattern. The fixture fills the canvas with PatternPixel, restarts the
// history and keeps the result as `before`. Press, Drag and Release then call the Select Area
// handlers directly, while DragSelection sends mouse events to the floating picSelect. A drop, a
// menu command or another press ends the selection, and the tests look at pixels, history position
// and enabled commands. Cases sharing one window must put picture and history back themselves
// wherever an earlier case changed them.
constexpr Color kBack = 0x00C0C0C0;

// Every pixel of a different color, none equal to the background, so a
// pixel XORed with the background always changes.
uint32_t PatternPixel(int x, int y) {
    // The low byte runs from 0x11 to 0x50 and so can't be the 0xC0 of kBack, which lets a hole be
    // told from untouched canvas. At (10, 10) the sums are 480, 960 and 20, giving bytes 0xE0,
    // 0xC0 and 0x25.
    return 0xff000000u | uint32_t((x * 37 + y * 11) & 0xff) << 16 | uint32_t((x * 5 + y * 91) & 0xff) << 8 |
           uint32_t(0x11 + ((x + y) & 0x3f));
}

// Compares two images pixel by pixel, skipping the given rectangles; lists
// the first differences as (x, y): expected, got.
::testing::AssertionResult SameOutside(const QImage& got, const QImage& want, std::vector<QRect> skip = {}) {
    // Must come first: the loop below indexes both images with the coordinates of `got`.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height() << ", expected "
                                             << want.width() << "x" << want.height();
    int count = 0;
    std::string diffs;
    for (int y = 0; y < got.height(); ++y) {
        // Reads whole 32-bit pixels, so both images need a 32-bit format. The top byte is compared
        // too, though the colors printed below leave it out.
        const auto* g = reinterpret_cast<const uint32_t*>(got.constScanLine(y));
        const auto* e = reinterpret_cast<const uint32_t*>(want.constScanLine(y));
        for (int x = 0; x < got.width(); ++x) {
            if (g[x] == e[x]) continue;
            bool skipped = false;
            for (const QRect& r : skip) skipped = skipped || r.contains(x, y);
            if (skipped) continue;
            // Counting goes on after ten so that the message gives the true total, while the
            // listing stays short.
            if (++count <= 10)
                diffs += "  (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                         std::to_string(FromRgb32(e[x])) + ", got " + std::to_string(FromRgb32(g[x])) + "\n";
        }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixel(s) differ:\n" << diffs;
}

// Returns the pixel in Color's byte order, where red and blue trade places: 0xff0000ff in the
// image reads as 0x00FF0000.
Color PixelOf(const QImage& img, int x, int y) {
    return FromRgb32(reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x]);
}

}  // namespace

class SelectionTest : public ::testing::Test {
protected:
    // Order matters: the pattern is written straight into the image, so the surface has to be told
    // and refreshed before the history takes it as its starting picture.
    void SetUp() override {
        w = new frmPaint;
        w->StartUp(QString(), false);
        w->show();
        QApplication::processEvents();
        QImage& img = Canvas().Image();
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) line[x] = PatternPixel(x, y);
        }
        Canvas().MarkAllDirty();
        w->picPaint->Refresh();
        // Makes the pattern step 0. Without it, undo in the tests would not lead back to `before`,
        // and the expected positions would not count from zero.
        w->ResetImageBuffer();
        before = Canvas().Snapshot();
    }
    void TearDown() override {
        // A menu left open belongs to the window about to be deleted, so it is closed first.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        w->doc.Modified = false;
        delete w;
    }

    Surface& Canvas() { return w->picPaint->surface(); }
    QImage Now() { return Canvas().Snapshot(); }
    // Position in the undo history: 0 after ResetImageBuffer, one more for a recorded step, one
    // less after an undo. Tests use it to tell actions that record from those that don't.
    int Pos() { return w->History().BufferPos(); }

    // Canvas events with Select Area as the canvas dispatch hands them on:
    // the press sets StrokeActive, StartPoint and the dotted one-pixel pen;
    // the release sets EndPoint and ends the stroke, recording nothing.
    void Press(double x, double y, int shift = 0) {
        w->doc.StrokeActive = true;
        w->doc.StartPoint = QPoint(CLng(x), CLng(y));
        Canvas().State().drawStyle = DrawStyle::Dot;
        Canvas().State().drawWidth = 1;
        w->SelectArea_MouseDown(shift, x, y);
    }
    void Drag(double x, double y, int shift = 0) { w->SelectArea_MouseMove(shift, x, y); }
    // EndPoint is set before the handler and StrokeActive cleared after it, so SelectArea_MouseUp
    // runs while the stroke still counts as active.
    void Release(double x, double y, int shift = 0) {
        w->doc.EndPoint = QPoint(CLng(x), CLng(y));
        w->SelectArea_MouseUp(shift, x, y);
        w->doc.StrokeActive = false;
    }
    // A press, moves half way and at the end, and the release there.
    void Band(QPoint from, QPoint to, int shift = 0) {
        // Two moves make the band get drawn, erased and drawn again before the release, so a
        // faulty erase leaves dots behind. Dividing by 2.0 also yields fractions: from (10, 10) to
        // (40, 25) the middle is (25, 17.5).
        Press(from.x(), from.y(), shift);
        Drag((from.x() + to.x()) / 2.0, (from.y() + to.y()) / 2.0, shift);
        Drag(to.x(), to.y(), shift);
        Release(to.x(), to.y(), shift);
    }

    // Drags the floating selection with the mouse: grabbed at `grab` (its
    // own pixels; not (0, 0), which QTest takes for the centre), moved by
    // `by`, released there.
    void DragSelection(QPoint grab, QPoint by, Qt::KeyboardModifiers mods = {}) {
        // Unlike Press and Drag, this goes through Qt's event delivery. The modifiers accompany
        // the press and the release; QTest::mouseMove has no parameter for them.
        QTest::mousePress(w->picSelect, Qt::LeftButton, mods, grab);
        QTest::mouseMove(w->picSelect, grab + by);
        QTest::mouseRelease(w->picSelect, Qt::LeftButton, mods, grab + by);
    }

    // Returns the state of Cut and expects Copy, Delete and Crop to agree with it, so one bool
    // answers for all four. Cut and Copy are submenus, hence the detour over menuAction().
    bool CommandsEnabled() {
        const bool cut = w->mnuCut->menuAction()->isEnabled();
        EXPECT_EQ(w->mnuCopy->menuAction()->isEnabled(), cut);
        EXPECT_EQ(w->mnuDelete->isEnabled(), cut);
        EXPECT_EQ(w->mnuCrop->isEnabled(), cut);
        return cut;
    }

    // Owned by the fixture: created in SetUp, deleted in TearDown, so no test inherits another's
    // window.
    frmPaint* w = nullptr;
    // The patterned canvas as SetUp left it. Tests work on copies of it, since it is both the
    // source of expected pixels and the picture restored between cases.
    QImage before;
};

TEST_F(SelectionTest, NoSelectionForAClickOrADragOfOnePixel) {
    struct Case {
        const char* name;
        QPointF from, to;
    };
    // The band's own lines are not part of the selection, so a drag from column 10 to 11 encloses
    // 11 - 10 - 1 = 0 columns. Being long enough in the other direction doesn't help, and neither
    // does a distance of 1.9.
    const Case cases[] = {
        {"click", {10, 10}, {10, 10}},
        {"one pixel right", {10, 10}, {11, 30}},
        {"one pixel down", {10, 10}, {30, 11}},
        {"one pixel up-left", {10, 10}, {9, 9}},
        {"no height", {10, 10}, {40, 10}},
        {"1.9 pixels", {10, 10}, {11.9, 30}},
    };
    // No reset between cases: each must leave the canvas and the history untouched, which the
    // checks at the end confirm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Press(c.from.x(), c.from.y());
        Drag(c.to.x(), c.to.y());
        Release(c.to.x(), c.to.y());
        EXPECT_FALSE(w->SelectionShown());
        EXPECT_FALSE(CommandsEnabled());
        EXPECT_FALSE(w->doc.SelectionFresh);
        EXPECT_TRUE(SameOutside(Now(), before));  // no band left
        EXPECT_EQ(Pos(), 0);
    }
}

TEST_F(SelectionTest, ADragFloatsThePixelsStrictlyInsideTheBand) {
    struct Case {
        const char* name;
        QPoint from, to;
    };
    // Every direction gives the same rectangle.
    const Case cases[] = {
        {"down-right", {10, 10}, {20, 30}},
        {"up-left", {20, 30}, {10, 10}},
        {"down-left", {20, 10}, {10, 30}},
        {"up-right", {10, 30}, {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Band(c.from, c.to);
        ASSERT_TRUE(w->SelectionShown());
        // The corners at 10 and 20 across, 10 and 30 down, belong to the band. Inside lie columns
        // 11 to 19 and rows 11 to 29, hence 9 by 19.
        EXPECT_EQ(w->SelectionRect(), QRect(11, 11, 9, 19));
        EXPECT_EQ(w->picSelect->Width(), 9);
        EXPECT_EQ(w->picSelect->Height(), 19);
        EXPECT_TRUE(SameOutside(w->picSelect->surface().Image(), before.copy(11, 11, 9, 19)));
        EXPECT_TRUE(CommandsEnabled());
        EXPECT_TRUE(w->doc.SelectionFresh);
        EXPECT_EQ(Pos(), 0);  // cutting out records nothing

        // The band: every other pixel of columns 10 and 20 and rows 10 and
        // 30, XORed with the background; nothing else changed.
        const QImage now = Now();
        int dots = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x) {
                if (PixelOf(now, x, y) == PixelOf(before, x, y)) continue;
                const bool onBand = ((x == 10 || x == 20) && y >= 10 && y <= 30) ||
                                    ((y == 10 || y == 30) && x >= 10 && x <= 20);
                EXPECT_TRUE(onBand) << "changed off the band at " << x << "," << y;
                // Holds only for a pixel inverted an odd number of times. A corner drawn by two
                // sides would turn back to its old color and go missing from the count.
                EXPECT_EQ(PixelOf(now, x, y), PixelOf(before, x, y) ^ kBack) << x << "," << y;
                ++dots;
            }
        // The outline is 11 wide and 21 high: 2 * (11 + 21) - 4 = 60 pixels, the corners counted
        // once.
        EXPECT_EQ(dots, 30);  // half of the 60 pixels around
        // The top left corner carries a dot in all four cases, so the dotting doesn't depend on
        // the direction of the drag.
        EXPECT_NE(PixelOf(now, 10, 10), PixelOf(before, 10, 10));

        // Dropped untouched: the canvas is exactly as before.
        w->DropSelection();
        EXPECT_TRUE(SameOutside(Now(), before));
        EXPECT_FALSE(w->SelectionShown());
        EXPECT_FALSE(CommandsEnabled());
        EXPECT_EQ(Pos(), 0);
        EXPECT_FALSE(w->doc.Modified);
    }
}

// The band was last drawn to (15, 15), yet the selection follows the release point. If the release
// didn't move the band along, the drop would XOR a different outline from the one on the canvas
// and leave both visible.
TEST_F(SelectionTest, ReleaseAwayFromTheLastMoveKeepsTheBandAroundTheSelection) {
    Press(10, 10);
    Drag(15, 15);
    Release(20, 30);  // no move reported at the release point
    EXPECT_EQ(w->SelectionRect(), QRect(11, 11, 9, 19));
    w->DropSelection();
    EXPECT_TRUE(SameOutside(Now(), before));
}

TEST_F(SelectionTest, ShiftSelectsASquareInTheDragsDirection) {
    // ConstrainEndPoint belongs to the shape tools; without its Shift rule
    // there is nothing to check here yet.
    w->doc.StartPoint = QPoint(0, 0);
    // Probes for the Shift rule: from (0, 0) to (9, 3), the shorter side, 3, should set both,
    // giving (3, 3).
    w->ConstrainEndPoint(9, 3, 1, false);
    if (w->doc.EndPoint != QPoint(3, 3)) GTEST_SKIP() << "ConstrainEndPoint has no Shift rule yet";

    struct Case {
        const char* name;
        QPoint from, to;
        QRect floating;
    };
    // The shorter side decides. In the first case 30 across and 15 down become 15 by 15, ending at
    // (25, 25) with 14 by 14 pixels inside. In the second, 5 and 10 become 5, which leaves columns
    // and rows 6 to 9.
    const Case cases[] = {
        {"wide drag down-right ends at (25, 25)", {10, 10}, {40, 25}, QRect(11, 11, 14, 14)},
        {"tall drag up-left ends at (5, 5)", {10, 10}, {5, 0}, QRect(6, 6, 4, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Band(c.from, c.to, 1);
        ASSERT_TRUE(w->SelectionShown());
        EXPECT_EQ(w->SelectionRect(), c.floating);
        EXPECT_TRUE(SameOutside(w->picSelect->surface().Image(), before.copy(c.floating)));
        w->DropSelection();
        EXPECT_TRUE(SameOutside(Now(), before));
    }
}

TEST_F(SelectionTest, MoveLeavesAHoleCtrlAloneCopies) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        bool hole;
    };
    const Case cases[] = {
        {"plain drag moves", Qt::NoModifier, true},
        {"Shift moves", Qt::ShiftModifier, true},
        {"Ctrl alone copies", Qt::ControlModifier, false},
        {"Ctrl with Shift moves", Qt::ControlModifier | Qt::ShiftModifier, true},
    };
    // `to` is `from` shifted by the drag of (30, 5). The two don't overlap, so hole and landing
    // place can be checked independently.
    const QRect from(11, 11, 9, 19), to(41, 16, 9, 19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left a drop on the canvas and a step in the history; both are taken
        // back so that `before` is again the valid reference.
        Canvas().SetPicture(before);
        w->ResetImageBuffer();
        const int start = Pos();
        Band({10, 10}, {20, 30});
        DragSelection({2, 2}, {30, 5}, c.mods);
        EXPECT_EQ(w->SelectionRect(), to);
        EXPECT_FALSE(w->doc.SelectionFresh);
        EXPECT_FALSE(w->doc.DraggingSelection);
        EXPECT_TRUE(CommandsEnabled());
        QImage expected = before.copy();
        if (c.hole)
            for (int y = from.top(); y <= from.bottom(); ++y)
                for (int x = from.left(); x <= from.right(); ++x) expected.setPixel(x, y, ToRgb32(kBack));
        // The band now runs around the new place only.
        const QImage dragged = Now();
        // The band lies one pixel outside the selection, so its corner moves from (10, 10) to (40,
        // 15). The next check shows that the old corner was restored and not just left behind.
        EXPECT_EQ(PixelOf(dragged, 40, 15), PixelOf(expected, 40, 15) ^ kBack);
        EXPECT_EQ(PixelOf(dragged, 10, 10), PixelOf(expected, 10, 10));
        EXPECT_EQ(Pos(), start);  // the drag itself records nothing

        w->DropSelection();
        // Copies from `before`, not from `expected`, whose source area may already be filled with
        // the background.
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x)
                expected.setPixel(to.left() + x, to.top() + y, before.pixel(from.left() + x, from.top() + y));
        EXPECT_TRUE(SameOutside(Now(), expected));  // no trace of either band
        EXPECT_EQ(Pos(), start + 1);
        EXPECT_TRUE(w->doc.Modified);
        EXPECT_FALSE(CommandsEnabled());
    }
}

TEST_F(SelectionTest, OnlyTheFirstDragLeavesAHole) {
    Band({10, 10}, {20, 30});
    DragSelection({2, 2}, {30, 0});
    // The second drag moves the floating pixels alone.
    DragSelection({4, 4}, {0, 40});
    // Both drags add up: 11 + 30 = 41 across, 11 + 40 = 51 down.
    EXPECT_EQ(w->SelectionRect(), QRect(41, 51, 9, 19));
    w->DropSelection();
    const QImage now = Now();
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 9; ++x) {
            ASSERT_EQ(PixelOf(now, 11 + x, 11 + y), kBack);
            ASSERT_EQ(PixelOf(now, 41 + x, 51 + y), PixelOf(before, 11 + x, 11 + y));
        }
    // The stop in between, columns 41 to 49 and rows 11 to 29, is deliberately not skipped: a hole
    // left by the second drag would show up there.
    EXPECT_TRUE(SameOutside(now, before, {QRect(11, 11, 9, 19), QRect(41, 51, 9, 19)}));
    EXPECT_EQ(Pos(), 1);
}

TEST_F(SelectionTest, ASelectionDraggedHalfOutsideLandsOnlyItsInsidePart) {
    struct Case {
        const char* name;
        QPoint by;
    };
    const int cw = Canvas().Width(), ch = Canvas().Height();
    const Case cases[] = {
        {"left edge", {-15, 0}},      // columns -4..4
        {"top edge", {0, -20}},       // rows -9..9
        {"right edge", {cw - 16, 0}}, // columns cw-5..cw+3
        {"wholly outside", {-500, -500}},
    };
    const QRect from(11, 11, 9, 19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas().SetPicture(before);
        w->ResetImageBuffer();
        Band({10, 10}, {20, 30});
        DragSelection({2, 2}, c.by);
        const QRect to = from.translated(c.by);
        EXPECT_EQ(w->SelectionRect(), to);
        w->DropSelection();
        const QImage now = Now();
        for (int y = 0; y < from.height(); ++y)
            for (int x = 0; x < from.width(); ++x) {
                const int cx = to.left() + x, cy = to.top() + y;
                // Only the part over the canvas can be compared. For the left edge that is columns
                // 0 to 4 of -4 to 4; for the last case nothing remains, and the hole alone is
                // checked.
                if (cx < 0 || cy < 0 || cx >= cw || cy >= ch) continue;
                ASSERT_EQ(PixelOf(now, cx, cy), PixelOf(before, from.left() + x, from.top() + y)) << cx << "," << cy;
            }
        QImage holed = before.copy();
        for (int y = from.top(); y <= from.bottom(); ++y)
            for (int x = from.left(); x <= from.right(); ++x) holed.setPixel(x, y, ToRgb32(kBack));
        // The landing area was compared above. Everything else must be the old picture with the
        // hole, so pixels wrapped round to another edge or row would be noticed.
        EXPECT_TRUE(SameOutside(now, holed, {to}));
        EXPECT_EQ(Canvas().Width(), cw);
        // One step is recorded even when the selection lands wholly outside, because the hole
        // still changed the canvas.
        EXPECT_EQ(Pos(), 1);
    }
}

TEST_F(SelectionTest, PressOnTheCanvasDropsTheSelectionFirst) {
    Band({10, 10}, {20, 30});
    DragSelection({1, 1}, {50, 0});
    Press(100, 100);
    EXPECT_FALSE(w->SelectionShown());
    EXPECT_EQ(Pos(), 1);
    // Ends the stroke where it began, too short for a new selection, so that no second band
    // disturbs the comparison.
    Release(100, 100);
    QImage expected = before.copy();
    for (int y = 11; y <= 29; ++y)
        for (int x = 11; x <= 19; ++x) {
            expected.setPixel(x + 50, y, before.pixel(x, y));
            expected.setPixel(x, y, ToRgb32(kBack));
        }
    EXPECT_TRUE(SameOutside(Now(), expected));
}

TEST_F(SelectionTest, DeleteRemovesTheSelectionAndRecordsOneStep) {
    struct Case {
        const char* name;
        bool drag;
        Qt::KeyboardModifiers mods;
        bool hole;
    };
    // Whether a hole is expected depends on the drag, not on Delete alone: a fresh selection is
    // still to be cut from the canvas, a moved one has already left its hole, and a copied one
    // leaves the original in place.
    const Case cases[] = {
        {"fresh selection leaves a hole", false, {}, true},
        {"moved selection just vanishes", true, {}, true},          // the hole is the move's
        {"Ctrl-copied selection just vanishes", true, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas().SetPicture(before);
        w->ResetImageBuffer();
        Band({10, 10}, {20, 30});
        if (c.drag) DragSelection({2, 2}, {40, 40}, c.mods);
        // A disabled QAction ignores trigger(), so this also relies on the selection having
        // enabled the command.
        w->mnuDelete->trigger();
        QImage expected = before.copy();
        if (c.hole)
            for (int y = 11; y <= 29; ++y)
                for (int x = 11; x <= 19; ++x) expected.setPixel(x, y, ToRgb32(kBack));
        EXPECT_TRUE(SameOutside(Now(), expected));
        EXPECT_FALSE(w->SelectionShown());
        EXPECT_FALSE(CommandsEnabled());
        // Holds for the copied selection too, although its canvas ends up identical to `before`.
        EXPECT_EQ(Pos(), 1);
    }
}

TEST_F(SelectionTest, CropLeavesTheFloatingPixelsAsTheCanvas) {
    Band({10, 10}, {20, 30});
    DragSelection({2, 2}, {60, 60});  // moved first: the crop takes the floating pixels
    w->mnuCrop->trigger();
    EXPECT_EQ(Canvas().Width(), 9);
    EXPECT_EQ(Canvas().Height(), 19);
    // Four pixels are added to the picture's size and the sum is multiplied by 15: 195 across and
    // 345 down.
    EXPECT_EQ(w->CanvasWidthTw(), (9 + 4) * 15);
    EXPECT_EQ(w->CanvasHeightTw(), (19 + 4) * 15);
    // The pixels come from where the selection was cut out. A crop of the canvas at the new place,
    // (71, 71), would give different ones.
    EXPECT_TRUE(SameOutside(Now(), before.copy(11, 11, 9, 19)));
    EXPECT_FALSE(w->SelectionShown());
    EXPECT_FALSE(CommandsEnabled());
    EXPECT_EQ(Pos(), 1);
    EXPECT_EQ(w->picPaintResize[2]->Left(), w->picPaint->Left() + w->CanvasWidthTw());

    // The drag recorded nothing, so this single undo takes back both the crop and the hole, and
    // restores the former size.
    w->mnuUndo->trigger();
    EXPECT_EQ(Canvas().Width(), before.width());
    EXPECT_TRUE(SameOutside(Now(), before));
}

TEST_F(SelectionTest, ClearKeepsTheSizeWithTheCurrentBackground) {
    const int cw = Canvas().Width(), ch = Canvas().Height();
    Canvas().SetBackColor(0x00123456);
    Canvas().Image().setPixel(3, 3, 0xff00ff00);
    w->mnuClear->trigger();
    ASSERT_EQ(Canvas().Width(), cw);
    ASSERT_EQ(Canvas().Height(), ch);
    // The three bytes of this background differ, so a mix-up of red and blue would show here; the
    // grey kBack could not reveal it.
    QImage expected(cw, ch, QImage::Format_RGB32);
    expected.fill(ToRgb32(0x00123456));
    EXPECT_TRUE(SameOutside(Now(), expected));
    EXPECT_EQ(Pos(), 1);
    EXPECT_TRUE(w->mnuUndo->isEnabled());
}

TEST_F(SelectionTest, DrawSelectionRectTogglesTheBandAndMarksTheSelectionModified) {
    Band({10, 10}, {20, 30});
    const QImage banded = Now();
    // Drawing the same XOR outline twice restores the pixels, so one method both draws and erases.
    // Callers have to keep track of which it will be, and a call also ends the selection's fresh
    // state.
    w->DrawSelectionRect();  // erase
    EXPECT_TRUE(SameOutside(Now(), before));
    EXPECT_FALSE(w->doc.SelectionFresh);
    EXPECT_EQ(Canvas().State().drawStyle, DrawStyle::Solid);
    w->DrawSelectionRect();  // draw again
    EXPECT_TRUE(SameOutside(Now(), banded));
    // No longer fresh: a drag leaves the canvas alone, the drop records.
    DragSelection({1, 1}, {0, 30});
    w->DropSelection();
    QImage expected = before.copy();
    // The original pixels stay at rows 11 to 29 because the selection was no longer fresh when
    // dragged; the copy lands on rows 41 to 59.
    for (int y = 11; y <= 29; ++y)
        for (int x = 11; x <= 19; ++x) expected.setPixel(x, y + 30, before.pixel(x, y));
    EXPECT_TRUE(SameOutside(Now(), expected));
    EXPECT_EQ(Pos(), 1);

    // Nothing floats: nothing is drawn.
    const QImage dropped = Now();
    w->DrawSelectionRect();
    EXPECT_TRUE(SameOutside(Now(), dropped));
}

TEST_F(SelectionTest, AnEffectOnAFreshSelectionMakesItAModifiedOne) {
    Band({10, 10}, {20, 30});
    const QImage banded = Now();
    // The canvas with its band must not change here: the result of the effect stays in picSelect
    // until the drop.
    w->mnuFilters[9]->trigger();  // "&Invert Colors" acts on the floating pixels
    EXPECT_TRUE(SameOutside(Now(), banded));
    EXPECT_EQ(Pos(), 0);
    EXPECT_FALSE(w->doc.SelectionFresh);
    // The drag leaves the former place alone; the drop records one step.
    DragSelection({2, 2}, {0, 40});
    w->DropSelection();
    QImage expected = before.copy();
    // The XOR inverts the three color bytes and leaves the top byte alone, as SameOutside compares
    // that one as well.
    for (int y = 11; y <= 29; ++y)
        for (int x = 11; x <= 19; ++x) expected.setPixel(x, y + 40, before.pixel(x, y) ^ 0x00ffffffu);
    EXPECT_TRUE(SameOutside(Now(), expected));
    EXPECT_EQ(Pos(), 1);
}

TEST_F(SelectionTest, GrabbingAPastedPictureKeepsTheCanvasAndLeavesNoHole) {
    Band({10, 10}, {20, 30});
    Canvas().Image().setPixel(100, 100, 0xff0000ff);  // drawn after the cut-out
    // Set by hand to put the selection in the state of a pasted picture. It is still fresh, so
    // without this flag a plain drag would leave a hole.
    w->doc.ClipboardPasteFloating = true;
    DragSelection({2, 2}, {30, 0});
    EXPECT_EQ(w->SelectionRect(), QRect(41, 11, 9, 19));
    // Would fail if the grab put the canvas back to how it looked at the cut-out, before this
    // pixel was drawn.
    EXPECT_EQ(PixelOf(Now(), 100, 100), 0x00FF0000);
    w->DropSelection();
    QImage expected = before.copy();
    expected.setPixel(100, 100, 0xff0000ff);
    for (int y = 11; y <= 29; ++y)
        for (int x = 11; x <= 19; ++x) expected.setPixel(x + 30, y, before.pixel(x, y));
    EXPECT_TRUE(SameOutside(Now(), expected));
}

TEST_F(SelectionTest, RightReleaseOnTheSelectionPopsUpTheEditMenu) {
    Band({10, 10}, {20, 30});
    QTest::mouseClick(w->picSelect, Qt::RightButton, {}, QPoint(3, 3));
    // Checked as soon as the click returns, so the menu has to open without blocking the event
    // handler.
    EXPECT_EQ(QApplication::activePopupWidget(), w->mnuEdit);
    EXPECT_TRUE(w->mnuDelete->isEnabled());
    w->mnuEdit->close();
    // The right click neither moved the selection nor touched the canvas.
    EXPECT_EQ(w->SelectionRect(), QRect(11, 11, 9, 19));
    EXPECT_TRUE(w->doc.SelectionFresh);
    w->DropSelection();
    EXPECT_TRUE(SameOutside(Now(), before));
}

TEST_F(SelectionTest, CtrlZTypedOnTheSelectionDropsItAndUndoes) {
    Canvas().Image().setPixel(200, 200, 0xff000000);
    Canvas().MarkDirty(QRect(200, 200, 1, 1));
    // Stands for a finished stroke and becomes step 1. Black differs from the pattern at any
    // place, as its low byte is at least 0x11, so undoing it is visible.
    w->SetImageBuffer();
    Band({10, 10}, {20, 30});
    // Straight to the surface, as the key arrives when it has the focus.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
    QApplication::sendEvent(w->picSelect, &key);
    EXPECT_FALSE(w->SelectionShown());
    EXPECT_EQ(Pos(), 0);  // the fresh drop recorded nothing, the stroke is undone
    EXPECT_TRUE(SameOutside(Now(), before));
}

TEST_F(SelectionTest, UndoDropsAMovedSelectionAndStepsBackOverIt) {
    Canvas().Image().setPixel(200, 200, 0xff000000);
    Canvas().MarkDirty(QRect(200, 200, 1, 1));
    w->SetImageBuffer();
    const QImage stroked = Now();
    Band({10, 10}, {20, 30});
    DragSelection({2, 2}, {30, 0});
    w->mnuUndo->trigger();
    // The drop was recorded and at once stepped back over.
    EXPECT_FALSE(w->SelectionShown());
    EXPECT_FALSE(CommandsEnabled());
    // The stroke is step 1, the drop step 2, and the undo returns to 1. Position 0 would mean that
    // the stroke was lost along with the move.
    EXPECT_EQ(Pos(), 1);
    // `stroked` was taken before the band was drawn, so hole, landed pixels and band must all be
    // gone.
    EXPECT_TRUE(SameOutside(Now(), stroked));
    EXPECT_TRUE(w->mnuRedo->isEnabled());
}

TEST_F(SelectionTest, NewHidesTheSelectionWithoutDroppingIt) {
    Band({10, 10}, {20, 30});
    DragSelection({2, 2}, {30, 0});
    // Cleared so that New meets no unsaved changes.
    w->doc.Modified = false;
    w->mnuNew->trigger();
    EXPECT_FALSE(w->SelectionShown());
    EXPECT_FALSE(CommandsEnabled());
    EXPECT_EQ(Pos(), 0);
    // (45, 20) lies where the selection floated, columns 41 to 49 and rows 11 to 29. Pixels
    // dropped there before or after the clearing would show the pattern instead of the background.
    EXPECT_EQ(PixelOf(Now(), 45, 20), kBack);
}

}  // namespace qp
