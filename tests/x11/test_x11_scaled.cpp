// A scaled display on a real X server (tests/interop/x11_tests.sh runs these
// with QT_SCALE_FACTOR 2 and 1.5): the capture cuts out the device pixels
// of the screen at full detail, and the picker samples the exact device
// pixel under the pointer. Corners and samples are clicked in the server's
// own (device) coordinates.
#include <QAction>

#include "capture/frmCapture.h"
#include "colorpicker/frmCapt.h"
#include "editor/EditorState.h"
#include "editor/editor_fixture.h"
#include "elements/TransPicBox.h"
#include "platform/screengrab.h"
#include "x11/x11_support.h"

namespace qp::test {
namespace {

#define QP_REQUIRE_SCALED_X11()                                                              \
    do {                                                                                     \
        QP_REQUIRE_X11();                                                                    \
        if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))                                  \
            GTEST_SKIP() << "needs QT_SCALE_FACTOR (the scaled x11 entries set it)";         \
    } while (0)

// 600 x 300 device pixels, every one different from its neighbours.
QImage DevicePicture() {
    QImage img(600, 300, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x & 0xff, y & 0xff, ((x >> 8) * 80 + x * 7 + y * 3) & 0xff));
    return img;
}

// Shows a picture at the top-left corner of the screen, one picture pixel
// on each device pixel.
std::unique_ptr<Backdrop> ShowDevicePicture(const QImage& picture) {
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    QImage shown = picture;
    shown.setDevicePixelRatio(scale);
    auto back = std::make_unique<Backdrop>(shown, QPoint(0, 0));
    back->setFixedSize((QSizeF(picture.size()) / scale).toSize());
    back->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(back.get()));
    QTest::qWait(300);
    return back;
}

class X11ScaledCaptureTest : public EditorFixture {
protected:
    void TearDown() override {
        if (frmCapture* o = frmCapture::Loaded()) delete o;
        if (w) EditorFixture::TearDown();
    }
};

TEST_F(X11ScaledCaptureTest, CaptureGivesTheDevicePixelsOfTheRectangle) {
    QP_REQUIRE_SCALED_X11();
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    ASSERT_GT(scale, 1.0);
    const auto back = ShowDevicePicture(DevicePicture());
    // The editor out of the way, at the bottom right of the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    w->move(screen.width() / 2, screen.height() / 2 - 40);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(300);

    // Device corners at odd places a whole logical pixel cannot reach at 2x.
    const QPoint a(451, 237), b(97, 13);
    w->mnuCropTrans->trigger();
    frmCapture* o = frmCapture::Loaded();
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o));
    EXPECT_EQ(o->Image().Image().copy(0, 0, 600, 300), DevicePicture());
    QTest::qWait(200);
    // The overlay shows the frozen screen one to one on the device pixels.
    const QImage shown = Screen().GrabScreen();
    EXPECT_EQ(shown, o->Image().Image());
    Click(a, 1);
    ASSERT_TRUE(WaitFor([&] { return o->AnchorSet; }));
    EXPECT_EQ(QPoint(int(o->AnchorX), int(o->AnchorY)), a);
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(b.x()), QString::number(b.y())});
    ASSERT_TRUE(WaitFor([&] { return !o->LabelText().isEmpty(); }));
    EXPECT_EQ(o->LabelText(), QStringLiteral("354x224"));
    Click(b, 1);
    ASSERT_TRUE(WaitFor([&] { return frmCapture::Loaded() == nullptr; }));
    EXPECT_EQ(Program().CurrentElement, 1);
    EXPECT_EQ(w->Element(1)->Picture().convertToFormat(QImage::Format_RGB32), DevicePicture().copy(QRect(97, 13, 354, 224)));
}

TEST(X11ScaledPickerTest, APressSamplesTheExactDevicePixel) {
    QP_REQUIRE_SCALED_X11();
    QImage bg = DevicePicture();
    bg.fill(qRgb(10, 20, 30));
    bg.setPixel(321, 211, qRgb(0xAB, 0xCD, 0xEF));
    const auto back = ShowDevicePicture(bg);
    Program().CurrentElement = 0;
    frmCapt* picker = frmCapt::Open(nullptr);
    picker->move(500, 10);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    QTest::qWait(300);
    picker->activateWindow();
    if (!WaitFor([&] { return picker->isActiveWindow(); }, 2000)) picker->Form_Activate();
    ASSERT_TRUE(picker->Sampling);
    Click(QPoint(321, 211), 3);
    ASSERT_TRUE(WaitFor([&] { return !picker->Sampling; }));
    EXPECT_EQ(picker->CurrentColor, 0xEFCDAB);
    picker->Form_Activate();  // sampling again
    ASSERT_TRUE(picker->Sampling);
    Click(QPoint(322, 211), 3);
    ASSERT_TRUE(WaitFor([&] { return !picker->Sampling; }));
    EXPECT_EQ(picker->CurrentColor, 0x1E140A);
    delete picker;
}

}  // namespace
}  // namespace qp::test
