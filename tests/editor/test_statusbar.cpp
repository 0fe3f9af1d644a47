// The status bar: tool hints, pointer position, drag size, swatch and
// progress texts, and clearing when a menu opens.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "editor/StatusBar.h"
#include "platform/units.h"
#include "shape_fixture.h"

namespace qp {
namespace {

class StatusBarTest : public test::ShapesFixture {
protected:
    // The panels are numbered from 1. Returning the three together lets one comparison show that a
    // change to one panel left the others right.
    QStringList Panels() const { return {w->sta->PanelText(1), w->sta->PanelText(2), w->sta->PanelText(3)}; }
};

TEST_F(StatusBarTest, RectangleDragShowsItsSize) {
    w->doc.ToolMode = 6;
    MoveTo(10, 10, {}, Qt::NoButton);
    EXPECT_EQ(Panels(), (QStringList{"Draws a rectangle with the selected outline width and fill style", "10,10", ""}));
    Press(10, 10);
    MoveTo(40, 30);
    EXPECT_EQ(Panels(), (QStringList{"Press and hold down SHIFT to draw a square", "10,10", "30x20"}));
    MoveTo(0, 0);
    // The size is the end point minus the start and keeps its sign, so a drag from (10,10) up and
    // left to (0,0) reads -10 by -10.
    EXPECT_EQ(w->sta->PanelText(3), QStringLiteral("-10x-10"));
    EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("10,10"));  // kept while dragging
    // With Shift the size is the constrained one.
    MoveTo(70, 40, Qt::ShiftModifier);
    // The pointer is 60 across and 30 down from the start, and Shift cuts the width to 30.
    EXPECT_EQ(w->sta->PanelText(3), QStringLiteral("30x30"));
    Release(70, 40, Qt::ShiftModifier);
    // The release puts the plain hint back, empties the size, and shows the position as 0,0
    // instead of the pointer's.
    EXPECT_EQ(Panels(), (QStringList{"Draws a rectangle with the selected outline width and fill style", "0,0", ""}));
}

TEST_F(StatusBarTest, DragSizeOnlyForTheBandTools) {
    struct Row {
        int tool;
        bool size;
    };
    // The first column is the tool number, the second whether a drag shows its size. Tool 0, the
    // selection, belongs to the band tools too.
    const Row rows[] = {{0, true},  {5, true},   {6, true},   {7, true},   {9, true},
                        {11, true}, {4, false}, {12, false}, {13, false}, {2, false}};
    for (const Row& r : rows) {
        w->doc.ToolMode = r.tool;
        // The drag is set up in the document without mouse events, so the bar has only these
        // fields and the arguments to go by. The size is (2 - 5) by (20 - 7), that is -3x13.
        w->doc.StrokeActive = true;
        w->doc.StartPoint = QPoint(5, 7);
        w->doc.EndPoint = QPoint(2, 20);
        // A marker no update would write: if it is still there, the band tools left the position
        // panel alone.
        w->sta->SetPanelText(2, QStringLiteral("kept"));
        w->UpdateStatusBar(0, 12, 34, 0, false);
        EXPECT_EQ(w->sta->PanelText(2), r.size ? QStringLiteral("kept") : QStringLiteral("12,34")) << r.tool;
        EXPECT_EQ(w->sta->PanelText(3), r.size ? QStringLiteral("-3x13") : QString()) << r.tool;
        // Not dragging: the position, whatever the tool.
        w->doc.StrokeActive = false;
        w->UpdateStatusBar(0, 12, 34, 0, false);
        EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("12,34")) << r.tool;
        EXPECT_EQ(w->sta->PanelText(3), QString()) << r.tool;
    }
}

TEST_F(StatusBarTest, PencilMovesShowThePosition) {
    w->doc.ToolMode = 4;
    // Leftover text from an earlier drag, which the next move has to clear. The pencil has no size
    // to show, so its position panel follows the pointer during the drag as well.
    w->sta->SetPanelText(3, QStringLiteral("stale"));
    MoveTo(12, 34, {}, Qt::NoButton);
    EXPECT_EQ(Panels(), (QStringList{"Draws using a pencil with the selected dot size", "12,34", ""}));
    Press(12, 34);
    MoveTo(56, 78);
    EXPECT_EQ(Panels(), (QStringList{"Draws using a pencil with the selected dot size", "56,78", ""}));
    Release(56, 78);
    EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("0,0"));
}

