// The picture buffer and the system clipboard on the editor: copy, cut and
// paste through the menus and the Ctrl keys, their menu states, the guards,
// bad clipboard data and the clipboard watcher. The clipboard is scripted.
#include <functional>
#include <QCheckBox>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "app/mdlGeneral.h"
#include "editor/editor_fixture.h"
#include "history/ImageHistory.h"
#include "platform/pixel_map.h"
#include "selection/clipboardpicture.h"
#include "support/scripted_questions.h"
#include "selection/ctlClipboard.h"
#include "support/scripted_clipboard.h"
#include "support/scripted_questions.h"

namespace qp::test {
namespace {

// Every pixel different from its neighbours and from the background, so a
// band left behind or a pixel off by one shows.
uint32_t PatternPixel(int x, int y) {
    // Blue stays between 0x11 and 0x50, so no pattern pixel is pure black or pure white. Pixel (0,
    // 0) has red 0, green 0, blue 0x11; its right neighbour has red 37, green 5, blue 0x12.
    return 0xff000000u | uint32_t((x * 37 + y * 11) & 0xff) << 16 | uint32_t((x * 5 + y * 91) & 0xff) << 8 |
           uint32_t(0x11 + ((x + y) & 0x3f));
}

// The seed shifts the pattern by seed columns and 3 * seed rows, so pictures with different seeds
// differ at the same place: with seed 7, pixel (0, 0) is PatternPixel(7, 21). Seed 0 gives the
// same pixels as the top left corner of the canvas that SetUp paints.
QImage Pattern(int w, int h, int seed = 0) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, PatternPixel(x + seed, y + 3 * seed));
    return img;
}

// Pixels of got that differ from want in their common area; the first few
// listed as (x, y): expected, got.
::testing::AssertionResult SamePixels(const QImage& got, const QImage& want) {
    // The pixel loop below reads both pictures at the same coordinates, so a difference in size
    // has to end the comparison first.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height() << ", expected "
                                             << want.width() << "x" << want.height();
    // Both sides are brought to one format, so pictures that differ only in how they store their
    // pixels compare equal.
    const QImage g = got.convertToFormat(QImage::Format_RGB32), e = want.convertToFormat(QImage::Format_RGB32);
    // Counts every differing pixel, while only the first eight are written out; the increment sits
    // in the condition and runs only for pixels that differ.
    int count = 0;
    std::string diffs;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            if (g.pixel(x, y) != e.pixel(x, y) && ++count <= 8)
                diffs += "  (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                         ColorText(FromRgb32(e.pixel(x, y))) + ", got " + ColorText(FromRgb32(g.pixel(x, y))) + "\n";
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixel(s) differ:\n" << diffs;
}

}  // namespace

