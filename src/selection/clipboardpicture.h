// Pictures on the desktop's clipboard. We offer a copied picture as PNG and
// as a Windows bitmap, which other programs read; we read any picture type we
// can decode. "The clipboard holds a bitmap" means it offers one of those
// types: the same test decides whether a paste is enabled and whether it runs.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "files/picturefile.h"

namespace qp {

// The offered types that are read, best first.
const QStringList& ReadableClipboardTypes();

bool ClipboardHoldsBitmap();

// The offered picture (Format_RGB32) of the best readable type, through the
// same checks and size limit as a picture file: data that is truncated,
// corrupt or too large gives an error, never a partial picture.
LoadResult ReadClipboardBitmap();

// What the user is told when the offered picture is refused.
inline const QString& ClipboardPictureRefusedText() {
    static const QString text = QStringLiteral("Cannot use the picture on the clipboard.");
    return text;
}

// Empties the clipboard (unless emptyFirst is false) and offers img as
// image/png and image/bmp. Returns false, with a description in error, when
// the picture cannot be encoded.
bool PlaceBitmapOnClipboard(const QImage& img, QString* error = nullptr, bool emptyFirst = true);

}  // namespace qp
