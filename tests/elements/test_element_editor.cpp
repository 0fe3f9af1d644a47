// The element editor window: the editor with the element editor's looks,
// "Options" pop-up, layout, clipboard, file and key rules, and its lifecycle
// next to the main editor. The clipboard is scripted.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "capture/frmCapture.h"
#include "editor/StatusBar.h"
#include "elements/TransPicBox.h"
#include "elements/frmPainted.h"
#include "files/picturefile.h"
#include "history/ImageHistory.h"
#include "platform/folders.h"
#include "platform/pixel_map.h"
#include "platform/ui/twips.h"
#include "selection/clipboardpicture.h"
#include "selection/ctlClipboard.h"
#include "support/scripted_clipboard.h"
#include "support/scripted_questions.h"
#include "support/scripted_screen.h"

namespace qp::test {
namespace {

// Neighbouring pixels differ, so a shift by one column or row shows up in a comparison. The seed
// is added to red and three times over to green: with seed 2, pixel (0, 0) is (2, 6, 17). Blue
// stays between 17 and 80, so no pixel equals the grey 0xC0C0C0 of a blank canvas or plain white,
// and holes can be told from picture.
QImage Pattern(int w, int h, int seed = 0) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 37 + seed) & 0xff, (y * 53 + 3 * seed) & 0xff, 0x11 + ((x + y) & 0x3f)));
    return img;
}

// The captions of a menu's visible entries in order ("-" for a separator).
QStringList Shown(const QMenu* m) {
    // A submenu appears under its own caption, as its menu action is one of the actions. The
    // visibility tested is the action's own setting, so the menu need not be open.
    QStringList out;
    for (const QAction* a : m->actions())
        if (a->isVisible()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Closes from the topmost pop-up down, as a submenu and its parent are separate pop-up widgets.
void ClosePopups() {
    while (QWidget* p = QApplication::activePopupWidget()) p->close();
}

// Runs the deletion of windows released by their close.
void ReleaseClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

// The fixture owns a main editor for the length of a test, while the element editor is opened by
// the test itself and belongs to its own lifecycle: closing it schedules its deletion. Program()
// holds state shared by both windows and outlasts a test, so TearDown puts it back.
class ElementEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        clipboard.content.clear();
        main = new frmPaint;
        main->StartUp(QString(), false);
        main->SetWindowSizeTw(7700, 8205);
        QApplication::processEvents();
    }
    // The order matters. An element editor still open is closed and deleted while the main editor
    // exists, because closing it hands the picture back to an element of that editor. Loaded() is
    // asked instead of e, which may point to a window already deleted.
    void TearDown() override {
        ClosePopups();
        if (frmPainted* open = frmPainted::Loaded()) open->close();
        ReleaseClosed();
        main->doc.Modified = false;
        // Reset by hand, as this state is not part of the window deleted below and would reach the
        // next test.
        Program().CurrentElement = 0;
        Program().EditingElement = false;
        delete main;
    }

    // "Edit Element" as the main editor runs it.
    frmPainted* OpenEditor() {
        // Set before the window opens, as this helper calls Open directly instead of going through
        // the menu entry. Closing the editor clears the flag again.
        Program().EditingElement = true;
        e = frmPainted::Open(main, false);
        QApplication::processEvents();
        return e;
    }
    // The reference goes into the open editor's canvas, so it must not be kept beyond the closing
    // of that window.
    Surface& Canvas() { return e->picPaint->surface(); }
    // Turns a pixel of the picture into a point of the canvas widget, whose coordinates include
    // the border. With a border of 2, pixel (10, 10) is widget point (12, 12).
    QPoint At(int x, int y) const {
        const int b = e->picPaint->BorderWidth();
        return QPoint(x + b, y + b);
    }
    // A Select Area drag on the element editor's canvas.
    void Select(QPoint from, QPoint to) {
        // The selected area is what lies inside the dragged frame, without the frame's own lines:
        // a drag from (10, 10) to (20, 30) takes columns 11 to 19 and rows 11 to 29, a picture of
        // 9 by 19 pixels.
        QTest::mousePress(e->picPaint, Qt::LeftButton, {}, At(from.x(), from.y()));
        QTest::mouseMove(e->picPaint, At(to.x(), to.y()));
        QTest::mouseRelease(e->picPaint, Qt::LeftButton, {}, At(to.x(), to.y()));
        // A fatal failure here leaves this helper alone; the calling test goes on.
        ASSERT_TRUE(e->SelectionShown());
    }
    // Gives the element editor's canvas a known picture as its history start.
    QImage PaintPattern() {
        // Writing into the image bypasses the drawing calls, so the surface has to be marked dirty
        // and the canvas refreshed before the change can show.
        Canvas().Image() = Pattern(Canvas().Width(), Canvas().Height());
        Canvas().MarkAllDirty();
        e->picPaint->Refresh();
        // Makes the pattern the base of the history, at buffer position 0. Without this an undo
        // would go back to a picture from before the pattern.
        e->ResetImageBuffer();
        // The returned picture serves as the "before" image, which later edits of the canvas must
        // not alter.
        return Canvas().Snapshot();
    }

    ScriptedClipboard clipboard;
    // Created in SetUp and deleted in TearDown; it must outlive the element editor opened on it.
    frmPaint* main = nullptr;
    // Not owned by the fixture. It dangles once the window is closed and ReleaseClosed has run,
    // unless the test sets it again.
    frmPainted* e = nullptr;
};

