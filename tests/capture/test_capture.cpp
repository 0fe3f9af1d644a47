// The desktop capture overlay on a scripted screen: the snapshot, the
// two-click rectangle with its outline and size label, cancelling, and the
// grab that fails.
#include <QApplication>
#include <QKeyEvent>
#include <functional>

#include "capture/frmCapture.h"
#include "editor/editor_fixture.h"
#include "elements/TransPicBox.h"
#include "files/picturefile.h"
#include "history/ImageHistory.h"
#include "platform/folders.h"
#include "support/scripted_questions.h"
#include "support/scripted_screen.h"

namespace qp::test {
namespace {

// A screen of 300 x 200 pixels: dark without blue at the left half (below
// the label's threshold 31127.5 as 0x00BBGGRR), light at the right, with a
// pattern so every pixel of a cut-out can be checked.
QImage TestScreen() {
    QImage img(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (x < 150) img.setPixel(x, y, qRgb(0x10 + (y % 16), 0x10 + (x % 16), 0));
            else img.setPixel(x, y, qRgb(0xE0, 0xE0 + (x % 16), 0xE0 + (y % 16)));
        }
    return img;
}

class CaptureTest : public EditorFixture {
protected:
    void TearDown() override {
        if (frmCapture* o = frmCapture::Loaded()) delete o;
        EditorFixture::TearDown();
    }
    ScriptedScreen screen{TestScreen(), QPoint(0, 0)};
};

TEST_F(CaptureTest, SnapshotIsTakenBeforeTheOverlayShows) {
    frmCapture* o = frmCapture::Open(w);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(screen.grabs, 1);
    EXPECT_EQ(o->Image().Image(), screen.picture);
    EXPECT_EQ(o->geometry(), QRect(0, 0, 300, 200));
    EXPECT_TRUE(o->windowFlags() & Qt::FramelessWindowHint);
    // Later changes of the screen do not reach the frozen copy.
    screen.picture.fill(Qt::red);
    o->Form_MouseDown(1, 5, 5);
    o->Form_MouseMove(40, 40);
    o->Image().Cls();
    EXPECT_EQ(o->Image().Image(), TestScreen());
}

TEST_F(CaptureTest, OutlineIsInvertedAndTheRightButtonCancelsTheAnchor) {
    frmCapture* o = frmCapture::Open(w);
    ASSERT_NE(o, nullptr);
    o->Form_MouseMove(50, 50);  // no anchor: nothing
    EXPECT_EQ(o->Image().Image(), screen.picture);
    EXPECT_EQ(o->cursor().shape(), Qt::ArrowCursor);
    o->Form_MouseDown(2, 10, 20);  // any button places the first corner
    EXPECT_TRUE(o->AnchorSet);
    EXPECT_EQ(o->cursor().shape(), Qt::BitmapCursor);  // the crosshair
    EXPECT_EQ(o->cursor().hotSpot(), QPoint(15, 14));
    o->Form_MouseMove(60, 70);
    const QImage& img = o->Image().Image();
    for (QPoint p : {QPoint(10, 20), QPoint(60, 20), QPoint(10, 70), QPoint(60, 70), QPoint(35, 20), QPoint(10, 45)})
        EXPECT_EQ(img.pixel(p) & 0xffffff, ~screen.picture.pixel(p) & 0xffffff) << p.x() << "," << p.y();
    EXPECT_EQ(img.pixel(35, 45), screen.picture.pixel(35, 45));
    // The middle button does nothing while anchored.
    o->Form_MouseDown(4, 80, 80);
    EXPECT_TRUE(o->AnchorSet);
    EXPECT_EQ(frmCapture::Loaded(), o);
    o->Form_MouseDown(2, 80, 80);
    EXPECT_FALSE(o->AnchorSet);
    EXPECT_EQ(o->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(o->Image().Image(), screen.picture);
    EXPECT_TRUE(o->LabelText().isEmpty());
    EXPECT_EQ(frmCapture::Loaded(), o);  // still open for a new first corner
    o->Form_MouseDown(2, 30, 30);
    EXPECT_TRUE(o->AnchorSet);
    EXPECT_EQ(o->AnchorX, 30);
}

TEST_F(CaptureTest, SizeLabelOnlyWhenItFitsWhiteOverDarkBlackOverLight) {
    frmCapture* o = frmCapture::Open(w);
    ASSERT_NE(o, nullptr);
    o->Form_MouseDown(1, 110, 60);
    o->Form_MouseMove(10, 10);  // corners in any order
    EXPECT_EQ(o->LabelText(), QStringLiteral("100x50"));
    EXPECT_EQ(o->LabelColor(), 0x00FFFFFF);  // dark snapshot at the centre (60, 35)
    const QSize ts = o->Image().TextSize(QStringLiteral("100x50"));
    EXPECT_EQ(o->LabelPos(), QPoint(CLng(60 - ts.width() / 2.0), CLng(35 - ts.height() / 2.0)));
    // The label is never part of the persistent image.
    o->Image().Cls();
    EXPECT_EQ(o->Image().Image(), screen.picture);

    o->Form_MouseDown(2, 0, 0);
    o->Form_MouseDown(1, 180, 20);
    o->Form_MouseMove(280, 120);
    EXPECT_EQ(o->LabelText(), QStringLiteral("100x100"));
    EXPECT_EQ(o->LabelColor(), 0x00000000);  // light snapshot
    // Exactly as wide as the label: no label.
    o->Form_MouseMove(180 + ts.width(), 120);
    EXPECT_TRUE(o->LabelText().isEmpty());
    o->Form_MouseMove(181 + ts.width(), 120);
    EXPECT_FALSE(o->LabelText().isEmpty());
    o->Form_MouseMove(280, 20 + ts.height());
    EXPECT_TRUE(o->LabelText().isEmpty());
}

TEST_F(CaptureTest, EscapeClosesTheOverlay) {
    frmCapture* o = frmCapture::Open(w);
    ASSERT_NE(o, nullptr);
    o->Form_MouseDown(1, 10, 10);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(o, &other);
    EXPECT_EQ(frmCapture::Loaded(), o);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(o, &esc);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmCapture::Loaded(), nullptr);
}

TEST_F(CaptureTest, FailingGrabTellsTheUserAndChangesNothing) {
    screen.fails = true;
    ScriptedQuestions ask;
    ask.answers = {AnswerOK};
    Canvas().PSet(3, 3, 0x0000FF);
    const QImage before = Canvas().Snapshot();
    for (QAction* item : {w->mnuCropSkerrow, w->mnuCropTrans}) {
        ask.answers = {AnswerOK};
        item->trigger();
        ASSERT_EQ(ask.messages.size(), item == w->mnuCropSkerrow ? 1u : 2u);
        EXPECT_EQ(ask.messages.back().text,
                  QStringLiteral("Unable to Perform capture at this time!  Memory Resources are Short!"));
        EXPECT_EQ(ask.messages.back().buttons, MsgButtons::OK);
        EXPECT_EQ(frmCapture::Loaded(), nullptr);
        EXPECT_EQ(Canvas().Snapshot(), before);
    }
}

// The capture commands end to end: the rectangle written to the exchange
// file and taken by the editor as its canvas picture or as a new element.
class CaptureCommandTest : public CaptureTest {
protected:
    // Opens the overlay through a menu item and clicks the two corners.
    void Capture(QAction* item, QPointF a, QPointF b) {
        item->trigger();
        frmCapture* o = frmCapture::Loaded();
        ASSERT_NE(o, nullptr);
        o->Form_MouseDown(1, a.x(), a.y());
        o->Form_MouseMove(b.x(), b.y());  // outline and label drawn
        o->Form_MouseDown(1, b.x(), b.y());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frmCapture::Loaded(), nullptr);
    }
    static QImage Saved() { return LoadPictureFile(CapturedFile()).image; }
};

TEST_F(CaptureCommandTest, CornersInAnyOrderGiveTheSameRectangleWithoutOutlineOrLabel) {
    const QImage expected = TestScreen().copy(10, 10, 100, 50);
    const QPointF corners[][2] = {{{10, 10}, {110, 60}},
                                  {{110, 60}, {10, 10}},
                                  {{110, 10}, {10, 60}},
                                  {{10, 60}, {110, 10}},
                                  {{10.4f, 9.6f}, {110.2f, 59.8f}}};
    for (auto& c : corners) {
        QFile::remove(CapturedFile());
        Capture(w->mnuCropSkerrow, c[0], c[1]);
        const QImage saved = Saved();
        ASSERT_EQ(saved.size(), QSize(100, 50)) << c[0].x() << "," << c[0].y();
        EXPECT_EQ(saved, expected) << c[0].x() << "," << c[0].y();
        // The canvas takes the capture as its picture.
        EXPECT_EQ(Canvas().Image(), expected);
    }
}

TEST_F(CaptureCommandTest, PlainCaptureReplacesTheCanvasAndTransparencyAddsAnElement) {
    Capture(w->mnuCropSkerrow, {200, 100}, {230, 140});
    const QImage first = TestScreen().copy(200, 100, 30, 40);
    EXPECT_EQ(Canvas().Image(), first);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
    EXPECT_EQ(w->doc.ToolMode, 0);
    for (int n = 1; n <= 10; ++n) EXPECT_FALSE(w->Element(n)->isVisible() && !w->Element(n)->Picture().isNull());

    Capture(w->mnuCropTrans, {20, 30}, {70, 50});
    const QImage second = TestScreen().copy(20, 30, 50, 20);
    EXPECT_EQ(Program().CurrentElement, 1);
    EXPECT_EQ(w->Element(1)->Picture().convertToFormat(QImage::Format_RGB32), second);
    EXPECT_TRUE(w->Element(1)->isVisible());
    EXPECT_FALSE(Program().CaptureAsElement);
    EXPECT_EQ(Canvas().Image(), first);  // the canvas keeps its picture
}

// A stale exchange file (an earlier capture, or the sibling's picture) never
// replaces the picture: an overlay closed without a capture changes nothing.
TEST_F(CaptureCommandTest, AnOverlayClosedWithoutACaptureChangesNothing) {
    QImage stale(7, 5, QImage::Format_RGB32);
    stale.fill(qRgb(0x40, 0x80, 0xC0));
    ASSERT_TRUE(SaveBitmapFile(stale, CapturedFile()).ok);
    ScriptedQuestions ask;  // no question may come
    ChooseTool(4);
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(5, 5));
    const QImage drawn = Canvas().Snapshot();
    const int steps = w->History().BufferPos();
    ASSERT_EQ(steps, 1);
    const auto escape = [](frmCapture* o) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(o, &esc);
    };
    struct Case {
        const char* name;
        QAction* item;
        std::function<void(frmCapture*)> close;
    };
    const Case cases[] = {
        {"Escape", w->mnuCropSkerrow, escape},
        {"Escape after a first corner, w/ Transparency", w->mnuCropTrans,
         [&](frmCapture* o) {
             o->Form_MouseDown(1, 10, 10);
             escape(o);
         }},
        {"right button, then Escape", w->mnuCropSkerrow,
         [&](frmCapture* o) {
             o->Form_MouseDown(1, 10, 10);
             o->Form_MouseMove(60, 50);
             o->Form_MouseDown(2, 60, 50);
             escape(o);
         }},
        {"same x", w->mnuCropSkerrow,
         [](frmCapture* o) {
             o->Form_MouseDown(1, 50, 20);
             o->Form_MouseDown(1, 50, 90);
         }},
        {"same y, w/ Transparency", w->mnuCropTrans,
         [](frmCapture* o) {
             o->Form_MouseDown(1, 10, 40);
             o->Form_MouseDown(1, 120, 40);
         }},
        {"closed by the window manager", w->mnuCropSkerrow, [](frmCapture* o) { o->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.item->trigger();
        frmCapture* o = frmCapture::Loaded();
        ASSERT_NE(o, nullptr);
        c.close(o);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frmCapture::Loaded(), nullptr);
        EXPECT_EQ(Saved(), stale);
        EXPECT_EQ(Canvas().Snapshot(), drawn);
        EXPECT_EQ(w->History().BufferPos(), steps);
        EXPECT_TRUE(w->mnuUndo->isEnabled());
        EXPECT_EQ(w->doc.ToolMode, 4);
        EXPECT_EQ(Program().CurrentElement, 0);
        for (int n = 1; n <= 10; ++n) EXPECT_TRUE(w->Element(n)->Picture().isNull()) << n;
    }
    EXPECT_TRUE(ask.messages.empty());
}

