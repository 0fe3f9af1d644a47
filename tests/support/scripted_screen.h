// A scripted screen for the screen grab interface: a picture placed at a
// virtual-screen origin, or a screen that cannot be grabbed.
#pragma once

#include "platform/screengrab.h"

namespace qp::test {

class ScriptedScreen : public ScreenGrab {
public:
    explicit ScriptedScreen(QImage picture = {}, QPoint origin = {})
        : picture(picture.convertToFormat(QImage::Format_RGB32)), origin(origin), previous_(&Screen()) {
        SetScreenGrab(this);
    }
    ~ScriptedScreen() override { SetScreenGrab(previous_); }

    QImage picture;   // what the screen shows
    QPoint origin;    // global position of the picture's (0, 0)
    bool fails = false;
    int grabs = 0, pixelReads = 0;

    QRect Geometry() override { return QRect(origin, picture.size()); }
    QImage GrabScreen() override {
        ++grabs;
        return fails ? QImage() : picture.copy();
    }
    Color PixelAt(QPoint global) override {
        ++pixelReads;
        const QPoint p = global - origin;
        if (fails || !picture.valid(p)) return -1;
        return FromRgb32(picture.pixel(p));
    }

private:
    ScreenGrab* previous_;
};

}  // namespace qp::test
