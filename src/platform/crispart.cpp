// Pixel art enlarged by whole blocks for scaled displays.
#include "platform/crispart.h"

#include <QGuiApplication>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace qp {

int ArtFactor(qreal displayScale) {
    // The slack comes off before rounding up: 2.0000001 becomes 1.9900001 and gives 2, while 1.25
    // becomes 1.24 and also gives 2. Scales of zero or below end at 1.
    return std::max(1, int(std::ceil(displayScale - 0.01)));
}

QImage EnlargePixels(const QImage& picture, int k) {
    if (k <= 1 || picture.isNull()) return picture;
    // Whole pixels of 8 to 32 bits are copied as bytes; other formats go
    // through 32-bit ARGB and come back in their own format.
    const QImage src = picture.depth() >= 8 && picture.depth() % 8 == 0
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.width() * k, src.height() * k, src.format());
    // A failed allocation gives a null image, which must not reach the scanLine calls below.
    if (out.isNull()) return {};
    // Indexed pixels are copied as bare indices, so they need the same table to keep their
    // colours.
    out.setColorTable(src.colorTable());
    const int bpp = src.depth() / 8;
    const int rowBytes = out.width() * bpp;
    for (int y = 0; y < src.height(); ++y) {
        const uchar* in = src.constScanLine(y);
        uchar* first = out.scanLine(y * k);
        uchar* o = first;
        for (int x = 0; x < src.width(); ++x, in += bpp)
            for (int r = 0; r < k; ++r, o += bpp) std::memcpy(o, in, bpp);
        // Only the first row of each block is built pixel by pixel. With k = 3, source row 2 fills
        // row 6, which is then copied to rows 7 and 8.
        for (int r = 1; r < k; ++r) std::memcpy(out.scanLine(y * k + r), first, rowBytes);
    }
    return src.format() == picture.format() ? out : out.convertToFormat(picture.format());
}

QIcon CrispIcon(const QImage& picture) {
    QIcon icon;
    if (picture.isNull()) return icon;
    icon.addPixmap(QPixmap::fromImage(picture));
    for (int k : {2, 3}) {
        QPixmap big = QPixmap::fromImage(EnlargePixels(picture, k));
        // The ratio keeps the logical size: a 32-pixel picture enlarged to 64 at ratio 2 still
        // counts as 32.
        big.setDevicePixelRatio(k);
        icon.addPixmap(big);
    }
    return icon;
}

QIcon CrispIcon(const QString& path) { return CrispIcon(QImage(path)); }

QPixmap CrispPixmap(const QImage& picture, qreal displayScale) {
    const int k = ArtFactor(displayScale);
    QPixmap pm = QPixmap::fromImage(EnlargePixels(picture, k));
    pm.setDevicePixelRatio(k);
    return pm;
}

QCursor CrispCursor(const QImage& picture, QPoint hotSpot, qreal displayScale) {
    const int k = ArtFactor(displayScale);
    const bool logicalHotSpot = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    // With k = 2, hot spot (5, 3) becomes (10, 6), but stays (5, 3) on Wayland.
    const QPoint hot = logicalHotSpot ? hotSpot : hotSpot * k;
    return QCursor(CrispPixmap(picture, displayScale), hot.x(), hot.y());
}

}  // namespace qp