TEST_F(StatusBarTest, OpeningTheFileEditOrFilterMenuEmptiesAllPanels) {
    for (QMenu* menu : {w->mnuFile, w->mnuEdit, w->mnuFilter}) {
        // Fills the bar again for each menu, since the one before has emptied it and the check
        // would otherwise pass without any clearing.
        w->UpdateStatusBar(0, 12, 34, 0, false);
        ASSERT_FALSE(w->sta->PanelText(1).isEmpty());
        // popup() shows the menu and returns at once, where exec() would wait for a choice and
        // block the test.
        menu->popup(w->mapToGlobal(QPoint(20, 20)));
        EXPECT_EQ(Panels(), (QStringList{"", "", ""})) << menu->title().toStdString();
        menu->hide();
    }
    // Other menus leave the bar alone.
    w->UpdateStatusBar(0, 12, 34, 0, false);
    w->mnuWindow->popup(w->mapToGlobal(QPoint(20, 20)));
    EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("12,34"));
    w->mnuWindow->hide();
}

TEST_F(StatusBarTest, InfoTextsEmptyTheOtherPanels) {
    struct Row {
        int info;
        short percent;
        const char* text;
    };
    // The number selects the text, and the percentage enters only texts 4 and 5. Numbers without a
    // text, such as 6 and -1, empty the first panel too.
    const Row rows[] = {
        {1, 0, "Click to set the foreground color; Right-click to set the background color"},
        {2, 0, "Double-click to set the foreground color with custom color"},
        {3, 0, "Double-click to set the background color with custom color"},
        {4, 42, "Filtering... (42% complete)"},
        {4, 100, "Filtering... (100% complete)"},
        {5, 7, "Retrieving color information... (7% complete)"},
        {6, 0, ""},
        {-1, 0, ""},
    };
    for (const Row& r : rows) {
        w->UpdateStatusBar(0, 12, 34, 0, false);
        // Panel 3 is filled by hand because a plain update leaves it empty, and its clearing would
        // then go unnoticed.
        w->sta->SetPanelText(3, QStringLiteral("30x20"));
        w->UpdateStatusBar(r.info, 12, 34, r.percent, false);
        EXPECT_EQ(Panels(), (QStringList{QString::fromUtf8(r.text), "", ""})) << r.info;
    }
}

TEST_F(StatusBarTest, PositionIsWholePixels) {
    // Rounded to the nearest pixel, not cut off: -3.6 gives -4, where a cast to int would give -3.
    w->UpdateStatusBar(0, 12.4f, -3.6f, 0, false);
    EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("12,-4"));
    // The last argument set to true empties the three panels, whatever the others say.
    w->UpdateStatusBar(0, 0, 0, 0, true);
    EXPECT_EQ(Panels(), (QStringList{"", "", ""}));
}

TEST_F(StatusBarTest, PanelsTwoAndThreeKeepTheirWidth) {
    w->SetWindowSizeTw(7560, 8205);
    // Lets the layout run, since the panel widths are not settled until the resize has been
    // handled.
    QApplication::processEvents();
    const auto* p2 = w->sta->findChild<QWidget*>(QStringLiteral("staPanel2"));
    const auto* p3 = w->sta->findChild<QWidget*>(QStringLiteral("staPanel3"));
    const auto* p1 = w->sta->findChild<QWidget*>(QStringLiteral("staPanel1"));
    ASSERT_TRUE(p1 && p2 && p3);
    EXPECT_EQ(p2->width(), TwipsToPixels(1000));
    EXPECT_EQ(p3->width(), TwipsToPixels(1000));
    EXPECT_EQ(w->sta->height(), TwipsToPixels(300));
    EXPECT_GT(p1->width(), p2->width());
    // QRect::right() is left + width - 1, hence the - 1 on the other side. The last panel must not
    // run past the end of the bar.
    EXPECT_LE(p3->geometry().right(), w->sta->width() - 1);
}

