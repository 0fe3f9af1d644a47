// What the user sees and reaches on the editor window: panels in front of the
// canvas however it is scrolled, the arrows of both scroll bars, wheel
// scrolling, the dot sizes, the pressed tool button, the splash's frame and
// the window's outer sizes.
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include "app/frmSplash.h"
#include "editor/PaletteControls.h"
#include "editor/StatusBar.h"
#include "editor_fixture.h"

namespace qp {

namespace {

// The control a click at a point of the client area reaches: the topmost
// child there (a tool button's own parts count as the button).
QWidget* ControlAt(QWidget* client, QPoint p) { return client->childAt(p); }

bool Reaches(QWidget* client, QPoint p, const QWidget* target) {
    for (QWidget* w = ControlAt(client, p); w; w = w->parentWidget())
        if (w == target) return true;
    return false;
}

QPoint CentreIn(QWidget* client, const QWidget* w) { return w->mapTo(client, w->rect().center()); }

}  // namespace

class WindowLayersTest : public test::EditorFixture {
protected:
    // A canvas much larger than the window, scrolled to the far right and
    // bottom.
    void ScrollFar() {
        w->SetCanvasSizeTw(30000, 30000);
        w->Form_Resize();
        ASSERT_TRUE(w->hscPaint->isVisibleTo(w->client));
        ASSERT_TRUE(w->vscPaint->isVisibleTo(w->client));
        w->hscPaint->setValue(w->hscPaint->maximum());
        w->vscPaint->setValue(w->vscPaint->maximum());
        QApplication::processEvents();
    }
    // Clicks at a point of the client area the way the window system does:
    // the event goes to whatever control is on top there.
    void ClickAt(QPoint p) {
        QWidget* target = ControlAt(w->client, p);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w->client, p));
        ClosePopup();
    }
};

TEST_F(WindowLayersTest, EveryToolButtonStaysInFrontOfAFarScrolledCanvas) {
    ScrollFar();
    ASSERT_LT(w->picPaint->geometry().left(), w->fraTools->geometry().left()) << "the canvas lies under the palette";
    for (int tool : {4, 13, 0, 7, 16, 17, 5, 1, 2, 3, 6, 8, 9, 10, 11, 12, 15, 14}) {
        SCOPED_TRACE(tool);
        const QPoint p = CentreIn(w->client, w->optTools[tool]);
        EXPECT_TRUE(Reaches(w->client, p, w->optTools[tool]));
        ClickAt(p);
        EXPECT_EQ(w->doc.ToolMode, tool);
        EXPECT_TRUE(w->optTools[tool]->isChecked());
    }
    EXPECT_TRUE(Marked().empty()) << "no click landed on the canvas";
    EXPECT_TRUE(w->doc.PolygonPoints.size() <= 1);
}

