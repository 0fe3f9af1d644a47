// GIF and PNG files (and the PNG pictures inside icons) through Qt's image
// readers; the structure of JPEG files, whose pixels libjpeg decodes
// (jpegcodec.cpp).
//
// Qt's readers accept truncated GIF and JPEG files and hand back whatever
// they decoded, filling the rest with gray or nothing. A picture file that
// ends early must give an error instead, so the structure of each file is
// walked first: every block the header announces must be present, and the
// picture's size is checked before the reader allocates anything.
#include "files/decoders.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstring>

namespace qp::files {

namespace {

// Qt's readers refuse to allocate more than this for one picture: the most
// pixels the program holds, at 8 bytes each (Qt decodes 16-bit samples into
// 64-bit pixels), and a little room for the reader's own tables.
int ReaderAllocationLimitMiB() { return static_cast<int>((PicturePixelLimit() * 8) >> 20) + 16; }

}  // namespace

QImage ReadWithQt(ByteView bytes, const char* format) {
    QImageReader::setAllocationLimit(ReaderAllocationLimitMiB());
    QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid()) CheckPictureSize(size.width(), size.height());
    QImage img;
    if (!reader.read(&img) || img.isNull())
        Fail(LoadError::Corrupt, QStringLiteral("The picture data cannot be decoded: %1").arg(reader.errorString()));
    return img;
}

namespace {

// --- GIF ---------------------------------------------------------------------

// Skips a chain of data sub-blocks starting at p; returns the offset after
// its terminating zero-length block.
size_t SkipSubBlocks(ByteView b, size_t p) {
    for (;;) {
        uint8_t len = 0;
        if (!b.U8(p, &len)) FailTruncated();
        ++p;
        if (len == 0) return p;
        if (!b.Has(p, len)) FailTruncated();
        p += len;
    }
}

size_t ColorTableBytes(uint8_t packed) {
    return (packed & 0x80) ? 3 * (size_t{2} << (packed & 7)) : 0;
}

// Walks every block of the GIF up to its trailer.
void CheckGifStructure(ByteView b) {
    uint16_t screenW = 0, screenH = 0;
    uint8_t packed = 0;
    if (!b.U16(6, &screenW) || !b.U16(8, &screenH) || !b.U8(10, &packed) || !b.Has(0, 13))
        FailTruncated();
    CheckPictureSize(screenW ? screenW : 1, screenH ? screenH : 1);
    size_t p = 13 + ColorTableBytes(packed);
    bool picture = false;
    for (;;) {
        uint8_t kind = 0;
        if (!b.U8(p, &kind)) FailTruncated();
        if (kind == 0x21) {  // extension: label, then sub-blocks
            if (!b.Has(p, 2)) FailTruncated();
            p = SkipSubBlocks(b, p + 2);
        } else if (kind == 0x2c) {  // image descriptor
            uint16_t left = 0, top = 0, w = 0, h = 0;
            uint8_t imagePacked = 0;
            if (!b.U16(p + 1, &left) || !b.U16(p + 3, &top) || !b.U16(p + 5, &w) ||
                !b.U16(p + 7, &h) || !b.U8(p + 9, &imagePacked))
                FailTruncated();
            if (w == 0 || h == 0)
                Fail(LoadError::Corrupt, QStringLiteral("The GIF picture has no size."));
            CheckPictureSize(std::max<int64_t>(screenW, int64_t{left} + w), std::max<int64_t>(screenH, int64_t{top} + h));
            p += 10 + ColorTableBytes(imagePacked);
            if (!b.Has(p, 1)) FailTruncated();  // LZW minimum code size
            p = SkipSubBlocks(b, p + 1);
            picture = true;
        } else if (kind == 0x3b) {
            if (!picture) Fail(LoadError::Corrupt, QStringLiteral("The GIF file holds no picture."));
            return;
        } else {
            Fail(LoadError::Corrupt, QStringLiteral("The GIF file holds an unknown block."));
        }
    }
}

// --- JPEG --------------------------------------------------------------------

bool IsStartOfFrame(uint8_t m) {
    return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
}

bool IsArithmeticFrame(uint8_t m) { return m >= 0xc9 && m <= 0xcf; }

// Walks the JPEG's marker segments and entropy-coded scans up to the end-of-
// image marker; a file that ends before it is truncated. Huffman codes take
// at least one bit for every block of the first scan of each component, so
// entropy data with fewer bits than the frame has MCUs cannot hold the
// picture it claims: such a file is refused before anything is allocated.
void CheckJpegStructure(ByteView b) {
    const unsigned char* d = b.data();
    const size_t n = b.size();
    size_t p = 2;  // after SOI
    bool frame = false, scan = false, arithmetic = false;
    uint64_t mcus = 0, entropyBytes = 0;
    for (;;) {
        if (p >= n) FailTruncated();
        if (d[p] != 0xff) Fail(LoadError::Corrupt, QStringLiteral("The JPEG file's markers are damaged."));
        while (p < n && d[p] == 0xff) ++p;  // fill bytes
        if (p >= n) FailTruncated();
        const uint8_t m = d[p++];
        if (m == 0xd9) {
            if (!scan) Fail(LoadError::Corrupt, QStringLiteral("The JPEG file holds no picture data."));
            if (!arithmetic && entropyBytes * 8 < mcus) FailTruncated();
            return;
        }
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) continue;  // standalone markers
        uint16_t len = 0;
        if (!b.U16(p, &len)) FailTruncated();
        len = static_cast<uint16_t>((len >> 8) | (len << 8));  // big-endian
        if (len < 2) Fail(LoadError::Corrupt, QStringLiteral("The JPEG file's markers are damaged."));
        if (!b.Has(p, len)) FailTruncated();
        if (IsStartOfFrame(m)) {
            // Length, precision, height, width and the component count come first.
            if (len < 8) Fail(LoadError::Corrupt, QStringLiteral("The JPEG frame header is too short."));
            const int h = (d[p + 3] << 8) | d[p + 4];
            const int w = (d[p + 5] << 8) | d[p + 6];
            if (w == 0 || h == 0)
                Fail(LoadError::Unsupported, QStringLiteral("JPEG pictures without a stated size are not supported."));
            CheckPictureSize(w, h);
            const int components = d[p + 7];
            if (len < 8 + 3 * components)
                Fail(LoadError::Corrupt, QStringLiteral("The JPEG frame header is too short."));
            int hMax = 1, vMax = 1;
            for (int c = 0; c < components; ++c) {
                const uint8_t sampling = d[p + 9 + 3 * c];
                hMax = std::max(hMax, sampling >> 4);
                vMax = std::max(vMax, sampling & 15);
            }
            mcus = uint64_t((w + 8 * hMax - 1) / (8 * hMax)) * uint64_t((h + 8 * vMax - 1) / (8 * vMax));
            arithmetic = IsArithmeticFrame(m);
            frame = true;
        }
        p += len;
        if (m == 0xda) {  // start of scan: entropy-coded data up to the next real marker
            if (!frame) Fail(LoadError::Corrupt, QStringLiteral("The JPEG scan comes before its frame header."));
            scan = true;
            const size_t scanStart = p;
            for (;;) {
                const void* ff = p < n ? std::memchr(d + p, 0xff, n - p) : nullptr;
                if (!ff) FailTruncated();
                p = static_cast<const unsigned char*>(ff) - d;
                if (p + 1 >= n) FailTruncated();
                const uint8_t next = d[p + 1];
                if (next == 0x00 || (next >= 0xd0 && next <= 0xd7) || next == 0xff) {
                    p += next == 0xff ? 1 : 2;
                    continue;
                }
                break;  // a marker: the scan has ended
            }
            entropyBytes += p - scanStart;
        }
    }
}

}  // namespace

