// The capture overlay on a scaled display: the snapshot holds device
// pixels, so a rectangle marked on the overlay (in logical pixels) cuts out
// the device pixels under it, and the size label gives the captured size.
#include <QApplication>
#include <QMouseEvent>

#include "capture/frmCapture.h"
#include "editor/editor_fixture.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "support/scripted_screen.h"

namespace qp::test {
namespace {

// Every device pixel of 600 x 400 different from its neighbours.
QImage DeviceScreen() {
    QImage img(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x >> 8) * 64 + (y >> 8) * 16));
    return img;
}

TEST(DevicePixelTest, LogicalPointsMapToTheDevicePixelUnderThem) {
    struct Row {
        qreal scale;
        QPointF logical;
        QPoint device;
    };
    const Row rows[] = {
        {1, {10, 20}, {10, 20}},         {1, {10.7, 3.2}, {10, 3}},
        {1.25, {8, 8}, {10, 10}},        {1.25, {10.4, 0.8}, {13, 1}},
        {1.5, {11, 11}, {16, 16}},       {1.5, {34.0 / 3, 2.0 / 3}, {17, 1}},
        {2, {10.5, 0.5}, {21, 1}},       {2, {10, 7}, {20, 14}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DevicePixel(r.logical, r.scale), r.device) << r.scale << " " << r.logical.x() << "," << r.logical.y();
    // A pointer on device pixel n reports n / scale: that gives n back.
    for (qreal scale : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0})
        for (int n = 0; n < 4000; ++n)
            ASSERT_EQ(DevicePixel(QPointF(n / scale, (3999 - n) / scale), scale), QPoint(n, 3999 - n)) << scale;
}

TEST(DevicePixelTest, ThePointerKeepsTheFractionOfItsPositionWhenBothAgree) {
    // Qt rounds the reported global position; the mapped local one is exact.
    EXPECT_EQ(PreciseGlobal({10, 20}, {10.4, 19.5}), QPointF(10.4, 19.5));
    EXPECT_EQ(PreciseGlobal({300, 200}, {299.5, 199.5}), QPointF(299.5, 199.5));
    // A local position that names another place is not taken.
    EXPECT_EQ(PreciseGlobal({12, 12}, {103, 53}), QPointF(12, 12));
    EXPECT_EQ(PreciseGlobal({12, 12}, {12, 13}), QPointF(12, 12));
}

class ScaledCaptureTest : public EditorFixture {
protected:
    void TearDown() override {
        if (frmCapture* o = frmCapture::Loaded()) delete o;
        EditorFixture::TearDown();
    }
    // A mouse event at an exact (fractional) logical position on the overlay.
    static void Mouse(frmCapture* o, QEvent::Type type, QPointF local) {
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, local + QPointF(o->mapToGlobal(QPoint(0, 0))), b,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(o, &e);
    }
};

TEST_F(ScaledCaptureTest, RectanglesOnTheOverlayCutOutTheDevicePixelsUnderThem) {
    struct Row {
        qreal scale;
        QPointF a, b;  // the two clicks, logical pixels of the overlay
        QRect device;  // what is captured
    };
    const Row rows[] = {
        {1, {10, 10}, {110, 60}, QRect(10, 10, 100, 50)},
        {1.25, {88, 48}, {8, 8}, QRect(10, 10, 100, 50)},
        {1.25, {10.4, 20.8}, {200, 100}, QRect(13, 26, 237, 99)},
        {1.5, {10, 20}, {110, 60}, QRect(15, 30, 150, 60)},
        {1.5, {34.0 / 3, 20}, {100 + 1.0 / 3, 61}, QRect(17, 30, 133, 61)},
        {2, {5.5, 10}, {55, 35.5}, QRect(11, 20, 99, 51)},
        {2, {299.5, 199.5}, {0, 0}, QRect(0, 0, 599, 399)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "scale " << r.scale << " from " << r.a.x() << "," << r.a.y());
        ScriptedScreen screen{DeviceScreen(), QPoint(0, 0)};
        screen.scale = r.scale;
        QFile::remove(CapturedFile());
        w->mnuCropSkerrow->trigger();
        frmCapture* o = frmCapture::Loaded();
        ASSERT_NE(o, nullptr);
        // The overlay covers the logical screen and holds every device pixel.
        EXPECT_EQ(o->geometry(), screen.Geometry());
        EXPECT_EQ(o->Image().Image(), screen.picture);
        Mouse(o, QEvent::MouseButtonPress, r.a);
        Mouse(o, QEvent::MouseMove, r.b);
        EXPECT_EQ(o->LabelText(), QStringLiteral("%1x%2").arg(r.device.width()).arg(r.device.height()));
        Mouse(o, QEvent::MouseButtonPress, r.b);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(frmCapture::Loaded(), nullptr);
        const QImage saved = LoadPictureFile(CapturedFile()).image;
        EXPECT_EQ(saved.size(), r.device.size());
        EXPECT_EQ(saved, screen.picture.copy(r.device));
        EXPECT_EQ(Canvas().Image(), screen.picture.copy(r.device));
    }
}

TEST_F(ScaledCaptureTest, TheLabelIsMeasuredAsLargeAsTheScreenShowsIt) {
    ScriptedScreen screen{DeviceScreen(), QPoint(0, 0)};
    screen.scale = 2;
    frmCapture* o = frmCapture::Open(w);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->scale(), 2);
    const QSize ts = o->Image().TextSize(QStringLiteral("100x50"));
    Surface plain(10, 10, 0);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    f.setStyleStrategy(QFont::NoAntialias);
    plain.State().font = f;
    const QSize logical = plain.TextSize(QStringLiteral("100x50"));
    EXPECT_NEAR(ts.width(), 2 * logical.width(), 3);
    EXPECT_NEAR(ts.height(), 2 * logical.height(), 3);
}

}  // namespace
}  // namespace qp::test
