// The editor window at start-up, its layout and its closing sequence.
#include <QKeySequence>
#include <set>
#include <map>
#include <functional>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "editor/StatusBar.h"
#include "editor/frmPaint.h"
#include "platform/ui/twips.h"
#include "support/scripted_questions.h"

namespace qp {

// Each test starts with a window of a known size that has not been shown; tests that need it on
// screen call show() themselves. Tests that close it declare their own ScriptedQuestions first, so
// that a question is answered from the script.
class frmPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = new frmPaint;
        w->StartUp(QString(), false);
        // Not below the 7560 x 8205 twips that the minimum-size test expects, so the layout starts
        // from a size that needs no enlarging.
        w->SetWindowSizeTw(7700, 8205);
        QApplication::processEvents();
    }
    void TearDown() override {
        w->doc.Modified = false;
        // Program() outlives the window. An element number left over from one test would make the
        // next window ask about merging when it closes.
        Program().CurrentElement = 0;
        delete w;
    }
    // Finds an action by object name; the result is null when there is none, so check it before
    // use as the caption test does.
    QAction* Action(const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); }

    frmPaint* w = nullptr;
};

TEST_F(frmPaintTest, StartUpCaptionCanvasAndHandles) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillet Photo"));
    EXPECT_EQ(w->picPaint->Left(), 840);
    EXPECT_EQ(w->picPaint->Top(), 15);
    EXPECT_EQ(w->CanvasWidthTw(), 6400);
    EXPECT_EQ(w->CanvasHeightTw(), 6000);
    // 6400 x 6000 twips is 427 x 400 pixels outside, two border pixels a side.
    EXPECT_EQ(w->picPaint->surface().Width(), 423);
    EXPECT_EQ(w->picPaint->surface().Height(), 396);
    EXPECT_EQ(w->picPaint->surface().BackColor(), 0x00C0C0C0);
    EXPECT_EQ(w->picPaint->surface().Point(10, 10), 0x00C0C0C0);
    // Handles: right middle, bottom middle, corner.
    EXPECT_EQ(w->picPaintResize[0]->Left(), 840 + 6400);
    // The middle handles sit at half the canvas size from its origin: 6000 / 2 = 3000 down for the
    // right one and 6400 / 2 = 3200 across for the bottom one. The corner handle takes both full
    // sizes.
    EXPECT_EQ(w->picPaintResize[0]->Top(), 15 + 3000);
    EXPECT_EQ(w->picPaintResize[1]->Left(), 840 + 3200);
    EXPECT_EQ(w->picPaintResize[1]->Top(), 15 + 6000);
    EXPECT_EQ(w->picPaintResize[2]->Left(), 840 + 6400);
    EXPECT_EQ(w->picPaintResize[2]->Top(), 15 + 6000);
    EXPECT_FALSE(w->doc.Modified);
    EXPECT_EQ(w->doc.BrushFilter, 2);
    // The checked item's index equals the filter number, so field and menu have to agree from the
    // start.
    EXPECT_TRUE(w->mnuFilterTools[2]->isChecked());
}

