#include "files/picturefile.h"

#include "files/bitmapcodec.h"
#include "files/decoders.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>

namespace qp {

namespace {

std::atomic<int64_t> g_pretendedMemory{0};

int64_t SystemPhysicalMemory() {
    static const int64_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        // Unknown: assume a modest machine rather than an unlimited one.
        return pages > 0 && pageSize > 0 ? int64_t{pages} * pageSize : int64_t{4} << 30;
    }();
    return bytes;
}

}  // namespace

int64_t PhysicalMemoryBytes() {
    const int64_t pretended = g_pretendedMemory.load();
    return pretended > 0 ? pretended : SystemPhysicalMemory();
}

int64_t PicturePixelLimit() {
    return std::min(kMaxPicturePixels, PhysicalMemoryBytes() / kMemoryShareDivisor / kEditorBytesPerPixel);
}

ScopedPhysicalMemory::ScopedPhysicalMemory(int64_t bytes) : previous_(g_pretendedMemory.exchange(bytes)) {}
ScopedPhysicalMemory::~ScopedPhysicalMemory() { g_pretendedMemory.store(previous_); }

namespace files {

void CheckPictureSize(int64_t width, int64_t height) {
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        Fail(LoadError::TooLarge,
             QStringLiteral("The picture is too large to open (%1 x %2 pixels).").arg(width).arg(height));
    if (width * height > PicturePixelLimit())
        Fail(LoadError::TooLarge, QStringLiteral("The picture is too large for this computer's memory (%1 x %2 pixels).")
                                      .arg(width).arg(height));
}

QImage NewUnfilledRgbImage(int width, int height) {
    CheckPictureSize(width, height);
    QImage img(width, height, QImage::Format_RGB32);
    if (img.isNull())
        Fail(LoadError::TooLarge, QStringLiteral("There is not enough memory for a picture of %1 x %2 pixels.")
                                      .arg(width).arg(height));
    return img;
}

QImage NewRgbImage(int width, int height, uint32_t fill) {
    QImage img = NewUnfilledRgbImage(width, height);
    img.fill(fill);
    return img;
}

QImage FlattenOnto(const QImage& picture, uint32_t background) {
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
    QImage out = NewRgbImage(picture.width(), picture.height(), background | 0xff000000u);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    p.end();
    return out;
}

}  // namespace files

using files::ByteView;

namespace {

// The largest file read: a 32-bit bitmap of the largest picture, and room for
// its headers.
constexpr qint64 kMaxFileBytes = kMaxPicturePixels * 4 + (qint64{1} << 20);

LoadResult Failure(LoadError kind, const QString& message) {
    LoadResult r;
    r.error = kind;
    r.message = message;
    return r;
}

bool StartsWith(const QByteArray& b, const char* magic, qsizetype n) {
    return b.size() >= n && std::memcmp(b.constData(), magic, static_cast<size_t>(n)) == 0;
}

}  // namespace

PictureFormat DetectPictureFormat(const QByteArray& bytes) {
    const ByteView b(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    if (StartsWith(bytes, "BM", 2)) return PictureFormat::Bitmap;
    if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) return PictureFormat::Gif;
    if (StartsWith(bytes, "\xff\xd8\xff", 3)) return PictureFormat::Jpeg;
    if (StartsWith(bytes, "\x00\x00\x01\x00", 4)) return PictureFormat::Icon;
    if (StartsWith(bytes, "\x00\x00\x02\x00", 4)) return PictureFormat::Cursor;
    if (StartsWith(bytes, "\xd7\xcd\xc6\x9a", 4)) return PictureFormat::Metafile;
    uint16_t type = 0, headerWords = 0, version = 0;
    if (b.U16(0, &type) && b.U16(2, &headerWords) && b.U16(4, &version) && (type == 1 || type == 2) &&
        headerWords == 9 && (version == 0x0100 || version == 0x0300))
        return PictureFormat::Metafile;
    uint32_t recordType = 0, signature = 0;
    if (b.U32(0, &recordType) && b.U32(40, &signature) && recordType == 1 && signature == 0x464d4520)
        return PictureFormat::EnhancedMetafile;
    if (files::LooksLikePackedDib(b)) return PictureFormat::Bitmap;
    return PictureFormat::Unknown;
}

