// The tool palette and the color bar: tool buttons and what choosing a tool
// shows, dot size, fill mode and brush shape presses, swatches, the color
// dialog and the tool pointers.
#include <functional>
#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include "editor/PaletteControls.h"
#include "editor/StatusBar.h"
#include "platform/cursorfile.h"
#include "platform/folders.h"
#include "editor_fixture.h"
#include "support/scripted_questions.h"

namespace qp {

using test::EditorFixture;

namespace {

// The three flags say which option frames of the palette are visible once the tool is chosen.
struct ToolRow {
    int tool;
    const char* tooltip;
    int left, top;  // twips in the palette
    bool dot, fill, brush;
};

// Row order equals tool number, which is also the index into optTools. No row sets both fill and
// brush.
const ToolRow kToolRows[18] = {
    {0, "Select Area", 50, 120, false, false, false},
    {1, "Pick Color", 50, 495, false, false, false},
    {2, "Eraser", 435, 870, true, false, false},
    {3, "Fill", 435, 495, false, false, false},
    {4, "Pencil", 50, 870, true, false, false},
    {5, "Line", 50, 1620, true, false, false},
    {6, "Rectangle", 50, 1995, true, true, false},
    {7, "Ellipse", 50, 2370, true, true, false},
    {8, "Text", 50, 2745, false, false, false},
    {9, "Arrow", 435, 1620, true, false, false},
    {10, "Air Brush", 50, 1245, true, false, false},
    {11, "Rounded Rectangle", 435, 1995, true, true, false},
    {12, "Polygon", 435, 2370, true, true, false},
    {13, "Curve", 435, 2745, true, false, false},
    {14, "Filter Brush", 435, 1245, true, false, false},
    {15, "Zoom", 435, 120, false, false, false},
    {16, "Brush", 50, 3120, true, false, true},
    {17, "Hand", 435, 3120, false, false, false},
};

// Asks whether the widget would show if its parent did, so the result does not depend on the
// window itself being on screen.
bool Shown(QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

}  // namespace

using PaletteTest = EditorFixture;

TEST_F(PaletteTest, ToolButtonsAtTheirPlacesWithTheirTooltips) {
    for (const ToolRow& r : kToolRows) {
        SCOPED_TRACE(r.tooltip);
        QToolButton* b = w->optTools[r.tool];
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(r.tooltip));
        const TwRect p = TwipsOf(b);
        EXPECT_EQ(p.left, r.left);
        EXPECT_EQ(p.top, r.top);
        EXPECT_EQ(p.width, 390);
        EXPECT_EQ(p.height, 375);
        EXPECT_FALSE(b->icon().isNull());
        // Select Area is the tool a new editor starts with, so its button alone is checked.
        EXPECT_EQ(b->isChecked(), r.tool == 0);
    }
}

TEST_F(PaletteTest, ChoosingEachToolShowsItsOptionFrames) {
    for (const ToolRow& r : kToolRows) {
        SCOPED_TRACE(r.tooltip);
        // All tools are chosen in turn in one editor, so frames left by the previous tool must be
        // hidden again: the brush frame shown for 16 has to be gone for 17.
        ChooseTool(r.tool);
        EXPECT_EQ(w->doc.ToolMode, r.tool);
        EXPECT_TRUE(w->optTools[r.tool]->isChecked());
        EXPECT_EQ(Shown(w->fraOptDot), r.dot);
        EXPECT_EQ(Shown(w->fraOptFill), r.fill);
        EXPECT_EQ(Shown(w->fraBrush), r.brush);
        EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("0,0"));
        // Choosing a tool hands the keyboard focus to the canvas.
        EXPECT_TRUE(w->picPaint->hasFocus());
    }
}

