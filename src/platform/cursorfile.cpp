#include "platform/cursorfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <algorithm>
#include <cstdint>

namespace qp {

namespace {

// File layout (all numbers little-endian):
//   directory header, 6 bytes: reserved 0, type (1 icon, 2 cursor), count;
//   count entries of 16 bytes: width, height, color count, reserved,
//     hot spot x (2), hot spot y (2), bytes in the picture (4), offset (4);
//   each picture: BITMAPINFOHEADER (40 bytes, height doubled for the mask),
//     colour bits bottom-up, then the 1-bit AND mask bottom-up.
constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 16;
constexpr int kInfoHeaderSize = 40;
constexpr uint16_t kTypeCursor = 2;
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;  // far beyond any real cursor

uint16_t U16(const QByteArray& d, qint64 at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) |
                                 (static_cast<uint8_t>(d[at + 1]) << 8));
}
uint32_t U32(const QByteArray& d, qint64 at) {
    return static_cast<uint32_t>(U16(d, at)) | (static_cast<uint32_t>(U16(d, at + 2)) << 16);
}

void Put16(QByteArray& d, uint32_t v) {
    d.append(static_cast<char>(v & 0xff));
    d.append(static_cast<char>((v >> 8) & 0xff));
}
void Put32(QByteArray& d, uint32_t v) {
    Put16(d, v & 0xffff);
    Put16(d, v >> 16);
}

// An entry's width or height byte: 0 stands for 256.
int EntrySide(const QByteArray& d, qint64 at) {
    const int v = static_cast<uint8_t>(d[at]);
    return v == 0 ? 256 : v;
}

}  // namespace

std::optional<CursorPicture> LoadCursorFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return std::nullopt;
    const QByteArray data = file.readAll();
    const qint64 size = data.size();
    if (size < kHeaderSize + kEntrySize)
        return std::nullopt;
    if (U16(data, 0) != 0 || U16(data, 2) != kTypeCursor)
        return std::nullopt;
    const int count = U16(data, 4);
    if (count < 1 || kHeaderSize + qint64(count) * kEntrySize > size)
        return std::nullopt;

    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 e = kHeaderSize + qint64(i) * kEntrySize;
        if (EntrySide(data, e) == 32 && EntrySide(data, e + 1) == 32) {
            chosen = i;
            break;
        }
    }
    const qint64 entry = kHeaderSize + qint64(chosen) * kEntrySize;
    const qint64 bytes = U32(data, entry + 8);
    const qint64 offset = U32(data, entry + 12);
    // A picture cut short or pointing outside the file: not a usable cursor.
    if (bytes < kInfoHeaderSize || offset < kHeaderSize + qint64(count) * kEntrySize ||
        offset + bytes > size)
        return std::nullopt;

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    if (count > 1 && !reader.jumpToImage(chosen))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;

    CursorPicture cursor;
    cursor.image = image.convertToFormat(QImage::Format_ARGB32);
    // A hot spot beyond the picture is kept on its nearest edge pixel.
    cursor.hotSpot = QPoint(std::min<int>(U16(data, entry + 4), cursor.image.width() - 1),
                            std::min<int>(U16(data, entry + 6), cursor.image.height() - 1));
    return cursor;
}

bool SaveCursorFile(const QString& path, const QImage& image, QPoint hotSpot) {
    if (image.isNull() || image.width() > 256 || image.height() > 256 ||
        !image.rect().contains(hotSpot))
        return false;
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    const int w = src.width();
    const int h = src.height();
    const int maskStride = (w + 31) / 32 * 4;
    const uint32_t colorBytes = uint32_t(w) * uint32_t(h) * 4;
    const uint32_t maskBytes = uint32_t(maskStride) * uint32_t(h);
    const uint32_t pictureBytes = kInfoHeaderSize + colorBytes + maskBytes;

    QByteArray d;
    d.reserve(kHeaderSize + kEntrySize + int(pictureBytes));
    Put16(d, 0);
    Put16(d, kTypeCursor);
    Put16(d, 1);

    d.append(static_cast<char>(w == 256 ? 0 : w));
    d.append(static_cast<char>(h == 256 ? 0 : h));
    d.append('\0');  // color count: none (true color)
    d.append('\0');  // reserved
    Put16(d, uint32_t(hotSpot.x()));
    Put16(d, uint32_t(hotSpot.y()));
    Put32(d, pictureBytes);
    Put32(d, kHeaderSize + kEntrySize);

    Put32(d, kInfoHeaderSize);
    Put32(d, uint32_t(w));
    Put32(d, uint32_t(2 * h));  // colour bits and mask stacked
    Put16(d, 1);                // planes
    Put16(d, 32);               // bits per pixel
    Put32(d, 0);                // uncompressed
    Put32(d, colorBytes + maskBytes);
    Put32(d, 0);
    Put32(d, 0);
    Put32(d, 0);
    Put32(d, 0);

    // Colour bits, bottom row first, B G R A. Transparent pixels are written
    // black so the mask alone decides what shows through.
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t p = (row[x] >> 24) == 0 ? 0 : row[x];
            Put32(d, p);  // 0xAARRGGBB little-endian = B, G, R, A
        }
    }
    // AND mask, bottom row first, most significant bit leftmost: 1 = screen.
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        QByteArray bits(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) == 0)
                bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        d.append(bits);
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(d) != d.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace qp
