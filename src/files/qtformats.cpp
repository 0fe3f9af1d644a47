// GIF and PNG (inside icons) through Qt's image readers; the structure of
// JPEG files, whose pixels libjpeg decodes (jpegcodec.cpp).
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
#include <vector>

namespace qp::files {

namespace {

// Qt refuses to allocate more than this for one picture; the limit must not
// be tighter than the sizes CheckPictureSize allows.
constexpr int kReaderAllocationLimitMiB = static_cast<int>((kMaxPicturePixels * 4) >> 20) + 16;

QImage ReadWithQt(ByteView bytes, const char* format) {
    if (QImageReader::allocationLimit() < kReaderAllocationLimitMiB)
        QImageReader::setAllocationLimit(kReaderAllocationLimitMiB);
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

// Follows the LZW codes of one frame's data, which starts at p with the
// minimum code size, and counts the pixels they make without making them.
// The data must make at least the frame's pixels: a stream that ends early
// (an end code or the last sub-block) is a damaged picture. Returns the
// offset after the data's terminating block.
size_t CheckLzwData(ByteView b, size_t p, uint64_t pixels) {
    uint8_t minimum = 0;
    if (!b.U8(p, &minimum)) FailTruncated();
    if (minimum < 1 || minimum > 11)
        Fail(LoadError::Corrupt, QStringLiteral("The GIF picture data is damaged."));
    ++p;
    const unsigned clear = 1u << minimum, end = clear + 1;
    std::vector<uint16_t> length(4096, 1);  // pixels each code stands for
    unsigned width = minimum + 1, next = clear + 2, previous = 0;
    bool havePrevious = false;
    uint64_t made = 0;
    uint32_t bits = 0;
    int held = 0;
    size_t blockLeft = 0;
    for (;;) {
        // The sub-blocks' bytes read as one stream of bits, low bits first.
        while (held < int(width)) {
            if (blockLeft == 0) {
                uint8_t len = 0;
                if (!b.U8(p, &len)) FailTruncated();
                ++p;
                if (len == 0) {
                    if (made >= pixels) return p;
                    Fail(LoadError::Truncated, QStringLiteral("The GIF picture data ends before the picture is complete."));
                }
                if (!b.Has(p, len)) FailTruncated();
                blockLeft = len;
            }
            bits |= uint32_t{b.data()[p++]} << held;
            held += 8;
            --blockLeft;
        }
        const unsigned code = bits & ((1u << width) - 1);
        bits >>= width;
        held -= int(width);
        if (code == clear) {
            width = minimum + 1, next = clear + 2, havePrevious = false;
            continue;
        }
        if (code == end) break;
        if (!havePrevious) {
            if (code >= clear) Fail(LoadError::Corrupt, QStringLiteral("The GIF picture data is damaged."));
            made += 1;
        } else {
            if (code > next || (code == next && next >= 4096))
                Fail(LoadError::Corrupt, QStringLiteral("The GIF picture data is damaged."));
            const unsigned run = code == next ? length[previous] + 1u : length[code];
            made += run;
            if (next < 4096) {
                length[next] = static_cast<uint16_t>(std::min(4096u, length[previous] + 1u));
                ++next;
                if (next == (1u << width) && width < 12) ++width;
            }
        }
        previous = code, havePrevious = true;
        if (made >= pixels) break;
    }
    if (made < pixels)
        Fail(LoadError::Corrupt, QStringLiteral("The GIF picture data ends before the picture is complete."));
    // The rest of the data, up to its terminating block.
    if (!b.Has(p, blockLeft)) FailTruncated();
    return SkipSubBlocks(b, p + blockLeft);
}

// A picture far larger than its frames can only be filled with the
// background: such a logical screen must not be more than this many times
// the frames' pixels, beyond a megapixel any screen may have.
constexpr uint64_t kScreenPerFramePixels = 16;
constexpr uint64_t kFreeScreenPixels = uint64_t{1} << 20;

// Walks every block of the GIF up to its trailer. The picture is the
// logical screen: it must have a size, every frame must lie inside it, each
// frame's data must make all its pixels, and the screen may not be far
// larger than the frames can fill.
void CheckGifStructure(ByteView b) {
    uint16_t screenW = 0, screenH = 0;
    uint8_t packed = 0;
    if (!b.U16(6, &screenW) || !b.U16(8, &screenH) || !b.U8(10, &packed) || !b.Has(0, 13))
        FailTruncated();
    if (screenW == 0 || screenH == 0) Fail(LoadError::Corrupt, QStringLiteral("The GIF picture has no size."));
    CheckPictureSize(screenW, screenH);
    size_t p = 13 + ColorTableBytes(packed);
    bool picture = false;
    uint64_t framePixels = 0;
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
            if (int64_t{left} + w > screenW || int64_t{top} + h > screenH)
                Fail(LoadError::Corrupt, QStringLiteral("A GIF frame lies outside its picture."));
            p += 10 + ColorTableBytes(imagePacked);
            p = CheckLzwData(b, p, uint64_t{w} * h);
            framePixels += uint64_t{w} * h;
            picture = true;
        } else if (kind == 0x3b) {
            if (!picture) Fail(LoadError::Corrupt, QStringLiteral("The GIF file holds no picture."));
            if (uint64_t{screenW} * screenH > framePixels * kScreenPerFramePixels + kFreeScreenPixels)
                Fail(LoadError::Corrupt, QStringLiteral("The GIF picture is far larger than its frames."));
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

// Each scan of a progressive file passes over all of its coefficients again:
// encoders write a few dozen at most, so a file of more is refused before
// it can keep the decoder busy for each of them.
constexpr int kMaxJpegScans = 256;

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
    int scans = 0;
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
            if (++scans > kMaxJpegScans)
                Fail(LoadError::Unsupported, QStringLiteral("The JPEG file has more than %1 scans.").arg(kMaxJpegScans));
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
