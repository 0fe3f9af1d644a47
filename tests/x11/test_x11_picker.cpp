// The color picker on a real X server: the window's shape as the server
// holds it, and a press anywhere on the screen sampling that pixel.
#include <QLineEdit>
#include <QRegularExpression>

#include "colorpicker/frmCapt.h"
#include "editor/EditorState.h"
#include "platform/screengrab.h"
#include "x11/x11_support.h"

namespace qp::test {
namespace {

// Holds no window of its own: each test opens the picker through ShowPicker, and TearDown destroys
// whichever one is still loaded.
class X11PickerTest : public ::testing::Test {
protected:
    // Runs after a skipped test and after a failed ASSERT too, so no picker or element choice is
    // carried into the next test.
    void TearDown() override {
        if (frmCapt* p = frmCapt::Loaded()) delete p;
        Program().CurrentElement = 0;
    }
    // Places the picker at a global position and waits until it is on the screen. It returns a
    // value, so it has to use EXPECT: the ASSERT macros compile only in functions returning void.
    frmCapt* ShowPicker(QPoint at) {
        frmCapt* picker = frmCapt::Open(nullptr);
        picker->move(at);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(picker));
        QTest::qWait(300);
        return picker;
    }
};

TEST_F(X11PickerTest, WindowShapeOnTheServerIsTheRoundRect) {
    QP_REQUIRE_X11();
    QImage bg(500, 400, QImage::Format_RGB32);
    bg.fill(qRgb(0x12, 0x34, 0x56));
    Backdrop back(bg, QPoint(0, 0));
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    frmCapt* picker = ShowPicker(back.mapToGlobal(QPoint(100, 80)));
    // Sampling holds the mouse grab, and this test looks at the shape alone.
    picker->releaseMouse();

    // The server's own record of the window's bounding shape.
    const QString info = RunTool(QStringLiteral("xwininfo"),
                                 {QStringLiteral("-shape"), QStringLiteral("-id"), QString::number(picker->winId())});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Window shape extents:\\s+79x111\\+0\\+0"))))
        << info.toStdString();

    // What the screen shows: the backdrop wherever the region leaves out.
    const QImage screen = Screen().GrabScreen();
    ASSERT_FALSE(screen.isNull());
    // Pixel (0, 0) of the grabbed image is the top-left corner of the screen geometry, so global
    // positions are shifted by that corner before they index the image.
    const QPoint origin = picker->mapToGlobal(QPoint(0, 0)) - Screen().Geometry().topLeft();
    const QRegion region = picker->mask();
    ASSERT_EQ(region.boundingRect(), QRect(0, 0, 79, 111));
    int inside = 0;
    for (int y = 0; y < 111; ++y)
        for (int x = 0; x < 79; ++x) {
            // The mask drops the unused top byte of the pixel, leaving 0x123456, the backdrop's
            // fill.
            const bool showsBackdrop = (screen.pixel(origin + QPoint(x, y)) & 0xffffff) == 0x123456;
            ASSERT_EQ(showsBackdrop, !region.contains(QPoint(x, y))) << x << "," << y;
            inside += region.contains(QPoint(x, y));
        }
    // Of the 79 * 111 = 8769 pixels more than 7892 must belong to the window, so just the corners
    // may be cut away.
    EXPECT_GT(inside, 79 * 111 * 9 / 10);
}

TEST_F(X11PickerTest, APressAnywhereSamplesThatScreenPixel) {
    QP_REQUIRE_X11();
    QImage bg(400, 300, QImage::Format_RGB32);
    bg.fill(qRgb(10, 20, 30));
    // A patch of 20 x 20 pixels, x 150 to 169 and y 100 to 119; the click at (160, 110) lands in
    // its middle.
    for (int y = 100; y < 120; ++y)
        for (int x = 150; x < 170; ++x) bg.setPixel(x, y, qRgb(0xAB, 0xCD, 0xEF));
    Backdrop back(bg, QPoint(0, 0));
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    QTest::qWait(200);
    Program().CurrentElement = 0;
    frmCapt* picker = ShowPicker(back.mapToGlobal(QPoint(300, 200)));
    picker->activateWindow();
    // If activation has not started the sampling within two seconds, the handler is called
    // directly.
    if (!WaitFor([&] { return picker->Sampling; }, 2000)) picker->Form_Activate();
    ASSERT_TRUE(picker->Sampling);
    ASSERT_EQ(QWidget::mouseGrabber(), picker);

    // Button 3 is the right button in X numbering.
    Click(back.mapToGlobal(QPoint(160, 110)), 3);
    ASSERT_TRUE(WaitFor([&] { return !picker->Sampling; }));
    // The color value keeps red in its lowest byte, so the pixel AB, CD, EF reads 0xEFCDAB, in
    // decimal 171, 205, 239.
    EXPECT_EQ(picker->CurrentColor, 0xEFCDAB);
    EXPECT_EQ(picker->txtColor[2]->text(), QStringLiteral("RGB(171, 205, 239)"));
    EXPECT_EQ(picker->SwatchColor(), 0xEFCDAB);
}

// A left click samples once; the next click goes to the window under the
// pointer, and the picker has not moved with the pointer.
TEST_F(X11PickerTest, ALeftClickSamplesOnceAndTheNextClickGoesThrough) {
    QP_REQUIRE_X11();
    QImage bg(400, 300, QImage::Format_RGB32);
    bg.fill(qRgb(0x21, 0x43, 0x65));
    Backdrop back(bg, QPoint(0, 0));
    int backPresses = 0;
    // Counts the presses that reach the backdrop; returning false lets every event go on to the
    // widget.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++*n;
            return false;
        }
    } counter(&backPresses);
    back.installEventFilter(&counter);
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    frmCapt* picker = ShowPicker(back.mapToGlobal(QPoint(300, 150)));
    picker->activateWindow();
    if (!WaitFor([&] { return picker->Sampling; }, 2000)) picker->Form_Activate();
    ASSERT_TRUE(picker->Sampling);
    const QPoint placed = picker->pos();

    Click(back.mapToGlobal(QPoint(40, 40)), 1);
    ASSERT_TRUE(WaitFor([&] { return !picker->Sampling; }));
    EXPECT_EQ(picker->CurrentColor, 0x654321);
    QTest::qWait(300);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(picker->pos(), placed);
    // Counted from here, so it makes no difference whether the backdrop saw anything of the
    // sampling click.
    const int before = backPresses;
    Click(back.mapToGlobal(QPoint(120, 200)), 1);
    EXPECT_TRUE(WaitFor([&] { return backPresses > before; }, 3000));
    EXPECT_FALSE(picker->Sampling);
    EXPECT_EQ(picker->pos(), placed);
}

}  // namespace
}  // namespace qp::test
