// The ten element slots of the editor: loading, adding, pasting, hiding,
// stacking, dragging and clicking through see-through pixels, the limit, the
// merge, and what the canvas picture never includes.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/mdlGeneral.h"
#include "editor/editor_fixture.h"
#include "capture/frmCapture.h"
#include "colorpicker/frmCapt.h"
#include "elements/TransPicBox.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "history/ImageHistory.h"
#include "support/scripted_clipboard.h"
#include "support/scripted_questions.h"
#include "support/scripted_screen.h"

namespace qp::test {
namespace {

constexpr Color kWhite = 0x00FFFFFF, kRed = 0x000000FF, kBlue = 0x00FF0000, kGreen = 0x0000FF00;
const QString kLimit = QStringLiteral("Only 10 Elements may be added at once! Merge and Re-load");

// A w x h picture of color c with a white (see-through) left half.
QImage HalfWhite(int w, int h, Color c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToRgb32(c));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) img.setPixel(x, y, ToRgb32(kWhite));
    return img;
}

QImage Filled(int w, int h, Color c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToRgb32(c));
    return img;
}

}  // namespace

class ElementsTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        w->show();
        QApplication::processEvents();
        ASSERT_TRUE(dir.isValid());
        ClearLastError();
    }

    // Writes picture as a bitmap file of the test's own folder.
    QString File(const QString& name, const QImage& picture) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(SaveBitmapFile(picture, path).ok);
        return path;
    }
    TransPicBox* Slot(int n) { return w->Element(n); }
    short Current() { return Program().CurrentElement; }
    // Where canvas pixel (x, y) is in the window (for events routed by the
    // window to whatever lies under the pointer).
    QPoint InWindow(int x, int y) { return w->picPaint->mapTo(w, At(x, y)); }
    void ClickInWindow(Qt::MouseButton b, int x, int y) {
        QTest::mouseClick(w->windowHandle(), b, {}, InWindow(x, y));
        ClosePopup();
    }
    // Loads a picture into slot n through "Element n".
    void Load(int n, const QImage& picture) {
        ask.files.push_back(File(QStringLiteral("element%1.bmp").arg(n), picture));
        w->mnuElements[n - 1]->trigger();
    }
    // A right click on slot n's visible pixel (x, y) of its own.
    void RightClick(int n, QPoint own) {
        QTest::mouseClick(Slot(n), Qt::RightButton, {}, own);
        ClosePopup();
    }
    // The canvas area as the screen shows it, in canvas pixels.
    QImage Shown() {
        const int b = w->picPaint->BorderWidth();
        return w->picPaint->grab().toImage().copy(b, b, Canvas().Width(), Canvas().Height())
            .convertToFormat(QImage::Format_RGB32);
    }

    ScriptedQuestions ask;
    ScriptedClipboard clipboard;
    QTemporaryDir dir;
};

TEST_F(ElementsTest, TenEmptySlotsAtTheirStartPlaces) {
    const int left[10] = {0, -4, -20, -4, 10, 15, 28, 29, 36, 18};
    const int top[10] = {10, 4, 2, 7, 8, 22, 36, 44, 56, 35};
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        TransPicBox* e = Slot(n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->objectName(), QStringLiteral("TransPicBox%1").arg(n));
        EXPECT_EQ(e->parentWidget(), w->picPaint);
        EXPECT_EQ(QPoint(e->Left(), e->Top()), QPoint(left[n - 1], top[n - 1]));
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(e->Picture().isNull());
        EXPECT_EQ(e->MaskColor(), kWhite);
    }
    EXPECT_EQ(Slot(0), nullptr);
    EXPECT_EQ(Slot(11), nullptr);
    EXPECT_EQ(Current(), 0);
    // The pop-up's items in order.
    QStringList captions;
    for (QAction* a : w->mnuSchnibble->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Edit Element", "Select Transparent Color", "Delete Element", "Add New Element",
                                     "Top Most Element", "Merge All Elements"}));
}