// Every tool's hint, with its condition off and on ("always" tools give the
// same text both ways).
TEST_F(StatusBarTest, ToolHints) {
    QLineEdit* text = w->txtText;
    struct Row {
        int tool;
        const char* plain;
        const char* condition;  // nullptr: the same as plain
    };
    // The texts are compared letter for letter, so a change to a hint in the bar has to be made
    // here as well.
    const Row rows[] = {
        {0, "Selects a rectangular part of the picture to move or delete",
         "Press and hold down SHIFT to select a square part"},
        {1, "Picks up a foreground color (click) or background color (right-click) from the picture for drawing", nullptr},
        {2, "Erases a partion of the picture using the selected eraser width", nullptr},
        {3, "Fills an area", nullptr},
        {4, "Draws using a pencil with the selected dot size", nullptr},
        {5, "Draws a straight line with the selected line width",
         "Press and hold down CTRL to draw a horizontal or vertical line; SHIFT to draw a 45-degree line"},
        {6, "Draws a rectangle with the selected outline width and fill style",
         "Press and hold down SHIFT to draw a square"},
        {7, "Draws an ellips with the selected outline width and fill style",
         "Press and hold down SHIFT to draw a circle"},
        {8, "Insert text into the picture", "Press ENTER or double-click to finish inserting the text"},
        {9, "Draws an arrow with the selected arrow width",
         "Press and hold down CTRL to draw a horizontal or vertical arrow; SHIFT to draw a 45-degree arrow"},
        {10, "Draws using an airbrush with the selected airbrush size", nullptr},
        {11, "Draws a rounded rectangle with the selected outline width and fill style",
         "Press and hold down SHIFT to draw a rounded-square"},
        {12, "Draws a polygon with the selected outline width and fill area",
         "Press ENTER or double-click to finish drawing the polygon"},
        {13, "Draws a bezier curve with the selected curve width",
         "Press ENTER or double-click to finish drawing the curve"},
        {14, "Apply the selected filter to the image", nullptr},
        {15, "Zoom in or zoom out the image 1.25x (press and hold down CTRL to zoom out)", nullptr},
        {16, "Draws using a brush with the selected shape", nullptr},
        {17, "Pan to see other part of the picture", nullptr},
    };
    // The condition of each tool: the text box shows (Text), a polygon is
    // open (Polygon), the curve handles show (Curve), dragging otherwise.
    auto setCondition = [&](int tool, bool on) {
        // Each call sets every condition, on for the given tool and off for the rest, so nothing
        // carries over from the row before.
        w->doc.StrokeActive = on && tool != 8 && tool != 12 && tool != 13;
        text->setVisible(on && tool == 8);
        w->doc.PolygonOpen = on && tool == 12;
        for (PictureBox* h : w->imgBezier) h->setVisible(on && tool == 13);
    };
    // Tools 0 to 17, one row each. A new tool needs a row and a new count.
    ASSERT_EQ(std::size(rows), 18u);
    for (const Row& r : rows) {
        w->doc.ToolMode = r.tool;
        for (bool on : {false, true}) {
            setCondition(r.tool, on);
            w->UpdateStatusBar(0, 0, 0, 0, false);
            // The && binds tighter than the ?:, so the condition's text is wanted only when the
            // condition is on and the tool has such a text.
            const char* want = on && r.condition ? r.condition : r.plain;
            EXPECT_EQ(w->sta->PanelText(1), QString::fromUtf8(want)) << "tool " << r.tool << (on ? ", condition" : "");
        }
        setCondition(r.tool, false);
    }
    // A fresh selection's hint goes before the dragging one.
    w->doc.ToolMode = 0;
    // With this flag set the hint is the same whether or not a drag is active, so the bar has to
    // test it before StrokeActive.
    w->doc.SelectionFresh = true;
    for (bool dragging : {false, true}) {
        w->doc.StrokeActive = dragging;
        w->UpdateStatusBar(0, 0, 0, 0, false);
        EXPECT_EQ(w->sta->PanelText(1), QStringLiteral("Press and hold down CTRL before moving the selection to copy it"));
    }
    w->doc.StrokeActive = false;
    w->doc.SelectionFresh = false;
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// Records the text panel 1 shows each time it paints.
class PaintedTexts : public QObject {
public:
    // As an event filter this sees the label's events before the label does, so the text read at a
    // paint event is the one about to be drawn.
    explicit PaintedTexts(QLabel* panel) : panel_(panel) { panel->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) texts.push_back(panel_->text());
        // False passes the event on, so the label still paints as usual.
        return false;
    }
    std::vector<QString> texts;

private:
    QLabel* panel_;
};

// A long filter runs to its end without returning to the event loop; the
// bar still paints its percentage as it counts up.
TEST_F(StatusBarTest, FilterProgressIsPaintedWhileTheFilterRuns) {
    // A hidden widget gets no paint events, so the window has to be shown first.
    w->show();
    // 15 twips make a pixel, so this asks for a picture of 800 by 600, large enough for the filter
    // to report several steps.
    w->SetCanvasSizeTw(800 * 15, 600 * 15);
    QApplication::processEvents();
    auto* panel = w->sta->findChild<QLabel*>(QStringLiteral("staPanel1"));
    ASSERT_NE(panel, nullptr);
    PaintedTexts painted(panel);
    // trigger() returns only when the filter is done, so what was painted up to here was painted
    // during the run.
    w->mnuFilters[2]->trigger();  // Brightness over the whole picture
    std::vector<QString> partial;
    for (const QString& t : painted.texts)
        if (t.startsWith(QStringLiteral("Filtering... (")) && !t.contains(QStringLiteral("(100%"))) partial.push_back(t);
    // Merely setting the label's text would only schedule a repaint, and the steps would merge
    // into one after the filter. Two or more partial values show that the bar repaints at once.
    EXPECT_GE(partial.size(), 2u) << "no percentage below 100 was painted";
    EXPECT_EQ(w->sta->PanelText(1), QStringLiteral("Filtering... (100% complete)"));
}

}  // namespace
}  // namespace qp
