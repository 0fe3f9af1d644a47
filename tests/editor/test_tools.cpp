// Pick Color, Fill, Zoom and Hand on the canvas: real mouse events on the
// editor, positions in canvas pixels.
#include <QAction>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <QLabel>

#include "editor_fixture.h"
#include "files/picturefile.h"
#include "imageops/mdlEffect.h"
#include "platform/cursorfile.h"
#include "platform/folders.h"
#include "support/scripted_questions.h"

namespace qp {

namespace {

constexpr Color kGray = 0x00C0C0C0, kRed = 0x000000FF, kBlack = 0x00000000, kBlue = 0x00FF0000;
enum { kPick = 1, kFill = 3, kPencil = 4, kZoom = 15, kHand = 17 };
constexpr int kRedSwatch = 5;

QImage Filled(int w, int h, Color c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToRgb32(c));
    return img;
}

}  // namespace

class ToolsTest : public test::EditorFixture {
protected:
    void Press(double x, double y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
        Send(QEvent::MouseButtonPress, x, y, b, b, m);
    }
    void MoveTo(double x, double y) { Send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton, {}); }
    void Release(double x, double y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
        Send(QEvent::MouseButtonRelease, x, y, b, Qt::NoButton, m);
        ClosePopup();
    }
    void Click(double x, double y, Qt::KeyboardModifiers m = {}) {
        Press(x, y, Qt::LeftButton, m);
        Release(x, y, Qt::LeftButton, m);
    }
    void Send(QEvent::Type type, double x, double y, Qt::MouseButton b, Qt::MouseButtons held,
              Qt::KeyboardModifiers m) {
        const double border = w->picPaint->BorderWidth();
        const QPointF local(x + border, y + border);
        QMouseEvent e(type, local, w->picPaint->mapToGlobal(local), b, held, m);
        QApplication::sendEvent(w->picPaint, &e);
    }
    // A new picture on the canvas with an emptied history.
    void Load(const QImage& picture) {
        w->picPaint->SetPicture(picture);
        w->ResetImageBuffer();
        w->AdjustPaintResizeBox();
        w->Form_Resize();
        w->doc.Modified = false;
    }
    bool HandlesShown() const {
        for (PictureBox* h : w->picPaintResize)
            if (!h->isVisibleTo(w->client)) return false;
        return true;
    }
};

// --- Pick Color -------------------------------------------------------------------------

TEST_F(ToolsTest, PickColorTakesTheForegroundWithTheLeftButtonAndTheFillWithTheRight) {
    Canvas().State().drawMode = DrawMode::CopyPen;
    Canvas().FilledBox(10, 10, 19, 19, kRed);
    Canvas().FilledBox(30, 10, 39, 19, kBlue);
    const DrawState pen = Canvas().State();
    ChooseTool(kPick);
    w->doc.Modified = false;

    Press(15, 15, Qt::RightButton);
    Release(15, 15, Qt::RightButton);
    EXPECT_EQ(w->doc.FillColor, kRed);
    EXPECT_EQ(w->doc.ForeColor, kBlack);
    EXPECT_FALSE(w->doc.Modified);  // a right click records nothing

    Click(35, 12);
    EXPECT_EQ(w->doc.ForeColor, kBlue);
    EXPECT_EQ(w->doc.FillColor, kRed);
    EXPECT_TRUE(w->doc.Modified);  // the left release records
    EXPECT_TRUE(w->mnuUndo->isEnabled());
    // The canvas pen keeps its settings.
    EXPECT_EQ(Canvas().State().foreColor, pen.foreColor);
    EXPECT_EQ(Canvas().State().drawMode, pen.drawMode);
}

TEST_F(ToolsTest, PickColorOnTheCanvasBorderChangesNoColor) {
    ChooseTool(kPick);
    Press(-1.5, 20);
    EXPECT_EQ(w->doc.ForeColor, kBlack);
}

// --- Fill -----------------------------------------------------------------------------------

