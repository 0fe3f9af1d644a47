/*
 * Scales a picture from screen size to printer dots and paints it as one image; the placement is
 * plain arithmetic kept apart from the painter.
 */
#include "platform/ui/printing.h"

#include <QPainter>
#include <QPrinter>

namespace qp {

QRect PrintPlacement(QSize picture, QSize printable, int dpi) {
    if (picture.isEmpty() || printable.isEmpty()) return QRect();
    constexpr double kScreenDpi = 96.0;  // 15 twips a pixel
    // At 300 dpi, 960 x 480 pixels become 3000 x 1500 dots; a 2400 x 3000 page shrinks that to
    // 2400 x 1200 at (0, 900).
    QSizeF size(picture.width() * dpi / kScreenDpi, picture.height() * dpi / kScreenDpi);
    if (size.width() > printable.width() || size.height() > printable.height())
        size.scale(QSizeF(printable), Qt::KeepAspectRatio);
    // A sliver that truncates to 0 still gets one dot.
    const QSize whole(std::max(1, int(size.width())), std::max(1, int(size.height())));
    return QRect(QPoint((printable.width() - whole.width()) / 2, (printable.height() - whole.height()) / 2), whole);
}

bool PrintPicture(QPrinter& printer, const QImage& picture) {
    QPainter p;
    if (!p.begin(&printer)) return false;
    const QRect target = PrintPlacement(picture.size(), QSize(printer.width(), printer.height()), printer.resolution());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, picture);
    return p.end();
}

}  // namespace qp
