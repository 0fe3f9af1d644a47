// WebP and TIFF files through Qt's image readers (libwebp, libtiff).
//
// As for the other formats, the file's structure is walked before a reader
// sees it: every chunk or directory entry must lie inside the file, every
// picture size the file states is checked against what the program holds,
// and the image data must be present and large enough to hold the picture
// it claims. A file that fails any of this is refused before the reader
// allocates anything; damage the walk cannot see fails the reader, and the
// picture is then refused too, never shown partly.
#include "files/decoders.h"

#include <algorithm>
#include <cstring>

namespace qp::files {

namespace {

// --- WebP --------------------------------------------------------------------

uint32_t Le24(const unsigned char* d) { return uint32_t{d[0]} | (uint32_t{d[1]} << 8) | (uint32_t{d[2]} << 16); }

bool IsTag(ByteView b, size_t at, const char* tag) { return std::memcmp(b.data() + at, tag, 4) == 0; }

// The size a VP8 (lossy) or VP8L (lossless) bitstream states; chunk holds
// the chunk's payload.
QSize BitstreamSize(ByteView chunk, bool lossless) {
    const unsigned char* d = chunk.data();
    if (lossless) {
        if (chunk.size() < 5) FailTruncated();
        if (d[0] != 0x2f) Fail(LoadError::Corrupt, QStringLiteral("The WebP picture's header is damaged."));
        const uint32_t bits = uint32_t{d[1]} | (uint32_t{d[2]} << 8) | (uint32_t{d[3]} << 16) | (uint32_t{d[4]} << 24);
        return {static_cast<int>((bits & 0x3fff) + 1), static_cast<int>(((bits >> 14) & 0x3fff) + 1)};
    }
    if (chunk.size() < 10) FailTruncated();
    if ((d[0] & 1) != 0 || d[3] != 0x9d || d[4] != 0x01 || d[5] != 0x2a)
        Fail(LoadError::Corrupt, QStringLiteral("The WebP picture's header is damaged."));
    const int w = (d[6] | (d[7] << 8)) & 0x3fff, h = (d[8] | (d[9] << 8)) & 0x3fff;
    if (w == 0 || h == 0) Fail(LoadError::Corrupt, QStringLiteral("The WebP picture has no size."));
    return {w, h};
}

// Walks the chunks from begin to end; returns the size of the first
// bitstream found (invalid when none), checking every one.
QSize WalkWebPChunks(ByteView b, size_t begin, size_t end, int depth) {
    QSize first;
    for (size_t p = begin; p < end;) {
        if (end - p < 8) FailTruncated();
        const uint32_t len = b.U32At(p + 4);
        const size_t payload = p + 8;
        if (len > end - payload) FailTruncated();
        const ByteView chunk = b.Slice(payload, len);
        QSize size;
        if (IsTag(b, p, "VP8 ") || IsTag(b, p, "VP8L")) {
            size = BitstreamSize(chunk, IsTag(b, p, "VP8L"));
            CheckPictureSize(size.width(), size.height());
        } else if (IsTag(b, p, "ANMF") && depth == 0) {
            // A frame: its place, size and timing, then its own chunks.
            if (len < 16) FailTruncated();
            const int64_t w = int64_t{Le24(chunk.data() + 6)} + 1, h = int64_t{Le24(chunk.data() + 9)} + 1;
            CheckPictureSize(w, h);
            size = WalkWebPChunks(b, payload + 16, payload + len, depth + 1);
            if (!size.isValid()) Fail(LoadError::Corrupt, QStringLiteral("A WebP frame holds no picture."));
            if (size.width() > w || size.height() > h)
                Fail(LoadError::Corrupt, QStringLiteral("A WebP frame's picture is larger than the frame."));
        }
        if (size.isValid() && !first.isValid()) first = size;
        p = payload + len + (len & 1);
        if (p > end) {
            // The padding byte of the last chunk may be missing.
            if (p - end == 1) break;
            FailTruncated();
        }
    }
    return first;
}

void CheckWebPStructure(ByteView b) {
    if (!b.Has(0, 12)) FailTruncated();
    const uint64_t riffEnd = uint64_t{b.U32At(4)} + 8;
    if (riffEnd > b.size()) FailTruncated();
    if (riffEnd < 20) Fail(LoadError::Corrupt, QStringLiteral("The WebP file holds no picture."));
    const size_t end = static_cast<size_t>(riffEnd);
    QSize picture;
    if (IsTag(b, 12, "VP8X")) {
        // The extended header: flags, then the canvas's width and height.
        if (!b.Has(12, 18) || b.U32At(16) < 10) FailTruncated();
        const int64_t w = int64_t{Le24(b.data() + 24)} + 1, h = int64_t{Le24(b.data() + 27)} + 1;
        CheckPictureSize(w, h);
        picture = WalkWebPChunks(b, 12, end, 0);
        if (picture.isValid() && (picture.width() > w || picture.height() > h))
            Fail(LoadError::Corrupt, QStringLiteral("The WebP picture is larger than its canvas."));
    } else if (IsTag(b, 12, "VP8 ") || IsTag(b, 12, "VP8L")) {
        picture = WalkWebPChunks(b, 12, end, 0);
    } else {
        Fail(LoadError::Corrupt, QStringLiteral("The WebP file starts with an unknown chunk."));
    }
    if (!picture.isValid()) Fail(LoadError::Corrupt, QStringLiteral("The WebP file holds no picture."));
}

// --- TIFF --------------------------------------------------------------------

class TiffReader {
public:
    explicit TiffReader(ByteView b) : b_(b), little_(b.data()[0] == 'I') {}
    uint16_t U16(size_t at) const {
        const unsigned char* d = b_.data() + at;
        return little_ ? uint16_t(d[0] | (d[1] << 8)) : uint16_t((d[0] << 8) | d[1]);
    }
    uint32_t U32(size_t at) const {
        const unsigned char* d = b_.data() + at;
        return little_ ? uint32_t{d[0]} | (uint32_t{d[1]} << 8) | (uint32_t{d[2]} << 16) | (uint32_t{d[3]} << 24)
                       : (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
    }

private:
    ByteView b_;
    bool little_;
};

// One directory entry: where its values lie and how they are stored.
struct TiffEntry {
    uint16_t type = 0;
    uint32_t count = 0;
    size_t values = 0;  // offset of the first value in the file
    bool present = false;
};

size_t TiffTypeBytes(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;      // bytes, text, signed bytes, undefined
    case 3: case 8: return 2;                      // shorts
    case 4: case 9: case 11: case 13: return 4;    // longs, floats, directories
    case 5: case 10: case 12: return 8;            // rationals, doubles
    default: return 0;                             // unknown types are passed over
    }
}

// The i-th value of a SHORT or LONG entry.
uint32_t TiffValue(const TiffReader& r, const TiffEntry& e, uint32_t i) {
    if (e.type == 3) return r.U16(e.values + 2 * size_t{i});
    if (e.type == 4) return r.U32(e.values + 4 * size_t{i});
    Fail(LoadError::Corrupt, QStringLiteral("A TIFF directory entry has the wrong type."));
}

uint32_t TiffScalar(const TiffReader& r, const TiffEntry& e, uint32_t fallback) {
    if (!e.present) return fallback;
    if (e.count < 1) Fail(LoadError::Corrupt, QStringLiteral("A TIFF directory entry has no value."));
    return TiffValue(r, e, 0);
}

// Compressions whose output can be bounded by their input: none, LZW
// (12-bit codes, at most 4096 bytes each), PackBits and Deflate.
uint64_t TiffMaxRatio(uint32_t compression) {
    switch (compression) {
    case 1: return 1;
    case 5: return 4096 * 8 / 9;
    case 32773: return 64;
    case 8: case 32946: return 1032;
    default: return 0;  // no bound known (fax codes, JPEG, others)
    }
}

void CheckTiffStructure(ByteView b) {
    if (!b.Has(0, 8)) FailTruncated();
    const TiffReader r(b);
    const uint16_t magic = r.U16(2);
    if (magic == 43) Fail(LoadError::Unsupported, QStringLiteral("BigTIFF files are not supported."));
    if (magic != 42) Fail(LoadError::Corrupt, QStringLiteral("The TIFF header is damaged."));
    const uint32_t ifd = r.U32(4);
    if (ifd < 8) Fail(LoadError::Corrupt, QStringLiteral("The TIFF header is damaged."));
    if (!b.Has(ifd, 2)) FailTruncated();
    const uint16_t entries = r.U16(ifd);
    if (!b.Has(ifd + 2, size_t{entries} * 12 + 4)) FailTruncated();

    TiffEntry width, height, bits, compression, samples, rowsPerStrip, stripOffsets, stripBytes, tileWidth,
        tileLength, tileOffsets, tileBytes, planar;
    for (uint16_t i = 0; i < entries; ++i) {
        const size_t at = ifd + 2 + size_t{i} * 12;
        TiffEntry e;
        e.type = r.U16(at + 2);
        e.count = r.U32(at + 4);
        e.present = true;
        const uint64_t bytes = uint64_t{e.count} * TiffTypeBytes(e.type);
        e.values = bytes <= 4 ? at + 8 : r.U32(at + 8);
        if (bytes > 4 && !b.Has(e.values, static_cast<size_t>(bytes))) FailTruncated();
        switch (r.U16(at)) {
        case 256: width = e; break;
        case 257: height = e; break;
        case 258: bits = e; break;
        case 259: compression = e; break;
        case 273: stripOffsets = e; break;
        case 277: samples = e; break;
        case 278: rowsPerStrip = e; break;
        case 279: stripBytes = e; break;
        case 284: planar = e; break;
        case 322: tileWidth = e; break;
        case 323: tileLength = e; break;
        case 324: tileOffsets = e; break;
        case 325: tileBytes = e; break;
        default: break;
        }
    }
    const uint32_t w = TiffScalar(r, width, 0), h = TiffScalar(r, height, 0);
    if (w == 0 || h == 0) Fail(LoadError::Corrupt, QStringLiteral("The TIFF picture has no size."));
    CheckPictureSize(w, h);
    const uint32_t spp = TiffScalar(r, samples, 1), bps = TiffScalar(r, bits, 1);
    if (spp == 0 || spp > 16 || bps == 0 || bps > 64)
        Fail(LoadError::Corrupt, QStringLiteral("The TIFF picture's samples are damaged."));
    const bool separate = TiffScalar(r, planar, 1) == 2;

    // The blocks of image data: strips of whole rows, or tiles.
    const bool tiled = tileOffsets.present;
    const TiffEntry& offsets = tiled ? tileOffsets : stripOffsets;
    const TiffEntry& counts = tiled ? tileBytes : stripBytes;
    if (!offsets.present || !counts.present || offsets.count != counts.count)
        Fail(LoadError::Corrupt, QStringLiteral("The TIFF picture's data is not described."));
    uint64_t blocks = 0;
    if (tiled) {
        const uint32_t tw = TiffScalar(r, tileWidth, 0), th = TiffScalar(r, tileLength, 0);
        if (tw == 0 || th == 0) Fail(LoadError::Corrupt, QStringLiteral("The TIFF picture's tiles have no size."));
        CheckPictureSize(tw, th);
        blocks = (uint64_t{w} + tw - 1) / tw * ((uint64_t{h} + th - 1) / th);
    } else {
        const uint32_t rows = std::clamp<uint32_t>(TiffScalar(r, rowsPerStrip, h), 1, h);
        blocks = (uint64_t{h} + rows - 1) / rows;
    }
    if (separate) blocks *= spp;
    if (offsets.count < blocks) Fail(LoadError::Corrupt, QStringLiteral("The TIFF picture's data is incomplete."));
    uint64_t data = 0;
    for (uint32_t i = 0; i < offsets.count; ++i) {
        const uint32_t at = TiffValue(r, offsets, i), n = TiffValue(r, counts, i);
        if (!b.Has(at, n)) FailTruncated();
        data += n;
    }
    // Data that cannot expand to the picture it claims is cut short.
    const uint64_t ratio = TiffMaxRatio(TiffScalar(r, compression, 1));
    const uint64_t rowBytes = (uint64_t{w} * spp * bps + 7) / 8;
    if (ratio != 0 && data * ratio < rowBytes * h / (ratio == 1 ? 1 : 2)) FailTruncated();
}

}  // namespace

QImage DecodeWebP(ByteView file, uint32_t background) {
    CheckWebPStructure(file);
    return FlattenOnto(ReadWithQt(file, "webp"), background);
}

QImage DecodeTiff(ByteView file, uint32_t background) {
    CheckTiffStructure(file);
    return FlattenOnto(ReadWithQt(file, "tiff"), background);
}

}  // namespace qp::files
