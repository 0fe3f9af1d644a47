// Windows cursor files (.cur): an icon directory of type 2 whose entries
// carry the hot spot where an icon's entry carries planes and bit count.
//
// Qt reads the picture of a cursor file through its icon plugin but neither
// exposes nor writes the hot spot, so this module reads the hot spot from
// the directory entry itself and writes whole cursor files (32-bit BGRA
// device-independent bitmap with its AND mask). No widget here: the canvas
// builds its pointer from the image and the hot spot.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <optional>

namespace qp {

struct CursorPicture {
    QImage image;    // Format_ARGB32, fully transparent where the cursor shows the screen
    QPoint hotSpot;  // pixel of the image that is the pointer's position
};

// Reads a cursor file. The entry of 32 x 32 pixels is taken when the file
// has several, else the first. A missing or unreadable file, a file cut
// short, or a file that is not a cursor (an icon, a bitmap, anything else)
// gives nullopt.
std::optional<CursorPicture> LoadCursorFile(const QString& path);

// Writes image (1 to 256 pixels a side; alpha 0 = transparent) as a cursor
// file with one entry and the given hot spot, which must lie inside the
// image. The file is replaced only once it was written completely. Returns
// false on bad arguments or when the file cannot be written.
bool SaveCursorFile(const QString& path, const QImage& image, QPoint hotSpot);

}  // namespace qp
