// The desktop capture on a real X server: a known picture on the screen is
// cut out with two clicks and arrives in the editor as a new element or as
// the canvas picture, pixel for pixel.
#include <QAction>

#include "capture/frmCapture.h"
#include "editor/editor_fixture.h"
#include "elements/TransPicBox.h"
#include "x11/x11_support.h"

namespace qp::test {
namespace {

QImage KnownPicture() {
    QImage img(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x * 3 + y * 5) & 0xff));
    return img;
}

class X11CaptureTest : public EditorFixture {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QP_X11_TESTS") || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X display of tests/interop/x11_tests.sh";
        EditorFixture::SetUp();
        back = std::make_unique<Backdrop>(KnownPicture(), QPoint(0, 0));
        back->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(back.get()));
        w->move(700, 300);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(300);
    }
    void TearDown() override {
        if (frmCapture* o = frmCapture::Loaded()) delete o;
        back.reset();
        if (w) EditorFixture::TearDown();
    }
    // Clicks the corners a and b of the backdrop picture on the overlay.
    void CaptureWith(QAction* item, QPoint a, QPoint b) {
        item->trigger();
        frmCapture* o = frmCapture::Loaded();
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(o));
        QTest::qWait(200);
        Click(back->mapToGlobal(a), 1);
        ASSERT_TRUE(WaitFor([&] { return o->AnchorSet; }));
        Click(back->mapToGlobal(b), 1);
        ASSERT_TRUE(WaitFor([&] { return frmCapture::Loaded() == nullptr; }));
    }
    std::unique_ptr<Backdrop> back;
};

TEST_F(X11CaptureTest, TransparencyCaptureAddsTheScreenRectangleAsAnElement) {
    CaptureWith(w->mnuCropTrans, QPoint(150, 120), QPoint(30, 40));
    EXPECT_EQ(Program().CurrentElement, 1);
    EXPECT_EQ(w->Element(1)->Picture().convertToFormat(QImage::Format_RGB32), KnownPicture().copy(30, 40, 120, 80));
}

TEST_F(X11CaptureTest, PlainCaptureReplacesTheCanvas) {
    CaptureWith(w->mnuCropSkerrow, QPoint(200, 10), QPoint(390, 250));
    EXPECT_EQ(Canvas().Image(), KnownPicture().copy(200, 10, 190, 240));
    EXPECT_EQ(Program().CurrentElement, 0);
}

}  // namespace
}  // namespace qp::test