TEST_F(ElementsTest, OpenElementLoadsSlotNAndMakesItCurrent) {
    Load(7, Filled(5, 4, kRed));
    EXPECT_EQ(Current(), 7);
    EXPECT_EQ(Slot(7)->Picture(), Filled(5, 4, kRed));
    EXPECT_EQ(QSize(Slot(7)->Width(), Slot(7)->Height()), QSize(5, 4));
    EXPECT_EQ(QPoint(Slot(7)->Left(), Slot(7)->Top()), QPoint(28, 36));  // place kept
    ASSERT_EQ(ask.openRequests.size(), 1u);
    EXPECT_TRUE(ask.openRequests[0].filter.startsWith("All Picture Files|"));
}

TEST_F(ElementsTest, AddNewElementFillsTheSlotAfterTheCurrentOneReplacingIt) {
    Load(4, Filled(3, 3, kBlue));
    Load(3, Filled(6, 6, kRed));
    RightClick(3, {4, 4});  // element 3 released last
    ASSERT_EQ(Current(), 3);
    ask.files.push_back(File("new.bmp", Filled(8, 2, kGreen)));
    w->mnuNewElement->trigger();
    EXPECT_EQ(Current(), 4);
    EXPECT_EQ(Slot(4)->Picture(), Filled(8, 2, kGreen));
    EXPECT_EQ(Slot(3)->Picture(), Filled(6, 6, kRed));
}

TEST_F(ElementsTest, AfterElementTenEveryAddAnswersTheLimitWhileElementNStillWorks) {
    Load(10, Filled(6, 6, kRed));
    RightClick(10, {3, 3});
    ASSERT_EQ(Current(), 10);
    clipboard.ForeignCopy(Filled(4, 4, kBlue));

    ask.answers = {AnswerOK, AnswerOK};
    w->mnuNewElement->trigger();
    w->mnuPasteTrans->setEnabled(true);
    w->mnuPasteTrans->trigger();
    ASSERT_EQ(ask.messages.size(), 2u);
    for (const AskedMessage& m : ask.messages) {
        EXPECT_EQ(m.text, kLimit);
        EXPECT_EQ(m.icon, MsgIcon::None);
        EXPECT_EQ(m.buttons, MsgButtons::OK);
    }
    EXPECT_EQ(ask.openRequests.size(), 1u);  // no dialog for the refused add
    EXPECT_EQ(Current(), 10);
    for (int n = 1; n <= 9; ++n) EXPECT_TRUE(Slot(n)->Picture().isNull()) << n;

    Load(2, Filled(3, 3, kGreen));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Slot(2)->Picture(), Filled(3, 3, kGreen));
}

