// The editor on a real X server: a picture larger than the window shows
// only in the canvas's view, as the screen itself shows it.
#include <QScrollBar>

#include "editor/StatusBar.h"
#include "editor/frmPaint.h"
#include "platform/screengrab.h"
#include "support/scripted_questions.h"
#include "x11/x11_support.h"

namespace qp::test {
namespace {

TEST(X11LayoutTest, ALargePictureShowsOnlyInItsView) {
    QP_REQUIRE_X11();
    ScriptedQuestions q;
    frmPaint w;
    w.StartUp(QString(), false);
    w.SetWindowSizeTw(7700, 8205);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QImage big(2400, 2000, QImage::Format_RGB32);
    big.fill(qRgb(0x13, 0xF7, 0x9B));  // in no control or swatch
    w.picPaint->SetPicture(big);
    w.AdjustPaintResizeBox();
    w.Form_Resize();
    for (const QPoint scroll : {QPoint(0, 0), QPoint(100000, 100000), QPoint(700, 400)}) {
        w.hscPaint->setValue(scroll.x());
        w.vscPaint->setValue(scroll.y());
        QTest::qWait(300);
        const QImage screen = Screen().GrabScreen();
        ASSERT_FALSE(screen.isNull());
        const QRect window(w.client->mapToGlobal(QPoint(0, 0)) - Screen().Geometry().topLeft(), w.client->size());
        const QRect view = w.CanvasView().translated(window.topLeft());
        int outside = 0, inside = 0;
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x)
                if ((screen.pixel(x, y) & 0xffffff) == 0x13f79b) (view.contains(x, y) ? inside : outside)++;
        EXPECT_EQ(outside, 0) << scroll.x() << "," << scroll.y();
        EXPECT_GT(inside, view.width() * view.height() / 2);
    }
    w.doc.Modified = false;
}

}  // namespace
}  // namespace qp::test