TEST_F(frmPaintTest, MenuCaptionsAndStartStates) {
    QStringList top;
    for (QAction* a : w->menuBar()->actions()) top << a->text();
    EXPECT_EQ(top, (QStringList{"&File", "&Edit", "&Window", "&Help"}));
    struct Row {
        const char* name;
        const char* caption;
        bool enabled;
        const char* shortcut;
    };
    // Undo and Redo start disabled because there is no step to go to. An empty shortcut is checked
    // as well: the item must have none.
    const Row rows[] = {
        {"mnuNew", "&New", true, "Ctrl+N"},          {"mnuOpen", "&Open", true, "Ctrl+O"},
        {"mnuSave", "&Save", true, "Ctrl+S"},        {"mnuSaveAs", "Save &As...", true, ""},
        {"mnuPrint", "&Print", true, "Ctrl+P"},      {"mnuExit", "E&xit", true, ""},
        {"mnuUndo", "&Undo", false, "Ctrl+Z"},       {"mnuRedo", "&Redo", false, "Ctrl+Y"},
        {"mnuCut", "Cu&t", false, ""},               {"mnuCopy", "&Copy", false, ""},
        {"mnuCutClip", "Cut to &Clipboard", true, "Ctrl+X"},
        {"mnuCopyToClipbrd", "To &Clipboard", true, "Ctrl+C"},
        {"mnuPaste", "&Paste From Picture", false, ""}, {"mnuPasteTrans", "Paste &Clipboard", false, ""},
        {"mnuCrop", "C&rop Picture Selection", false, ""}, {"mnuClear", "&Clear", true, ""},
        {"mnuDelete", "&Delete", false, "Del"},      {"mnuBackColor", "&Background Color", true, ""},
        {"mnuResize10", "1&0%", true, ""},            {"mnuRotate180", "By 1&80 CW / CCW", true, ""},
        {"mnuInvertColors", "&Invert Colors", true, ""}, {"mnuTopMost", "&Top Most Window", true, ""},
        {"mnuAbout", "&About Quillet Photo...", true, ""},
    };
    for (const Row& r : rows) {
        QAction* a = Action(r.name);
        // Fatal, because the checks after it use the pointer; the name tells which row is wrong.
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->isEnabled(), r.enabled) << r.name;
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut)) << r.name;
    }
    EXPECT_FALSE(Action("mnuTopMost")->isChecked());
    EXPECT_FALSE(Action("mnuPasteClip")->isVisible());
    // The Filter submenu: fourteen items with the inversion in ninth place.
    QStringList filters;
    for (QAction* a : w->mnuFilter->actions()) filters << a->text();
    // actions() also returns separators, so they would count towards the fourteen. The positions
    // below count from zero.
    ASSERT_EQ(filters.size(), 14);
    EXPECT_EQ(filters[9], QStringLiteral("&Invert Colors"));
    EXPECT_EQ(filters[8], QStringLiteral("&Grayscale"));
}

// Every menu of the bar and every shown item has an access key; the keys
// added leave each menu's keys distinct (the Edit menu's own "&Copy" and
// "&Clear", "&Redo" and "&Rotate", and the Filter menu's "B&rightness" and
// "&Replace Colors" share theirs), and the captions read as before.
TEST_F(frmPaintTest, EveryMenuAndItemHasAnAccessKey) {
    // mnemonic turns "&File" into "Alt+F" and gives an empty sequence for a caption without an
    // ampersand.
    auto key = [](const QAction* a) { return QKeySequence::mnemonic(a->text()).toString(); };
    const std::set<QString> noKeyLeft{"150%", "175%", "200%"};  // ten digits for twelve steps
    // Looked up by menu title, ampersand included; the permitted repeats hold for that menu alone.
    const std::map<QString, std::set<QString>> shared{{"&Edit", {"Alt+C", "Alt+R"}}, {"&Filter", {"Alt+R"}}};
    // A std::function captured by reference, so that the lambda can call itself for submenus.
    std::function<void(QMenu*)> check = [&](QMenu* menu) {
        // New for each menu: a submenu may use the same keys as its parent, since just the items
        // of one menu compete.
        std::map<QString, int> used;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            QString visible = a->text();
            visible.remove(QLatin1Char('&'));
            // Skipped before the counting, so these captions neither need a key nor take one.
            if (noKeyLeft.count(visible)) continue;
            EXPECT_FALSE(key(a).isEmpty()) << menu->title().toStdString() << ": " << a->text().toStdString();
            ++used[key(a)];
            if (a->menu()) check(a->menu());
        }
        const auto allowed = shared.find(menu->title());
        // A repeated key fails unless the menu is listed in shared and the key is among those
        // listed for it.
        for (const auto& [k, n] : used)
            if (n > 1 && (allowed == shared.end() || !allowed->second.count(k)))
                ADD_FAILURE() << menu->title().toStdString() << ": " << k.toStdString() << " used " << n << " times";
    };
    std::set<QString> top;
    for (QAction* a : w->menuBar()->actions()) {
        // insert reports false for a key that is already in the set, so two top menus with the
        // same key fail here.
        EXPECT_TRUE(top.insert(key(a)).second) << a->text().toStdString();
        check(a->menu());
    }
    EXPECT_EQ(top, (std::set<QString>{"Alt+F", "Alt+E", "Alt+W", "Alt+H"}));
    const std::pair<QAction*, const char*> captions[] = {
        {w->mnuWindow->menuAction(), "Window"}, {w->mnuHelp->menuAction(), "Help"}, {w->mnuExit, "Exit"},
        {w->mnuFonts, "Fonts"}, {w->mnuCrops->menuAction(), "Crops"}, {w->mnuRotate315, "By 45 CCW"},
        {w->mnuElements[9], "Element 10"}, {w->mnuMinimize, "Minimize"}, {w->mnuSystemTray, "System Tray"},
    };
    // text() returns a copy, so removing the ampersand leaves the action's own caption alone.
    for (const auto& [a, caption] : captions) EXPECT_EQ(a->text().remove(QLatin1Char('&')), QLatin1String(caption));
}