QImage DecodeGif(const QByteArray& bytes, uint32_t background) {
    const ByteView b(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    CheckGifStructure(b);
    return FlattenOnto(ReadWithQt(b, "gif"), background);
}

QImage DecodeJpeg(const QByteArray& bytes) {
    const ByteView b(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    CheckJpegStructure(b);
    return DecodeJpegData(b);
}

namespace {

uint32_t BigEndian32(ByteView b, size_t at) {
    const unsigned char* d = b.data() + at;
    return (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
}

// Deflate expands its input at most 1032 times; image data with fewer
// compressed bytes than that allows for the picture's rows cannot hold them.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Walks the PNG's chunks up to IEND and checks that the image data can hold
// the size the header states.
void CheckPngStructure(ByteView b) {
    if (!b.Has(0, 8 + 8 + 13)) FailTruncated();
    if (std::memcmp(b.data() + 12, "IHDR", 4) != 0)
        Fail(LoadError::Corrupt, QStringLiteral("The PNG picture has no header."));
    const uint32_t w = BigEndian32(b, 16), h = BigEndian32(b, 20);
    const uint8_t depth = b.data()[24], colorType = b.data()[25];
    if (w == 0 || h == 0) Fail(LoadError::Corrupt, QStringLiteral("The PNG picture has no size."));
    CheckPictureSize(w, h);
    const unsigned channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const uint64_t rowBytes = 1 + (uint64_t{w} * channels * std::max<uint8_t>(depth, 1) + 7) / 8;
    uint64_t data = 0;
    for (size_t p = 8;;) {
        if (!b.Has(p, 8)) FailTruncated();
        const uint32_t len = BigEndian32(b, p);
        if (!b.Has(p + 8, size_t{len} + 4)) FailTruncated();
        if (std::memcmp(b.data() + p + 4, "IDAT", 4) == 0) data += len;
        if (std::memcmp(b.data() + p + 4, "IEND", 4) == 0) break;
        p += 12 + size_t{len};
    }
    // Interlaced pictures have a few more filter bytes; the bound stays loose.
    if (data * kMaxDeflateRatio < rowBytes * h / 2) FailTruncated();
}

}  // namespace

QImage DecodePng(ByteView bytes) {
    CheckPngStructure(bytes);
    return ReadWithQt(bytes, "png");
}

}  // namespace qp::files