TEST_F(ElementsTest, CancelledOrBadFilesChangeNothing) {
    Load(2, Filled(3, 3, kRed));
    // Cancelled dialogs.
    ask.files = {std::nullopt, std::nullopt};
    w->mnuNewElement->trigger();
    w->mnuElements[4]->trigger();
    EXPECT_EQ(Current(), 2);
    // A file that is not a picture.
    QFile bad(dir.filePath("bad.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("BM this is no bitmap");
    bad.close();
    ask.files = {bad.fileName(), bad.fileName()};
    ask.answers = {AnswerOK, AnswerOK};
    w->mnuNewElement->trigger();
    w->mnuElements[4]->trigger();
    ASSERT_EQ(ask.messages.size(), 2u);
    EXPECT_EQ(ask.messages[0].text, "Cannot open the file.");
    EXPECT_EQ(LastError().code, 3);
    EXPECT_EQ(Current(), 2);
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(Slot(n)->Picture().isNull(), n != 2) << n;
    EXPECT_EQ(Slot(2)->Picture(), Filled(3, 3, kRed));
}

TEST_F(ElementsTest, DeleteHidesTheCurrentElementAndAddGoesAfterTheElementClickedNext) {
    Load(1, Filled(4, 4, kRed));
    Load(2, Filled(4, 4, kBlue));
    Load(5, Filled(4, 4, kGreen));
    RightClick(2, {1, 1});
    w->mnuDDelete->trigger();
    EXPECT_FALSE(Slot(2)->isVisible());
    EXPECT_EQ(Slot(2)->Picture(), Filled(4, 4, kBlue));  // kept in the slot
    EXPECT_EQ(Current(), 2);
    // "Add New Element" from element 5's pop-up.
    RightClick(5, {1, 1});
    ask.files.push_back(File("added.bmp", Filled(2, 2, kRed)));
    w->mnuNewElement->trigger();
    EXPECT_EQ(Current(), 6);
    EXPECT_EQ(Slot(6)->Picture(), Filled(2, 2, kRed));
    EXPECT_FALSE(Slot(2)->isVisible());
}

TEST_F(ElementsTest, SeeThroughPixelsPassClicksToTheElementBeneathOrTheCanvas) {
    // Element 5 at (10, 8), 20 x 10, white left half; element 6 beneath it
    // covers the same place's left part.
    Load(6, Filled(10, 10, kBlue));
    Slot(6)->Move(10, 8);
    Load(5, HalfWhite(20, 10, kRed));
    ASSERT_EQ(QPoint(Slot(5)->Left(), Slot(5)->Top()), QPoint(10, 8));
    Program().CurrentElement = 0;
    // A see-through pixel of element 5 over element 6: element 6 gets it.
    ClickInWindow(Qt::RightButton, 12, 10);
    EXPECT_EQ(Current(), 6);
    // A red pixel of element 5.
    ClickInWindow(Qt::RightButton, 25, 10);
    EXPECT_EQ(Current(), 5);
    // Element 6 hidden: the see-through pixel passes to the canvas, where
    // the Pencil draws.
    RightClick(6, {1, 1});
    w->mnuDDelete->trigger();
    ChooseTool(4);
    w->SetForeColor(kGreen);
    ClickInWindow(Qt::LeftButton, 12, 10);
    EXPECT_EQ(Canvas().Point(12, 10), kGreen);
    EXPECT_EQ(Current(), 6);
}

TEST_F(ElementsTest, TheScreenShowsElementPixelsOverTheCanvasInStackingOrder) {
    Canvas().SetBackColor(0x00404040);
    Load(1, HalfWhite(20, 10, kRed));   // at (0, 10)
    Load(2, Filled(6, 20, kBlue));      // at (-4, 4), over element 1
    QImage shown = Shown();
    EXPECT_EQ(FromRgb32(shown.pixel(5, 15)), 0x00404040);  // see-through half of element 1
    EXPECT_EQ(FromRgb32(shown.pixel(15, 15)), kRed);
    EXPECT_EQ(FromRgb32(shown.pixel(1, 15)), kBlue);       // element 2 on top
    EXPECT_EQ(FromRgb32(shown.pixel(1, 5)), kBlue);
    EXPECT_EQ(FromRgb32(shown.pixel(30, 15)), 0x00404040);
    // Element 1 to the front: its white pixels still let element 2 show.
    RightClick(1, {15, 5});
    w->mnuTopElement->trigger();
    shown = Shown();
    EXPECT_EQ(FromRgb32(shown.pixel(1, 15)), kBlue);
    Slot(1)->SetMaskColor(kGreen);  // now its white half is opaque
    shown = Shown();
    EXPECT_EQ(FromRgb32(shown.pixel(1, 15)), kWhite);
    EXPECT_EQ(FromRgb32(shown.pixel(5, 15)), kWhite);
}

TEST_F(ElementsTest, DraggingKeepsTheGrabOffsetAndTheReleaseMakesItCurrent) {
    Load(3, Filled(10, 10, kRed));  // at (-20, 2)
    Load(8, Filled(10, 10, kBlue));
    QTest::mousePress(Slot(3), Qt::LeftButton, {}, QPoint(4, 5));
    QTest::mouseMove(Slot(3), QPoint(34, 15));
    QTest::mouseMove(Slot(3), QPoint(4 + 2, 5 + 1));  // relative to its new place
    QTest::mouseRelease(Slot(3), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(QPoint(Slot(3)->Left(), Slot(3)->Top()), QPoint(-20 + 30 + 2, 2 + 10 + 1));
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Canvas().Snapshot(), Filled(Canvas().Width(), Canvas().Height(), 0x00C0C0C0));
    EXPECT_EQ(w->History().BufferPos(), 0);
}

TEST_F(ElementsTest, ElementsAreNeverPartOfTheCanvasPicture) {
    Load(1, Filled(30, 30, kRed));
    Load(2, Filled(30, 30, kBlue));
    const QImage canvas = Canvas().Snapshot();
    const QString saved = dir.filePath("saved.bmp");
    ask.files.push_back(saved);
    w->mnuSaveAs->trigger();
    const LoadResult back = LoadPictureFile(saved);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.image, canvas);
    // Filters and undo leave the elements alone.
    w->ApplyFilter(0);
    w->mnuUndo_Click();
    EXPECT_EQ(Slot(1)->Picture(), Filled(30, 30, kRed));
    EXPECT_TRUE(Slot(2)->isVisible());
}

TEST_F(ElementsTest, PasteClipboardAddsTheClipboardPictureAsAnElement) {
    const QImage pic = HalfWhite(12, 6, kGreen);
    clipboard.ForeignCopy(pic);
    w->RefreshPasteState();
    ASSERT_TRUE(w->mnuPasteTrans->isEnabled());
    w->mnuPasteTrans->trigger();
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Slot(1)->Picture(), pic);
    EXPECT_TRUE(ask.messages.empty());
    // Bad data is refused and adds nothing.
    clipboard.ForeignCopy("image/png", "\x89PNG\r\n\x1a\n truncated");
    ask.answers = {AnswerOK};
    w->mnuPasteTrans->trigger();
    ASSERT_EQ(ask.messages.size(), 1u);
    EXPECT_EQ(ask.messages[0].text, QStringLiteral("Cannot use the picture on the clipboard."));
    EXPECT_EQ(Current(), 1);
    EXPECT_TRUE(Slot(2)->Picture().isNull());
    EXPECT_EQ(LastError().code, 0);
}