TEST_F(PaletteTest, OptionFramesAndTheirContentsAtTheirPlaces) {
    struct Place {
        QWidget* widget;
        TwRect at;
    };
    // Positions are twips within the parent, 15 to a pixel. The fill frame and the brush frame
    // share the corner (75, 4815), which works because no tool shows both.
    const Place places[] = {
        {w->fraOptDot, {90, 3600, 660, 1215}},  {w->fraOptFill, {75, 4815, 705, 1110}},
        {w->fraBrush, {75, 4815, 660, 1545}},   {w->lblDot, {75, 150, 255, 255}},
        {w->lblBrush, {60, 150, 255, 255}},     {w->imgBrush[0], {120, 210, 135, 135}},
        {w->imgBrush[9], {405, 1290, 135, 135}}, {w->shpRect[1], {142, 525, 420, 150}},
        {w->lblColor[0], {850, 225, 255, 255}}, {w->lblColor[25], {4080, 495, 255, 255}},
        {w->lblColor[7], {1660, 495, 255, 255}}, {w->lblForeColor, {255, 300, 255, 255}},
        {w->lblFillColor, {375, 420, 255, 255}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        const TwRect r = TwipsOf(p.widget);
        EXPECT_EQ(r.left, p.at.left);
        EXPECT_EQ(r.top, p.at.top);
        EXPECT_EQ(r.width, p.at.width);
        EXPECT_EQ(r.height, p.at.height);
    }
    // Dots grow from 2 to 9 pixels; the chosen one (0) is white.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w->shpDot[i]->width(), 2 + i);
        EXPECT_EQ(w->shpDot[i]->FillColor(), i == 0 ? 0x00FFFFFF : 0);
    }
    // The fore swatch is in front of the fill swatch, both in front of label3.
    QWidget* bar = w->fraColor;
    // childAt returns the topmost child at a point. The fore swatch covers pixels 17 to 33 across
    // and 20 to 36 down, so the probe is (32, 35), which also lies in the fill swatch starting at
    // (25, 28). The fore swatch must win there.
    EXPECT_EQ(bar->childAt(w->lblForeColor->geometry().bottomRight() - QPoint(1, 1)), w->lblForeColor);
    // This probe, (40, 43), is beyond the fore swatch, so it checks the fill swatch against the
    // label behind it.
    EXPECT_EQ(bar->childAt(w->lblFillColor->geometry().bottomRight() - QPoint(1, 1)), w->lblFillColor);
}

TEST_F(PaletteTest, SwatchColors) {
    // Colors hold red in the low byte, then green, then blue: 0x000080FF is red 255, green 128,
    // blue 0.
    const std::pair<int, Color> rows[] = {{0, 0x00000000}, {1, 0x00FFFFFF}, {4, 0x00000080}, {16, 0x00004040},
                                          {21, 0x00FFFFC0}, {24, 0x00004080}, {25, 0x000080FF}};
    for (auto [i, c] : rows)
        EXPECT_EQ(static_cast<ColorSwatch*>(w->lblColor[i])->SwatchColor(), c) << "swatch " << i;
    EXPECT_EQ(static_cast<ColorSwatch*>(w->lblForeColor)->SwatchColor(), 0x00000000);
    EXPECT_EQ(static_cast<ColorSwatch*>(w->lblFillColor)->SwatchColor(), 0x00FFFFFF);
}

TEST_F(PaletteTest, FilterBrushPressPopsUpTheFilterMenuAndSelectsTheTool) {
    // A press without a release, because the menu has to open on the press itself and the tool
    // must already be selected while it is up.
    QTest::mousePress(w->optTools[14], Qt::LeftButton);
    EXPECT_EQ(QApplication::activePopupWidget(), w->mnuTFilter);
    EXPECT_EQ(w->doc.ToolMode, 14);
    EXPECT_TRUE(w->optTools[14]->isChecked());
    EXPECT_TRUE(Shown(w->fraOptDot));
    EXPECT_EQ(w->sta->PanelText(1), QStringLiteral("Apply the selected filter to the image"));
    // The open popup would take the mouse and keyboard input of later steps. The menu's action can
    // still be triggered directly afterwards.
    ClosePopup();
    // An entry of the menu chooses the brush's filter.
    w->mnuFilterTools[4]->trigger();
    EXPECT_EQ(w->doc.BrushFilter, 4);
    EXPECT_FALSE(w->mnuFilterTools[2]->isChecked());
}