TEST_F(ToolsTest, FillPaintsAWholeOneColorCanvas) {
    Load(Filled(100, 100, 0x0000FF00));
    QTest::mouseClick(w->lblColor[kRedSwatch], Qt::LeftButton);
    ChooseTool(kFill);
    Click(50, 50);
    ASSERT_EQ(Canvas().Width(), 100);
    ASSERT_EQ(Canvas().Height(), 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(Canvas().Point(x, y), kRed) << x << "," << y;
    EXPECT_TRUE(w->doc.Modified);
}

TEST_F(ToolsTest, FillOnTheForegroundColorStillRecords) {
    Load(Filled(60, 40, kBlack));
    const QImage before = Canvas().Snapshot();
    ChooseTool(kFill);  // foreground black
    Click(5, 5);
    EXPECT_EQ(Canvas().Image(), before);
    EXPECT_TRUE(w->doc.Modified);
    EXPECT_TRUE(w->mnuUndo->isEnabled());
}

// The fill region: the pixels of the start color joined through their
// sides. A one-pixel diagonal wall has gaps only at its pixels' corners, so
// the fill stays on its side.
TEST_F(ToolsTest, FillStopsAtADiagonalWall) {
    QImage picture = Filled(40, 30, kGray);
    for (int k = 0; k <= 20; ++k) picture.setPixel(k, 20 - k, ToRgb32(kBlack));
    Load(picture);
    QTest::mouseClick(w->lblColor[kRedSwatch], Qt::LeftButton);
    ChooseTool(kFill);
    Click(3, 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const Color want = x + y < 20 ? kRed : (x + y == 20 && x <= 20 ? kBlack : kGray);
            ASSERT_EQ(Canvas().Point(x, y), want) << x << "," << y;
        }
    // From the other side, the fill goes around the wall's end.
    Click(30, 25);
    EXPECT_EQ(Canvas().Point(39, 0), kRed);
    EXPECT_EQ(Canvas().Point(20, 0), kBlack);
}

// --- Zoom --------------------------------------------------------------------------------------

TEST_F(ToolsTest, NineZoomInClicksOnTheStartCanvasAndNoMore) {
    const QImage start = Canvas().Snapshot();
    ChooseTool(kZoom);
    for (int i = 1; i <= 9; ++i) Click(10, 10);
    float want = 1.0f;
    for (int i = 0; i < 9; ++i) want *= 1.25f;
    EXPECT_EQ(w->doc.ZoomFactor, want);
    const QSize zoomed = w->ZoomedPictureSize(start.size(), want);
    EXPECT_EQ(QSize(Canvas().Width(), Canvas().Height()), zoomed);
    EXPECT_GT(zoomed.width(), 3000);

    Click(10, 10);  // the tenth would pass 50000 twips
    EXPECT_EQ(w->doc.ZoomFactor, want);
    EXPECT_EQ(QSize(Canvas().Width(), Canvas().Height()), zoomed);
    EXPECT_FALSE(w->doc.Modified);  // zooming records nothing
    EXPECT_FALSE(w->mnuUndo->isEnabled());
}

TEST_F(ToolsTest, ZoomShowsAStretchedCopyOfThePicture) {
    QImage picture = Filled(200, 100, kGray);
    for (int y = 40; y < 60; ++y)
        for (int x = 80; x < 120; ++x) picture.setPixel(x, y, ToRgb32(kRed));
    Load(picture);
    ChooseTool(kZoom);
    Click(100, 50);
    EXPECT_EQ(w->doc.ZoomFactor, 1.25f);
    // The view equals the resize effect run on the unzoomed picture.
    QImage want = picture.copy();
    EffectContext context;
    EffectSettings settings;
    settings.ResizeFactorX = settings.ResizeFactorY = 1.25f;
    EffectPicture(kEffectResize, want, kGray, 2, settings, context);
    EXPECT_EQ(Canvas().Image(), want);
    EXPECT_EQ(Canvas().Point(125, 62), kRed);
    EXPECT_FALSE(HandlesShown());

    // A second step stretches the unzoomed picture again, not the copy.
    Click(10, 10);
    want = picture.copy();
    settings.ResizeFactorX = settings.ResizeFactorY = 1.25f * 1.25f;
    EffectPicture(kEffectResize, want, kGray, 2, settings, context);
    EXPECT_EQ(Canvas().Image(), want);
}

TEST_F(ToolsTest, CtrlZoomsOutBelowOneDownToAOnePixelPicture) {
    Load(Filled(40, 30, kRed));
    ChooseTool(kZoom);
    Click(5, 5, Qt::ControlModifier);
    EXPECT_EQ(w->doc.ZoomFactor, 0.8f);
    EXPECT_EQ(QSize(Canvas().Width(), Canvas().Height()), w->ZoomedPictureSize(QSize(40, 30), 0.8f));
    EXPECT_LT(Canvas().Width(), 40);
    // Shift with Ctrl is no zoom-out: it zooms in.
    Click(5, 5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->doc.ZoomFactor, 1.0f);

    float last = w->doc.ZoomFactor;
    for (int i = 0; i < 60; ++i) {
        Click(0, 0, Qt::ControlModifier);
        if (w->doc.ZoomFactor == last) break;
        last = w->doc.ZoomFactor;
    }
    // The smallest view is at least a pixel each way; the next step would
    // make it less and is refused.
    EXPECT_GE(Canvas().Width(), 1);
    EXPECT_GE(Canvas().Height(), 1);
    const QSize next = w->ZoomedPictureSize(QSize(40, 30), last / 1.25f);
    EXPECT_TRUE(next.width() < 1 || next.height() < 1);
    EXPECT_EQ(Canvas().Point(0, 0), kRed);
}

TEST_F(ToolsTest, ChoosingThePencilWhileZoomedShowsTheUnzoomedPictureWithItsHandles) {
    Canvas().State().drawMode = DrawMode::CopyPen;
    Canvas().FilledBox(20, 20, 29, 29, kRed);
    const QImage start = Canvas().Snapshot();
    const double width = w->picPaint->Width(), height = w->picPaint->Height();
    ChooseTool(kZoom);
    Click(50, 50);
    Click(50, 50);
    ASSERT_NE(w->picPaint->Width(), width);
    ASSERT_FALSE(HandlesShown());
    // Drawn on the zoomed copy: lost when the view is left.
    Canvas().FilledBox(0, 0, 5, 5, kBlue);

    ChooseTool(kPencil);
    EXPECT_EQ(w->doc.ZoomFactor, 1.0f);
    EXPECT_EQ(Canvas().Image(), start);
    EXPECT_EQ(w->picPaint->Width(), width);
    EXPECT_EQ(w->picPaint->Height(), height);
    EXPECT_TRUE(HandlesShown());
    const PictureBox* corner = w->picPaintResize[2];
    EXPECT_EQ(corner->Left(), w->picPaint->Left() + width);
    EXPECT_EQ(corner->Top(), w->picPaint->Top() + height);
}

TEST_F(ToolsTest, ChoosingZoomAgainWhileZoomedKeepsTheUnzoomedPicture) {
    const QImage start = Canvas().Snapshot();
    ChooseTool(kZoom);
    Click(50, 50);
    ChooseTool(kZoom);
    EXPECT_EQ(w->doc.ZoomFactor, 1.0f);
    EXPECT_EQ(Canvas().Image(), start);
    EXPECT_EQ(w->picZoom->surface().Picture(), start);
}

TEST_F(ToolsTest, SaveWhileZoomedWritesTheUnzoomedPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture = Filled(120, 90, kGray);
    picture.setPixel(7, 8, ToRgb32(kRed));
    Load(picture);
    w->doc.CurrentFile = dir.filePath(QStringLiteral("zoomed.bmp"));
    ChooseTool(kZoom);
    Click(60, 45);
    Click(60, 45);
    ASSERT_NE(Canvas().Width(), 120);
    w->mnuSave->trigger();
    EXPECT_EQ(w->doc.ZoomFactor, 1.0f);
    const LoadResult saved = LoadPictureFile(w->doc.CurrentFile);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.image.convertToFormat(QImage::Format_RGB32), picture);
}

