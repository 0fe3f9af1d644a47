// Reading what the screen shows: the whole virtual screen (every monitor) as
// one picture, or a single pixel. The real implementation grabs the X11 root
// window through Qt; where the screen cannot be read (a Wayland session
// without X, a headless platform, a grab the server refuses) it says so
// with a null picture or -1, never with a black picture. Tests install a
// scripted screen instead.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/surface.h"

namespace qp {

class ScreenGrab {
public:
    virtual ~ScreenGrab() = default;
    // The virtual screen in global pixels (the union of all monitors).
    virtual QRect Geometry() = 0;
    // A copy of the virtual screen, one picture pixel per screen pixel, its
    // pixel (0, 0) being the screen point Geometry().topLeft(); Format_RGB32.
    // A null image when the screen cannot be grabbed.
    virtual QImage GrabScreen() = 0;
    // The color (0x00BBGGRR) of the screen pixel at a global position, or -1
    // when it cannot be read (outside every monitor, or no grab possible).
    virtual Color PixelAt(QPoint global) = 0;
};

// The program-wide instance (the real screen unless a test installs another).
ScreenGrab& Screen();
// Installs s (not owned) as the instance; nullptr restores the real screen.
void SetScreenGrab(ScreenGrab* s);

}  // namespace qp
