// Printing a picture on a printer (or into a PDF file through one).
#pragma once

#include <QImage>
#include <QRect>

class QPrinter;

namespace qp {

// Where a picture of the given pixel size lands on the printable area
// (device pixels, origin at the printable area's corner) of a printer of
// `dpi` dots per inch: at its screen size (96 pixels an inch), shrunk to fit
// when larger, never enlarged, centred.
QRect PrintPlacement(QSize picture, QSize printable, int dpi);

// Prints the picture on one page. False when the printer failed; the
// printer then holds no complete page.
bool PrintPicture(QPrinter& printer, const QImage& picture);

}  // namespace qp