TEST_F(WindowLayersTest, ThePaletteDroppedOverTheCanvasStaysOnTop) {
    QWidget* palette = w->fraTools;
    const QPoint grip(palette->width() / 2, palette->height() - 5);  // below the buttons
    SendMouse(palette, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    SendMouse(palette, QEvent::MouseMove, grip + QPoint(150, -20), Qt::NoButton, Qt::LeftButton);
    SendMouse(palette, QEvent::MouseButtonRelease, grip + QPoint(150, -20), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(palette->geometry().intersects(w->picPaint->geometry())) << "dropped over the canvas";
    // A canvas change that brings the handles forward keeps the palette in front.
    w->SetCanvasSizeTw(6500, 6100);
    w->AdjustPaintResizeBox();
    for (int tool : {8, 3}) {
        SCOPED_TRACE(tool);
        const QPoint p = CentreIn(w->client, w->optTools[tool]);
        ASSERT_TRUE(w->picPaint->geometry().contains(p));
        EXPECT_TRUE(Reaches(w->client, p, w->optTools[tool]));
        ClickAt(p);
        EXPECT_EQ(w->doc.ToolMode, tool);
    }
}

TEST_F(WindowLayersTest, AResizeHandleUnderTheColorBarOrStatusBarIsHidden) {
    w->SetCanvasSizeTw(30000, 30000);
    w->Form_Resize();
    const int colorTop = TwipsOf(w->fraColor).top;
    // The bottom handle (middle of the bottom edge) 3000 twips from the left.
    w->hscPaint->setValue((855 + 15000 - 3000) / 10);
    // Scroll so that the bottom handle lies over the color bar, then over the
    // status bar.
    for (const int below : {300, TwipsOf(w->fraColor).height + 60}) {
        SCOPED_TRACE(below);
        const int value = (30000 - (colorTop + below)) / 10;
        ASSERT_LE(value, w->vscPaint->maximum());
        w->vscPaint->setValue(value);
        QApplication::processEvents();
        PictureBox* handle = w->picPaintResize[1];
        const QPoint p = CentreIn(w->client, handle);
        EXPECT_FALSE(Reaches(w->client, p, handle));
        EXPECT_TRUE(Reaches(w->client, p, w->fraColor) || Reaches(w->client, p, w->sta));
    }
    // A handle where the canvas shows is reachable.
    w->vscPaint->setValue(w->vscPaint->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(Reaches(w->client, CentreIn(w->client, w->picPaintResize[1]), w->picPaintResize[1]));
}

TEST_F(WindowLayersTest, BothArrowsOfBothScrollBarsShowAndWork) {
    w->SetCanvasSizeTw(30000, 30000);
    w->Form_Resize();
    ASSERT_TRUE(w->fraScroll->isVisibleTo(w->client));
    struct Arrow {
        const char* name;
        QScrollBar* bar;
        QStyle::SubControl part;
        int start, change;
    };
    const Arrow arrows[] = {
        {"down", w->vscPaint, QStyle::SC_ScrollBarAddLine, 0, +100},
        {"up", w->vscPaint, QStyle::SC_ScrollBarSubLine, 500, -100},
        {"right", w->hscPaint, QStyle::SC_ScrollBarAddLine, 0, +10},
        {"left", w->hscPaint, QStyle::SC_ScrollBarSubLine, 500, -10},
    };
    for (const Arrow& a : arrows) {
        SCOPED_TRACE(a.name);
        a.bar->setValue(a.start);
        QStyleOptionSlider opt;
        opt.initFrom(a.bar);
        opt.orientation = a.bar->orientation();
        opt.minimum = a.bar->minimum();
        opt.maximum = a.bar->maximum();
        opt.sliderPosition = opt.sliderValue = a.bar->value();
        opt.singleStep = a.bar->singleStep();
        opt.pageStep = a.bar->pageStep();
        const QRect r = a.bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, a.part, a.bar);
        ASSERT_FALSE(r.isEmpty());
        const QPoint p = a.bar->mapTo(w->client, r.center());
        EXPECT_EQ(ControlAt(w->client, p), a.bar);
        ClickAt(p);
        EXPECT_EQ(a.bar->value(), a.start + a.change);
    }
}

TEST_F(WindowLayersTest, TheWheelScrollsThroughTheScrollBars) {
    w->SetCanvasSizeTw(30000, 30000);
    w->Form_Resize();
    // A wheel turned over the canvas, which leaves it to its window.
    auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
        const QPoint pos = w->picPaint->mapTo(w, w->picPaint->rect().center());
        QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    wheel(-120, Qt::NoModifier);  // one notch down
    EXPECT_EQ(w->vscPaint->value(), 100);
    EXPECT_EQ(w->picPaint->Top(), -1000);
    wheel(-60, Qt::NoModifier);  // half a notch: nothing yet
    EXPECT_EQ(w->vscPaint->value(), 100);
    wheel(-60, Qt::NoModifier);
    EXPECT_EQ(w->vscPaint->value(), 200);
    wheel(240, Qt::NoModifier);
    EXPECT_EQ(w->vscPaint->value(), 0);
    wheel(-360, Qt::ShiftModifier);
    EXPECT_EQ(w->hscPaint->value(), 300);
    EXPECT_EQ(w->picPaint->Left(), 855 - 3000);
    EXPECT_EQ(w->vscPaint->value(), 0);
    // The handles follow, as with any scrolling.
    EXPECT_EQ(w->picPaintResize[0]->Left(), 855 - 3000 + 30000);
}

TEST_F(WindowLayersTest, EachDotHasItsDiameterAndTheChosenOneShows) {
    ChooseTool(4);  // Pencil: the dot frame shows
    ASSERT_TRUE(w->fraOptDot->isVisible());
    const QImage frame = w->fraOptDot->grab().toImage();
    const QRgb ground = frame.pixel(3, frame.height() - 4);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int diameter = 2 + i;  // 30 to 135 twips
        const QRect cell = w->shpDot[i]->geometry().adjusted(-3, -3, 3, 3);
        const QRgb dot = i == w->doc.DotSize ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        QRect bounds;
        int widestRow = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            int row = 0;
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if ((frame.pixel(x, y) & 0xffffff) != (dot & 0xffffff)) continue;
                bounds |= QRect(x, y, 1, 1);
                ++row;
            }
            widestRow = std::max(widestRow, row);
        }
        EXPECT_EQ(bounds.size(), QSize(diameter, diameter));
        EXPECT_EQ(widestRow, diameter);
    }
    // The chosen (white) dot and the black ones stand out from the ground.
    EXPECT_GE(std::abs(qGray(ground) - 255), 80);
    EXPECT_GE(qGray(ground), 80);
}