// Pick Color and Hand keep the zoomed view and record at their release: the
// history gets the unzoomed picture, never the resampled copy.
TEST_F(ToolsTest, AStepRecordedWhileZoomedIsTheUnzoomedPicture) {
    QImage picture = Filled(120, 90, kGray);
    picture.setPixel(3, 3, ToRgb32(kRed));
    Load(picture);
    const double width = w->picPaint->Width();
    ChooseTool(kZoom);
    Click(60, 45);
    ChooseTool(kPick);
    ASSERT_EQ(w->doc.ZoomFactor, 1.25f);
    Click(4, 4);
    EXPECT_EQ(w->doc.ForeColor, kRed);  // read from the zoomed copy
    ASSERT_TRUE(w->mnuUndo->isEnabled());

    w->mnuUndo->trigger();  // back to 100%, then one step back
    EXPECT_EQ(w->doc.ZoomFactor, 1.0f);
    EXPECT_EQ(Canvas().Image(), picture);
    w->mnuRedo->trigger();
    EXPECT_EQ(Canvas().Image(), picture);
    EXPECT_EQ(w->picPaint->Width(), width);
}

TEST_F(ToolsTest, UndoWhileZoomedReturnsTo100PercentFirst) {
    ChooseTool(kPencil);
    Click(30, 30);
    const QImage drawn = Canvas().Snapshot();
    ChooseTool(kZoom);
    Click(30, 30);
    w->mnuUndo->trigger();
    EXPECT_EQ(w->doc.ZoomFactor, 1.0f);
    EXPECT_EQ(Canvas().Width(), drawn.width());
    EXPECT_EQ(Canvas().Point(30, 30), kGray);
    EXPECT_TRUE(HandlesShown());
}