// The merge's capture holds the picture itself: it replaces the changed
// canvas without the save question.
TEST_F(CaptureCommandTest, TheMergeTakesTheScreenWithoutTheSaveQuestion) {
    ScriptedQuestions ask;
    ChooseTool(4);
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(5, 5));
    ASSERT_TRUE(w->doc.Modified);
    w->ShowElement(1, TestScreen().copy(0, 0, 4, 4));
    Program().CurrentElement = 1;
    ask.answers = {AnswerOK};  // "Crop the area to merge!"
    w->mnuMrgge->trigger();
    frmCapture* o = frmCapture::Loaded();
    ASSERT_NE(o, nullptr);
    o->Form_MouseDown(1, 20, 30);
    o->Form_MouseDown(1, 70, 50);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(ask.messages.size(), 1u);
    EXPECT_EQ(Canvas().Image(), TestScreen().copy(20, 30, 50, 20));
    EXPECT_TRUE(w->doc.Modified);
    // A plain capture afterwards asks again.
    ask.answers = {AnswerCancel};
    Capture(w->mnuCropSkerrow, {100, 100}, {140, 120});
    ASSERT_EQ(ask.messages.size(), 2u);
    EXPECT_EQ(ask.messages[1].text, QStringLiteral("Do you want to save the changes?"));
    EXPECT_EQ(Canvas().Image(), TestScreen().copy(20, 30, 50, 20));
}

}  // namespace
}  // namespace qp::test
