// Controls on a window are placed in twips (15 per screen pixel). Each
// control keeps the twips geometry it was given, so reading it back gives
// exactly what was set even when it is not a whole number of pixels.
#pragma once

#include <QWidget>

#include "platform/units.h"

namespace qp {

struct TwRect {
    int left = 0, top = 0, width = 0, height = 0;
};

inline void PlaceTwips(QWidget* w, TwRect r) {
    w->setProperty("twLeft", r.left);
    w->setProperty("twTop", r.top);
    w->setProperty("twWidth", r.width);
    w->setProperty("twHeight", r.height);
    w->setGeometry(TwipsToPixels(r.left), TwipsToPixels(r.top), TwipsToPixels(r.width),
                   TwipsToPixels(r.height));
}

inline TwRect TwipsOf(const QWidget* w) {
    if (!w->property("twLeft").isValid()) {
        const QRect g = w->geometry();
        return {PixelsToTwips(g.x()), PixelsToTwips(g.y()), PixelsToTwips(g.width()),
                PixelsToTwips(g.height())};
    }
    return {w->property("twLeft").toInt(), w->property("twTop").toInt(), w->property("twWidth").toInt(),
            w->property("twHeight").toInt()};
}

inline void SetTwLeft(QWidget* w, int v) { auto r = TwipsOf(w); r.left = v; PlaceTwips(w, r); }
inline void SetTwTop(QWidget* w, int v) { auto r = TwipsOf(w); r.top = v; PlaceTwips(w, r); }
inline void SetTwWidth(QWidget* w, int v) { auto r = TwipsOf(w); r.width = v; PlaceTwips(w, r); }
inline void SetTwHeight(QWidget* w, int v) { auto r = TwipsOf(w); r.height = v; PlaceTwips(w, r); }

}  // namespace qp