// The arrow key moves the checked state to another button, but the tool in use stays. A checked
// button therefore does not prove which tool is active; doc.ToolMode does.
TEST_F(PaletteTest, KeyboardMoveBetweenButtonsKeepsTheTool) {
    ChooseTool(4);
    w->optTools[4]->setFocus();
    QTest::keyClick(w->optTools[4], Qt::Key_Down);
    QToolButton* pressed = nullptr;
    // Looks up whichever button became checked, so the test does not depend on which neighbor the
    // key reaches.
    for (QToolButton* b : w->optTools)
        if (b->isChecked()) pressed = b;
    ASSERT_NE(pressed, nullptr);
    EXPECT_NE(pressed, w->optTools[4]);
    // The selection step re-applies the Pencil.
    EXPECT_EQ(w->doc.ToolMode, 4);
    EXPECT_TRUE(Shown(w->fraOptDot));
    EXPECT_EQ(w->sta->PanelText(1), QStringLiteral("Draws using a pencil with the selected dot size"));
}

// What counts is the selected tool, not the button under the mouse: the same right click on the
// Fill button does nothing with Pencil selected and opens the font dialog with Text selected. It
// selects no tool either.
TEST_F(PaletteTest, RightClickOnAToolButtonWhileTextIsPressedRunsTheFontCommand) {
    test::ScriptedQuestions q;
    ChooseTool(4);
    QTest::mouseClick(w->optTools[3], Qt::RightButton);
    EXPECT_EQ(q.fontDialogs, 0);
    ChooseTool(8);
    QTest::mouseClick(w->optTools[3], Qt::RightButton);
    EXPECT_EQ(q.fontDialogs, 1);
    EXPECT_EQ(w->doc.ToolMode, 8);
    EXPECT_TRUE(w->optTools[8]->isChecked());
}

// --- dot size ------------------------------------------------------------------------

TEST_F(PaletteTest, DotSizePresses) {
    // The dots form four rows of two columns, and the size is 2 * row + column. The selection box
    // sits at left 75 or 325 and at top 150 + 250 * row. For a press at (570, 885), the row is 2
    // as 885 lies between 650 and 900, the column is 1, so the size is 5 and the box goes to (325,
    // 650).
    struct Case {
        const char* name;
        Qt::MouseButton button;
        int xTw, yTw;
        int dotSize, boxLeft, boxTop;
        int whiteDot;  // -1: every dot black
    };
    // Each case starts from dot size 2 (row 1, column 0).
    const Case cases[] = {
        {"row 0 column 0", Qt::LeftButton, 90, 165, 0, 75, 150, 0},
        {"row 3 column 1", Qt::LeftButton, 345, 915, 7, 325, 900, 7},
        {"row 2 column 1", Qt::LeftButton, 570, 885, 5, 325, 650, 5},
        {"outside the columns moves only the box's top", Qt::LeftButton, 600, 495, 2, 75, 400, 2},
        {"left of the columns", Qt::LeftButton, 30, 900, 2, 75, 900, 2},
        {"outside the rows changes nothing", Qt::LeftButton, 150, 1155, 2, 75, 400, 2},
        {"above the rows", Qt::LeftButton, 150, 135, 2, 75, 400, 2},
        {"right button blackens every dot", Qt::RightButton, 345, 915, 2, 75, 400, -1},
    };
    ChooseTool(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns to size 2 through the frame itself: y 420 is in row 1 and x 90 in column 0. This
        // also restores the white dot and the box that the previous case may have moved.
        QTest::mouseClick(w->fraOptDot, Qt::LeftButton, {}, TwPoint(90, 420));
        ASSERT_EQ(w->doc.DotSize, 2);
        QTest::mouseClick(w->fraOptDot, c.button, {}, TwPoint(c.xTw, c.yTw));
        ClosePopup();  // the right release shows the Edit menu
        EXPECT_EQ(w->doc.DotSize, c.dotSize);
        EXPECT_EQ(TwipsOf(w->lblDot).left, c.boxLeft);
        EXPECT_EQ(TwipsOf(w->lblDot).top, c.boxTop);
        // Fill and border change together. After the right press all eight are black although
        // DotSize is still 2, so the dot colors alone do not tell the current size.
        for (int i = 0; i < 8; ++i) {
            const Color want = i == c.whiteDot ? 0x00FFFFFF : 0;
            EXPECT_EQ(w->shpDot[i]->FillColor(), want) << "dot " << i;
            EXPECT_EQ(w->shpDot[i]->BorderColor(), want) << "dot " << i;
        }
        // Sizes count from 0 while pen widths count from 1: size 7 draws 8 pixels wide.
        EXPECT_EQ(Canvas().State().drawWidth, c.dotSize + 1);
    }
}