TEST_F(frmPaintTest, StatusBarAtStartUp) {
    EXPECT_EQ(w->sta->PanelText(1), QStringLiteral("Selects a rectangular part of the picture to move or delete"));
    EXPECT_EQ(w->sta->PanelText(2), QStringLiteral("0,0"));
    EXPECT_EQ(w->sta->PanelText(3), QString());
}

TEST_F(frmPaintTest, NoScrollBarsWhenTheCanvasFits) {
    // Leaves more room than the canvas of 6400 x 6000 needs. By the sums of the scroll bar test
    // below, 12000 - 255 - 1050 = 10695 wide and 10000 - 255 - 1850 = 7895 high.
    w->SetWindowSizeTw(12000, 10000);
    QApplication::processEvents();
    // The window is not shown here, so isVisible would be false in any case; isVisibleTo tells
    // whether the bar would appear together with its parent.
    EXPECT_FALSE(w->vscPaint->isVisibleTo(w->client));
    EXPECT_FALSE(w->hscPaint->isVisibleTo(w->client));
    EXPECT_FALSE(w->fraScroll->isVisibleTo(w->client));
    // Palette and color bar follow the inner height.
    const int inner = w->InnerHeightTw();
    EXPECT_EQ(TwipsOf(w->fraTools).height, inner - 1100);
    EXPECT_EQ(TwipsOf(w->fraColor).top, inner - 1110);
    EXPECT_EQ(TwipsOf(w->fraColor).width, w->WindowWidthTw() - 90);
}

TEST_F(frmPaintTest, BothBarsAndCornerWhenTheCanvasDoesNotFit) {
    w->SetCanvasSizeTw(20000, 20000);
    // Called directly to lay out the bars for the new canvas size without waiting for a resize
    // event.
    w->Form_Resize();
    ASSERT_TRUE(w->vscPaint->isVisibleTo(w->client));
    ASSERT_TRUE(w->hscPaint->isVisibleTo(w->client));
    EXPECT_TRUE(w->fraScroll->isVisibleTo(w->client));
    EXPECT_EQ(TwipsOf(w->fraScroll).left, TwipsOf(w->vscPaint).left);
    EXPECT_EQ(TwipsOf(w->fraScroll).top, TwipsOf(w->hscPaint).top);
    const int winW = w->WindowWidthTw(), winH = w->WindowHeightTw();
    EXPECT_EQ(w->hscPaint->maximum(), CInt((20000 - (winW - 255 - 1050)) / 10.0));
    // The range is the hidden part of the canvas in steps of 10 twips. For a window 8205 high,
    // 8205 - 255 - 1850 = 6100 are visible and (20000 - 6100) / 10 = 1390.
    EXPECT_EQ(w->vscPaint->maximum(), CInt((20000 - (winH - 255 - 1850)) / 10.0));
    EXPECT_EQ(TwipsOf(w->vscPaint).top, 400);
    // Scrolling: value v puts the canvas at top -10 v and left 855 - 10 v.
    w->vscPaint->setValue(37);
    w->hscPaint->setValue(12);
    EXPECT_EQ(w->picPaint->Top(), -370);
    EXPECT_EQ(w->picPaint->Left(), 855 - 120);
    // The handles move with the canvas; otherwise they would come away from its edges while
    // scrolling.
    EXPECT_EQ(w->picPaintResize[1]->Top(), -370 + 20000);
}