// --- looks and menu ----------------------------------------------------------------

TEST_F(ElementEditorTest, OptionsPopUpIsTheWholeMenuWithExactlyTheListedEntries) {
    OpenEditor();
    EXPECT_EQ(e->menuWidget(), nullptr);  // no menu bar
    EXPECT_EQ(e->findChild<QMenuBar*>(), nullptr);
    ASSERT_NE(e->mnuPoopup, nullptr);
    EXPECT_EQ(e->mnuPoopup->title(), QStringLiteral("Options"));
    EXPECT_EQ(Shown(e->mnuPoopup), (QStringList{"&Edit", "Crops", "Re&size", "&Flip /  Rotate", "&Filter", "-",
                                                 "&Return with Changes"}));
    EXPECT_EQ(Shown(e->mnuEdit), (QStringList{"&Undo", "&Redo", "Background Color", "-", "Cu&t", "&Copy",
                                              "&Paste", "&Clear", "&Delete"}));
    EXPECT_EQ(Shown(e->mnuCut), (QStringList{"Cut to Picture Buffer", "Cut to Clipboard", "Cut to Both"}));
    EXPECT_EQ(Shown(e->mnuCopy), (QStringList{"To Picture Buffer", "To Clipboard", "To Both"}));
    EXPECT_EQ(Shown(e->mnuPPaste), (QStringList{"&Paste From Picture", "Paste From Clipboard"}));
    EXPECT_EQ(Shown(e->mnuCrops), (QStringList{"C&rop Picture Selection", "Crop From Desktop"}));
    EXPECT_EQ(Shown(e->mnuResize), (QStringList{"25%", "50%", "75%", "125%", "150%", "175%", "200%"}));
    // The separator at the end is expected: Shown lists a visible separator even when no visible
    // entry follows it.
    EXPECT_EQ(Shown(e->mnuRotate), (QStringList{"&Horizontal", "&Vertical", "By 45 CW", "By 90 CW", "By 135 CW",
                                                "By 180 CW / CCW", "By 135 CCW", "By 90 CCW", "By 45 CCW", "-"}));
    EXPECT_EQ(Shown(e->mnuFilter), Shown(main->mnuFilter));
    // Guards the comparison above, which two empty lists would also pass.
    EXPECT_EQ(Shown(e->mnuFilter).size(), 14);

    // Hidden entries exist but offer nothing.
    QStringList hidden;
    for (const QAction* a : e->mnuPoopup->actions())
        if (!a->isVisible()) hidden << a->text();
    EXPECT_TRUE(hidden.contains(QStringLiteral("&File")));
    EXPECT_TRUE(hidden.contains(QStringLiteral("Merge All Elements")));
    EXPECT_FALSE(e->mnuPasteTrans->isVisible());
    EXPECT_EQ(e->mnuPasteTrans->text(), QStringLiteral("Paste From Clip w/ Transparency"));
    EXPECT_FALSE(e->mnuCropTrans->isVisible());
}

TEST_F(ElementEditorTest, OptionsEntriesStartStatesAndShortcuts) {
    OpenEditor();
    struct Row {
        QAction* item;
        bool enabled;
        const char* shortcut;
    };
    // A submenu and its entries are enabled separately: Cut and Copy are disabled as a whole at
    // the start, while the entries inside them that carry Ctrl+X and Ctrl+C are enabled.
    const Row rows[] = {
        {e->mnuUndo, false, "Ctrl+Z"},
        {e->mnuRedo, false, "Ctrl+Y"},
        {e->mnuBackColor, true, ""},
        {e->mnuCut->menuAction(), false, ""},
        {e->mnuCutClip, true, "Ctrl+X"},
        {e->mnuCopy->menuAction(), false, ""},
        {e->mnuCopyToClipbrd, true, "Ctrl+C"},
        {e->mnuPPaste->menuAction(), true, ""},
        {e->mnuPaste, false, ""},
        {e->mnuPasteClip, false, "Ctrl+V"},
        {e->mnuClear, true, ""},
        {e->mnuDelete, false, "Del"},
        {e->mnuCrop, false, ""},
        {e->mnuCropSkerrow, true, ""},
        {e->mnuReturn, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item->text().toStdString());
        EXPECT_EQ(r.item->isEnabled(), r.enabled);
        // toString() uses Qt's portable form by default, so the expected text is the same on every
        // platform; an action without a shortcut gives an empty string.
        EXPECT_EQ(r.item->shortcut().toString(), QString::fromLatin1(r.shortcut));
    }
}

TEST_F(ElementEditorTest, FilterBrushPopUpOffersWaveOnlyInTheElementEditor) {
    OpenEditor();
    QStringList mainShown = Shown(main->mnuTFilter), shown = Shown(e->mnuTFilter);
    EXPECT_FALSE(mainShown.contains(QStringLiteral("&Wave")));
    EXPECT_EQ(shown.last(), QStringLiteral("&Wave"));
    // With the last entry taken off, the rest must match the main editor's list in both content
    // and order.
    shown.removeLast();
    EXPECT_EQ(shown, mainShown);
}