TEST_F(ToolsTest, FiltersWhileZoomedChangeTheUnzoomedPicture) {
    Load(Filled(80, 60, kBlack));
    ChooseTool(kZoom);
    Click(40, 30);
    w->mnuFilters[9]->trigger();  // "&Invert Colors"
    EXPECT_EQ(w->doc.ZoomFactor, 1.0f);
    EXPECT_EQ(Canvas().Width(), 80);
    EXPECT_EQ(Canvas().Point(10, 10), kGray);  // black XOR light gray
    w->mnuUndo->trigger();
    EXPECT_EQ(Canvas().Point(10, 10), kBlack);
}

// The zoomed point lands in the middle of what the window shows.
TEST_F(ToolsTest, ZoomCentresTheScrollBarsOnTheClickedPoint) {
    ChooseTool(kZoom);
    for (int i = 0; i < 4; ++i) Click(300, 250);
    ASSERT_TRUE(w->hscPaint->isVisibleTo(w->client));
    ASSERT_TRUE(w->vscPaint->isVisibleTo(w->client));
    // The clicked pixel of the last view, zoomed once more, in client twips.
    const double xTw = w->picPaint->Left() + 300 * 15 * 1.25;
    const double yTw = w->picPaint->Top() + 250 * 15 * 1.25;
    const int viewLeft = 855, viewRight = w->WindowWidthTw() - 255;
    const int viewBottom = w->InnerHeightTw() - 300 - 860;
    EXPECT_NEAR(xTw, (viewLeft + viewRight) / 2.0, 300);
    EXPECT_NEAR(yTw, viewBottom / 2.0, 300);

    // Near the picture's top-left corner the bars go to 0.
    ChooseTool(kZoom);
    Click(0, 0);
    EXPECT_EQ(w->hscPaint->value(), 0);
    EXPECT_EQ(w->vscPaint->value(), 0);
}

// --- Hand --------------------------------------------------------------------------------------

