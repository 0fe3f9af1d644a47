// The desktop capture overlay on a scripted screen: the snapshot, the
// two-click rectangle with its outline and size label, cancelling, and the
// grab that fails.
#include <QApplication>
#include <QKeyEvent>

#include "capture/frmCapture.h"
#include "editor/editor_fixture.h"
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
    o->Form_MouseDown(2, 10, 20);  // any button places the first corner
    EXPECT_TRUE(o->AnchorSet);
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

}  // namespace
}  // namespace qp::test