TEST_F(ElementEditorTest, ControlsDifferFromTheMainEditor) {
    OpenEditor();
    EXPECT_EQ(e->objectName(), QStringLiteral("frmPainted"));
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Quillet Photo"));
    // No keep-on-top switch, no minimum-size timer.
    EXPECT_EQ(e->Check1, nullptr);
    // A search without a name covers children at any depth, so this rules out a check box anywhere
    // in the window, beyond the null Check1.
    EXPECT_EQ(e->findChild<QCheckBox*>(), nullptr);
    EXPECT_EQ(e->tmrResize, nullptr);
    EXPECT_EQ(e->findChild<QTimer*>(QStringLiteral("tmrResize")), nullptr);
    // Fit to Picture: other place, no tooltip.
    const TwRect fit = TwipsOf(e->Command2);
    // At 15 twips a pixel these are whole pixels (5175 is 345, 180 is 12, 1005 is 67, 555 is 37),
    // so the conversion from pixels back to twips gives exact numbers.
    EXPECT_EQ((std::array{fit.left, fit.top, fit.width, fit.height}), (std::array{5175, 180, 1005, 555}));
    EXPECT_TRUE(e->Command2->toolTip().isEmpty());
    EXPECT_EQ(main->Command2->toolTip(), QStringLiteral("Fit to Picture"));
    // The return button, with a picture, in the color bar; the watcher too.
    ASSERT_NE(e->Command3a, nullptr);
    EXPECT_EQ(e->Command3a->parentWidget(), e->fraColor);
    const TwRect ret = TwipsOf(e->Command3a);
    EXPECT_EQ((std::array{ret.left, ret.top, ret.width, ret.height}), (std::array{4500, 195, 465, 525}));
    EXPECT_FALSE(e->Command3a->icon().isNull());
    EXPECT_EQ(main->Command3a, nullptr);
    EXPECT_EQ(e->ctlClipboard1->parentWidget(), e->fraColor);
    // No elements of its own.
    EXPECT_FALSE(e->picPaint->findChild<QWidget*>(QStringLiteral("TransPicBox1")));
}

TEST_F(ElementEditorTest, PanelsAreWhiteWhereTheMainEditorsAreNot) {
    OpenEditor();
    main->show();
    QApplication::processEvents();
    // An empty spot of the color bar, right of the buttons, and of the palette
    // below the tool buttons.
    const QPoint bar(TwipsToPixels(6500), TwipsToPixels(90));
    const QPoint palette(TwipsToPixels(400), TwipsToPixels(3500));
    // The frames are named by pointers to members of frmPaint, which work on both windows because
    // the element editor is derived from it. Each frame is paired with a spot free of controls.
    for (auto [frame, spot] : {std::pair{&frmPaint::fraColor, bar}, std::pair{&frmPaint::fraTools, palette}}) {
        EXPECT_EQ((e->*frame)->grab().toImage().pixelColor(spot), QColor(Qt::white));
        EXPECT_NE((main->*frame)->grab().toImage().pixelColor(spot), QColor(Qt::white));
    }
    // A tool button's face beside its picture, pressed and not.
    for (int tool : {0, 5}) {
        SCOPED_TRACE(tool);
        const QPoint face(3, e->optTools[tool]->height() / 2);
        // Tool 0 is the pressed one after opening, so its face must not be white, while that of
        // tool 5 must be. Comparing with tool != 0 states both cases in one line.
        EXPECT_EQ(e->optTools[tool]->grab().toImage().pixelColor(face) == QColor(Qt::white), tool != 0);
        EXPECT_NE(main->optTools[tool]->grab().toImage().pixelColor(face), QColor(Qt::white));
    }
    EXPECT_EQ(e->label3->grab().toImage().pixelColor(5, 5), QColor(Qt::white));
}

// --- opening ----------------------------------------------------------------------------

TEST_F(ElementEditorTest, OpensAtTheTopLeftWithTheRestoredSizeAndAFreshDocument) {
    Program().CurrentElement = 0;
    OpenEditor();
    EXPECT_EQ(e->pos(), QPoint(0, 0));
    // The main editor was set to 7700 wide in SetUp, so 7560 can't have been taken over from it.
    EXPECT_EQ(e->WindowWidthTw(), 7560);
    EXPECT_EQ(e->WindowHeightTw(), 8205);
    EXPECT_EQ(TwipsOf(e->vscPaint).top, 0);
    EXPECT_EQ(TwipsOf(main->vscPaint).top, 270);
    EXPECT_EQ(e->doc.ToolMode, 0);
    EXPECT_TRUE(e->optTools[0]->isChecked());
    EXPECT_FALSE(e->doc.Modified);
    EXPECT_FALSE(e->mnuUndo->isEnabled());
    EXPECT_TRUE(Program().EditingElement);
    // A blank picture of the start size.
    EXPECT_EQ(e->CanvasWidthTw(), 6400);
    EXPECT_EQ(e->CanvasHeightTw(), 6000);
    EXPECT_EQ(Canvas().Point(10, 10), 0x00C0C0C0);
}

TEST_F(ElementEditorTest, OpeningLeavesTheCurrentElementAndASecondOpenShowsTheSameWindow) {
    Program().CurrentElement = 0;
    OpenEditor();
    // A marker: loading the document again would put the tool back to 0, as a fresh editor starts
    // with that tool.
    e->doc.ToolMode = 4;
    EXPECT_EQ(frmPainted::Open(main, false), e);
    EXPECT_EQ(e->doc.ToolMode, 4);  // not loaded again
    e->close();
    ReleaseClosed();
    // Loaded() has to report null once the window is gone, or the next Open would hand out a
    // deleted window.
    EXPECT_EQ(frmPainted::Loaded(), nullptr);

    // The main editor's start resets the current element; the element
    // editor's does not.
    Program().CurrentElement = 3;
    frmPaint other;
    // Constructing the window is enough for the reset; StartUp has not been called on it.
    EXPECT_EQ(Program().CurrentElement, 0);
    // Set again, as the construction above has just cleared it.
    Program().CurrentElement = 3;
    OpenEditor();
    EXPECT_EQ(Program().CurrentElement, 3);
    EXPECT_NE(e, nullptr);
}