TEST_F(ToolsTest, HandDragFollowsThePointerTwoThirdsOfTheWayPerMove) {
    Load(Filled(1200, 1000, kGray));
    ASSERT_TRUE(w->hscPaint->isVisibleTo(w->client));
    ASSERT_TRUE(w->vscPaint->isVisibleTo(w->client));
    w->hscPaint->setValue(100);
    w->vscPaint->setValue(100);
    ChooseTool(kHand);
    const auto grab = LoadCursorFile(CursorFile(QStringLiteral("handgrab.cur")));
    const auto flat = LoadCursorFile(CursorFile(QStringLiteral("handflat.cur")));
    ASSERT_TRUE(grab && flat);

    // The pointer stays at one place of the window while the canvas moves
    // under it: positions are given in the window and turned into canvas
    // pixels at each event.
    const QPoint origin = w->picPaint->geometry().topLeft();
    auto canvasX = [&](int clientX) { return clientX - w->picPaint->geometry().x() - 2.0; };
    auto canvasY = [&](int clientY) { return clientY - w->picPaint->geometry().y() - 2.0; };
    const QPoint press = origin + QPoint(200, 150);
    Press(canvasX(press.x()), canvasY(press.y()));
    EXPECT_TRUE(w->doc.DragActive);
    EXPECT_TRUE(w->CanvasScaleTwips());
    EXPECT_EQ(w->picPaint->cursor().hotSpot(), grab->hotSpot);

    // 30 pixels left and 15 up: 450 and 225 twips to go.
    const QPoint to = press - QPoint(30, 15);
    MoveTo(canvasX(to.x()), canvasY(to.y()));
    EXPECT_EQ(w->hscPaint->value(), 130);  // 450 / 15 units of 10 twips: 300 of 450
    EXPECT_EQ(w->vscPaint->value(), 115);
    MoveTo(canvasX(to.x()), canvasY(to.y()));
    EXPECT_EQ(w->hscPaint->value(), 140);  // two thirds of the remaining 150
    EXPECT_EQ(w->vscPaint->value(), 120);
    EXPECT_EQ(w->picPaint->Left(), 855 - 1400);
    EXPECT_EQ(w->picPaint->Top(), -1200);

    w->doc.Modified = false;
    Release(canvasX(to.x()), canvasY(to.y()));
    EXPECT_FALSE(w->doc.DragActive);
    EXPECT_FALSE(w->CanvasScaleTwips());
    EXPECT_EQ(w->picPaint->cursor().hotSpot(), flat->hotSpot);
    EXPECT_TRUE(w->doc.Modified);  // the release records

    // Without the button nothing pans.
    MoveTo(canvasX(press.x()), canvasY(press.y()));
    Send(QEvent::MouseMove, canvasX(press.x()), canvasY(press.y()), Qt::NoButton, Qt::NoButton, {});
    EXPECT_EQ(w->hscPaint->value(), 140);
}

TEST_F(ToolsTest, HandDragStopsAtTheEndsOfTheBars) {
    Load(Filled(1200, 1000, kGray));
    ChooseTool(kHand);
    Press(100, 100);
    MoveTo(400, 300);  // dragging right and down past the start
    EXPECT_EQ(w->hscPaint->value(), 0);
    EXPECT_EQ(w->vscPaint->value(), 0);
    Release(400, 300);
}

// Without the grab pointer the press ends after the switch to twips: no drag
// starts, and the next left release brings the canvas back to pixels.
TEST_F(ToolsTest, HandWithoutTheGrabPointerDoesNotDrag) {
    Load(Filled(1200, 1000, kGray));
    ChooseTool(kHand);
    ASSERT_TRUE(QFile::remove(CursorFile(QStringLiteral("handgrab.cur"))));
    Press(100, 100);
    EXPECT_FALSE(w->doc.DragActive);
    EXPECT_TRUE(w->CanvasScaleTwips());
    MoveTo(50, 50);
    EXPECT_EQ(w->hscPaint->value(), 0);
    Release(50, 50);
    EXPECT_FALSE(w->CanvasScaleTwips());
    EXPECT_TRUE(w->doc.Modified);
}

// Far into a large picture (canvas left and top well below -32768 twips) a
// small drag moves the view a little, never back to the start.
TEST_F(ToolsTest, HandDragFarIntoALargePictureKeepsItsPlace) {
    Load(Filled(4000, 3500, kGray));
    ASSERT_TRUE(w->hscPaint->isVisibleTo(w->client));
    w->hscPaint->setValue(4000);  // canvas left 855 - 40000 twips
    w->vscPaint->setValue(3500);
    ChooseTool(kHand);
    const QPoint origin = w->picPaint->geometry().topLeft();
    auto canvasX = [&](int clientX) { return clientX - w->picPaint->geometry().x() - 2.0; };
    auto canvasY = [&](int clientY) { return clientY - w->picPaint->geometry().y() - 2.0; };
    const QPoint press = origin + QPoint(2800, 2500);
    Press(canvasX(press.x()), canvasY(press.y()));
    const QPoint to = press - QPoint(30, 15);
    MoveTo(canvasX(to.x()), canvasY(to.y()));
    EXPECT_EQ(w->hscPaint->value(), 4030);
    EXPECT_EQ(w->vscPaint->value(), 3515);
    Release(canvasX(to.x()), canvasY(to.y()));
}

}  // namespace qp