LoadResult LoadPictureData(const QByteArray& bytes, Color background) {
    if (bytes.isEmpty()) return Failure(LoadError::Empty, QStringLiteral("The file is empty."));
    const ByteView b(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    const uint32_t bg = ToRgb32(background);
    LoadResult r;
    r.format = DetectPictureFormat(bytes);
    try {
        switch (r.format) {
        case PictureFormat::Bitmap:
            r.image = StartsWith(bytes, "BM", 2) ? files::DecodeBitmapFile(b) : files::DecodePackedDib(b);
            break;
        case PictureFormat::Gif:
            r.image = files::DecodeGif(bytes, bg);
            break;
        case PictureFormat::Jpeg:
            r.image = files::DecodeJpeg(bytes);
            break;
        case PictureFormat::Icon:
        case PictureFormat::Cursor:
            r.image = files::DecodeIconFile(b, bg);
            break;
        case PictureFormat::Metafile:
            r.image = files::DecodeWmf(b, bg);
            break;
        case PictureFormat::EnhancedMetafile:
            r.image = files::DecodeEmf(b, bg);
            break;
        case PictureFormat::Unknown:
            files::Fail(LoadError::UnknownFormat, QStringLiteral("The file is not a picture this program can open."));
        }
        if (r.image.isNull())
            files::Fail(LoadError::Corrupt, QStringLiteral("The picture data cannot be decoded."));
        if (r.image.format() != QImage::Format_RGB32) r.image = r.image.convertToFormat(QImage::Format_RGB32);
    } catch (const files::DecodeError& e) {
        const PictureFormat format = r.format;
        r = Failure(e.kind(), e.message());
        r.format = format;
    } catch (const std::bad_alloc&) {
        const PictureFormat format = r.format;
        r = Failure(LoadError::TooLarge, QStringLiteral("There is not enough memory to open the picture."));
        r.format = format;
    }
    return r;
}

LoadResult LoadPictureFile(const QString& path, Color background) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Failure(LoadError::NotFound, QStringLiteral("The file \"%1\" does not exist.").arg(path));
    if (!info.isFile())
        return Failure(LoadError::NotAFile, QStringLiteral("\"%1\" is not a file.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(LoadError::ReadFailed,
                       QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    if (size == 0) return Failure(LoadError::Empty, QStringLiteral("The file is empty."));
    if (size > kMaxFileBytes)
        return Failure(LoadError::TooLarge, QStringLiteral("The file is too large to open."));
    QByteArray bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return Failure(LoadError::TooLarge, QStringLiteral("There is not enough memory to open the file."));
    }
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    if (got != size)
        return Failure(LoadError::ReadFailed,
                       QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    return LoadPictureData(bytes, background);
}

QByteArray EncodeBitmap(const QImage& img) { return files::EncodeBitmap24(img); }

SaveResult SaveBitmapFile(const QImage& img, const QString& path) {
    SaveResult r;
    if (img.isNull()) {
        r.message = QStringLiteral("There is no picture to save.");
        return r;
    }
    const files::BitmapWriter writer(img);
    if (!writer.valid()) {
        r.message = QStringLiteral("The picture is too large for a bitmap file.");
        return r;
    }
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        file.cancelWriting();
        r.message = QStringLiteral("Cannot write \"%1\": %2").arg(path, why);
        return r;
    };
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    auto write = [&](const unsigned char* data, size_t n) {
        return file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(n)) == static_cast<qint64>(n);
    };
    if (!write(writer.header(), files::BitmapWriter::kHeaderSize)) return fail(file.errorString());

    // Rows go out in blocks of about a mebibyte.
    const size_t rowBytes = writer.rowBytes();
    const int rowsPerBlock = static_cast<int>(std::max<size_t>(1, (size_t{1} << 20) / rowBytes));
    std::vector<unsigned char> block(rowBytes * static_cast<size_t>(rowsPerBlock));
    for (int row = 0; row < writer.rows();) {
        const int n = std::min(rowsPerBlock, writer.rows() - row);
        for (int i = 0; i < n; ++i) writer.EncodeRow(row + i, block.data() + rowBytes * i);
        if (!write(block.data(), rowBytes * n)) return fail(file.errorString());
        row += n;
    }
    if (!file.commit()) {
        r.message = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace qp