// --- layout ------------------------------------------------------------------------------

TEST_F(ElementEditorTest, ALowWindowTakesTheFloorHeightAtOnceAndThePaletteFollowsTheWindow) {
    OpenEditor();
    struct Case {
        int height, expected;
    };
    // Twips in whole pixels.
    auto whole = [](int tw) { return PixelsToTwips(TwipsToPixels(tw)); };
    // Covers a height below the floor, the floor itself and two above it. 2800 is not a multiple
    // of 15, so the expectation goes through whole(), which gives the height a window on the pixel
    // grid can really have.
    for (const Case c : {Case{2000, 2800}, Case{2800, 2800}, Case{6000, 6000}, Case{9000, 9000}}) {
        SCOPED_TRACE(c.height);
        e->SetWindowSizeTw(7560, c.height);
        QApplication::processEvents();
        // Called directly so that the layout is brought up to date for the new size before the
        // panels are measured.
        e->Form_Resize();
        EXPECT_EQ(e->WindowHeightTw(), whole(c.expected));
        // Both positions are derived from the inner height, so the palette grows and shrinks with
        // the window and the color bar keeps its distance from the bottom.
        EXPECT_EQ(TwipsOf(e->fraTools).height, e->InnerHeightTw() - 900);
        EXPECT_EQ(TwipsOf(e->fraColor).top, e->InnerHeightTw() - 1110);
    }
    // A narrow window is laid out as it is.
    e->SetWindowSizeTw(4000, 8205);
    QApplication::processEvents();
    e->Form_Resize();
    EXPECT_EQ(e->WindowWidthTw(), whole(4000));
    // The width has no floor like the height: 4000 stays, apart from rounding to pixels, and the
    // color bar ends up 90 twips narrower than the window.
    EXPECT_EQ(TwipsOf(e->fraColor).width, whole(4000) - 90);
}

TEST_F(ElementEditorTest, WithBothBarsTheVerticalBarKeepsItsTopAndReachesFiftyLower) {
    OpenEditor();
    for (frmPaint* w : {static_cast<frmPaint*>(e), main}) {
        w->SetCanvasSizeTw(20000, 20000);
        w->Form_Resize();
        ASSERT_TRUE(w->vscPaint->isVisibleTo(w->client));
        ASSERT_TRUE(w->hscPaint->isVisibleTo(w->client));
    }
    // Measured on the element editor but used for the main editor as well, so the expectations
    // below also rely on both windows having bars of equal height.
    const int hBar = TwipsOf(e->hscPaint).height, colorBar = TwipsOf(e->fraColor).height;
    EXPECT_EQ(TwipsOf(e->vscPaint).height, e->InnerHeightTw() - colorBar - hBar + 50);
    EXPECT_EQ(TwipsOf(e->vscPaint).top, 0);
    // For the same inner height the main editor's bar is 350 twips shorter, as it ends its formula
    // with -300 instead of +50. Its top also moves, from 270 to 400, while the element editor's
    // stays at 0.
    EXPECT_EQ(TwipsOf(main->vscPaint).height, main->InnerHeightTw() - colorBar - hBar - 300);
    EXPECT_EQ(TwipsOf(main->vscPaint).top, 400);
}

// --- clipboard -----------------------------------------------------------------------------

TEST_F(ElementEditorTest, ToClipboardPlacesTheFloatingPictureAloneWithoutEmptyingFirst) {
    OpenEditor();
    const QImage before = PaintPattern();
    Select({10, 10}, {20, 30});
    e->mnuCopyToClipbrd->trigger();
    // One offer and no separate clearing: the new content replaces the old without an emptying
    // step before it.
    EXPECT_EQ(clipboard.clears, 0);
    EXPECT_EQ(clipboard.offers, 1);
    // The inside of the dragged frame: 9 columns from 11 and 19 rows from 11. Both sides are
    // brought to RGB32 so that a different pixel format alone doesn't count as a difference.
    EXPECT_TRUE(SameImage(before.copy(11, 11, 9, 19), ReadClipboardBitmap().image.convertToFormat(QImage::Format_RGB32)));
    // The buffer and the menu items are left alone.
    EXPECT_TRUE(e->picClipboard->surface().Picture().isNull());
    // The copy puts a bitmap on the clipboard, yet the item stays disabled, because it is the
    // watcher that enables it and not the copy command.
    EXPECT_FALSE(e->mnuPaste->isEnabled());
    EXPECT_FALSE(e->mnuPasteClip->isEnabled());
    EXPECT_TRUE(e->SelectionShown());
}

