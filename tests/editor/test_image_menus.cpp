// The "Re&size", "&Rotate" and "&Filter" menus on the editor's canvas.
#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

#include <vector>

#include "editor/StatusBar.h"
#include "editor/frmPaint.h"
#include "history/ImageHistory.h"

namespace qp {

class ImageMenusTest : public ::testing::Test {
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
    // A canvas picture of w x h pixels where pixel (x, y) has red x, green y.
    void Gradient(int width, int height) {
        QImage img(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, 7));
        w->picPaint->SetPicture(img);
        w->ResetImageBuffer();
    }
    Surface& S() { return w->picPaint->surface(); }
    static Color Rg(int r, int g) { return r | (g << 8) | (7 << 16); }

    frmPaint* w = nullptr;
};

TEST_F(ImageMenusTest, By90CwTurnsAWideCanvasUpright) {
    Gradient(200, 100);
    w->mnuRotate90->trigger();
    ASSERT_EQ(S().Width(), 100);
    ASSERT_EQ(S().Height(), 200);
    EXPECT_EQ(w->CanvasWidthTw(), (100 + 4) * 15);
    EXPECT_EQ(w->CanvasHeightTw(), (200 + 4) * 15);
    // Row y holds old column y; column x holds old row 98 - x; the last
    // column is background.
    for (int y : {0, 57, 199})
        for (int x : {0, 40, 98}) EXPECT_EQ(S().Point(x, y), Rg(y, 98 - x)) << x << "," << y;
    EXPECT_EQ(S().Point(99, 10), 0x00C0C0C0);
    EXPECT_TRUE(w->mnuUndo->isEnabled());
    EXPECT_EQ(w->picPaintResize[0]->Left(), w->picPaint->Left() + w->CanvasWidthTw());
}

TEST_F(ImageMenusTest, By180IsTwoRecordedFlips) {
    Gradient(30, 20);
    w->mnuRotate180->trigger();
    EXPECT_EQ(S().Point(0, 0), Rg(29, 19));
    EXPECT_EQ(S().Point(29, 19), Rg(0, 0));
    EXPECT_EQ(w->History().BufferPos(), 2);
    w->mnuUndo->trigger();
    EXPECT_EQ(S().Point(0, 0), Rg(29, 0));  // only the horizontal flip remains
}

TEST_F(ImageMenusTest, ResizeItemsUseTheirFactorsAndTheGuard) {
    Gradient(96, 96);  // 100 pixels outside
    w->mnuResizeItems[1]->trigger();  // "25%"
    EXPECT_EQ(S().Width(), 21);       // 25 outside, less the border
    EXPECT_EQ(S().Height(), 21);
    Gradient(96, 96);
    w->mnuResizeItems[0]->trigger();  // "10%" enlarges by a tenth
    EXPECT_EQ(S().Width(), 106);
    // "200%" of a picture beyond 25000 twips changes nothing but records.
    Gradient(1700, 40);
    const int pos = w->History().BufferPos();
    w->mnuResizeItems[11]->trigger();
    EXPECT_EQ(S().Width(), 1700);
    EXPECT_EQ(w->History().BufferPos(), pos + 1);
}

TEST_F(ImageMenusTest, InvertColorsXorsWithTheCanvasBackground) {
    Gradient(10, 10);
    w->mnuFilters[9]->trigger();
    EXPECT_EQ(S().Point(3, 4), Rg(3, 4) ^ 0x00C0C0C0);
}

