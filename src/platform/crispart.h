// The program's own pictures (tool buttons, brush shapes, pointers) on a
// scaled display. They are pixel art: on a display of 2 device pixels per
// logical pixel each picture pixel becomes a 2 x 2 block, never a smooth
// blend of its neighbours, so a button or a pointer looks at 200 % exactly as
// it does at 100 %, only larger. Between whole scales (1.25, 1.5) Qt paints
// an icon's 100 % picture with each pixel on the nearest device pixels,
// which keeps thin lines black where a smooth reduction of the 2 x picture
// would grey them; a pointer takes the next whole enlargement (its picture
// is shown at its own size, never resampled), a little larger but sharp.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QString>

namespace qp {

// The whole enlargement used for a display scale: 1 up to 100 %, 2 above it
// up to 200 %, 3 above that (with a little slack for a scale such as
// 2.0000001 that a screen reports for 200 %).
int ArtFactor(qreal displayScale);

// The picture with every pixel repeated as a k x k block (k >= 1), in the
// picture's own format; k = 1 gives it back unchanged.
QImage EnlargePixels(const QImage& picture, int k);

// An icon that shows the picture at 100 % and its 2 x and 3 x enlargements
// on displays scaled to 200 % and 300 %. The icon's size (the button's icon
// size) is the picture's size.
QIcon CrispIcon(const QImage& picture);
// The same for a picture file (a resource); a null icon when it cannot be read.
QIcon CrispIcon(const QString& path);

// A pixmap of the picture for a widget on a display of that scale: the
// whole enlargement with its device pixel ratio set, so it covers the same
// logical area as the picture.
QPixmap CrispPixmap(const QImage& picture, qreal displayScale);

// A pointer made of a picture (32 x 32, say) with its hot spot in the
// picture's pixels, for a widget on a display of that scale: the picture
// enlarged by ArtFactor and its hot spot with it, to the top-left device
// pixel of the block that the hot-spot pixel became. The X11 platform takes
// a pixmap pointer's hot spot in the pixmap's own (device) pixels; Wayland
// takes it in logical pixels, as the compositor scales the pointer surface.
QCursor CrispCursor(const QImage& picture, QPoint hotSpot, qreal displayScale);

}  // namespace qp
