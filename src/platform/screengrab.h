// Reading what the screen shows: the whole virtual screen (every monitor) as
// one picture, or a single pixel. On a scaled display (a Qt scale factor of
// 1.25, 1.5, 2 ...) the picture holds the screen's device pixels, so a
// window of W x H logical pixels shows in it as W*s x H*s pixels. Under X11
// the root window is grabbed; under Wayland the desktop portal takes the
// screenshot. Where the screen cannot be read (a headless platform, a grab
// the server refuses, a portal that says no) it says so with a null picture
// or -1, never with a black picture, and LastError() may give the reason.
// Tests install a scripted screen instead.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "platform/surface.h"

namespace qp {

// The device pixel that holds a logical point on a screen scaled by `scale`
// device pixels per logical pixel, both measured from the screen's top-left
// corner. A pointer sits on whole device pixels, so its logical position
// times the scale gives that pixel back, give or take rounding noise.
QPoint DevicePixel(QPointF logical, qreal scale);

// The pointer's global position with the fraction a scaled display gives it.
// Qt hands widgets their global position rounded to whole logical pixels,
// while the window-relative position keeps the fraction: that one, mapped to
// global coordinates, is taken whenever it agrees with the reported one.
QPointF PreciseGlobal(QPointF reported, QPointF mappedLocal);

class ScreenGrab {
public:
    virtual ~ScreenGrab() = default;
    // The virtual screen in global (logical) coordinates, the union of all
    // monitors: where windows and the pointer are placed.
    virtual QRect Geometry() = 0;
    // A copy of the virtual screen at full device resolution, Format_RGB32,
    // its pixel (0, 0) being the top-left corner of Geometry(). A null image
    // when the screen cannot be grabbed.
    virtual QImage GrabScreen() = 0;
    // The color (0x00BBGGRR) of the device pixel under a global position, or
    // -1 when it cannot be read (outside every monitor, or no grab possible).
    virtual Color PixelAt(QPointF global) = 0;
    // The pixel of GrabScreen()'s picture under a global position.
    virtual QPoint DevicePoint(QPointF global) { return DevicePixel(global - Geometry().topLeft(), 1.0); }
    // Why the last grab or read failed, in the user's words; empty when
    // there is nothing more to say than that it failed.
    virtual QString LastError() { return {}; }
};

// The program-wide instance (the real screen unless a test installs another).
ScreenGrab& Screen();
// Installs s (not owned) as the instance; nullptr restores the real screen.
void SetScreenGrab(ScreenGrab* s);

}  // namespace qp