TEST_F(frmPaintTest, MinimumSizeTimerEnlargesATooSmallWindow) {
    w->SetWindowSizeTw(6000, 6000);
    QApplication::processEvents();
    EXPECT_TRUE(w->tmrResize->isActive());
    // Still too small at this point: the window is not enlarged during the resize but later, when
    // the timer fires.
    EXPECT_LT(w->WindowWidthTw(), 7560);
    // qWait keeps the event loop running, which the timer needs in order to fire.
    QTest::qWait(400);
    EXPECT_FALSE(w->tmrResize->isActive());
    EXPECT_GE(w->WindowWidthTw(), 7560);
    EXPECT_GE(w->WindowHeightTw(), 8205);
}

TEST_F(frmPaintTest, ResizeHandleDragChangesTheCanvasNeverToZero) {
    w->show();
    QApplication::processEvents();
    PictureBox* h = w->picPaintResize[2];
    QTest::mousePress(h, Qt::LeftButton, {}, QPoint(2, 2));
    // 10 pixels right and 20 down. At 15 twips a pixel this makes the canvas 150 wider and 300
    // higher.
    QTest::mouseMove(h, QPoint(12, 22));
    QTest::mouseRelease(h, Qt::LeftButton, {}, QPoint(12, 22));
    EXPECT_EQ(w->CanvasWidthTw(), 6400 + 150);
    EXPECT_EQ(w->CanvasHeightTw(), 6000 + 300);
    EXPECT_TRUE(w->doc.Modified);  // recorded
    // The width handle dragged far to the left stops before zero.
    w->doc.Modified = false;
    PictureBox* h0 = w->picPaintResize[0];
    QTest::mousePress(h0, Qt::LeftButton, {}, QPoint(2, 2));
    // 1000 pixels are 15000 twips, more than the whole width of 6550.
    QTest::mouseMove(h0, QPoint(2 - 1000, 2));
    QTest::mouseRelease(h0, Qt::LeftButton, {}, QPoint(2 - 1000, 2));
    // The width left by the first drag: the excessive one changes nothing and records no step.
    EXPECT_EQ(w->CanvasWidthTw(), 6550);
    EXPECT_FALSE(w->doc.Modified);
}

