// The desktop capture and the picker's sample in a real Wayland session,
// through the desktop portal (tests/interop/wayland_tests.sh runs them in a
// headless sway; elsewhere they are skipped). The program runs on Qt's
// wayland platform, where it cannot read the screen itself.
#include <QFile>

#include "capture/frmCapture.h"
#include "colorpicker/frmCapt.h"
#include "editor/EditorState.h"
#include "editor/editor_fixture.h"
#include "elements/TransPicBox.h"
#include "platform/screengrab.h"
#include "x11/x11_support.h"

namespace qp::test {
namespace {

#define QP_REQUIRE_WAYLAND()                                                            \
    do {                                                                                \
        if (!qEnvironmentVariableIsSet("QP_WAYLAND_TESTS") ||                           \
            !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))      \
            GTEST_SKIP() << "needs the Wayland session of tests/interop/wayland_tests.sh"; \
    } while (0)

// What the whole output shows, every pixel different from its neighbours.
QImage KnownPicture(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x * 3 + y * 5) & 0xff));
    return img;
}

class WaylandPortalTest : public EditorFixture {
protected:
    void SetUp() override {
        QP_REQUIRE_WAYLAND();
        EditorFixture::SetUp();
        // On an output scaled by the compositor (the script's scaled run)
        // the known picture holds the output's device pixels, one picture
        // pixel on each, and the screen's logical size is smaller.
        size = QGuiApplication::primaryScreen()->size();
        scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        ASSERT_EQ(scale, qEnvironmentVariable("QP_OUTPUT_SCALE", QStringLiteral("1")).toDouble())
            << "the output's scale does not reach the program";
        device = (QSizeF(size) * scale).toSize();
        QImage shown = KnownPicture(device);
        shown.setDevicePixelRatio(scale);
        back = std::make_unique<Backdrop>(shown, QPoint(0, 0));
        back->setFixedSize(size);
        back->showFullScreen();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(back.get()));
        ASSERT_TRUE(WaitFor([&] { return back->size() == size; }));
        QTest::qWait(500);
    }
    void TearDown() override {
        if (frmCapture* o = frmCapture::Loaded()) delete o;
        if (frmCapt* p = frmCapt::Loaded()) delete p;
        back.reset();
        if (w) EditorFixture::TearDown();
    }
    QSize size;    // logical
    qreal scale = 1;
    QSize device;  // what the output's pixels are
    std::unique_ptr<Backdrop> back;
};

TEST_F(WaylandPortalTest, CropFromDesktopCapturesTheScreenThroughThePortal) {
    w->mnuCropSkerrow->trigger();
    frmCapture* o = frmCapture::Loaded();
    ASSERT_NE(o, nullptr) << "the portal's screenshot was refused";
    // The frozen screen is the portal's picture of the whole output, at
    // full device resolution.
    EXPECT_EQ(o->Image().Image(), KnownPicture(device));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o));
    // It covers the whole output.
    EXPECT_TRUE(WaitFor([&] { return o->isFullScreen() && o->size() == size; }))
        << o->width() << "x" << o->height() << " state " << int(o->windowState());
    QTest::mouseClick(o, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    ASSERT_TRUE(o->AnchorSet);
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 50), o->mapToGlobal(QPointF(100, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(o, &move);
    const QRect cut = QRectF(100 * scale, 50 * scale, 200 * scale, 200 * scale).toRect();
    EXPECT_EQ(o->LabelText(), QStringLiteral("%1x%2").arg(cut.width()).arg(cut.height()));
    QTest::mouseClick(o, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    ASSERT_TRUE(WaitFor([&] { return frmCapture::Loaded() == nullptr; }));
    EXPECT_EQ(Canvas().Image(), KnownPicture(device).copy(cut));
}

TEST_F(WaylandPortalTest, ThePickerSamplesThroughThePortal) {
    // Where the user clicks in the portal's own color picker (logical
    // coordinates of the output): the session's stand-in for the pointer
    // reads it from this file.
    const QPoint at(417, 233);
    QFile point(QString::fromLocal8Bit(qgetenv("QP_PICK_POINT")));
    ASSERT_TRUE(point.open(QIODevice::WriteOnly));
    point.write(QStringLiteral("%1,%2 1x1\n").arg(at.x()).arg(at.y()).toLatin1());
    point.close();

    Program().CurrentElement = 0;
    frmCapt* picker = frmCapt::Open(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    // No pointer grab on Wayland: the eyedropper asks the desktop.
    EXPECT_FALSE(picker->chkCapture->toolTip().isEmpty());
    QTest::mouseClick(picker->chkCapture, Qt::LeftButton);
    EXPECT_FALSE(picker->Sampling);
    EXPECT_EQ(picker->CurrentColor, FromRgb32(KnownPicture(device).pixel(DevicePixel(QPointF(at), scale))));
}

TEST_F(WaylandPortalTest, KeepOnTopSaysTheDesktopDoesNotAllowIt) {
    EXPECT_FALSE(w->mnuTopMost->isEnabled());
    EXPECT_EQ(w->mnuTopMost->toolTip(),
              QStringLiteral("This desktop (Wayland) does not let a program keep its window on top"));
    EXPECT_EQ(w->mnuTopMost->text().remove(QLatin1Char('&')), QStringLiteral("Top Most Window"));
}

}  // namespace
}  // namespace qp::test
