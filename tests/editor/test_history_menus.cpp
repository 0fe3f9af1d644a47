// "&Undo" and "&Redo" on the editor window: menu states, pictures and sizes.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/frmPaint.h"
#include "history/ImageHistory.h"
#include "support/scripted_questions.h"

namespace qp {

class HistoryMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = new frmPaint;
        w->StartUp(QString(), false);
        QApplication::processEvents();
    }
    void TearDown() override {
        w->doc.Modified = false;
        delete w;
    }
    // One recorded change: a pixel of the given color at (x, 5).
    void Stroke(int x, Color c) {
        w->picPaint->surface().State().drawMode = DrawMode::CopyPen;
        w->picPaint->surface().PSet(x, 5, c);
        w->picPaint->Refresh();
        w->SetImageBuffer();
    }
    Color At(int x) { return w->picPaint->surface().Point(x, 5); }

    frmPaint* w = nullptr;
};

TEST_F(HistoryMenusTest, UndoAndRedoOfOneStroke) {
    EXPECT_FALSE(w->mnuUndo->isEnabled());
    EXPECT_FALSE(w->mnuRedo->isEnabled());
    Stroke(3, 0x000000FF);
    EXPECT_TRUE(w->doc.Modified);
    EXPECT_TRUE(w->mnuUndo->isEnabled());
    w->mnuUndo->trigger();
    EXPECT_EQ(At(3), 0x00C0C0C0);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
    EXPECT_TRUE(w->mnuRedo->isEnabled());
    w->mnuRedo->trigger();
    EXPECT_EQ(At(3), 0x000000FF);
    EXPECT_TRUE(w->mnuUndo->isEnabled());
    EXPECT_FALSE(w->mnuRedo->isEnabled());
}

TEST_F(HistoryMenusTest, ElevenRecordingsAllowTenUndoSteps) {
    for (int i = 0; i < 11; ++i) Stroke(i, 0x00000010 * (i + 1));
    EXPECT_EQ(w->History().BufferPos(), 0);
    EXPECT_EQ(w->History().BufferOldest(), 1);
    int steps = 0;
    while (w->mnuUndo->isEnabled()) {
        w->mnuUndo->trigger();
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    // The picture before the first stroke is gone: the first stroke stays.
    EXPECT_EQ(At(0), 0x00000010);
    EXPECT_EQ(At(1), 0x00C0C0C0);
}

TEST_F(HistoryMenusTest, ANewStrokeAfterUndoDisablesRedo) {
    Stroke(1, 0x00FF0000);
    Stroke(2, 0x00FF0000);
    Stroke(3, 0x00FF0000);
    w->mnuUndo->trigger();
    w->mnuUndo->trigger();
    EXPECT_TRUE(w->mnuRedo->isEnabled());
    Stroke(7, 0x0000FF00);
    EXPECT_FALSE(w->mnuRedo->isEnabled());
    EXPECT_EQ(At(2), 0x00C0C0C0);
    EXPECT_EQ(At(7), 0x0000FF00);
}

TEST_F(HistoryMenusTest, HandleResizeIsUndoneWithItsOuterSize) {
    w->show();
    PictureBox* h = w->picPaintResize[2];
    QTest::mousePress(h, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(h, QPoint(22, 32));
    QTest::mouseRelease(h, Qt::LeftButton, {}, QPoint(22, 32));
    ASSERT_EQ(w->CanvasWidthTw(), 6700);
    ASSERT_EQ(w->CanvasHeightTw(), 6450);
    w->mnuUndo->trigger();
    EXPECT_EQ(w->CanvasWidthTw(), 6400);
    EXPECT_EQ(w->CanvasHeightTw(), 6000);
    EXPECT_EQ(w->picPaintResize[2]->Left(), 840 + 6400);
    w->mnuRedo->trigger();
    EXPECT_EQ(w->CanvasWidthTw(), 6700);
    EXPECT_EQ(w->CanvasHeightTw(), 6450);
}

TEST_F(HistoryMenusTest, LargeHeightsComeBackExact) {
    for (int height : {99999, 150000}) {
        w->SetCanvasSizeTw(3000, height);
        w->SetImageBuffer();
        w->SetCanvasSizeTw(3000, 3000);
        w->SetImageBuffer();
        w->mnuUndo->trigger();
        EXPECT_EQ(w->CanvasHeightTw(), height);
        EXPECT_EQ(w->CanvasWidthTw(), 3000);
    }
}

TEST_F(HistoryMenusTest, CtrlZOnTheCanvas) {
    w->show();
    w->activateWindow();
    w->picPaint->setFocus();
    // Disabled: nothing changes.
    QTest::keyClick(w->picPaint, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->History().BufferPos(), 0);
    Stroke(1, 0x00FF0000);
    Stroke(2, 0x00FF0000);
    QTest::keyClick(w->picPaint, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->History().BufferPos(), 1);  // exactly one step
    EXPECT_EQ(At(2), 0x00C0C0C0);
    EXPECT_EQ(At(1), 0x00FF0000);
}

// Undo copies only where the picture changed and where the canvas was drawn
// on since the last record; the whole canvas must still equal the snapshot.
TEST_F(HistoryMenusTest, UndoAlsoDropsDrawingThatWasNeverRecorded) {
    Surface& s = w->picPaint->surface();
    const QImage opened = s.Image().copy();
    Stroke(3, 0x000000FF);
    // A whole-width band, then a dot, drawn but not recorded.
    s.FilledBox(0, 20, s.Width() - 1, 24, 0x0000FF00);
    s.PSet(s.Width() - 2, s.Height() - 2, 0x00FF00FF);
    w->picPaint->Refresh();
    w->mnuUndo->trigger();
    EXPECT_EQ(s.Image(), opened);
    w->mnuRedo->trigger();
    EXPECT_EQ(At(3), 0x000000FF);
    EXPECT_EQ(s.Point(1, 22), 0x00C0C0C0);
    EXPECT_EQ(s.Point(s.Width() - 2, s.Height() - 2), 0x00C0C0C0);
    // A whole-picture step and back.
    s.FilledBox(0, 0, s.Width() - 1, s.Height() - 1, 0x00123456);
    w->picPaint->Refresh();
    w->SetImageBuffer();
    w->mnuUndo->trigger();
    EXPECT_EQ(At(3), 0x000000FF);
    EXPECT_EQ(s.Point(0, 0), 0x00C0C0C0);
    w->mnuRedo->trigger();
    EXPECT_EQ(s.Point(0, 0), 0x00123456);
    EXPECT_EQ(At(3), 0x00123456);
}

// A new background color keeps every pixel: what Undo put back and what was
// drawn after it.
TEST_F(HistoryMenusTest, BackgroundColorAfterUndoKeepsWhatWasDrawn) {
    test::ScriptedQuestions q;
    Stroke(3, 0x000000FF);
    Stroke(4, 0x000000FF);
    w->mnuUndo->trigger();
    w->picPaint->surface().PSet(9, 5, 0x0000FF00);  // drawn after the undo
    w->picPaint->Refresh();
    q.colors = {QColor(0, 0, 255)};
    w->mnuBackColor->trigger();
    EXPECT_EQ(At(3), 0x000000FF);
    EXPECT_EQ(At(4), 0x00C0C0C0);
    EXPECT_EQ(At(9), 0x0000FF00);
    // Redo brings the second stroke back as recorded.
    w->mnuRedo->trigger();
    EXPECT_EQ(At(4), 0x000000FF);
}

}  // namespace qp