// Inversions, flips, quarter turns and "By 180" are undone and redone to
// exactly the pictures the commands left, with the canvas's outer size and
// the menus of any step, and the history keeps no copy of the picture for
// them; a stroke drawn in between is undone as a stroke.
TEST_F(ImageMenusTest, ReversibleCommandsComeBackExactWithoutCopies) {
    // Large enough for the history's pooled blocks, and for the rows and
    // columns a turn drops (kept as pixels) to be a small part of it.
    Gradient(1000, 700);
    const std::size_t picture = std::size_t(S().Image().sizeInBytes());
    QAction* const commands[] = {w->mnuFilters[9],  w->mnuRotate90,     w->mnuFlipHorizontal, w->mnuRotate180,
                                 w->mnuRotate270,   w->mnuFlipVertical, w->mnuRotate270,      w->mnuFilters[9]};
    std::vector<QImage> shown{S().Image().copy()};
    std::vector<QSize> outer{QSize(w->CanvasWidthTw(), w->CanvasHeightTw())};
    std::size_t afterFirst = 0;
    for (QAction* a : commands) {
        a->trigger();
        shown.push_back(S().Image().copy());
        outer.emplace_back(w->CanvasWidthTw(), w->CanvasHeightTw());
        if (a == commands[0]) afterFirst = w->History().MemoryBytes();
    }
    // By 180 is two recorded flips: the picture between them is a step too.
    ASSERT_EQ(w->History().BufferPos(), 9);
    EXPECT_LE(afterFirst, sizeof(ImageHistory) + picture + BlockPool::kAreaBytes);
    EXPECT_LT(double(w->History().StepBytes()), 0.05 * double(picture));
    EXPECT_EQ(outer[2], outer[0].transposed());
    // The picture after the horizontal flip of By 180 alone.
    shown.insert(shown.begin() + 4, shown[3].mirrored(true, false));
    outer.insert(outer.begin() + 4, outer[3]);
    for (int k = 8; k >= 0; --k) {
        w->mnuUndo->trigger();
        ASSERT_EQ(S().Image(), shown[std::size_t(k)]) << "undo to " << k;
        EXPECT_EQ(QSize(w->CanvasWidthTw(), w->CanvasHeightTw()), outer[std::size_t(k)]) << "undo to " << k;
        EXPECT_EQ(w->mnuUndo->isEnabled(), k > 0);
        EXPECT_TRUE(w->mnuRedo->isEnabled());
    }
    for (int k = 1; k <= 9; ++k) {
        w->mnuRedo->trigger();
        ASSERT_EQ(S().Image(), shown[std::size_t(k)]) << "redo to " << k;
        EXPECT_EQ(QSize(w->CanvasWidthTw(), w->CanvasHeightTw()), outer[std::size_t(k)]) << "redo to " << k;
        EXPECT_EQ(w->mnuRedo->isEnabled(), k < 9);
    }
    EXPECT_LT(double(w->History().StepBytes()), 0.05 * double(picture));
    // Unrecorded drawing before a command: the step keeps its pixels.
    S().FilledBox(10, 10, 20, 20, 0x000000FF);
    w->picPaint->Refresh();
    const QImage drawn = S().Image().copy();
    w->mnuFlipVertical->trigger();
    w->mnuUndo->trigger();
    EXPECT_EQ(S().Image(), shown[9]);
    w->mnuRedo->trigger();
    EXPECT_EQ(S().Image(), drawn.mirrored(false, true));
}

TEST_F(ImageMenusTest, AFilterRunsOnTheWholeCanvasWithProgressToOneHundred) {
    Gradient(40, 30);
    w->mnuFilters[8]->trigger();  // "&Grayscale"
    const Color c = S().Point(20, 10);
    EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
    EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
    EXPECT_EQ(w->sta->PanelText(1), QStringLiteral("Filtering... (100% complete)"));
    EXPECT_TRUE(w->mnuUndo->isEnabled());
}

TEST_F(ImageMenusTest, FilterBrushFiltersOnlyItsSquare) {
    Gradient(40, 30);
    w->doc.ToolMode = 14;
    w->doc.DotSize = 2;
    w->ApplyFilter(8, 10, 10);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            const Color c = S().Point(x, y);
            const bool gray = (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
            if (inside)
                EXPECT_TRUE(gray) << x << "," << y;
            else
                EXPECT_EQ(c, Rg(x, y)) << x << "," << y;
        }
    // A square wholly left of the picture does nothing.
    w->ApplyFilter(8, -3, 10);
    EXPECT_EQ(S().Point(0, 10), Rg(0, 10));
}

}  // namespace qp
