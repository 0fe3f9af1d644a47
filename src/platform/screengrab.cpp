#include "platform/screengrab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/portal.h"

#if defined(QP_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#endif

namespace qp {

QPoint DevicePixel(QPointF logical, qreal scale) {
    // The noise of a division and a multiplication is far below a millionth
    // of a pixel; a point between two device pixels belongs to the first.
    constexpr double kNoise = 1e-6;
    return QPoint(int(std::floor(logical.x() * scale + kNoise)), int(std::floor(logical.y() * scale + kNoise)));
}

QPointF PreciseGlobal(QPointF reported, QPointF mappedLocal) {
    const QPointF d = mappedLocal - reported;
    return std::abs(d.x()) <= 0.5 && std::abs(d.y()) <= 0.5 ? mappedLocal : reported;
}

namespace {

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }
bool UnderWayland() { return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }

bool AllBlack(const QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] & 0x00ffffffu) != 0) return false;
    }
    return true;
}

// One monitor: where it lies in global (logical) coordinates, where its
// device pixels lie in the window system's own coordinates, and the scale
// between them. Qt keeps a monitor's top-left corner where the window
// system has it and scales only the size.
struct Monitor {
    QRect logical;
    QRect device;
    qreal scale;
};

std::vector<Monitor> Monitors() {
    std::vector<Monitor> list;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qreal scale = s->devicePixelRatio();
        list.push_back({g, QRect(g.topLeft(), QSize(qRound(g.width() * scale), qRound(g.height() * scale))), scale});
    }
    return list;
}

// The device pixel (in the window system's coordinates) under a global point.
QPoint DeviceOf(const std::vector<Monitor>& monitors, QPointF global) {
    const Monitor* on = nullptr;
    for (const Monitor& m : monitors)
        if (QRectF(m.logical).contains(global)) on = &m;
    if (!on && !monitors.empty()) on = &monitors.front();
    if (!on) return global.toPoint();
    return on->device.topLeft() + DevicePixel(global - on->logical.topLeft(), on->scale);
}

// Where the pointer is, in the X server's own (device) coordinates. Qt
// hands its windows pointer positions rounded to whole logical pixels, so on
// a scaled display only the server knows which device pixel is meant.
std::optional<QPoint> DevicePointer() {
#if defined(QP_HAVE_XCB)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (!r) return std::nullopt;
    const QPoint p(r->root_x, r->root_y);
    const bool here = r->same_screen;
    std::free(r);
    if (here) return p;
#endif
    return std::nullopt;
}

class DesktopScreenGrab final : public ScreenGrab {
public:
    QRect Geometry() override {
        QRect g;
        for (const Monitor& m : Monitors()) g |= m.logical;
        return g;
    }

    QImage GrabScreen() override {
        error_.clear();
        if (OnWayland()) return FromPortal();
        SettleScreen();
        QImage img = Grab();
        // Under XWayland the X server sees black where native windows are:
        // the desktop portal can see them.
        if (img.isNull() && UnderWayland()) return FromPortal();
        return img;
    }

    Color PixelAt(QPointF global) override {
        error_.clear();
        if (OnWayland() || (UnderWayland() && !portal_.Picture().isNull())) {
            const Color c = portal_.PixelAt(global);
            error_ = portal_.LastError();
            return c;
        }
        if (!QGuiApplication::screenAt(global.toPoint())) return -1;
        const QImage img = Grab();
        const QPoint p = DevicePoint(global);
        if (img.isNull() || !img.valid(p)) return -1;
        return FromRgb32(img.pixel(p));
    }

    QPoint DevicePoint(QPointF global) override {
        if (OnWayland() || (UnderWayland() && !portal_.Picture().isNull())) return portal_.DevicePoint(global);
        const std::vector<Monitor> monitors = Monitors();
        QPoint device = DeviceOf(monitors, global);
        // The pointer itself when it is at that place: its exact device pixel.
        if (OnX11() && !monitors.empty())
            if (const std::optional<QPoint> pointer = DevicePointer())
                for (const Monitor& m : monitors)
                    if (m.device.contains(*pointer)) {
                        const QPointF logical = QPointF(m.logical.topLeft()) + QPointF(*pointer - m.device.topLeft()) / m.scale;
                        if (std::abs(logical.x() - global.x()) <= 0.5 && std::abs(logical.y() - global.y()) <= 0.5)
                            device = *pointer;
                        break;
                    }
        return device - DeviceArea(monitors).topLeft();
    }

    QString LastError() override { return error_; }

private:
    QImage FromPortal() {
        QImage img = portal_.GrabScreen();
        if (img.isNull()) error_ = portal_.LastError();
        return img;
    }

    static QRect DeviceArea(const std::vector<Monitor>& monitors) {
        QRect d;
        for (const Monitor& m : monitors) d |= m.device;
        return d;
    }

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

    // The root window spans every monitor, so one grab of it takes them
    // all, in device pixels whatever scale Qt applies to its windows.
    static QImage Grab() {
        if (!OnX11()) return {};
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return {};
        const QPixmap pixmap = screen->grabWindow(0);
        if (pixmap.isNull()) return {};
        QImage root = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        root.setDevicePixelRatio(1);
        // A fractional scale may round a monitor's logical size so that its
        // device size comes out a pixel beyond the root window.
        const QRect area = DeviceArea(Monitors()) & root.rect();
        if (area.isEmpty()) return {};
        QImage img = area == root.rect() ? root : root.copy(area);
        if (UnderWayland() && AllBlack(img)) return {};
        return img;
    }

    PortalScreenGrab portal_;
    QString error_;
};

ScreenGrab* g_screen = nullptr;

}  // namespace

ScreenGrab& Screen() {
    static DesktopScreenGrab real;
    return g_screen ? *g_screen : real;
}

void SetScreenGrab(ScreenGrab* s) { g_screen = s; }

}  // namespace qp