TEST_F(frmPaintTest, PressAndReleaseOnAHandleRecordsNothing) {
    w->show();
    PictureBox* h = w->picPaintResize[1];
    QTest::mousePress(h, Qt::LeftButton, {}, QPoint(2, 2));
    // Released where it was pressed, so the size is the same and there is no change to record.
    QTest::mouseRelease(h, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(w->doc.Modified);
    EXPECT_EQ(w->CanvasHeightTw(), 6000);
}

TEST_F(frmPaintTest, ResizeKeepsTheImage) {
    Surface& s = w->picPaint->surface();
    s.State().drawMode = DrawMode::CopyPen;
    s.PSet(5, 5, 0x000000FF);
    w->SetCanvasSizeTw(3000, 3000);
    // (5, 5) lies within the smaller canvas and survives both changes. (500, 500) is outside 3000
    // twips (200 pixels) but inside 9000 (600 pixels), so it belongs to the area added here and
    // must be background.
    w->SetCanvasSizeTw(9000, 9000);
    EXPECT_EQ(s.Point(5, 5), 0x000000FF);
    EXPECT_EQ(s.Point(500, 500), 0x00C0C0C0);
}

TEST_F(frmPaintTest, FitToPicture) {
    w->show();
    // A canvas of at most 6330 x 5970 gives the minimum window.
    w->SetCanvasSizeTw(6330, 5970);
    w->Command2_Click();
    QApplication::processEvents();
    EXPECT_EQ(w->WindowWidthTw(), 7560);
    EXPECT_EQ(w->WindowHeightTw(), 8205);
    // The start-up canvas (6400 x 6000) fits with 1500 and 2000 twips to
    // spare, to the nearest whole pixel.
    w->SetCanvasSizeTw(6405, 6000);
    // The sizes are read without running events in between, because the height lies below the 8205
    // that the minimum-size timer restores.
    w->Command2_Click();
    EXPECT_EQ(w->WindowWidthTw(), 6405 + 1500);
    // 8000 / 15 is 533.33 pixels; 533 whole pixels are 7995 twips. The width needs no correction,
    // as 7905 / 15 is exactly 527.
    EXPECT_EQ(w->WindowHeightTw(), 6000 + 2000 - 5);
}

// The menu item toggles, and the check box has to follow it both ways.
TEST_F(frmPaintTest, KeepOnTopFollowsTheMenuItem) {
    w->mnuTopMost->trigger();
    EXPECT_TRUE(w->IsTopMost());
    EXPECT_TRUE(w->Check1->isChecked());
    w->mnuTopMost->trigger();
    EXPECT_FALSE(w->IsTopMost());
    EXPECT_FALSE(w->Check1->isChecked());
}

TEST_F(frmPaintTest, ClosingUnmodifiedAsksNothing) {
    test::ScriptedQuestions q;
    w->show();
    // close() returns false when the window refuses, so this also shows that nothing held it back.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(q.messages.empty());
}

TEST_F(frmPaintTest, ClosingModifiedAsksAndCancelKeepsTheWindow) {
    test::ScriptedQuestions q;
    w->show();
    // Set without drawing: the flag alone decides whether the save question comes.
    w->doc.Modified = true;
    q.answers = {AnswerCancel};
    EXPECT_FALSE(w->close());
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, QStringLiteral("Do you want to save the changes?"));
    EXPECT_EQ(q.messages[0].title, QStringLiteral("Quillet Photo"));
    EXPECT_EQ(q.messages[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_TRUE(w->isVisible());
    // The same window again: a cancelled close must leave it able to close later.
    q.answers = {AnswerNo};
    EXPECT_TRUE(w->close());
}

TEST_F(frmPaintTest, SaveAbandonedAfterYesKeepsTheWindowOpen) {
    test::ScriptedQuestions q;
    w->show();
    w->doc.Modified = true;
    // Yes starts a save. The picture has no file name yet, so the save opens the Save As dialog,
    // and cancelling that has to stop the closing too, or the drawing would be lost.
    q.answers = {AnswerYes};
    q.files = {std::nullopt};  // the Save As dialog is cancelled
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->doc.Modified);
}

TEST_F(frmPaintTest, CurrentElementAsksMergeFirst) {
    test::ScriptedQuestions q;
    w->show();
    // Modified is still false, so the merge question is the one message to expect. Cancel there
    // keeps the window open, and No lets it close.
    Program().CurrentElement = 1;
    q.answers = {AnswerCancel};
    EXPECT_FALSE(w->close());
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, QStringLiteral("Do you want Merge Layers?"));
    q.answers = {AnswerNo};
    EXPECT_TRUE(w->close());
}

}  // namespace qp