// The menu belongs to the release of the right button; the fill frame shows none for the same
// click.
TEST_F(PaletteTest, RightReleaseOnTheDotFrameShowsTheEditMenu) {
    ChooseTool(4);
    QTest::mouseClick(w->fraOptDot, Qt::RightButton, {}, TwPoint(90, 165));
    EXPECT_EQ(QApplication::activePopupWidget(), w->mnuEdit);
}

// A left press on the frame may begin a drag, so the size is not chosen until the release. The
// press at (345, 915) is row 3, column 1, which gives 2 * 3 + 1 = 7.
TEST_F(PaletteTest, DraggingByTheDotFrameMovesThePaletteThenChoosesFromThePressPoint) {
    ChooseTool(4);
    const TwRect before = TwipsOf(w->fraTools);
    const QPoint press = TwPoint(345, 915);  // row 3, column 1
    QTest::mousePress(w->fraOptDot, Qt::LeftButton, {}, press);
    EXPECT_EQ(w->doc.DotSize, 0) << "nothing is chosen before the drag ends";
    QTest::mouseMove(w->fraOptDot, press + QPoint(10, 6));
    QTest::mouseRelease(w->fraOptDot, Qt::LeftButton, {}, press + QPoint(10, 6));
    const TwRect after = TwipsOf(w->fraTools);
    // The mouse moved 10 pixels right and 6 down; at 15 twips a pixel that is 150 and 90.
    EXPECT_EQ(after.left - before.left, 150);
    EXPECT_EQ(after.top - before.top, 90);
    EXPECT_EQ(w->doc.DotSize, 7);
}

// --- fill mode and brush shape ---------------------------------------------------------

TEST_F(PaletteTest, FillModeBands) {
    // Only the height of the press matters here; x is the same in all cases. The box top is 150 +
    // 315 * mode, so mode 2 puts it at 780.
    struct Case {
        Qt::MouseButton button;
        int yTw;
        int mode, boxTop;  // expected after the press (start: mode 1)
    };
    // The values sit close to the band edges: 420 still gives mode 0 and 435 gives mode 1. The
    // presses at 1080 and with the right button choose nothing, so they keep the starting mode 1
    // with its box at 465.
    const Case cases[] = {
        {Qt::LeftButton, 135, 0, 150},  {Qt::LeftButton, 420, 0, 150},  {Qt::LeftButton, 435, 1, 465},
        {Qt::LeftButton, 450, 1, 465},  {Qt::LeftButton, 750, 1, 465},  {Qt::LeftButton, 780, 2, 780},
        {Qt::LeftButton, 1065, 2, 780}, {Qt::LeftButton, 1080, 1, 465}, {Qt::RightButton, 150, 1, 465},
    };
    ChooseTool(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.yTw << " button " << c.button);
        // Sets mode 1 before each case, so a press that is ignored has a known result.
        QTest::mouseClick(w->fraOptFill, Qt::LeftButton, {}, TwPoint(300, 600));
        ASSERT_EQ(w->doc.FillMode, 1);
        QTest::mouseClick(w->fraOptFill, c.button, {}, TwPoint(300, c.yTw));
        EXPECT_EQ(w->doc.FillMode, c.mode);
        EXPECT_EQ(TwipsOf(w->lblFill).top, c.boxTop);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w->shpRect[i]->BorderColor(), i == c.mode ? 0x00FFFFFF : 0) << "sample " << i;
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no Edit menu over the fill frame";
}

