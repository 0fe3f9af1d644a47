// Tool pictures and pointers on scaled displays: each picture pixel becomes
// a whole block of device pixels, never a blend, and a pointer's hot spot
// moves with its pixel.
#include <QLabel>
#include <QScreen>

#include "capture/frmCapture.h"
#include "editor/PaletteControls.h"
#include "editor/editor_fixture.h"
#include "platform/crispart.h"
#include "platform/cursorfile.h"
#include "platform/folders.h"
#include "support/scripted_screen.h"

namespace qp::test {
namespace {

// Where `big` is not `small` enlarged k times (each k x k block one pixel of
// small), the first pixel that differs; empty when it is.
std::string BlockMismatch(const QImage& small, const QImage& big, int k) {
    if (big.size() != small.size() * k)
        return "size " + std::to_string(big.width()) + "x" + std::to_string(big.height());
    const QImage a = small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = big.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y) != a.pixel(x / k, y / k))
                return "device pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

// A small picture whose every pixel differs, with clear and half-clear ones.
QImage Pattern(QImage::Format format) {
    QImage img(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgba(x * 36, y * 60, 200 - x * y, (x + y) % 3 * 120));
    return img.convertToFormat(format);
}

TEST(CrispArt, WholeEnlargementForEachDisplayScale) {
    const std::pair<qreal, int> rows[] = {{1, 1}, {1.0000001, 1}, {1.25, 2}, {1.5, 2}, {1.75, 2},
                                          {2, 2}, {2.0000001, 2}, {2.5, 3}, {3, 3}};
    for (auto [scale, k] : rows) EXPECT_EQ(ArtFactor(scale), k) << scale;
}

TEST(CrispArt, EnlargingRepeatsEachPixelAsABlockInTheSameFormat) {
    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888,
                             QImage::Format_Indexed8, QImage::Format_Mono})
        for (int k : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "format " << f << " k " << k);
            const QImage small = Pattern(f);
            const QImage big = EnlargePixels(small, k);
            EXPECT_EQ(big.format(), f);
            EXPECT_EQ(BlockMismatch(small, big, k), "");
        }
    EXPECT_TRUE(EnlargePixels(QImage(), 2).isNull());
}

TEST(CrispArt, IconsHoldTheBlockEnlargementsBesideThePicture) {
    const QImage picture = Pattern(QImage::Format_ARGB32);
    const QIcon icon = CrispIcon(picture);
    for (int k : {1, 2, 3}) {
        const QPixmap pm = icon.pixmap(picture.size(), k);
        EXPECT_EQ(pm.devicePixelRatio(), k);
        EXPECT_EQ(BlockMismatch(picture, pm.toImage(), k), "") << k;
    }
    EXPECT_TRUE(CrispIcon(QStringLiteral(":/no such picture.png")).isNull());
}

TEST(CrispArt, PointersAreEnlargedWithTheirHotSpot) {
    QImage picture(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) picture.setPixel(x, y, qRgba(x * 8, y * 8, 0, x < 16 ? 255 : 0));
    const struct {
        qreal scale;
        int k;
    } rows[] = {{1, 1}, {1.25, 2}, {1.5, 2}, {2, 2}, {3, 3}};
    for (auto r : rows) {
        SCOPED_TRACE(r.scale);
        const QCursor c = CrispCursor(picture, QPoint(3, 29), r.scale);
        EXPECT_EQ(c.pixmap().devicePixelRatio(), r.k);
        EXPECT_EQ(BlockMismatch(picture, c.pixmap().toImage(), r.k), "");
        // The hot spot in device pixels: the top-left of its pixel's block.
        EXPECT_EQ(c.hotSpot(), QPoint(3, 29) * r.k);
    }
}

TEST(CrispArt, ToolCursorFilesOnAScaledDisplay) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pencil.cur"));
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int i = 0; i < 32; ++i) img.setPixel(i, 31 - i, qRgb(0, 0, 0));
    ASSERT_TRUE(SaveCursorFile(path, img, QPoint(0, 31)));
    const auto c = LoadToolCursor(path, 2);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->pixmap().devicePixelRatio(), 2);
    EXPECT_EQ(BlockMismatch(img, c->pixmap().toImage(), 2), "");
    EXPECT_EQ(c->hotSpot(), QPoint(0, 62));
}

// The program itself on a display scaled to 200 % (the offscreen_scaled_2
// entry starts the tests with QT_SCALE_FACTOR=2).
class Scaled2Art : public EditorFixture {
protected:
    void SetUp() override {
        if (qApp->devicePixelRatio() != 2) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2 (the offscreen_scaled_2 entry sets it)";
        EditorFixture::SetUp();
    }
    void TearDown() override {
        if (qApp->devicePixelRatio() != 2) return;
        if (frmCapture* o = frmCapture::Loaded()) delete o;
        EditorFixture::TearDown();
    }
};

