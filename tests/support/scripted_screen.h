// A scripted screen for the screen grab interface: a picture placed at a
// virtual-screen origin, or a screen that cannot be grabbed. With a scale
// the picture holds device pixels: `scale` of them per logical pixel.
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
    qreal scale = 1;
    bool fails = false;
    QString error;    // the reason given when it fails
    int grabs = 0, pixelReads = 0;

    QRect Geometry() override {
        return QRect(origin, QSize(qRound(picture.width() / scale), qRound(picture.height() / scale)));
    }
    QImage GrabScreen() override {
        ++grabs;
        return fails ? QImage() : picture.copy();
    }
    Color PixelAt(QPointF global) override {
        ++pixelReads;
        const QPoint p = DevicePoint(global);
        if (fails || !picture.valid(p)) return -1;
        return FromRgb32(picture.pixel(p));
    }

    QPoint DevicePoint(QPointF global) override { return DevicePixel(global - origin, scale); }
    QString LastError() override { return fails ? error : QString(); }

private:
    ScreenGrab* previous_;
};

}  // namespace qp::test