// Runs the editor on a canvas filled with the pattern and a clipboard under the test's control.
// Tests drive the window by mouse, keys and menu items, then compare the canvas with the snapshot
// in before, the history position with 0, and the scripted clipboard's counters with the number of
// calls expected. SetUp has to leave all of these in a known state, because Renew runs it again on
// the same test object.
class ClipboardTest : public EditorFixture {
protected:
    void SetUp() override {
        // Emptied before the window is built, so the editor starts with nothing to paste, and
        // Renew does not carry over a former row's content or counts.
        clipboard.content.clear();
        clipboard.clears = clipboard.offers = 0;
        EditorFixture::SetUp();
        w->show();
        QApplication::processEvents();
        // The pattern is written straight into the image, past the drawing methods, so the whole
        // surface is marked dirty by hand before the refresh.
        QImage& img = Canvas().Image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, PatternPixel(x, y));
        Canvas().MarkAllDirty();
        w->picPaint->Refresh();
        // Restarts the history with the pattern as its first picture; from here Pos() is 0, and
        // each recorded step adds one.
        w->ResetImageBuffer();
        before = Canvas().Snapshot();
        // Errors noted while the window was being set up must not count in tests that expect
        // exactly one.
        ClearLastError();
        w->activateWindow();
        // Key events and the shortcuts need an active window with a focused widget, so the canvas
        // gets the focus last.
        w->picPaint->setFocus();
    }
    // A fresh window for the next row of a table.
    void Renew() {
        // The window is replaced, so pointers to it or its widgets taken before this call must not
        // be used after it; read them through w again.
        TearDown();
        SetUp();
    }
    // findChild returns nullptr for an unknown name and callers trigger the result at once, so the
    // names in the tables must match the object names exactly.
    QAction* Item(const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); }

    // The canvas as it stands, including the dotted band while a selection floats; compare it with
    // before only where that is accounted for.
    QImage Now() { return Canvas().Snapshot(); }
    int Pos() { return w->History().BufferPos(); }

    // A Select Area drag on the canvas with the mouse.
    void Select(QPoint from, QPoint to) {
        // The selection is what lies strictly inside the dragged frame: a drag from (10, 10) to
        // (20, 30) selects columns 11 to 19 and rows 11 to 29, that is 9 x 19 pixels at (11, 11).
        QTest::mousePress(w->picPaint, Qt::LeftButton, {}, At(from.x(), from.y()));
        QTest::mouseMove(w->picPaint, At(to.x(), to.y()));
        QTest::mouseRelease(w->picPaint, Qt::LeftButton, {}, At(to.x(), to.y()));
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(w->SelectionShown());
    }
    void CtrlKey(QWidget* target, Qt::Key key) { QTest::keyClick(target, key, Qt::ControlModifier); }
    QImage Floating() { return w->picSelect->surface().Snapshot(); }
    // The band around a picture floating at (0, 0): its right column and
    // bottom row are XORed with the background every other pixel.
    bool BandAroundOrigin(int width, int height) {
        // Two neighbouring pixels are checked on each side because only every other one is XORed.
        // It relies on the picture there still matching before; the hole cut at (11, 11) leaves
        // these pixels alone.
        const QImage now = Now();
        return now.pixel(width, 0) != before.pixel(width, 0) || now.pixel(width, 1) != before.pixel(width, 1) ||
               now.pixel(0, height) != before.pixel(0, height) || now.pixel(1, height) != before.pixel(1, height);
    }

    ScriptedClipboard clipboard;
    // The canvas without any selection, taken at the end of SetUp. Cases that change the picture
    // on purpose take it again.
    QImage before;
};

// --- reading and offering pictures -------------------------------------------------

TEST_F(ClipboardTest, PlacedPictureIsOfferedAsPngAndBitmapWithTheSamePixels) {
    const QImage pic = Pattern(13, 7);
    ASSERT_TRUE(PlaceBitmapOnClipboard(pic));
    // Both types go up in one placement: the old content is cleared once, not once for each type.
    EXPECT_EQ(clipboard.clears, 1);
    EXPECT_EQ(clipboard.Formats(), (QStringList{"image/png", "image/bmp"}));
    for (const char* type : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(type);
        // Each type is decoded by itself, since a fault in one would stay hidden if only the
        // preferred one were read back.
        const LoadResult r = LoadOfferedPicture(clipboard.Data(QString::fromLatin1(type)));
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_TRUE(SamePixels(r.image, pic));
    }
    EXPECT_TRUE(SamePixels(ReadClipboardBitmap().image, pic));
}

