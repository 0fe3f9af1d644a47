// Canvas press, move and release with the freehand tools: Pencil, Eraser,
// Air Brush and Brush, the rules every event follows, and the history step at
// the release. Real mouse events on the canvas; positions in canvas pixels.
#include <QAction>
#include <sstream>

#include "editor/StatusBar.h"
#include "editor_fixture.h"
#include "history/ImageHistory.h"
#include "imageops/mdlFilter.h"

namespace qp {

namespace {

using Pixels = std::set<std::pair<int, int>>;

// For failure messages. The set is ordered by x and then y, so the list runs column by column.
std::string Describe(const Pixels& p) {
    std::ostringstream out;
    for (auto [x, y] : p) out << "(" << x << "," << y << ") ";
    return out.str();
}

// Air Brush draws from a script; every spray counts one reseed.
class ScriptedSpray : public SprayRandom {
public:
    // The script must hold at least one value, since Next divides by its length.
    explicit ScriptedSpray(std::vector<double> values) : values_(std::move(values)) {}
    // Starts over at the end of the script. Reseeding does not move the position, so a script must
    // be as long as one spray's draws for each spray to repeat the same dots.
    double Next() override { return values_[next_++ % values_.size()]; }
    int seeds = 0;

protected:
    // Counts the call; the returned value does not affect Next, which reads the script.
    uint64_t Seed() override {
        ++seeds;
        return 7;
    }

private:
    std::vector<double> values_;
    size_t next_ = 0;
};

// A fixed seed instead of the clock: reproducible uniform dots.
class PinnedSpray : public SprayRandom {
protected:
    // Next is left as it is in the base class, so the real generator runs, from a known start.
    uint64_t Seed() override { return 12345; }
};

}  // namespace

// The helpers send mouse events to the canvas widget instead of calling its handlers, so a test
// covers the way from event to pixels. At turns canvas pixels into the widget position an event
// needs.
class FreehandTest : public test::EditorFixture {
protected:
    void Click(int x, int y, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(w->picPaint, b, {}, At(x, y)); }
    void Press(int x, int y) { QTest::mousePress(w->picPaint, Qt::LeftButton, {}, At(x, y)); }
    // Names no button: the one held since Press is carried over, so between Press and Release this
    // is a drag.
    void MoveTo(int x, int y) { QTest::mouseMove(w->picPaint, At(x, y)); }
    void Release(int x, int y) { QTest::mouseRelease(w->picPaint, Qt::LeftButton, {}, At(x, y)); }
    // One less than the pen width: DotSize 0 draws with a pen of 1, DotSize 4 with a pen of 5.
    void SetDotSize(int d) { w->doc.DotSize = d; }
    // Paints a red block so that erasing shows.
    void PaintRed(QRect r) {
        // Draws straight on the canvas without recording a step; a test that wants one in the
        // history calls SetImageBuffer afterwards.
        Canvas().State().drawMode = DrawMode::CopyPen;
        Canvas().FilledBox(r.left(), r.top(), r.right(), r.bottom(), 0x000000FF);
    }
};

// --- Pencil ------------------------------------------------------------------------

// A whole-picture command keeps the canvas's own pixels as the history's
// picture, without a copy. The change after it, a pencil stroke or drawing
// straight on the canvas, gives the canvas pixels of its own: Undo and Redo
// show every picture exactly as it was.
TEST_F(FreehandTest, ChangesAfterAFilterLeaveTheFilteredPictureForUndo) {
    // Large enough for buffers of their own (several megabytes).
    QImage picture(1600, 1300, QImage::Format_RGB32);
    // Neighboring pixels differ, so a buffer that is shifted or partly overwritten shows up in the
    // comparisons.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x & 255, y & 255, (x + y) & 255));
    w->picPaint->SetPicture(picture);
    w->ResetImageBuffer();
    // shown[k] is what the canvas must look like after k steps; Undo and Redo are checked against
    // it.
    std::vector<QImage> shown{picture};
    w->mnuFilters[kFilterGrayscale]->trigger();
    // QImage shares its pixels when assigned. copy() gives the expected picture its own buffer, so
    // that keeping it does not add another owner to the canvas's pixels and change the sharing
    // under test.
    shown.push_back(Canvas().Image().copy());
    // constBits does not detach a shared image, so equal addresses mean that history and canvas
    // use one buffer.
    EXPECT_EQ(w->History().Current().picture.AdoptedImage().constBits(), Canvas().Image().constBits())
        << "the step copied the canvas";
    ChooseTool(4);
    SetDotSize(2);
    Press(10, 10);
    MoveTo(60, 40);
    Release(60, 40);
    shown.push_back(Canvas().Image().copy());
    // Makes sure that the stroke left a trace; without it the undo check could pass on two equal
    // pictures.
    ASSERT_NE(shown[2], shown[1]);
    // Covers x 200 to 1199 and y 200 to 1099. The stroke stays near (10, 10) to (60, 40) and the
    // red block ends at (129, 119).
    const QRect away(200, 200, 1000, 900);  // far from the stroke and the block
    EXPECT_EQ(shown[2].copy(away), shown[1].copy(away));
    w->mnuFilters[kFilterGrayBlackWhite]->trigger();
    shown.push_back(Canvas().Image().copy());
    PaintRed(QRect(100, 100, 30, 20));  // straight on the canvas, as a paste does
    w->SetImageBuffer();
    shown.push_back(Canvas().Image().copy());
    EXPECT_EQ(shown[4].copy(away), shown[3].copy(away));
    // Five pictures are stored, so k goes 3, 2, 1, 0. It is a signed int because the loop ends
    // when k falls below zero.
    for (int k = int(shown.size()) - 2; k >= 0; --k) {
        w->mnuUndo->trigger();
        ASSERT_EQ(Canvas().Image(), shown[std::size_t(k)]) << "undo to " << k;
    }
    for (std::size_t k = 1; k < shown.size(); ++k) {
        w->mnuRedo->trigger();
        ASSERT_EQ(Canvas().Image(), shown[k]) << "redo to " << k;
    }
}

TEST_F(FreehandTest, PencilClickLeavesOneDotOfThePenWidthAndRecordsIt) {
    ChooseTool(4);
    for (int dot : {0, 2, 5}) {
        SCOPED_TRACE(dot);
        w->doc.Modified = false;  // a fresh picture, without the save question
        w->mnuNew->trigger();
        SetDotSize(dot);
        // Cleared once more after New, so that Modified can be set below by nothing but the click.
        w->doc.Modified = false;
        Click(60, 60);
        const Pixels marked = Marked();
        const QRect b = Bounds(marked);
        EXPECT_EQ(b.width(), dot + 1) << Describe(marked);
        EXPECT_EQ(b.height(), dot + 1);
        // Asks only that the dot covers the point: with DotSize 5 the dot is 6 pixels wide and has
        // no middle pixel to compare.
        EXPECT_TRUE(b.contains(60, 60));
        for (auto [x, y] : marked) EXPECT_EQ(Canvas().Point(x, y), 0x00000000);
        EXPECT_TRUE(w->doc.Modified);
        EXPECT_FALSE(w->doc.StrokeActive);
    }
}

TEST_F(FreehandTest, PencilDragJoinsTheMovePoints) {
    ChooseTool(4);
    w->SetForeColor(0x0000FF00);
    Press(10, 10);
    MoveTo(30, 10);
    MoveTo(30, 30);
    Release(30, 30);
    // Two runs of 21 pixels that share the corner (30, 10), 41 in all. The release lies on the
    // last move point and adds none.
    Pixels want;
    for (int x = 10; x <= 30; ++x) want.insert({x, 10});
    for (int y = 10; y <= 30; ++y) want.insert({30, y});
    EXPECT_EQ(Marked(), want) << Describe(Marked());
    EXPECT_EQ(Canvas().Point(30, 20), 0x0000FF00);
}

TEST_F(FreehandTest, StrokeDraggedOutsideAndBackDrawsTheClippedSegments) {
    ChooseTool(4);
    Press(5, 20);
    MoveTo(-15, 20);  // left of the canvas
    MoveTo(5, 40);    // back in, diagonally
    Release(5, 40);
    // The first segment leaves row 20 from x = 5 down to 0. The second runs from (-15, 20) to (5,
    // 40), so y = x + 35, and its visible part is (0, 35) to (5, 40). A position clamped to the
    // edge would give a different slope.
    Pixels want;
    for (int x = 0; x <= 5; ++x) {
        want.insert({x, 20});
        want.insert({x, x + 35});
    }
    EXPECT_EQ(Marked(), want) << Describe(Marked());
}

TEST_F(FreehandTest, RightPressDrawsNothingAndItsReleaseShowsTheEditMenu) {
    ChooseTool(4);
    Click(30, 30, Qt::RightButton);
    EXPECT_TRUE(Marked().empty());
    EXPECT_FALSE(w->doc.Modified);
    // The menu has to be open after the click has returned, so it must not wait for a choice
    // inside the release event.
    EXPECT_EQ(QApplication::activePopupWidget(), w->mnuEdit);
}

TEST_F(FreehandTest, OnlyTheLeftButtonAloneContinuesAStroke) {
    ChooseTool(4);
    Press(30, 30);
    const Pixels dot = Marked();
    // SendMouse states the held buttons explicitly, which the drag helpers cannot do. Neither left
    // and right together nor right alone may draw.
    SendMouse(w->picPaint, QEvent::MouseMove, At(60, 30), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    SendMouse(w->picPaint, QEvent::MouseMove, At(60, 50), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(Marked(), dot);
    SendMouse(w->picPaint, QEvent::MouseMove, At(40, 30), Qt::NoButton, Qt::LeftButton);
    // Pixel (35, 30) also shows where the line starts. From the press at (30, 30) to (40, 30) it
    // is covered; had the ignored move to (60, 50) counted as the last point, the line would span
    // x 40 to 60 and miss it.
    EXPECT_EQ(Canvas().Point(35, 30), 0x00000000) << "the left button alone draws";
    Release(40, 30);
    // After the release a move with the left button held draws nothing.
    const Pixels stroke = Marked();
    SendMouse(w->picPaint, QEvent::MouseMove, At(80, 80), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Marked(), stroke);
}

TEST_F(FreehandTest, MovesShowThePointerPositionAndTheReleaseResetsIt) {
    ChooseTool(4);
    MoveTo(12, 34);
    EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("12,34"));
    // The position follows a move without any button held; the release at the same point is what
    // puts it back to 0,0.
    Click(12, 34);
    EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("0,0"));
}

// --- Eraser ---------------------------------------------------------------------------

TEST_F(FreehandTest, EraserBoxOfTheThinPen) {
    PaintRed(QRect(20, 20, 80, 80));
    ChooseTool(2);
    // Green would show up among the erased pixels if the eraser took the fill color.
    w->SetFillColor(0x0000FF00);
    Click(50, 50);
    // Corners (50, 50) and (51, 49): four pixels of background.
    const Pixels want = {{50, 49}, {51, 49}, {50, 50}, {51, 50}};
    // Collects what is no longer red, because on this block the erased pixels are the ones that
    // look like an untouched canvas.
    Pixels erased;
    for (int y = 20; y < 100; ++y)
        for (int x = 20; x < 100; ++x)
            if (Canvas().Point(x, y) != 0x000000FF) erased.insert({x, y});
    EXPECT_EQ(erased, want) << Describe(erased);
    for (auto [x, y] : erased) EXPECT_EQ(Canvas().Point(x, y), 0x00C0C0C0);
}

TEST_F(FreehandTest, EraserPaintsTheBackgroundColorNotTheFillColorAndDoesNotJoinPoints) {
    PaintRed(QRect(10, 10, 150, 100));
    ChooseTool(2);
    SetDotSize(3);
    w->SetFillColor(0x0000FF00);
    Press(40, 60);
    MoveTo(100, 60);
    Release(100, 60);
    int erased = 0;
    for (int y = 10; y < 110; ++y)
        for (int x = 10; x < 160; ++x) {
            const Color c = Canvas().Point(x, y);
            if (c == 0x000000FF) continue;
            ++erased;
            EXPECT_EQ(c, 0x00C0C0C0) << "at " << x << "," << y;
        }
    // Two boxes, one at the press and one at the move, each of more than 16 pixels.
    EXPECT_GT(erased, 2 * 16);
    // The box reaches from (x, y) to (x + 4, y - 4); the gap between stays.
    EXPECT_EQ(Canvas().Point(40, 60), 0x00C0C0C0);
    EXPECT_EQ(Canvas().Point(104, 56), 0x00C0C0C0);
    // Lies in the rows of both boxes, between the first one's right edge at x = 44 and the second
    // one's left edge at x = 100; a joined stroke would have erased it.
    EXPECT_EQ(Canvas().Point(70, 58), 0x000000FF);
    EXPECT_TRUE(w->doc.Modified);
}

// --- Air Brush ------------------------------------------------------------------------

TEST_F(FreehandTest, AirBrushDotsPerSprayStayInTheSquare) {
    struct Case {
        int dotSize, side, dots;
    };
    // The side is four times the pen width and the dots are a quarter of the square's area:
    // DotSize 3 gives 4 * 4 = 16, and 16 * 16 / 4 = 64 dots.
    const Case cases[] = {{0, 4, 4}, {3, 16, 64}, {7, 32, 256}};
    ChooseTool(10);
    w->sprayRandom = std::make_shared<PinnedSpray>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotSize);
        w->doc.Modified = false;  // a fresh picture, without the save question
        w->mnuNew->trigger();
        SetDotSize(c.dotSize);
        EXPECT_EQ(SprayDotCount(c.side), c.dots);
        Click(100, 100);
        const Pixels marked = Marked();
        EXPECT_GE(marked.size(), 1u);
        // An upper bound, not an equality: several dots may round to the same pixel.
        EXPECT_LE(marked.size(), size_t(c.dots));
        // Dots fall in [x - side/2, x + side/2) and round to the nearest pixel.
        const QRect square(100 - c.side / 2, 100 - c.side / 2, c.side + 1, c.side + 1);
        EXPECT_TRUE(square.contains(Bounds(marked))) << Describe(marked);
        EXPECT_EQ(Canvas().State().drawWidth, c.dotSize + 1) << "the pen width is put back";
    }
}