TEST_F(PaletteTest, BrushShapeSelectionBox) {
    ChooseTool(16);
    // Odd shapes are pressed with the right button and even ones with the left, so both buttons
    // must select. Shape 9 comes last and is the one the drag below has to leave alone.
    for (int i : {3, 8, 1, 0, 9}) {
        SCOPED_TRACE(i);
        QTest::mouseClick(w->imgBrush[i], i % 2 ? Qt::RightButton : Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(w->doc.BrushShape, i);
        const TwRect img = TwipsOf(w->imgBrush[i]), box = TwipsOf(w->lblBrush);
        // The box starts 60 twips left of and above its image: image 0 at (120, 210) puts it at
        // (60, 150).
        EXPECT_EQ(box.left, img.left - 60);
        EXPECT_EQ(box.top, img.top - 60);
    }
    ClosePopup();
    // A press on the frame beside the images drags the palette.
    const TwRect before = TwipsOf(w->fraTools);
    // Pixel (2, 2) is twip (30, 30), left of and above the first image, so the press reaches the
    // frame. Moving 5 pixels down shifts the palette by 75 twips.
    QTest::mousePress(w->fraBrush, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(w->fraBrush, QPoint(2, 7));
    QTest::mouseRelease(w->fraBrush, Qt::LeftButton, {}, QPoint(2, 7));
    EXPECT_EQ(TwipsOf(w->fraTools).top - before.top, 75);
    EXPECT_EQ(w->doc.BrushShape, 9);
}

// --- colors ---------------------------------------------------------------------------

TEST_F(PaletteTest, SwatchPresses) {
    QTest::mouseClick(w->lblColor[5], Qt::LeftButton);  // red
    EXPECT_EQ(w->doc.ForeColor, 0x000000FF);
    EXPECT_EQ(w->doc.FillColor, 0x00FFFFFF);
    // The canvas pen is the preview pen: XOR with background ^ foreground.
    EXPECT_EQ(Canvas().State().drawMode, DrawMode::XorPen);
    // The pen is 0x00C0C0C0 ^ 0x000000FF = 0x00C0C03F. XORed onto the gray background it shows
    // exactly 0x000000FF, and drawing the same thing again brings the gray back. It has to be
    // recomputed whenever the foreground or the background changes.
    EXPECT_EQ(Canvas().State().foreColor, 0x00C0C0C0 ^ 0x000000FF);
    QTest::mouseClick(w->lblColor[13], Qt::RightButton);  // blue
    EXPECT_EQ(w->doc.FillColor, 0x00FF0000);
    // The two buttons are independent: setting the fill color leaves the foreground from the
    // earlier press.
    EXPECT_EQ(w->doc.ForeColor, 0x000000FF);
    // Nothing is drawn with no polygon or curve in progress.
    EXPECT_TRUE(Marked().empty());
}

TEST_F(PaletteTest, HoveringOverSwatchesShowsTheirHints) {
    struct Case {
        QWidget* swatch;
        const char* hint;
    };
    const Case cases[] = {
        {w->lblColor[3], "Click to set the foreground color; Right-click to set the background color"},
        {w->lblForeColor, "Double-click to set the foreground color with custom color"},
        {w->lblFillColor, "Double-click to set the background color with custom color"},
    };
    for (const Case& c : cases) {
        // Puts a position into the panel first, so the empty text expected below shows that
        // hovering cleared it.
        w->UpdateStatusBar(0, 12, 34, 0, false);
        ASSERT_EQ(w->sta->PanelText(2), QStringLiteral("12,34"));
        QTest::mouseMove(c.swatch, QPoint(14, 14));  // clear of the overlap
        EXPECT_EQ(w->sta->PanelText(1), QString::fromLatin1(c.hint));
        EXPECT_EQ(w->sta->PanelText(2), QString());
        EXPECT_EQ(w->sta->PanelText(3), QString());
    }
}

TEST_F(PaletteTest, ColorDialogStartsAtTheEditedColorAndCancelChangesNothing) {
    test::ScriptedQuestions q;
    auto dblClick = [](QWidget* target) {
        QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 5));
    };
    // Foreground, fill and canvas background now all differ, so a dialog that started at the wrong
    // one of them would be noticed.
    w->SetForeColor(0x00123456);
    w->SetFillColor(0x00654321);
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<Color()> edited;
    };
    // The edited color is read through a function because it changes during the case: the same
    // call gives the old color before the dialog is accepted and the new one after.
    const Case cases[] = {
        {"foreground swatch", [&] { dblClick(w->lblForeColor); }, [&] { return w->doc.ForeColor; }},
        {"fill swatch", [&] { dblClick(w->lblFillColor); }, [&] { return w->doc.FillColor; }},
        {"Background Color", [&] { w->mnuBackColor->trigger(); }, [&] { return Canvas().BackColor(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read again for each case, since the colors accepted in one case stay set for the next.
        const Color fore = w->doc.ForeColor, fill = w->doc.FillColor, back = Canvas().BackColor();
        const int pen = Canvas().State().foreColor;
        // An empty optional is a cancelled dialog. None of the colors may change then, nor the
        // canvas pen derived from them.
        q.colors = {std::nullopt};
        c.open();
        ASSERT_TRUE(q.colorShown.has_value());
        EXPECT_EQ(*q.colorShown, c.edited());
        EXPECT_EQ(w->doc.ForeColor, fore);
        EXPECT_EQ(w->doc.FillColor, fill);
        EXPECT_EQ(Canvas().BackColor(), back);
        EXPECT_EQ(Canvas().State().foreColor, pen);
        // Accepted: the chosen color, and the next opening starts there.
        q.colors = {QColor(255, 128, 0)};
        c.open();
        // QColor(255, 128, 0) arrives with red in the low byte: 255 + 128 * 256 = 0x000080FF.
        EXPECT_EQ(c.edited(), 0x000080FF);
        q.colors = {std::nullopt};
        c.open();
        EXPECT_EQ(*q.colorShown, 0x000080FF);
    }
}

TEST_F(PaletteTest, BackgroundColorKeepsTheDrawingAndClearAndInvertUseTheNewColor) {
    test::ScriptedQuestions q;
    ChooseTool(4);
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(20, 20));
    ASSERT_FALSE(Marked().empty());
    ASSERT_EQ(Canvas().Point(20, 20), 0x00000000);
    const QImage drawn = Canvas().Snapshot();
    q.colors = {QColor(0, 0, 255)};
    w->mnuBackColor->trigger();
    EXPECT_EQ(Canvas().BackColor(), 0x00FF0000);
    // The command sets the fill color along with the canvas background.
    EXPECT_EQ(w->doc.FillColor, 0x00FF0000);
    EXPECT_EQ(Canvas().Snapshot(), drawn);  // the stroke and the old background stay
    EXPECT_TRUE(w->doc.Modified);
    // "&Invert Colors" XORs with the new background color.
    w->mnuFilters[9]->trigger();
    // The black stroke gives 0 ^ 0x00FF0000, the new background color itself. The old gray beside
    // it becomes 0x003FC0C0.
    EXPECT_EQ(Canvas().Point(20, 20), 0x00FF0000);
    EXPECT_EQ(Canvas().Point(40, 40), 0x00C0C0C0 ^ 0x00FF0000);
    // "&Clear" shows it.
    w->mnuClear->trigger();
    EXPECT_EQ(Canvas().Point(20, 20), 0x00FF0000);
    // This is the telling point for the clear: (20, 20) already had the new color from the
    // inversion, whereas (40, 40) was 0x003FC0C0 until now.
    EXPECT_EQ(Canvas().Point(40, 40), 0x00FF0000);
}

// The preview is an XOR drawing whose pen depends on the background color. It can be erased only
// with the color it was drawn with, so a change of background in mid-polygon must not leave pixels
// of the old preview behind.
TEST_F(PaletteTest, BackgroundColorWhileAPolygonIsOpenLeavesNoPreviewBehind) {
    test::ScriptedQuestions q;
    const QImage before = Canvas().Snapshot();
    ChooseTool(12);  // Polygon
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(10, 10));
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(40, 10));
    ASSERT_TRUE(w->doc.PolygonOpen);
    ASSERT_EQ(Canvas().Point(25, 10), 0x00000000);  // the preview
    q.colors = {QColor(0, 0, 255)};
    w->mnuBackColor->trigger();
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(40, 30));
    w->picPaint_DblClick();  // finishes the polygon
    ASSERT_FALSE(w->doc.PolygonOpen);
    // Only the polygon's black outline differs from the picture before.
    int outline = 0;
    // Compares with the picture taken before the first click. A leftover of the preview would show
    // up as a changed pixel that is not black.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (Canvas().Image().pixel(x, y) != before.pixel(x, y)) {
                ++outline;
                ASSERT_EQ(Canvas().Point(x, y), 0x00000000) << x << "," << y;
            }
    // The two clicked sides have 31 and 21 pixels and share a corner, 51 in all when drawn one
    // pixel wide. More than 60 therefore needs the closing side from (40, 30) to (10, 10) as well.
    EXPECT_GT(outline, 60);
    EXPECT_EQ(Canvas().Point(25, 10), 0x00000000);
    EXPECT_EQ(Canvas().Point(40, 20), 0x00000000);
}