// The answer depends on the type names offered, not on the bytes: the jpeg row holds just "x" and
// still counts as a picture. Upper and lower case in a type name make no difference.
TEST_F(ClipboardTest, HoldsABitmapExactlyWhenAReadablePictureTypeIsOffered) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> content;
        bool holds;
    };
    const QByteArray png = ScriptedClipboard::Png(Pattern(4, 4));
    const Case cases[] = {
        {"empty", {}, false},
        {"text", {{"text/plain", "hello"}}, false},
        {"png", {{"image/png", png}}, true},
        {"png, other spelling", {{"IMAGE/PNG", png}}, true},
        {"bitmap", {{"image/bmp", EncodeBitmap(Pattern(4, 4))}}, true},
        {"text and jpeg", {{"text/plain", "x"}, {"image/jpeg", "x"}}, true},
        {"an image type we cannot read", {{"image/x-exotic", "x"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The content is swapped directly rather than through ForeignCopy, so the menu state is
        // refreshed by hand below.
        clipboard.content = c.content;
        EXPECT_EQ(ClipboardHoldsBitmap(), c.holds);
        w->RefreshPasteState();
        EXPECT_EQ(w->mnuPasteTrans->isEnabled(), c.holds);
    }
}

// --- copy -----------------------------------------------------------------------------

TEST_F(ClipboardTest, CopyCommandsFillTheirStoresAndKeepTheirMenuAsymmetries) {
    struct Case {
        const char* item;
        bool offered;          // the clipboard got the picture
        bool pasteEnabled;     // "&Paste From Picture"
        bool pasteTransEnabled;
    };
    // The two paste items do not simply mirror what was filled. Copying to the clipboard also
    // fills the buffer, yet leaves "Paste From Picture" disabled; copying to both offers the
    // picture but leaves "Paste Clipboard" disabled.
    const Case cases[] = {
        {"mnuCopyPicBuf", false, true, false},
        {"mnuCopyToClipbrd", true, false, true},
        // "To Both" does not look at "Paste Clipboard".
        {"mnuCopyToBoth", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // SetUp has already prepared the window for the first row; every later row needs a new
        // one, as menu states and counters would otherwise carry over.
        if (&c != cases) Renew();
        Select({10, 10}, {20, 30});
        Item(c.item)->trigger();
        // The buffer is filled by all three commands, even the one named for the clipboard alone.
        EXPECT_TRUE(SamePixels(w->picClipboard->surface().Image(), before.copy(11, 11, 9, 19)));
        EXPECT_EQ(clipboard.offers, c.offered ? 1 : 0);
        if (c.offered) {
            EXPECT_TRUE(SamePixels(ReadClipboardBitmap().image, before.copy(11, 11, 9, 19)));
        }
        EXPECT_EQ(w->mnuPaste->isEnabled(), c.pasteEnabled);
        EXPECT_EQ(w->mnuPasteTrans->isEnabled(), c.pasteTransEnabled);
        // Copying changes neither the canvas nor the selection.
        EXPECT_TRUE(w->SelectionShown());
        EXPECT_EQ(Pos(), 0);
    }
}

TEST_F(ClipboardTest, ToClipboardRefillsTheBufferThatPasteFromPictureUses) {
    // The first copy is there to enable "Paste From Picture", which copying to the clipboard does
    // not do by itself. The second copy then replaces the buffer, so the paste must bring the
    // second area, 19 x 9 pixels, and not the first.
    Select({10, 10}, {20, 30});
    w->mnuCopyPicBuf->trigger();
    // The double click drops the selection, so the next drag on the canvas starts a new one.
    w->picPaint_DblClick();
    Select({40, 40}, {60, 50});
    w->mnuCopyToClipbrd->trigger();
    ASSERT_TRUE(w->mnuPaste->isEnabled());
    w->mnuPaste->trigger();
    EXPECT_EQ(w->SelectionRect(), QRect(0, 0, 19, 9));
    EXPECT_TRUE(SamePixels(Floating(), before.copy(41, 41, 19, 9)));
}

// --- cut ------------------------------------------------------------------------------

TEST_F(ClipboardTest, CutOfAFreshSelectionLeavesAHoleAndOneStepAndPastesBackAtTheOrigin) {
    struct Case {
        const char* name;
        const char* cut;
        bool fromClipboard;
    };
    // Cutting to both appears twice so that each of the two stores is pasted from once.
    const Case cases[] = {
        {"to the buffer", "mnuCutPicBuf", false},
        {"to the clipboard", "mnuCutClip", true},
        {"to both, pasted from the buffer", "mnuCutBoth", false},
        {"to both, pasted from the clipboard", "mnuCutBoth", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) Renew();
        Select({10, 10}, {20, 30});
        Item(c.cut)->trigger();
        EXPECT_FALSE(w->SelectionShown());
        EXPECT_EQ(Pos(), 1);
        // The expected canvas: the pattern with the 9 x 19 selected pixels in the background
        // color. Comparing the whole picture also proves that the band has been removed.
        QImage hole = before.copy();
        for (int y = 11; y <= 29; ++y)
            for (int x = 11; x <= 19; ++x) hole.setPixel(x, y, ToRgb32(w->BackColor()));
        EXPECT_TRUE(SamePixels(Now(), hole));  // and no band left

        // Cutting to both enables both paste items, unlike copying to both.
        EXPECT_EQ(w->mnuPaste->isEnabled(), std::string(c.cut) != "mnuCutClip");
        EXPECT_EQ(w->mnuPasteTrans->isEnabled(), std::string(c.cut) != "mnuCutPicBuf");
        if (c.fromClipboard)
            CtrlKey(w->picPaint, Qt::Key_V);  // "Paste From Clipboard" is hidden
        else
            w->mnuPaste->trigger();
        ASSERT_TRUE(w->SelectionShown());
        EXPECT_EQ(w->SelectionRect(), QRect(0, 0, 9, 19));
        EXPECT_TRUE(SamePixels(Floating(), before.copy(11, 11, 9, 19)));
        EXPECT_TRUE(BandAroundOrigin(9, 19));
        // A pasted picture was not lifted from the canvas, so it does not count as a fresh
        // selection, and dropping it must not leave a hole.
        EXPECT_FALSE(w->doc.SelectionFresh);
        EXPECT_EQ(w->doc.ClipboardPasteFloating, c.fromClipboard);
        // Pasting alone records nothing; the step comes with the drop.
        EXPECT_EQ(Pos(), 1);
        w->picPaint_DblClick();  // drop: one more step
        EXPECT_EQ(Pos(), 2);
        // The pasted picture covers columns 0 to 8 and the hole starts at column 11, so both must
        // show in the final picture.
        QImage back = hole;
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 9; ++x) back.setPixel(x, y, before.pixel(11 + x, 11 + y));
        EXPECT_TRUE(SamePixels(Now(), back));
    }
}

// --- paste ----------------------------------------------------------------------------

TEST_F(ClipboardTest, PasteWhileAModifiedSelectionFloatsDropsItFirst) {
    Select({10, 10}, {20, 30});
    w->mnuCopyPicBuf->trigger();
    // Ctrl-drag: a copy, so the selection is modified but the canvas keeps its pixels.
    QTest::mousePress(w->picSelect, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
    // 30 pixels to the right in the selection's own coordinates, which takes its left edge from 11
    // to 41.
    QTest::mouseMove(w->picSelect, QPoint(32, 2));
    QTest::mouseRelease(w->picSelect, Qt::LeftButton, Qt::ControlModifier, QPoint(32, 2));
    ASSERT_EQ(w->SelectionRect(), QRect(41, 11, 9, 19));
    w->mnuPaste->trigger();
    EXPECT_EQ(Pos(), 1);  // the drop
    // The copy dropped at column 41 lies clear of the new selection at the origin and its band, so
    // it can be compared while that one floats.
    EXPECT_TRUE(SamePixels(Now().copy(41, 11, 9, 19), before.copy(11, 11, 9, 19)));
    EXPECT_EQ(w->SelectionRect(), QRect(0, 0, 9, 19));
    EXPECT_TRUE(SamePixels(Floating(), before.copy(11, 11, 9, 19)));
}

TEST_F(ClipboardTest, PasteLargerThanTheCanvasFloatsAtTheOriginAndDropsOnlyTheInsidePart) {
    const QSize canvas = Now().size();
    // Larger than the canvas in both directions, with a seed of its own so that its pixels cannot
    // be mistaken for the canvas pattern.
    const QImage big = Pattern(canvas.width() + 40, canvas.height() + 25, 7);
    clipboard.ForeignCopy(big);
    CtrlKey(w->picPaint, Qt::Key_V);
    ASSERT_TRUE(w->SelectionShown());
    EXPECT_TRUE(w->doc.ClipboardPasteFloating);
    // The floating selection keeps the full size of the picture; only the drop clips it, and the
    // canvas does not grow.
    EXPECT_EQ(w->SelectionRect(), QRect(QPoint(0, 0), big.size()));
    EXPECT_TRUE(SamePixels(Floating(), big));
    EXPECT_TRUE(w->mnuCut->menuAction()->isEnabled());
    w->picPaint_DblClick();
    EXPECT_EQ(Now().size(), canvas);
    EXPECT_TRUE(SamePixels(Now(), big.copy(0, 0, canvas.width(), canvas.height())));
    EXPECT_EQ(Pos(), 1);
}

TEST_F(ClipboardTest, PasteChoosesSelectAreaAndFocusesItsButton) {
    w->doc.ToolMode = 4;  // Pencil
    w->optTools[4]->setChecked(true);
    w->SelectTool();
    clipboard.ForeignCopy(Pattern(5, 5));
    // The handler is called directly because its menu item is hidden. The paste itself has to
    // switch from the Pencil to Select Area, both in the document and on the tool buttons.
    w->mnuPasteClip_Click();
    EXPECT_EQ(w->doc.ToolMode, 0);
    EXPECT_TRUE(w->optTools[0]->isChecked());
    EXPECT_TRUE(w->SelectionShown());
}

TEST_F(ClipboardTest, PasteWhileZoomedFloatsOnTheUnzoomedPictureAndIsKept) {
    QTest::mouseClick(w->optTools[15], Qt::LeftButton);  // Zoom
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(10, 10));
    // Makes sure the zoom took effect; otherwise the return to 1.0 below would prove nothing.
    ASSERT_EQ(w->doc.ZoomFactor, 1.25f);
    const QImage pasted = Pattern(6, 4, 3);
    clipboard.ForeignCopy(pasted);
    CtrlKey(w->picPaint, Qt::Key_V);
    EXPECT_EQ(w->doc.ZoomFactor, 1.0f);
    EXPECT_EQ(w->doc.ToolMode, 0);
    ASSERT_TRUE(w->SelectionShown());
    EXPECT_TRUE(SamePixels(Floating(), pasted));
    // Dropped, it lands on the picture at its own size.
    w->picPaint_DblClick();
    // The canvas is back at its size from before the zoom, and the 6 x 4 picture was not scaled by
    // 1.25.
    EXPECT_EQ(Now().size(), before.size());
    EXPECT_TRUE(SamePixels(Now().copy(0, 0, 6, 4), pasted));
}

// Whatever changes the floating selection's size or place (a quarter turn, a
// resize, a drag, a paste while zoomed, a new background color), the dotted
// band is taken off before and drawn again after: dropped, the selection
// leaves every pixel outside its final rectangle as it was.
TEST_F(ClipboardTest, NoBandPixelIsLeftInThePicture) {
    // Drags the floating selection by its own pixel (2, 2), so the mouse positions are relative to
    // the selection and not to the canvas. The window is passed in because Renew replaces it for
    // each row.
    const auto dragBy = [](frmPaint* w, QPoint by) {
        ASSERT_TRUE(w->SelectionShown());
        QTest::mousePress(w->picSelect, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(w->picSelect, QPoint(2, 2) + by);
        QTest::mouseRelease(w->picSelect, Qt::LeftButton, {}, QPoint(2, 2) + by);
    };
    const auto zoomIn = [](frmPaint* w, QPoint at) {
        QTest::mouseClick(w->optTools[15], Qt::LeftButton);
        QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, at);
        ASSERT_EQ(w->doc.ZoomFactor, 1.25f);
    };
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // The actions read w and before when they run, not when the table is built, which is what lets
    // them work on the window Renew has just made.
    const Case cases[] = {
        {"quarter turn", [this] { w->mnuRotate90->trigger(); }},
        {"three quarter turns and a flip",
         [this] {
             w->mnuRotate270->trigger();
             w->mnuRotate90->trigger();
             w->mnuRotate90->trigger();
             w->mnuFlipVertical->trigger();
         }},
        {"resize up and down",
         [this] {
             w->mnuResizeItems[11]->trigger();  // "200%"
             w->mnuResizeItems[1]->trigger();   // "25%"
         }},
        {"turn, resize, then drag",
         [&] {
             w->mnuRotate90->trigger();
             w->mnuResizeItems[9]->trigger();  // "150%"
             dragBy(w, {17, 9});
         }},
        {"background color",
         [this] {
             // Answers the color dialog that the menu item opens, so it has to be in place before
             // the trigger.
             ScriptedQuestions q;
             q.colors = {QColor(0, 0, 255)};
             w->mnuRotate90->trigger();
             w->mnuBackColor->trigger();
         }},
        {"paste while zoomed, then drag",
         [&] {
             // The selection made for every row is dropped first, and before is taken again, so
             // that only the pasted picture is measured.
             w->DropSelection();
             before = Now();
             zoomIn(w, At(30, 30));
             clipboard.ForeignCopy(Pattern(13, 7, 5));
             CtrlKey(w->picPaint, Qt::Key_V);
             ASSERT_EQ(w->doc.ZoomFactor, 1.0f);
             dragBy(w, {21, 6});
         }},
        {"paste while zoomed, dropped at once",
         [&] {
             // Same as the row above but without a drag, so the band under test is the one drawn
             // by the paste itself.
             w->DropSelection();
             before = Now();
             zoomIn(w, At(30, 30));
             clipboard.ForeignCopy(Pattern(13, 7, 5));
             CtrlKey(w->picPaint, Qt::Key_V);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        Select({10, 10}, {30, 20});  // 19 x 9 pixels float
        c.run();
        ASSERT_TRUE(w->SelectionShown());
        // Read only after the action, since that may have turned, resized or moved the selection:
        // a quarter turn makes 9 x 19 out of 19 x 9.
        const QRect r = w->SelectionRect();
        // The band shows around the selection as it now is.
        int band = 0;
        // Looks along the row just below the selection, one pixel wider on both sides. The band
        // alters only every other pixel, so one difference is enough; valid() skips positions off
        // the picture.
        for (int x = r.left() - 1; x <= r.right() + 1; ++x)
            band += Now().valid(x, r.bottom() + 1) && Now().pixel(x, r.bottom() + 1) != before.pixel(x, r.bottom() + 1);
        EXPECT_GT(band, 0);
        w->picPaint_DblClick();  // drop
        ASSERT_FALSE(w->SelectionShown());
        const QImage now = Now();
        // Pixels inside r belong to the dropped selection and are skipped. All others must match
        // before, including those the selection covered at first and no longer does. Only the
        // first four are reported, but all are counted.
        int changed = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
                if (!r.contains(x, y) && now.pixel(x, y) != before.pixel(x, y) && ++changed <= 4)
                    ADD_FAILURE() << "changed at (" << x << ", " << y << "), selection " << r.x() << "," << r.y()
                                  << " " << r.width() << "x" << r.height();
        EXPECT_EQ(changed, 0);
    }
}

// --- guards and bad data ----------------------------------------------------------------

TEST_F(ClipboardTest, CtrlKeysWithoutSelectionOrBitmapChangeNothing) {
    // Something other than a picture is on the clipboard, to show that copy and cut without a
    // selection do not wipe it and that paste ignores it.
    clipboard.content = {{"text/plain", "kept"}};
    for (Qt::Key key : {Qt::Key_C, Qt::Key_X, Qt::Key_V}) {
        SCOPED_TRACE(key);
        CtrlKey(w->picPaint, key);
        EXPECT_FALSE(w->SelectionShown());
        EXPECT_TRUE(SamePixels(Now(), before));  // no band
        EXPECT_EQ(Pos(), 0);
        EXPECT_EQ(clipboard.clears + clipboard.offers, 0);
        EXPECT_EQ(clipboard.Data("text/plain"), QByteArray("kept"));
    }
    // The menu items carry the same guards.
    for (QAction* a : {w->mnuCopyPicBuf, w->mnuCopyToClipbrd, w->mnuCopyToBoth, w->mnuCutPicBuf, w->mnuCutClip,
                       w->mnuCutBoth, w->mnuPaste, w->mnuPasteClip}) {
        SCOPED_TRACE(a->objectName().toStdString());
        // A disabled action does not fire, so each is enabled by force to reach the check inside
        // its handler.
        a->setEnabled(true);
        a->trigger();
        EXPECT_FALSE(w->SelectionShown());
        EXPECT_EQ(Pos(), 0);
        EXPECT_EQ(clipboard.clears + clipboard.offers, 0);
    }
    EXPECT_TRUE(SamePixels(Now(), before));
}

TEST_F(ClipboardTest, CtrlKeysOnTheFloatingSelectionCopyCutAndPaste) {
    Select({10, 10}, {20, 30});
    CtrlKey(w->picSelect, Qt::Key_C);
    EXPECT_EQ(clipboard.offers, 1);
    EXPECT_TRUE(SamePixels(ReadClipboardBitmap().image, before.copy(11, 11, 9, 19)));
    CtrlKey(w->picSelect, Qt::Key_X);
    EXPECT_FALSE(w->SelectionShown());
    EXPECT_EQ(Pos(), 1);
    // Sent to the canvas, because the cut has taken the floating selection away.
    CtrlKey(w->picPaint, Qt::Key_V);
    EXPECT_EQ(w->SelectionRect(), QRect(0, 0, 9, 19));
    // One paste, not two: the drop of a first paste would have recorded a step.
    EXPECT_EQ(Pos(), 1);
}

TEST_F(ClipboardTest, BadClipboardPicturesAreRefusedAndChangeNothing) {
    const QByteArray png = ScriptedClipboard::Png(Pattern(40, 30));
    QByteArray hugePng = png;
    // IHDR width and height (big-endian) at 16 and 20: 100000 x 100000.
    for (int at : {16, 20}) {
        // 100000 is 0x000186A0, written as the bytes 00 01 86 A0. The offsets follow from the PNG
        // layout: 8 bytes of signature, 4 of chunk length and 4 of chunk type come before the
        // width.
        hugePng[at] = 0;
        hugePng[at + 1] = char(0x01);
        hugePng[at + 2] = char(0x86);
        hugePng[at + 3] = char(0xA0);
    }
    const QByteArray bmp = EncodeBitmap(Pattern(40, 30));
    struct Case {
        const char* name;
        QString type;
        QByteArray bytes;
    };
    // Each row offers a type that counts as a picture, so the paste gets as far as reading the
    // bytes and has to fail there. The 30 bytes of the header row end one byte into the checksum
    // that follows the 13 bytes of header data.
    const Case cases[] = {
        {"truncated png", "image/png", png.left(png.size() / 2)},
        {"png header only", "image/png", png.left(30)},
        {"huge png", "image/png", hugePng},
        {"truncated bitmap", "image/bmp", bmp.left(bmp.size() - 100)},
        {"not a picture", "image/png", "<html>no picture</html>"},
        {"empty", "image/png", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLastError();
        // New for each row, so its message list starts empty and the single OK answers exactly one
        // message.
        ScriptedQuestions ask;
        ask.answers = {AnswerOK};
        clipboard.ForeignCopy(c.type, c.bytes);
        CtrlKey(w->picPaint, Qt::Key_V);
        // The user is told, as for a file that cannot be opened.
        ASSERT_EQ(ask.messages.size(), 1u);
        EXPECT_EQ(ask.messages[0].text, QStringLiteral("Cannot use the picture on the clipboard."));
        EXPECT_EQ(ask.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(ask.messages[0].buttons, MsgButtons::OK);
        EXPECT_FALSE(w->SelectionShown());
        EXPECT_FALSE(w->doc.ClipboardPasteFloating);
        // The rows share one window, so this also ensures that the next row starts from an
        // untouched canvas.
        EXPECT_TRUE(SamePixels(Now(), before));
        EXPECT_EQ(Pos(), 0);
        // The failure is also recorded as the last error, once, with a description but with code
        // 0.
        EXPECT_EQ(LastError().count, 1);
        EXPECT_EQ(LastError().code, 0);
        EXPECT_FALSE(LastError().description.isEmpty());
    }
}

// --- the watcher and the paste state ------------------------------------------------------

TEST_F(ClipboardTest, StoppedWatcherLeavesPasteClipboardUntilTheWindowIsActivatedAgain) {
    ASSERT_FALSE(w->ctlClipboard1->Started());  // neither editor starts it
    EXPECT_FALSE(w->mnuPasteTrans->isEnabled());
    clipboard.ForeignCopy(Pattern(6, 6));
    // Gives any pending notification the chance to arrive, so the check that follows is not passed
    // merely by being early.
    QApplication::processEvents();
    EXPECT_FALSE(w->mnuPasteTrans->isEnabled());

    // Activation: another window, then the editor again.
    QWidget other;
    other.show();
    other.activateWindow();
    // activateWindow only asks the window system, while setActiveWindow tells Qt directly;
    // together they make the editor lose and regain activation within the test.
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    EXPECT_FALSE(w->mnuPasteTrans->isEnabled());
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    EXPECT_TRUE(w->mnuPasteTrans->isEnabled());
    EXPECT_FALSE(w->mnuPasteClip->isVisible());  // hidden in the menu, reached by Ctrl+V
}

TEST_F(ClipboardTest, StartedWatcherRaisesClipboardChangedOnEveryChangeAndOnADoubleClick) {
    ctlClipboard& watcher = *w->ctlClipboard1;
    int raised = 0;
    // Takes the place of any handler set before, so it calls the editor's own handler itself to
    // keep the paste state following the clipboard.
    watcher.ClipboardChanged = [&] {
        ++raised;
        w->ctlClipboard1_ClipboardChanged();
    };
    watcher.StartClipboardViewer();
    // If a second start registered the watcher again, the one copy below would raise the event
    // twice.
    watcher.StartClipboardViewer();  // already started: nothing
    clipboard.ForeignCopy(Pattern(6, 6));
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(w->mnuPasteTrans->isEnabled());
    // Text raises the event as well: the watcher reports every change, and the editor decides what
    // it means for pasting.
    clipboard.ForeignCopy("text/plain", "words");
    EXPECT_EQ(raised, 2);
    EXPECT_FALSE(w->mnuPasteTrans->isEnabled());

    watcher.EndClipboardViewer();
    clipboard.ForeignCopy(Pattern(6, 6));
    EXPECT_EQ(raised, 2);
    // A double click raises it whether started or not.
    QTest::mouseDClick(&watcher, Qt::LeftButton);
    // The picture was copied while the watcher was stopped, so the paste item is enabled only now,
    // through the handler the double click runs.
    EXPECT_EQ(raised, 3);
    EXPECT_TRUE(w->mnuPasteTrans->isEnabled());
}

TEST_F(ClipboardTest, WatcherKeepsItsSize) {
    ctlClipboard& watcher = *w->ctlClipboard1;
    // A twip is 1/1440 inch, so 480 twips are a third of an inch: 32 pixels at 96 dots per inch.
    const int side = TwipsToPixels(480);
    EXPECT_EQ(watcher.size(), QSize(side, side));
    watcher.resize(100, 7);
    EXPECT_EQ(watcher.size(), QSize(side, side));
    // The same attempt through the twips layout helper, which must not get past the fixed size
    // either.
    PlaceTwips(&watcher, {0, 0, 1000, 200});
    EXPECT_EQ(watcher.size(), QSize(side, side));
    EXPECT_EQ(TwipsOf(&watcher).width, 480);
}

TEST_F(ClipboardTest, ADestroyedWatcherStopsListening) {
    int raised = 0;
    {
        // Lives only in this block and is destroyed while still started, without
        // EndClipboardViewer. The copy after the block must no longer reach its handler, so raised
        // stays at 1.
        ctlClipboard watcher(nullptr);
        watcher.ClipboardChanged = [&] { ++raised; };
        watcher.StartClipboardViewer();
        clipboard.ForeignCopy(Pattern(2, 2));
    }
    clipboard.ForeignCopy(Pattern(3, 3));
    EXPECT_EQ(raised, 1);
}

// The edit keys work wherever the focus is in the window: on the canvas, a
// tool button, a button, the check box, the background, or nowhere.
TEST_F(ClipboardTest, EditKeysWorkWithTheFocusOnAnyControlOfTheWindow) {
    struct Case {
        const char* name;
        // A function rather than a pointer, because the widgets are replaced by Renew and have to
        // be looked up afterwards.
        std::function<QWidget*()> focus;  // the widget focused, nullptr: none
    };
    const Case cases[] = {
        {"canvas", [&] { return static_cast<QWidget*>(w->picPaint); }},
        {"tool button", [&] { return static_cast<QWidget*>(w->optTools[5]); }},
        {"Fit to Picture", [&] { return static_cast<QWidget*>(w->Command2); }},
        {"Toggle Keep on Top", [&] { return static_cast<QWidget*>(w->Check1); }},
        {"window background", [&] { return w->client; }},
        {"nothing", [&]() -> QWidget* { return nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        QWidget* focus = c.focus();
        // For the "nothing" row, whichever widget holds the focus gives it up, and the keys then
        // go to the window itself.
        if (focus) focus->setFocus(); else if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        QApplication::processEvents();
        QWidget* target = focus ? focus : static_cast<QWidget*>(w);
        const QImage pasted = Pattern(6, 4, 3);
        clipboard.ForeignCopy(pasted);
        CtrlKey(target, Qt::Key_V);
        ASSERT_TRUE(w->SelectionShown());
        EXPECT_TRUE(SamePixels(Floating(), pasted));
        // The counter is compared with its value just before the key, so only the effect of this
        // one Ctrl+C is measured.
        const int offers = clipboard.offers;
        CtrlKey(target, Qt::Key_C);
        EXPECT_EQ(clipboard.offers, offers + 1);
        const int pos = Pos();
        CtrlKey(target, Qt::Key_X);
        EXPECT_FALSE(w->SelectionShown());
        EXPECT_EQ(Pos(), pos + 1);
        // Undo takes back the step of the cut, and redo below brings it back, both with the same
        // widget as the target.
        CtrlKey(target, Qt::Key_Z);
        EXPECT_EQ(Pos(), pos);
        CtrlKey(target, Qt::Key_Y);
        EXPECT_EQ(Pos(), pos + 1);
    }
}

}  // namespace qp::test