TEST_F(FreehandTest, AirBrushSpraysScriptedDotsAndReseedsAtEveryEvent) {
    // Draws (0, 0), (0.5, 0.25), (0.999, 0.999), (0.25, 0.75) of a 4 x 4 square
    // centred on (50, 50): pixels (48, 48), (50, 49), (52, 52), (49, 51).
    auto spray = std::make_shared<ScriptedSpray>(std::vector<double>{0, 0, 0.5, 0.25, 0.999, 0.999, 0.25, 0.75});
    w->sprayRandom = spray;
    ChooseTool(10);
    w->SetForeColor(0x00FF0000);
    Press(50, 50);
    // Each pair of draws gives one dot, at 48 + 4 * draw, rounded. For 0.999 that is 51.996, hence
    // 52, the far edge.
    const Pixels want = {{48, 48}, {50, 49}, {52, 52}, {49, 51}};
    EXPECT_EQ(Marked(), want) << Describe(Marked());
    EXPECT_EQ(Canvas().Point(52, 52), 0x00FF0000);
    MoveTo(150, 50);
    MoveTo(250, 50);
    Release(250, 50);
    // The press and the two moves spray once each; the release sprays nothing.
    EXPECT_EQ(spray->seeds, 3);
    // Eight values are exactly the draws of four dots, so each spray repeats the same pattern. Its
    // first dot is 2 left of and 2 above the point, here (150, 50).
    EXPECT_EQ(Canvas().Point(148, 48), 0x00FF0000);
    EXPECT_EQ(Canvas().Point(100, 50), 0x00C0C0C0) << "points are not joined";
}