TEST_F(ElementEditorTest, CutToClipboardIsDeleteThenTheCopy) {
    OpenEditor();
    const QImage before = PaintPattern();
    Select({10, 10}, {20, 30});
    const int pos = e->History().BufferPos();
    QTest::keyClick(e->picPaint, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(e->SelectionShown());
    // The cut counts as exactly one step, so a single undo covers it.
    EXPECT_EQ(e->History().BufferPos(), pos + 1);
    // Pixel (15, 15) lies inside the cut area of columns 11 to 19 and rows 11 to 29.
    EXPECT_EQ(Canvas().Point(15, 15), e->BackColor());  // the hole
    EXPECT_EQ(clipboard.clears, 0);
    EXPECT_TRUE(SameImage(before.copy(11, 11, 9, 19), ReadClipboardBitmap().image.convertToFormat(QImage::Format_RGB32)));
    EXPECT_TRUE(e->picClipboard->surface().Picture().isNull());
    EXPECT_FALSE(e->mnuPaste->isEnabled());
}

TEST_F(ElementEditorTest, ToBothFillsClipboardAndBufferAndEnablesPasteFromPicture) {
    OpenEditor();
    const QImage before = PaintPattern();
    Select({10, 10}, {20, 30});
    e->mnuCopyToBoth->trigger();
    EXPECT_TRUE(SameImage(before.copy(11, 11, 9, 19), ReadClipboardBitmap().image.convertToFormat(QImage::Format_RGB32)));
    EXPECT_TRUE(SameImage(before.copy(11, 11, 9, 19), e->picClipboard->surface().Image()));
    // The picture buffer is now filled, which enables its paste entry. The clipboard's entry is
    // left to the watcher.
    EXPECT_TRUE(e->mnuPaste->isEnabled());
    EXPECT_FALSE(e->mnuPasteClip->isEnabled());
}

TEST_F(ElementEditorTest, WatcherEnablesPasteFromClipboardExactlyWhenABitmapIsOffered) {
    OpenEditor();
    ctlClipboard& watcher = *e->ctlClipboard1;
    EXPECT_FALSE(watcher.Started());
    clipboard.ForeignCopy(Pattern(6, 6));
    EXPECT_FALSE(e->mnuPasteClip->isEnabled());  // not started: no notice
    // The double click makes the watcher look at what is offered at that moment. The bitmap has
    // been there since before, so no new copy is needed.
    QTest::mouseDClick(&watcher, Qt::LeftButton);
    EXPECT_TRUE(e->mnuPasteClip->isEnabled());
    clipboard.ForeignCopy("text/plain", "words");
    // The same action must also switch the item off again, now that text has replaced the bitmap.
    QTest::mouseDClick(&watcher, Qt::LeftButton);
    EXPECT_FALSE(e->mnuPasteClip->isEnabled());
}

TEST_F(ElementEditorTest, ActivationOnlyFocusesTheCanvasAndLeavesThePasteItems) {
    OpenEditor();
    clipboard.ForeignCopy(Pattern(6, 6));
    // A third window takes the activation first, so that both editors go through a real change
    // from inactive to active.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    // The element editor comes last, as the checks below expect it to be the active window with
    // the focus on its canvas.
    for (frmPaint* w : {main, static_cast<frmPaint*>(e)}) {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }
    EXPECT_TRUE(e->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), e->picPaint);
    EXPECT_FALSE(e->mnuPasteClip->isEnabled());
    EXPECT_TRUE(main->mnuPasteTrans->isEnabled());  // the main editor looks at every activation
}

