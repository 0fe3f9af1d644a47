// A picture larger than the window shows only in the canvas's view: right
// of the palette, left of the vertical bar, above the horizontal bar, the
// color bar and the status bar.
#include <QScrollBar>

#include "editor/StatusBar.h"
#include "editor_fixture.h"

namespace qp {
namespace {

constexpr QRgb kMagenta = 0xFF13F79B;  // in no control or swatch of the window

class CanvasViewTest : public test::EditorFixture {
protected:
    // A magenta picture larger than the window, scrolled as asked.
    void ShowLargePicture(int hValue, int vValue) {
        w->show();
        QImage big(2400, 2000, QImage::Format_RGB32);
        big.fill(kMagenta);
        w->picPaint->SetPicture(big);
        w->AdjustPaintResizeBox();
        w->Form_Resize();
        w->hscPaint->setValue(hValue);
        w->vscPaint->setValue(vValue);
        QApplication::processEvents();
    }
    // Client pixels outside the view that show the canvas.
    int MagentaOutsideView(QRect* view) {
        const QImage shot = w->client->grab().toImage().convertToFormat(QImage::Format_RGB32);
        *view = w->CanvasView();
        int outside = 0, inside = 0;
        QRect where;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == kMagenta) {
                    (view->contains(x, y) ? inside : outside)++;
                    if (!view->contains(x, y)) where |= QRect(x, y, 1, 1);
                }
        EXPECT_TRUE(where.isEmpty()) << "at " << where.x() << "," << where.y() << " " << where.width() << "x"
                                     << where.height() << " view " << view->x() << "," << view->y() << " "
                                     << view->width() << "x" << view->height();
        EXPECT_GT(inside, view->width() * view->height() / 2) << "the view shows the picture";
        return outside;
    }
};

TEST_F(CanvasViewTest, NoCanvasPixelOutsideItsView) {
    struct Case {
        const char* what;
        bool maximized;
        int h, v;  // scroll values
    };
    const Case cases[] = {
        {"restored, at the start", false, 0, 0},
        {"restored, scrolled to the end", false, 100000, 100000},
        {"restored, scrolled halfway", false, 600, 500},
        {"maximized, at the start", true, 0, 0},
        {"maximized, scrolled to the end", true, 100000, 100000},
    };
    for (const Case& c : cases) {
        if (c.maximized) w->showMaximized(); else w->showNormal();
        w->SetWindowSizeTw(7700, 8205);
        QApplication::processEvents();
        ShowLargePicture(c.h, c.v);
        ASSERT_TRUE(w->vscPaint->isVisible()) << c.what;
        ASSERT_TRUE(w->hscPaint->isVisible()) << c.what;
        QRect view;
        EXPECT_EQ(MagentaOutsideView(&view), 0) << c.what;
        // The view reaches the bars and the color bar.
        EXPECT_EQ(view.right() + 1, w->vscPaint->geometry().left()) << c.what;
        EXPECT_LE(view.bottom() + 1, w->hscPaint->geometry().top()) << c.what;
        EXPECT_LE(view.bottom() + 1, w->sta->geometry().top()) << c.what;
    }
}

}  // namespace
}  // namespace qp