// --- pointers ---------------------------------------------------------------------------

TEST(ToolCursor, PointerWithTheFilesHotSpot) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pencil.cur"));
    // The hot spot (3, 29) is off center and has unequal coordinates, so a centered default or
    // swapped x and y would fail.
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(0xff000000u);
    ASSERT_TRUE(SaveCursorFile(path, img, QPoint(3, 29)));
    const auto c = LoadToolCursor(path);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->shape(), Qt::BitmapCursor);
    EXPECT_EQ(c->hotSpot(), QPoint(3, 29));
    // A missing file gives an empty result rather than some default pointer.
    EXPECT_FALSE(LoadToolCursor(dir.filePath(QStringLiteral("none.cur"))).has_value());
}

TEST_F(PaletteTest, EachToolsPointer) {
    const QString folder = ProgramFolder() + QStringLiteral("/Cursors/");
    const std::pair<int, const char*> rows[] = {{1, "pick"}, {4, "pencil"}, {7, "cross"}, {16, "brush"}, {17, "handflat"}};
    for (auto [tool, file] : rows) {
        SCOPED_TRACE(file);
        ChooseTool(tool);
        // Loads the same cursor file independently and compares hot spots. The files must be
        // present in the Cursors folder beside the program, otherwise the test stops here.
        const auto want = LoadCursorFile(folder + QString::fromLatin1(file) + QStringLiteral(".cur"));
        ASSERT_TRUE(want.has_value());
        EXPECT_EQ(w->picPaint->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(w->picPaint->cursor().hotSpot(), want->hotSpot);
    }
}

TEST_F(PaletteTest, SelectAreaAndCurveUseTheStandardArrow) {
    for (int tool : {13, 0}) {
        ChooseTool(tool);
        EXPECT_EQ(w->picPaint->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(PaletteTest, ChoosingZoomKeepsACopyOfTheCanvas) {
    // The canvas normally holds the XOR preview pen, which would mix the color with the gray.
    // CopyPen stores 0x000000FF as given.
    Canvas().State().drawMode = DrawMode::CopyPen;
    Canvas().PSet(7, 9, 0x000000FF);
    // The copy is taken when the tool is chosen, so the pixel has to be drawn before this call.
    ChooseTool(15);
    EXPECT_EQ(w->picZoom->Width(), w->picPaint->Width());
    EXPECT_EQ(w->picZoom->Height(), w->picPaint->Height());
    EXPECT_EQ(w->picZoom->surface().Point(7, 9), 0x000000FF);
    // The neighboring pixel is still background, so the copy has the same scale and position as
    // the canvas.
    EXPECT_EQ(w->picZoom->surface().Point(8, 9), 0x00C0C0C0);
}

}  // namespace qp