TEST_F(Scaled2Art, ToolButtonsShowTheirPicturesInWholeBlocks) {
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        QToolButton* b = w->optTools[i];
        const QImage picture(QStringLiteral(":/tools/tool%1.png").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(b->iconSize(), picture.size());  // the same logical size as at 100 %
        ASSERT_EQ(b->devicePixelRatioF(), 2);
        const QPixmap pm = b->icon().pixmap(b->iconSize(), b->devicePixelRatioF());
        EXPECT_EQ(pm.devicePixelRatio(), 2);
        EXPECT_EQ(BlockMismatch(picture, pm.toImage(), 2), "");
    }
    for (int i = 0; i < 10; ++i) {
        const QImage picture(QStringLiteral(":/brushes/brush%1.png").arg(i));
        const QPixmap pm = w->imgBrush[i]->pixmap();
        EXPECT_EQ(pm.devicePixelRatio(), 2) << i;
        EXPECT_EQ(BlockMismatch(picture, pm.toImage(), 2), "") << i;
    }
}

TEST_F(Scaled2Art, ToolPointersAreTheirFilesInWholeBlocks) {
    const QString folder = ProgramFolder() + QStringLiteral("/Cursors/");
    const std::pair<int, const char*> rows[] = {{1, "pick"}, {4, "pencil"}, {7, "cross"}, {8, "text"}, {15, "zoom"}};
    for (auto [tool, file] : rows) {
        SCOPED_TRACE(file);
        ChooseTool(tool);
        const auto want = LoadCursorFile(folder + QString::fromLatin1(file) + QStringLiteral(".cur"));
        ASSERT_TRUE(want.has_value());
        const QCursor c = w->picPaint->cursor();
        ASSERT_EQ(c.shape(), Qt::BitmapCursor);
        EXPECT_EQ(c.pixmap().devicePixelRatio(), 2);
        EXPECT_EQ(BlockMismatch(want->image, c.pixmap().toImage(), 2), "");
        EXPECT_EQ(c.hotSpot(), want->hotSpot * 2);
    }
}

TEST_F(Scaled2Art, CaptureCrosshairPointsAtTheCrossInDevicePixels) {
    ScriptedScreen screen{QImage(600, 400, QImage::Format_RGB32), QPoint(0, 0)};
    screen.picture.fill(Qt::white);
    screen.scale = 2;
    frmCapture* o = frmCapture::Open(w);
    ASSERT_NE(o, nullptr);
    o->Form_MouseDown(1, 10, 20);
    const QCursor c = o->cursor();
    ASSERT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.pixmap().devicePixelRatio(), 2);
    EXPECT_EQ(c.hotSpot(), QPoint(30, 28));
    // The hot spot's block is the open centre; the arms are black 4 pixels out.
    const QImage img = c.pixmap().toImage();
    EXPECT_EQ(qAlpha(img.pixel(30, 28)), 0);
    EXPECT_EQ(img.pixel(30 + 8, 28) | 0xff000000u, 0xff000000u);
    EXPECT_EQ(img.pixel(31 + 8, 29), img.pixel(30 + 8, 28));
}

// Two screens side by side, at 100 % and at 200 % (the offscreen_two_scales
// entry describes them to the offscreen platform): the window moved from one
// to the other shows its pictures and pointer at the new screen's scale.
class TwoScalesArt : public EditorFixture {
protected:
    void SetUp() override {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() != 2 || screens[0]->devicePixelRatio() != 1 || screens[1]->devicePixelRatio() != 2)
            GTEST_SKIP() << "needs a screen at 100 % and one at 200 % (the offscreen_two_scales entry)";
        EditorFixture::SetUp();
    }
    void TearDown() override {
        if (w) EditorFixture::TearDown();
    }
    void MoveTo(int screen) {
        w->move(QGuiApplication::screens()[screen]->geometry().topLeft() + QPoint(20, 20));
        QApplication::processEvents();
        ASSERT_EQ(w->devicePixelRatioF(), screen + 1);
    }
    void ExpectPointer(const CursorPicture& file, int k) {
        const QCursor c = w->picPaint->cursor();
        ASSERT_EQ(c.shape(), Qt::BitmapCursor);
        EXPECT_EQ(c.pixmap().devicePixelRatio(), k);
        EXPECT_EQ(BlockMismatch(file.image, c.pixmap().toImage(), k), "");
        EXPECT_EQ(c.hotSpot(), file.hotSpot * k);
    }
};

TEST_F(TwoScalesArt, MovingToAScreenOfAnotherScaleRedrawsPointerAndBrushShapes) {
    const auto pencil = LoadCursorFile(ProgramFolder() + QStringLiteral("/Cursors/pencil.cur"));
    ASSERT_TRUE(pencil.has_value());
    const QImage brush(QStringLiteral(":/brushes/brush3.png"));
    MoveTo(0);
    ChooseTool(4);
    ExpectPointer(*pencil, 1);
    for (int k : {2, 1, 2}) {
        SCOPED_TRACE(k);
        MoveTo(k - 1);
        ExpectPointer(*pencil, k);
        const QPixmap pm = w->imgBrush[3]->pixmap();
        EXPECT_EQ(pm.devicePixelRatio(), k);
        EXPECT_EQ(BlockMismatch(brush, pm.toImage(), k), "");
    }
    // A tool without a pointer of its own keeps the arrow on the new screen.
    ChooseTool(0);
    MoveTo(0);
    EXPECT_EQ(w->picPaint->cursor().shape(), Qt::ArrowCursor);
    // The next tool's pointer is made at the scale of the screen it shows on.
    ChooseTool(4);
    ExpectPointer(*pencil, 1);
}

}  // namespace
}  // namespace qp::test
