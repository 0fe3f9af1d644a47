// Internal decoders behind LoadPictureData. Each takes the whole file's
// bytes, checks every header claim against them and throws DecodeError at
// the first problem; none returns a partial picture.
#pragma once

#include "files/bytereader.h"
#include "files/picturefile.h"

#include <QImage>
#include <QString>
#include <stdexcept>

namespace qp::files {

class DecodeError : public std::runtime_error {
public:
    DecodeError(LoadError kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    LoadError kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    LoadError kind_;
    QString message_;
};

[[noreturn]] inline void Fail(LoadError kind, const QString& message) {
    throw DecodeError(kind, message);
}
[[noreturn]] inline void FailTruncated() {
    Fail(LoadError::Truncated, QStringLiteral("The file ends before the end of the picture."));
}

// Throws TooLarge unless width x height is a picture size the program holds.
void CheckPictureSize(int64_t width, int64_t height);

// A fresh Format_RGB32 image of a checked size, filled with fill (0xffRRGGBB).
QImage NewRgbImage(int width, int height, uint32_t fill);
// The same with undefined pixels, for decoders that set every one.
QImage NewUnfilledRgbImage(int width, int height);

// The picture with see-through parts shown over background (0xffRRGGBB).
QImage FlattenOnto(const QImage& picture, uint32_t background);

// --- bitmaps (bitmapcodec.cpp) ---------------------------------------------

// A "BM" file: file header, info header, palette, pixels.
QImage DecodeBitmapFile(ByteView file);
// A packed device-independent bitmap: info header, palette, pixels.
QImage DecodePackedDib(ByteView dib);
// A device-independent bitmap whose info header and palette lie in info and
// whose pixels lie in bits (as metafile records store them).
QImage DecodeDib(ByteView info, ByteView bits);
// True when bytes start like the info header of a packed DIB.
bool LooksLikePackedDib(ByteView bytes);

// Icons (type 1) and cursors (type 2): the entry nearest the standard 32x32
// size, its mask applied over background (0xffRRGGBB).
QImage DecodeIconFile(ByteView file, uint32_t background);

// The complete 24-bit bitmap file for img.
QByteArray EncodeBitmap24(const QImage& img);

// --- GIF and PNG through Qt's readers, JPEG through libjpeg ------------------

QImage DecodeGif(const QByteArray& bytes, uint32_t background);
// Checks the JPEG's structure, then decodes it (DecodeJpegData).
QImage DecodeJpeg(const QByteArray& bytes);
// libjpeg's decoding; any damage in the data fails (jpegcodec.cpp).
QImage DecodeJpegData(ByteView bytes);
// PNG files and the PNG pictures stored inside icons: checks the chunks,
// then decodes with Qt's reader (see-through parts kept).
QImage DecodePng(ByteView bytes);
// Qt's reader for format on bytes, with the program's allocation limit; the
// picture's stated size is checked first and any damage fails.
QImage ReadWithQt(ByteView bytes, const char* format);

// --- WebP and TIFF through Qt's readers, structure walked first (webptiff.cpp)

// The first frame of a WebP file, see-through parts over background.
QImage DecodeWebP(ByteView file, uint32_t background);
// The first picture (directory) of a TIFF file, see-through parts over
// background.
QImage DecodeTiff(ByteView file, uint32_t background);

// --- metafiles (metafile.cpp, emfplayer.cpp) --------------------------------

QImage DecodeWmf(ByteView file, uint32_t background);
QImage DecodeEmf(ByteView file, uint32_t background);

}  // namespace qp::files