TEST_F(ElementsTest, PastingAPictureAsLargeAsTheScreenAsksTheSizeQuestion) {
    const QSize screen(w->ScreenWidthTw() / 15, w->ScreenHeightTw() / 15);
    clipboard.ForeignCopy(Filled(screen.width(), 20, kRed));
    ask.answers = {AnswerNo};
    w->mnuPasteTrans->setEnabled(true);
    w->mnuPasteTrans->trigger();
    ASSERT_EQ(ask.messages.size(), 1u);
    EXPECT_EQ(ask.messages[0].text,
              "This picture is larger than the Screen. \r\nDo you wantto Resize it?");
    EXPECT_EQ(ask.messages[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(ask.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Slot(1)->Width(), screen.width());
}

TEST_F(ElementsTest, EveryMergeItemSetsModifiedForgetsTheCurrentElementAndAsksForTheArea) {
    ScriptedScreen screen(Filled(64, 48, kGreen));
    for (QAction* merge : {w->mnuMrgge, w->mnuMrge1, w->mnuSecure}) {
        SCOPED_TRACE(merge->objectName().toStdString());
        Load(4, Filled(5, 5, kRed));
        w->doc.Modified = false;
        ask.messages.clear();
        ask.answers = {AnswerOK};
        merge->trigger();
        EXPECT_TRUE(w->doc.Modified);
        EXPECT_EQ(Current(), 0);
        ASSERT_EQ(ask.messages.size(), 1u);
        EXPECT_EQ(ask.messages[0].text, "Crop the area to merge!");
        EXPECT_EQ(ask.messages[0].icon, MsgIcon::None);
        EXPECT_EQ(ask.messages[0].buttons, MsgButtons::OK);
        // The elements stay where they were.
        EXPECT_TRUE(Slot(4)->isVisible());
        // The capture overlay asks for the area.
        ASSERT_NE(frmCapture::Loaded(), nullptr);
        EXPECT_FALSE(Program().CaptureAsElement);
        delete frmCapture::Loaded();
    }
    // After a merge the next element goes into slot 1 again.
    ask.files.push_back(File("after.bmp", Filled(2, 2, kBlue)));
    w->mnuNewElement->trigger();
    EXPECT_EQ(Current(), 1);
}

TEST_F(ElementsTest, TheColorPickersColorReachesTheCurrentElement) {
    Load(3, HalfWhite(10, 4, kRed));
    SetElementMaskColor(w, 3, kRed);  // what the picker calls
    EXPECT_EQ(Slot(3)->MaskColor(), kRed);
    EXPECT_FALSE(Slot(3)->Opaque(8, 1));
    EXPECT_TRUE(Slot(3)->Opaque(1, 1));
}

}  // namespace qp::test

namespace qp::test {

// Transister takes "Captured.bmp" of the program's folder (each test has a
// folder of its own).
class TransisterTest : public ElementsTest {
protected:
    void Capture(const QImage& picture) { ASSERT_TRUE(SaveBitmapFile(picture, CapturedFile()).ok); }
};

TEST_F(TransisterTest, CanvasPathMakesTheCaptureTheCanvasPictureWithAFreshHistoryAndSelectArea) {
    ChooseTool(4);
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(5, 5));  // one step
    ASSERT_EQ(w->History().BufferPos(), 1);
    w->doc.ClipboardPasteFloating = true;
    const QImage captured = HalfWhite(30, 20, kBlue);
    Capture(captured);
    Program().CaptureAsElement = false;
    ask.answers = {AnswerNo};  // the changed picture is not saved
    w->Transister();
    ASSERT_EQ(ask.messages.size(), 1u);
    EXPECT_EQ(ask.messages[0].text, "Do you want to save the changes?");
    EXPECT_EQ(Canvas().Snapshot(), captured);
    EXPECT_EQ(w->History().BufferPos(), 0);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
    EXPECT_EQ(w->doc.ToolMode, 0);
    EXPECT_TRUE(w->optTools[0]->isChecked());
    EXPECT_FALSE(w->doc.ClipboardPasteFloating);
    EXPECT_EQ(w->Image1, captured);
    EXPECT_EQ(Current(), 0);  // no element added
}

TEST_F(TransisterTest, ElementPathAddsTheCaptureAsTheNextElement) {
    Load(2, Filled(3, 3, kRed));
    const QImage captured = Filled(7, 5, kGreen);
    Capture(captured);
    Program().CaptureAsElement = true;
    const QImage canvas = Canvas().Snapshot();
    w->Transister();
    EXPECT_FALSE(Program().CaptureAsElement);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Slot(3)->Picture(), captured);
    EXPECT_TRUE(Slot(3)->isVisible());
    EXPECT_EQ(Canvas().Snapshot(), canvas);
}