// --- Brush --------------------------------------------------------------------------

TEST_F(FreehandTest, BrushSquareReachesThreeTimesThePenWidth) {
    for (int dot : {0, 7}) {
        SCOPED_TRACE(dot);
        // The reach on each side of the point: 3 for DotSize 0 and 24 for DotSize 7, so the
        // squares are 7 and 49 pixels wide with the point in the middle.
        const int a = 3 * (dot + 1);
        w->doc.Modified = false;  // a fresh picture, without the save question
        w->mnuNew->trigger();
        ChooseTool(16);
        SetDotSize(dot);
        w->SetForeColor(0x000000FF);
        Click(60, 60);
        Pixels want;
        for (int y = 60 - a; y <= 60 + a; ++y)
            for (int x = 60 - a; x <= 60 + a; ++x) want.insert({x, y});
        EXPECT_EQ(Marked(), want);
        EXPECT_EQ(Canvas().Point(60 - a, 60 + a), 0x000000FF);
        // The stamp reaches further than the pen, yet the pen width on the canvas is still DotSize
        // + 1 afterwards.
        EXPECT_EQ(Canvas().State().drawWidth, dot + 1);
    }
}

TEST_F(FreehandTest, BrushShapes) {
    struct Case {
        const char* name;
        int shape;
        std::vector<QPoint> ink, clear;  // offsets from the point, a = 3
    };
    // Offsets count y downwards, so the rising diagonal goes from (-3, 3) at the lower left to (3,
    // -3) at the upper right. Points at distance 4 check that a shape stops at its reach.
    const Case cases[] = {
        {"disc", 1, {{0, 0}, {1, 1}, {-3, 0}, {3, 0}, {0, -3}, {0, 3}}, {{3, 3}, {-3, -3}, {4, 0}}},
        {"square outline", 2, {{-3, -3}, {3, 3}, {-3, 3}, {0, -3}}, {{0, 0}, {1, 1}, {4, 4}}},
        {"circle outline", 3, {{-3, 0}, {3, 0}, {0, -3}, {0, 3}}, {{0, 0}, {1, 1}, {3, 3}}},
        {"plus", 4, {{0, 0}, {-3, 0}, {3, 0}, {0, -3}, {0, 3}}, {{1, 1}, {-3, -3}, {4, 0}}},
        {"X", 5, {{0, 0}, {-3, -3}, {3, 3}, {-3, 3}, {3, -3}}, {{3, 0}, {0, 3}, {1, 0}}},
        {"rising diagonal", 6, {{-3, 3}, {3, -3}, {0, 0}}, {{-3, -3}, {3, 3}}},
        {"falling diagonal", 7, {{-3, -3}, {3, 3}, {0, 0}}, {{-3, 3}, {3, -3}}},
        {"horizontal", 8, {{-3, 0}, {3, 0}}, {{0, 1}, {0, -1}, {4, 0}}},
        {"vertical", 9, {{0, -3}, {0, 3}}, {{1, 0}, {-1, 0}, {0, 4}}},
    };
    ChooseTool(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->doc.Modified = false;  // a fresh picture, without the save question
        w->mnuNew->trigger();
        w->doc.BrushShape = c.shape;
        w->SetForeColor(0x00008000);
        Click(60, 60);
        for (QPoint p : c.ink)
            EXPECT_EQ(Canvas().Point(60 + p.x(), 60 + p.y()), 0x00008000) << "ink at " << p.x() << "," << p.y();
        for (QPoint p : c.clear)
            EXPECT_EQ(Canvas().Point(60 + p.x(), 60 + p.y()), 0x00C0C0C0) << "clear at " << p.x() << "," << p.y();
        // The probes look at a few points; this catches ink anywhere outside the 7 x 7 square from
        // 57 to 63.
        EXPECT_TRUE(QRect(57, 57, 7, 7).contains(Bounds(Marked())));
        EXPECT_EQ(Canvas().State().drawWidth, 1);
    }
    // The outline shapes leave the fill pattern transparent.
    EXPECT_EQ(Canvas().State().fillStyle, FillStyle::Transparent);
}

