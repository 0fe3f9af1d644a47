#include "platform/screengrab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QPixmap>
#include <QScreen>

namespace qp {

namespace {

// Only the X11 platform lets a client read the screen's pixels. Under a
// Wayland session the X server (XWayland) does not see the native windows
// and hands back black where they are, so a grab there is refused unless
// the picture holds something other than black.
bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
bool UnderWayland() { return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }

bool AllBlack(const QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] & 0x00ffffffu) != 0) return false;
    }
    return true;
}

class X11ScreenGrab final : public ScreenGrab {
public:
    QRect Geometry() override {
        QRect g;
        for (QScreen* s : QGuiApplication::screens()) g |= s->geometry();
        return g;
    }

    QImage GrabScreen() override {
        SettleScreen();
        return Grab(Geometry());
    }

    Color PixelAt(QPoint global) override {
        if (!QGuiApplication::screenAt(global)) return -1;
        const QImage px = Grab(QRect(global, QSize(1, 1)));
        if (px.isNull()) return -1;
        return FromRgb32(px.pixel(0, 0));
    }

private:
    // A menu or dialog closed just before the grab may still be on the
    // screen: the windows beneath repaint first, so the picture shows what
    // the user sees once it is gone.
    static void SettleScreen() {
        if (!OnX11()) return;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
            QThread::msleep(10);
        }
    }

    // The root window spans every monitor, so one grab of it in root
    // coordinates (the virtual screen's) takes them all.
    static QImage Grab(const QRect& area) {
        if (!OnX11() || area.isEmpty()) return {};
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return {};
        const QPixmap pixmap = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        if (pixmap.isNull()) return {};
        QImage img = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        img.setDevicePixelRatio(1);
        if (img.isNull() || img.size() != area.size()) return {};
        if (UnderWayland() && AllBlack(img)) return {};
        return img;
    }
};

ScreenGrab* g_screen = nullptr;

}  // namespace

ScreenGrab& Screen() {
    static X11ScreenGrab real;
    return g_screen ? *g_screen : real;
}

void SetScreenGrab(ScreenGrab* s) { g_screen = s; }

}  // namespace qp