TEST_F(TransisterTest, WithoutAReadableCaptureEveryOtherStepStillRuns) {
    // Element path: the earlier picture of Image1 (none: an invisible element).
    Program().CaptureAsElement = true;
    w->Transister();
    EXPECT_EQ(Current(), 1);
    EXPECT_TRUE(Slot(1)->Picture().isNull());
    const QImage first = Filled(4, 4, kRed);
    Capture(first);
    Program().CaptureAsElement = true;
    w->Transister();
    QFile::remove(CapturedFile());
    QFile damaged(CapturedFile());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("BM broken");
    damaged.close();
    Program().CaptureAsElement = true;
    w->Transister();
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Slot(3)->Picture(), first);

    // Canvas path: nothing to put on the canvas, so nothing changes: no
    // question, the picture, its history and the tool stay.
    ChooseTool(4);
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(5, 5));
    const QImage canvas = Canvas().Snapshot();
    Program().CaptureAsElement = false;
    ask.messages.clear();
    w->Transister();
    EXPECT_TRUE(ask.messages.empty());
    EXPECT_EQ(Canvas().Snapshot(), canvas);
    EXPECT_EQ(w->History().BufferPos(), 1);
    EXPECT_EQ(w->doc.ToolMode, 4);
}

TEST_F(TransisterTest, ElementPathAtTheLimitTellsIt) {
    Load(10, Filled(3, 3, kRed));
    Capture(Filled(5, 5, kBlue));
    Program().CaptureAsElement = true;
    ask.answers = {AnswerOK};
    w->Transister();
    ASSERT_EQ(ask.messages.size(), 1u);
    EXPECT_EQ(ask.messages[0].text, kLimit);
    EXPECT_EQ(Current(), 10);
    EXPECT_FALSE(Program().CaptureAsElement);
}

}  // namespace qp::test