TEST_F(ElementEditorTest, CtrlVPastesAlthoughTheMenuItemIsDisabled) {
    OpenEditor();
    PaintPattern();
    const QImage offered = Pattern(8, 6, 5);
    struct Case {
        const char* name;
        QWidget* target;
    };
    const Case cases[] = {
        {"on the canvas", e->picPaint},
        {"on a tool button", e->optTools[4]},
        {"on the window itself", e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e->picPaint_DblClick();  // drops what an earlier row pasted
        clipboard.ForeignCopy(offered);
        // A disabled action's shortcut doesn't fire, so the paste that follows must come from the
        // window's own key handling.
        ASSERT_FALSE(e->mnuPasteClip->isEnabled());
        c.target->setFocus();
        QTest::keyClick(c.target, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(e->SelectionShown());
        // The paste lands in the top left corner with the size of the offered picture, 8 by 6.
        EXPECT_EQ(e->SelectionRect(), QRect(0, 0, 8, 6));
        EXPECT_TRUE(SameImage(offered, e->picSelect->surface().Image()));
        EXPECT_TRUE(e->doc.ClipboardPasteFloating);
    }
}

TEST_F(ElementEditorTest, CtrlZTypedOnTheWindowUndoesOneStep) {
    OpenEditor();
    const QImage before = PaintPattern();
    e->mnuFilters[9]->trigger();  // "&Invert Colors": one step
    ASSERT_EQ(e->History().BufferPos(), 1);
    // With the focus on a tool button the key isn't sent to the canvas, so the undo has to work
    // for the window as a whole.
    e->optTools[4]->setFocus();
    QTest::keyClick(e->optTools[4], Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e->History().BufferPos(), 0);
    EXPECT_TRUE(SameImage(before, Canvas().Snapshot()));
}

// --- files and filters -----------------------------------------------------------------------

TEST_F(ElementEditorTest, NewAsksNoQuestionAndALargePictureIsNotOfferedForShrinking) {
    ScriptedQuestions questions;  // any question would fail the test
    OpenEditor();
    PaintPattern();
    // Marks unsaved work, the state in which a question about saving would be due.
    e->doc.Modified = true;
    e->mnuNew_Click();
    EXPECT_FALSE(e->doc.Modified);
    EXPECT_EQ(Canvas().Point(5, 5), e->BackColor());

    const QSize screen = e->screen()->geometry().size();
    const QString path = ProgramFolder() + QStringLiteral("/large.bmp");
    // Ten pixels wider than the screen, so the file is too large to show whole whatever screen the
    // test runs on.
    ASSERT_TRUE(SaveBitmapFile(Pattern(screen.width() + 10, 20), path).ok);
    ASSERT_TRUE(e->OpenFileOnCanvas(path, true, true));
    EXPECT_EQ(Canvas().Width(), screen.width() + 10);
    EXPECT_TRUE(questions.messages.empty());
}

TEST_F(ElementEditorTest, FilterProgressCountsUpInTheMainEditorsStatusBar) {
    OpenEditor();
    PaintPattern();
    QStringList mainTexts, ownTexts;
    // Blur reports after each column.
    e->ApplyFilter(1);
    // Read after the filter has returned, so the text checked is the last one left in the panel.
    mainTexts << main->sta->PanelText(1);
    ownTexts << e->sta->PanelText(1);
    EXPECT_TRUE(mainTexts.first().startsWith(QStringLiteral("Filtering... ("))) << mainTexts.first().toStdString();
    EXPECT_FALSE(ownTexts.first().startsWith(QStringLiteral("Filtering...")));
}

// --- closing -------------------------------------------------------------------------------

TEST_F(ElementEditorTest, EveryWayOfClosingAsksNothingEndsTheEditingAndReleasesTheWindow) {
    ScriptedQuestions questions;
    const std::pair<const char*, std::function<void(frmPainted*)>> ways[] = {
        {"the close box", [](frmPainted* w) { w->close(); }},
        {"Return with Changes", [](frmPainted* w) { w->mnuReturn->trigger(); }},
        {"Command3a", [](frmPainted* w) { QTest::mouseClick(w->Command3a, Qt::LeftButton); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        // Hidden beforehand, so that finding it visible at the end proves that closing the element
        // editor brought it back.
        main->hide();
        OpenEditor();
        e->doc.Modified = true;
        // Becomes null when the window is deleted, which tells a deleted window from one that is
        // merely hidden.
        QPointer<frmPainted> watched = e;
        close(e);
        ReleaseClosed();
        EXPECT_TRUE(watched.isNull());
        EXPECT_EQ(frmPainted::Loaded(), nullptr);
        EXPECT_FALSE(Program().EditingElement);
        EXPECT_TRUE(main->isVisible());
    }
    EXPECT_TRUE(questions.messages.empty());
}

// --- on an element of the main editor ----------------------------------------------------

class ElementEditingTest : public ElementEditorTest {
protected:
    // The base part runs first because it creates the main editor, on which the elements are
    // placed.
    void SetUp() override {
        ElementEditorTest::SetUp();
        main->show();
        QApplication::processEvents();
        // Elements 2 and 5 hold pictures; element 2 is current.
        main->ShowElement(2, Pattern(30, 20, 2));
        main->ShowElement(5, Pattern(12, 16, 5));
        // Chosen by hand, so that the current element isn't simply the one shown last.
        Program().CurrentElement = 2;
    }
    TransPicBox* Slot(int n) { return main->Element(n); }
    // Brought to RGB32, the format of Pattern, so that comparisons depend on the pixels alone.
    QImage SlotPicture(int n) { return Slot(n)->Picture().convertToFormat(QImage::Format_RGB32); }
    // "Edit Element" from the element pop-up of the main editor.
    frmPainted* EditElement() {
        main->mnuEEdit->trigger();
        // The menu entry opens the window itself, so the pointer is fetched afterwards. It may be
        // a new window or the one already open.
        e = frmPainted::Loaded();
        QApplication::processEvents();
        return e;
    }
    // An edit anyone can see: "&Invert Colors".
    QImage Invert() {
        e->mnuFilters[9]->trigger();
        return Canvas().Snapshot();
    }
    // Clears e because the window is deleted here; a test that goes on editing has to call
    // EditElement again.
    void CloseEditor() {
        e->close();
        ReleaseClosed();
        e = nullptr;
    }
};

TEST_F(ElementEditingTest, EditElementOpensTheEditorOnTheCurrentElementsPicture) {
    ASSERT_NE(EditElement(), nullptr);
    EXPECT_TRUE(Program().EditingElement);
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(SameImage(Pattern(30, 20, 2), Canvas().Image()));
    EXPECT_FALSE(e->mnuUndo->isEnabled());
    EXPECT_FALSE(e->doc.Modified);
    // The main editor stays usable meanwhile.
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(e->isModal());
}

TEST_F(ElementEditingTest, TheCloseBoxReturnsTheChangesExactlyAsReturnWithChanges) {
    // A value unlike the pattern's start, set before the editing so that a return that rebuilt the
    // element from scratch would lose it.
    Slot(2)->SetMaskColor(0x0000FF00);
    const QPoint place(Slot(2)->Left(), Slot(2)->Top());
    const std::pair<const char*, std::function<void(frmPainted*)>> ways[] = {
        {"Return with Changes", [](frmPainted* w) { w->mnuReturn->trigger(); }},
        {"the close box", [](frmPainted* w) { w->close(); }},
        {"Command3a", [](frmPainted* w) { QTest::mouseClick(w->Command3a, Qt::LeftButton); }},
    };
    QImage first;
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        // Puts the original picture back, so each way of closing starts from the same state and
        // must bring about the change itself.
        main->ShowElement(2, Pattern(30, 20, 2));
        EditElement();
        const QImage edited = Invert();
        // Makes sure that the edit is visible; otherwise an editor that returned nothing would
        // pass the comparison below.
        ASSERT_FALSE(SameImage(Pattern(30, 20, 2), edited));
        close(e);
        ReleaseClosed();
        EXPECT_EQ(frmPainted::Loaded(), nullptr);
        EXPECT_FALSE(Program().EditingElement);
        EXPECT_TRUE(SameImage(edited, SlotPicture(2)));
        // The first round's result is kept as the reference for the two that follow, and is
        // compared with itself in that round.
        if (first.isNull()) first = SlotPicture(2);
        EXPECT_TRUE(SameImage(first, SlotPicture(2)));
        // Place and see-through color stay; element 5 is untouched.
        EXPECT_EQ(QPoint(Slot(2)->Left(), Slot(2)->Top()), place);
        EXPECT_EQ(Slot(2)->MaskColor(), 0x0000FF00);
        EXPECT_TRUE(SameImage(Pattern(12, 16, 5), SlotPicture(5)));
    }
}

TEST_F(ElementEditingTest, AFloatingSelectionAtCloseIsNotPartOfTheReturnedPicture) {
    struct Case {
        const char* name;
        bool moved;
    };
    for (const Case c : {Case{"moved away", true}, Case{"fresh", false}}) {
        SCOPED_TRACE(c.name);
        main->ShowElement(2, Pattern(30, 20, 2));
        EditElement();
        Select({5, 5}, {15, 15});  // floats pixels 6..14
        if (c.moved) {
            QTest::mousePress(e->picSelect, Qt::LeftButton, {}, QPoint(2, 2));
            QTest::mouseMove(e->picSelect, QPoint(12, 4));
            QTest::mouseRelease(e->picSelect, Qt::LeftButton, {}, QPoint(12, 4));
            // The drag goes from (2, 2) to (12, 4), a move of 10 right and 2 down, which takes the
            // corner from (6, 6) to (16, 8). The size stays 9 by 9.
            ASSERT_EQ(e->SelectionRect(), QRect(16, 8, 9, 9));
        }
        CloseEditor();
        // The canvas as it lies under the selection, without the dotted band:
        // a moved selection left a hole of the background color.
        QImage expected = Pattern(30, 20, 2);
        // The loop covers the place the selection came from. The place it was moved to is not
        // touched in the expected picture, as the floating part is dropped there; for the fresh
        // selection the original picture is expected unchanged.
        if (c.moved)
            for (int y = 6; y <= 14; ++y)
                for (int x = 6; x <= 14; ++x) expected.setPixel(x, y, ToRgb32(0x00C0C0C0));
        EXPECT_TRUE(SameImage(expected, SlotPicture(2)));
    }
}

TEST_F(ElementEditingTest, ClosingWhileZoomedReturnsTheUnzoomedPicture) {
    EditElement();
    const QImage edited = Invert();
    QTest::mouseClick(e->optTools[15], Qt::LeftButton);  // Zoom
    ASSERT_EQ(e->doc.ToolMode, 15);
    for (int i = 0; i < 2; ++i) QTest::mouseClick(e->picPaint, Qt::LeftButton, {}, At(10, 10));
    // An exact comparison of floats is fine here: 1.25 times 1.25 is 1.5625, which a float holds
    // without rounding.
    ASSERT_EQ(e->doc.ZoomFactor, 1.25f * 1.25f);
    // Shows that the canvas really is scaled at this point, so the return has to go back to the
    // picture at its own size.
    ASSERT_NE(QSize(Canvas().Width(), Canvas().Height()), edited.size());
    CloseEditor();
    EXPECT_EQ(QSize(Slot(2)->Width(), Slot(2)->Height()), QSize(30, 20));
    EXPECT_TRUE(SameImage(edited, SlotPicture(2)));
}

TEST_F(ElementEditingTest, DoublingThePictureDoublesTheElementAndKeepsItsTopLeft) {
    const QPoint place(Slot(2)->Left(), Slot(2)->Top());
    EditElement();
    e->mnuResizeItems[11]->trigger();  // "200%"
    CloseEditor();
    // The canvas scales with its two-pixel border: (30 + 4) x 2 - 4.
    EXPECT_EQ(QSize(Slot(2)->Width(), Slot(2)->Height()), QSize(64, 44));
    EXPECT_EQ(SlotPicture(2).size(), QSize(64, 44));
    EXPECT_EQ(QPoint(Slot(2)->Left(), Slot(2)->Top()), place);
    // The picture is stretched over the new size: its middle stays its middle.
    EXPECT_EQ(SlotPicture(2).pixel(32, 22), Pattern(30, 20, 2).pixel(15, 10));
}

TEST_F(ElementEditingTest, RightClickingAnotherElementStillReturnsThePictureToItsOwn) {
    EditElement();
    // The editor notes its element when it opens. That number, not the current element, decides
    // where the picture goes back to.
    EXPECT_EQ(e->EditedElement(), 2);
    const QImage edited = Invert();
    // Element 5, pixel (3, 3), with the right button in the main editor.
    QTest::mouseClick(Slot(5), Qt::RightButton, {}, QPoint(3, 3));
    ClosePopups();
    // The right click has moved the current element away from 2 while the editor is open, which is
    // the situation the test needs.
    EXPECT_EQ(Program().CurrentElement, 5);
    CloseEditor();
    EXPECT_TRUE(SameImage(edited, SlotPicture(2)));
    EXPECT_TRUE(SameImage(Pattern(12, 16, 5), SlotPicture(5)));
}

TEST_F(ElementEditingTest, TwoElementsEditedOneAfterTheOtherEachGetTheirOwnPicture) {
    EditElement();
    const QImage edited2 = Invert();
    // With the editor still open, "Edit Element" on element 5.
    QTest::mouseClick(Slot(5), Qt::RightButton, {}, QPoint(3, 3));
    ClosePopups();
    // Kept apart from e, which the next call replaces, to follow what becomes of the first window.
    QPointer<frmPainted> first = e;
    EditElement();
    ReleaseClosed();
    ASSERT_NE(e, nullptr);
    // Closing an editor clears this flag, so after the change from one element to the other it has
    // to be set for the new one.
    EXPECT_TRUE(Program().EditingElement);
    EXPECT_EQ(e->EditedElement(), 5);
    // Element 2 got its picture back; the editor shows element 5's.
    EXPECT_TRUE(SameImage(edited2, SlotPicture(2)));
    EXPECT_TRUE(SameImage(Pattern(12, 16, 5), Canvas().Image()));
    EXPECT_TRUE(first.isNull());  // the first editor was released
    e->mnuFlipHorizontal->trigger();
    const QImage edited5 = Canvas().Snapshot();
    // The flip must change the picture, or the check below could not tell a kept edit from a
    // freshly loaded picture.
    ASSERT_FALSE(SameImage(Pattern(12, 16, 5), edited5));
    // "Edit Element" on element 5 again only shows the same editor.
    frmPainted* same = e;
    EditElement();
    EXPECT_EQ(e, same);
    // The edit is still on the canvas, so the second call did not load element 5 again over
    // unfinished work.
    EXPECT_TRUE(SameImage(edited5, Canvas().Image()));
    CloseEditor();
    EXPECT_TRUE(SameImage(edited5, SlotPicture(5)));
    EXPECT_TRUE(SameImage(edited2, SlotPicture(2)));
    EXPECT_FALSE(Program().EditingElement);
}

TEST_F(ElementEditingTest, WithNoCurrentElementTheEditorShowsABlankPictureAndChangesNothing) {
    Program().CurrentElement = 0;
    EditElement();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->CanvasWidthTw(), 6400);
    EXPECT_EQ(e->CanvasHeightTw(), 6000);
    QImage blank(Canvas().Width(), Canvas().Height(), QImage::Format_RGB32);
    blank.fill(ToRgb32(0x00C0C0C0));
    EXPECT_TRUE(SameImage(blank, Canvas().Image()));
    // An edit is made on purpose, so that there is a changed picture at closing that must not end
    // up in an element.
    Invert();
    CloseEditor();
    EXPECT_EQ(Program().CurrentElement, 0);
    EXPECT_TRUE(SameImage(Pattern(30, 20, 2), SlotPicture(2)));
    EXPECT_TRUE(SameImage(Pattern(12, 16, 5), SlotPicture(5)));
    // Together with 2 and 5 above, this goes through elements 1 to 10.
    for (int n : {1, 3, 4, 6, 7, 8, 9, 10}) EXPECT_TRUE(Slot(n)->Picture().isNull()) << n;
}

TEST_F(ElementEditingTest, ClosingTheMainEditorClosesTheElementEditorWhichReturnsItsPicture) {
    ScriptedQuestions questions;
    // One answer for the one question the main editor asks on closing.
    questions.answers = {AnswerNo};  // "Do you want Merge Layers?"
    EditElement();
    const QImage edited = Invert();
    QPointer<frmPainted> watched = e;
    // Closing doesn't delete the main editor, which is why its elements can still be read below
    // and why TearDown can delete it.
    main->close();
    ReleaseClosed();
    EXPECT_TRUE(watched.isNull());
    EXPECT_FALSE(Program().EditingElement);
    // The picture must be handed back during the main editor's closing, with no separate action on
    // the element editor.
    EXPECT_TRUE(SameImage(edited, SlotPicture(2)));
}

TEST_F(ElementEditingTest, CropFromDesktopReplacesTheMainEditorsPicture) {
    QImage screenPicture = Pattern(200, 150, 9);
    // Takes the place of the real desktop, with its top left corner at (0, 0), so capture points
    // are pixels of the picture.
    ScriptedScreen screen{screenPicture, QPoint(0, 0)};
    EditElement();
    const QImage before = Canvas().Snapshot();
    e->mnuCropSkerrow->trigger();
    frmCapture* o = frmCapture::Loaded();
    ASSERT_NE(o, nullptr);
    // Two presses mark opposite corners: (20, 30) and (70, 50) span 50 by 20 pixels, the area
    // compared below.
    o->Form_MouseDown(1, 20, 30);
    o->Form_MouseDown(1, 70, 50);
    ReleaseClosed();
    ASSERT_EQ(frmCapture::Loaded(), nullptr);
    EXPECT_TRUE(SameImage(screenPicture.copy(20, 30, 50, 20), main->picPaint->surface().Image()));
    EXPECT_TRUE(SameImage(before, Canvas().Image()));  // the element editor keeps its picture
    EXPECT_EQ(Program().CurrentElement, 2);
    // The crop goes to the main editor's canvas and leaves the element being edited as it was.
    EXPECT_TRUE(SameImage(Pattern(30, 20, 2), SlotPicture(2)));
}

}  // namespace qp::test