TEST_F(FreehandTest, BrushStampsAtEachMovePointWithoutJoining) {
    ChooseTool(16);
    Press(30, 30);
    MoveTo(60, 30);
    Release(60, 30);
    EXPECT_EQ(Canvas().Point(30, 30), 0x00000000);
    EXPECT_EQ(Canvas().Point(60, 30), 0x00000000);
    // The stamps cover x 27 to 33 and 57 to 63, so the halfway point must stay background.
    EXPECT_EQ(Canvas().Point(45, 30), 0x00C0C0C0);
}

// --- what every tool does ---------------------------------------------------------------

TEST_F(FreehandTest, PressSetsTheStrokeAndThePen) {
    struct Case {
        int tool;
        DrawStyle style;
        int width;
    };
    SetDotSize(4);
    // Tool 0 gets a dotted pen of width 1 whatever the DotSize; tools 4 and 12 get a solid pen of
    // DotSize + 1 = 5.
    for (const Case& c : {Case{0, DrawStyle::Dot, 1}, Case{4, DrawStyle::Solid, 5}, Case{12, DrawStyle::Solid, 5}}) {
        SCOPED_TRACE(c.tool);
        ChooseTool(c.tool);
        SetDotSize(4);
        // Set to the opposite style first, so the check below passes only if the press itself
        // changes it.
        Canvas().State().drawStyle = c.style == DrawStyle::Dot ? DrawStyle::Solid : DrawStyle::Dot;
        Press(33, 44);
        EXPECT_TRUE(w->doc.StrokeActive);
        EXPECT_EQ(w->doc.StartPoint, QPoint(33, 44));
        EXPECT_EQ(Canvas().State().drawStyle, c.style);
        EXPECT_EQ(Canvas().State().drawWidth, c.width);
        Release(36, 47);
        EXPECT_FALSE(w->doc.StrokeActive);
        EXPECT_EQ(w->doc.EndPoint, QPoint(36, 47));
        w->FinishStep();
    }
}

TEST_F(FreehandTest, ReleaseRecordsOnlyForTheToolsThatSaySo) {
    // Pairs of tool number and whether a plain click leaves a recorded step, read from Modified.
    const std::pair<int, bool> rows[] = {{0, false},  {1, true},   {2, true},   {3, true},   {4, true},  {8, false},
                                         {10, true},  {12, false}, {13, false}, {14, true},  {15, false}, {16, true},
                                         {17, true}};
    for (auto [tool, recorded] : rows) {
        SCOPED_TRACE(tool);
        ChooseTool(tool);
        w->doc.Modified = false;
        Click(40, 40);
        EXPECT_EQ(w->doc.Modified, recorded);
        w->FinishStep();
        // A popup left open would stay active into the next round and could take its click.
        ClosePopup();
    }
}

}  // namespace qp