TEST_F(WindowLayersTest, ThePressedToolButtonLooksPressed) {
    ChooseTool(4);
    const QImage pressed = w->optTools[4]->grab().toImage();
    const QImage other = w->optTools[10]->grab().toImage();
    ASSERT_EQ(pressed.size(), other.size());
    // Compare the button faces away from the icons: the border ring.
    int differ = 0, total = 0;
    for (int y = 0; y < pressed.height(); ++y)
        for (int x = 0; x < pressed.width(); ++x) {
            if (x > 3 && x < pressed.width() - 4 && y > 3 && y < pressed.height() - 4) continue;
            ++total;
            const QColor a = pressed.pixelColor(x, y), b = other.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60)
                ++differ;
        }
    EXPECT_GT(differ, total / 2);
}

TEST_F(WindowLayersTest, OuterRestoredAndMinimumSizes) {
    frmPaint fresh;
    fresh.StartUp(QString(), false);
    QApplication::processEvents();
    // The frame around the client area counts in both sizes.
    ASSERT_NE(fresh.frameGeometry().size(), fresh.geometry().size()) << "the platform gives windows a frame";
    EXPECT_EQ(fresh.frameGeometry().size(), QSize(TwipsToPixels(7700), TwipsToPixels(8205)));
    EXPECT_EQ(fresh.WindowWidthTw(), PixelsToTwips(TwipsToPixels(7700)));
    fresh.SetWindowSizeTw(6000, 6000);
    QTest::qWait(400);
    EXPECT_EQ(fresh.frameGeometry().size(), QSize(TwipsToPixels(7560), TwipsToPixels(8205)));
}

TEST_F(WindowLayersTest, TheRestoredSizeOfAWindowShownMaximizedIsItsOuterSize) {
    frmPaint fresh;
    fresh.StartUp(QString(), true);
    QApplication::processEvents();
    ASSERT_TRUE(fresh.isMaximized());
    fresh.mnuNormal->trigger();
    QTest::qWait(50);
    ASSERT_FALSE(fresh.isMaximized());
    EXPECT_EQ(fresh.frameGeometry().size(), QSize(TwipsToPixels(7700), TwipsToPixels(8205)));
}

TEST(Splash, AFixedFrameWithoutCaptionOrTaskBarEntry) {
    frmSplash splash;
    const Qt::WindowFlags f = splash.windowFlags();
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool) << "tool windows stay out of the task bar";
    EXPECT_TRUE(f & Qt::CustomizeWindowHint);
    for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint,
                                Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(f & hint) << std::hex << int(hint);
    EXPECT_EQ(splash.minimumSize(), splash.maximumSize()) << "fixed size";
    EXPECT_EQ(splash.size(), QSize(TwipsToPixels(5190), TwipsToPixels(1500)));
}

}  // namespace qp
