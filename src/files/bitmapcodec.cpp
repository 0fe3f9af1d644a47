// Windows bitmaps, device-independent bitmaps, icons and cursors: decoding
// every header variant (OS/2 1.x and 2.x, Windows 3.x to 5) with RLE4, RLE8,
// OS/2 RLE24, 16- and 32-bit bit fields and top-down rows, and encoding
// 24-bit bitmap files.
#include "files/bitmapcodec.h"

#include "files/decoders.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qp::files {

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4,
                   kBiPng = 5, kBiAlphaBitfields = 6;
// These two have to be tested before the Windows meanings and only for OS/2 2.x headers: under a
// Windows header the same 3 and 4 select bit fields and JPEG data.
constexpr uint32_t kOs2Huffman1D = 3, kOs2Rle24 = 4;  // same numbers, OS/2 2.x headers

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kOpaque = 0xff000000u;

// Rgb16 serves both plain 16-bit pixels and 16-bit bit fields, since both go through masks and a
// lookup table. Bitfields therefore means 32-bit pixels with masks.
enum class Encoding { Indexed, Rgb16, Rgb24, Rgb32, Bitfields, Rle8, Rle4, Rle24 };

// What the info header says, checked.
struct DibLayout {
    // Both sizes are positive once parsed; the sign of the header's height survives only in
    // topDown.
    int width = 0;
    int rows = 0;
    bool topDown = false;
    int bitCount = 0;
    Encoding encoding = Encoding::Rgb24;
    std::array<uint32_t, 4> masks{};  // red, green, blue, alpha (bit fields)
    // A bitmap file has 14 more bytes before the info header, so DecodeBitmapFile adds them to
    // this offset, while the packed forms use it as it is.
    size_t paletteStart = 0;          // offset of the palette from the info header
    size_t paletteEntries = 0;        // entries stored in the file
    size_t entrySize = 4;             // 3 for OS/2 1.x headers
};

bool IsWindowsHeaderSize(uint32_t s) { return s == 40 || s == 52 || s == 56 || s == 108 || s == 124; }
// OS/2 2.x headers may stop after any field from the 16th byte on.
bool IsOs2v2HeaderSize(uint32_t s) { return s >= 16 && s <= 64 && s % 2 == 0 && !IsWindowsHeaderSize(s); }

// Short OS/2 2.x headers may end before a field, and such a field counts as 0. With a 16-byte
// header the compression at offset 16 would need 20 bytes, so it reads as 0, which is kBiRgb.
uint32_t FieldOr0(ByteView info, uint32_t headerSize, size_t off) {
    uint32_t v = 0;
    if (off + 4 <= headerSize) info.U32(off, &v);
    return v;
}

// Turns the header into a checked DibLayout before any caller makes a picture from it. With
// iconHeight set, the stored height is taken as color rows plus mask rows and halved.
DibLayout ParseInfoHeader(ByteView info, bool iconHeight) {
    uint32_t headerSize = 0;
    if (!info.U32(0, &headerSize)) FailTruncated();
    const bool core = headerSize == 12;
    const bool os2v2 = IsOs2v2HeaderSize(headerSize);
    if (!core && !os2v2 && !IsWindowsHeaderSize(headerSize))
        Fail(LoadError::Corrupt, QStringLiteral("The bitmap header has an unknown size (%1 bytes).").arg(headerSize));
    // The fixed offsets read below lie inside the header once this passes: the shortest one that
    // is not a 12-byte header has 16 bytes, and the bit count occupies bytes 14 and 15. Masks that
    // follow a 40-byte header get a check of their own.
    if (!info.Has(0, headerSize)) FailTruncated();

    DibLayout L;
    int64_t width, height;
    uint16_t bitCount;
    uint32_t compression = kBiRgb, colorsUsed = 0;
    if (core) {
        // The 12-byte header stores unsigned 16-bit sizes, so its height cannot be negative and
        // such a bitmap is bottom-up.
        width = info.U16At(4);
        height = info.U16At(6);
        bitCount = info.U16At(10);
        L.entrySize = 3;
    } else {
        width = static_cast<int32_t>(info.U32At(4));
        height = static_cast<int32_t>(info.U32At(8));
        bitCount = info.U16At(14);
        compression = FieldOr0(info, headerSize, 16);
        colorsUsed = FieldOr0(info, headerSize, 32);
    }
    L.paletteStart = headerSize;

    if (iconHeight) {
        // Icon and cursor headers count the rows of the color and mask parts.
        if (height <= 0 || height % 2 != 0)
            Fail(LoadError::Corrupt, QStringLiteral("The icon's bitmap header has a wrong height."));
        // A 32 x 32 icon stores a height of 64, which gives 32 rows here. Negative heights were
        // refused just above, so an icon's layout is bottom-up.
        height /= 2;
    }
    if (width <= 0 || height == 0)
        Fail(LoadError::Corrupt, QStringLiteral("The bitmap header gives no picture size."));
    L.topDown = height < 0;
    // The negation needs 64 bits: a stored height of -2147483648 becomes 2147483648 rows, which a
    // 32-bit int cannot hold. The size check therefore sees the wide value, before the casts.
    const int64_t rows = height < 0 ? -height : height;
    CheckPictureSize(width, rows);
    L.width = static_cast<int>(width);
    L.rows = static_cast<int>(rows);
    L.bitCount = bitCount;

    switch (bitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default:
        Fail(LoadError::Corrupt, QStringLiteral("The bitmap has an invalid bit count (%1).").arg(bitCount));
    }

    auto requireBits = [&](bool ok) {
        if (!ok)
            Fail(LoadError::Corrupt, QStringLiteral("The bitmap's compression does not suit %1 bits per pixel.").arg(bitCount));
    };
    if (os2v2 && compression == kOs2Huffman1D)
        Fail(LoadError::Unsupported, QStringLiteral("OS/2 Huffman-compressed bitmaps are not supported."));
    if (os2v2 && compression == kOs2Rle24) {
        requireBits(bitCount == 24);
        L.encoding = Encoding::Rle24;
    } else if (compression == kBiRgb) {
        L.encoding = bitCount <= 8 ? Encoding::Indexed
                   : bitCount == 16 ? Encoding::Rgb16
                   : bitCount == 24 ? Encoding::Rgb24 : Encoding::Rgb32;
        // Plain 16-bit pixels carry five bits per color with the top bit unused, so they get fixed
        // masks and can share the table built for bit fields.
        if (bitCount == 16) L.masks = {0x7c00, 0x03e0, 0x001f, 0};
    } else if (compression == kBiRle8) {
        requireBits(bitCount == 8);
        L.encoding = Encoding::Rle8;
    } else if (compression == kBiRle4) {
        requireBits(bitCount == 4);
        L.encoding = Encoding::Rle4;
    } else if (!os2v2 && (compression == kBiBitfields || compression == kBiAlphaBitfields)) {
        requireBits(bitCount == 16 || bitCount == 32);
        const size_t maskCount = compression == kBiAlphaBitfields ? 4 : 3;
        // Version 2 and later headers hold the masks; a 3.x header is followed by them.
        const size_t maskOffset = 40;
        if (headerSize == 40) {
            // The masks push the palette back: it starts at 52 after three masks and at 56 after
            // four.
            L.paletteStart = 40 + 4 * maskCount;
            if (!info.Has(0, L.paletteStart)) FailTruncated();
        }
        for (size_t i = 0; i < maskCount; ++i) {
            // A mask is read only if the header reaches that far. A 52-byte header holds the masks
            // at 40, 44 and 48; a fourth one would end at 56, so it stays 0, which later means
            // opaque pixels.
            if (headerSize == 40 || maskOffset + 4 * i + 4 <= headerSize)
                L.masks[i] = info.U32At(maskOffset + 4 * i);
        }
        if (L.masks[0] == 0 && L.masks[1] == 0 && L.masks[2] == 0)
            Fail(LoadError::Corrupt, QStringLiteral("The bitmap's color masks are empty."));
        L.encoding = bitCount == 16 ? Encoding::Rgb16 : Encoding::Bitfields;
    } else if (!os2v2 && (compression == kBiJpeg || compression == kBiPng)) {
        Fail(LoadError::Unsupported, QStringLiteral("Bitmaps holding JPEG or PNG data are not supported."));
    } else {
        Fail(LoadError::Unsupported, QStringLiteral("The bitmap's compression (%1) is not supported.").arg(compression));
    }

    if (core) {
        L.paletteEntries = bitCount <= 8 ? (size_t{1} << bitCount) : 0;
    } else {
        // More than 2^24 entries cannot be meant; it would only make offsets overflow.
        if (colorsUsed > (1u << 24))
            Fail(LoadError::Corrupt, QStringLiteral("The bitmap header claims %1 palette colors.").arg(colorsUsed));
        // A color count can also come with 16, 24 or 32 bits per pixel. Those entries are not used
        // for the pixels, but they must be counted, because in a packed bitmap the pixels start
        // after them.
        L.paletteEntries = colorsUsed ? colorsUsed : (bitCount <= 8 ? (size_t{1} << bitCount) : 0);
    }
    return L;
}

// Palette colors as 0xffRRGGBB; indices beyond the stored entries read black.
using Palette = std::array<uint32_t, 256>;

// The caller must have made sure that the entries lie within region, since the bytes are read
// unchecked. Entries are stored blue, green, red, so the bytes 10 20 30 (hex) become ff302010; a
// fourth byte is skipped. Entries past 256 are ignored.
Palette ReadPalette(const DibLayout& L, ByteView region, size_t entries) {
    Palette pal;
    pal.fill(kOpaque);
    const size_t n = std::min<size_t>(entries, 256);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* e = region.data() + i * L.entrySize;
        pal[i] = kOpaque | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
    }
    return pal;
}

// Rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits; (120 + 31) /
// 32 gives 4 words, so 16 bytes, of which the last is padding.
size_t RowBytes(int width, int bitCount) {
    return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
}

// One color channel of a bit-field pixel, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // The shift brings the mask's lowest bit to position 0, and what remains is the channel's
    // largest value. The mask 0x03e0 gives a shift of 5 and a maximum of 31.
    explicit Channel(uint32_t m) : mask(m) {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // Scales with rounding: 16 out of 31 becomes (16 * 255 + 15) / 31 = 132, and the maximum
    // itself becomes 255. The product is formed in 64 bits because a wide mask would overflow 32.
    // An empty mask yields 0.
    uint32_t operator()(uint32_t v) const {
        if (!max) return 0;
        const uint64_t c = (v & mask) >> shift;
        return static_cast<uint32_t>((c * 255 + max / 2) / max);
    }
};

std::vector<uint32_t> SixteenBitTable(const DibLayout& L) {
    const Channel r(L.masks[0]), g(L.masks[1]), b(L.masks[2]);
    // One entry for each 16-bit value, so a pixel's two bytes can index the table without a range
    // check and the divisions are not repeated per pixel.
    std::vector<uint32_t> lut(65536);
    for (uint32_t v = 0; v < 65536; ++v) lut[v] = kOpaque | (r(v) << 16) | (g(v) << 8) | b(v);
    return lut;
}

void DecodeIndexedRow(const unsigned char* src, uint32_t* dst, int width, int bpp, const Palette& pal) {
    if (bpp == 8) {
        for (int x = 0; x < width; ++x) dst[x] = pal[src[x]];
        return;
    }
    const int perByte = 8 / bpp;
    const unsigned mask = (1u << bpp) - 1;
    for (int x = 0; x < width; ++x) {
        // The leftmost pixel sits in the highest bits. With 4 bits per pixel, x = 0 shifts by 4
        // and x = 1 by 0; with 1 bit, x = 0 shifts by 7. The index is at most 255, so it fits the
        // 256-entry palette whatever the file stored.
        const int shift = 8 - bpp * (x % perByte + 1);
        dst[x] = pal[(src[x / perByte] >> shift) & mask];
    }
}

// 24-bit rows: blue, green, red bytes to 0xffRRGGBB. With SSSE3 four pixels
// at a time by one byte shuffle, reading 16 bytes only while they lie
// within the row's pixels.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("ssse3"))) int DecodeRgb24Ssse3(const unsigned char* src, uint32_t* dst, int width) {
    // Each -1 puts a zero into the top byte of a pixel, which the opaque constant then fills with
    // 0xff. Twelve of the 16 loaded bytes are used.
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(kOpaque));
    int x = 0;
    // Sixteen bytes span more than five pixels, so at least six (18 bytes) must remain for a load.
    // A width of 10 runs at x = 0 and x = 4 and stops at 8; the caller finishes the last two
    // pixels.
    for (; x + 6 <= width; x += 4, src += 12) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(_mm_shuffle_epi8(in, order), opaque));
    }
    return x;
}
#endif

void DecodeRgb24Row(const unsigned char* src, uint32_t* dst, int width) {
    int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    // The vector routine may run only on a processor that has SSSE3; others take the plain loop
    // from the first pixel. The answer is kept after the first call.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) x = DecodeRgb24Ssse3(src, dst, width);
    // The vector routine advanced its own copy of the pointer, so this one has to catch up with
    // the pixels already written.
    src += std::size_t(x) * 3;
#endif
    for (; x < width; ++x, src += 3) dst[x] = kOpaque | (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
}

// Bounds the reads of DecodeUncompressed, which checks nothing itself. A 24-bit picture of 5 x 2
// needs 16 bytes for the first row and 15 for the last, 31 in all.
void CheckUncompressedSize(const DibLayout& L, ByteView bits) {
    // The last row's padding may be missing; its pixels may not.
    const size_t needed = RowBytes(L.width, L.bitCount) * (L.rows - 1) + (static_cast<size_t>(L.width) * L.bitCount + 7) / 8;
    if (!bits.Has(0, needed)) FailTruncated();
}

void DecodeUncompressed(const DibLayout& L, const Palette& pal, ByteView bits, QImage& img, bool keepAlpha) {
    const size_t rowBytes = RowBytes(L.width, L.bitCount);

    std::vector<uint32_t> lut16;
    if (L.encoding == Encoding::Rgb16) lut16 = SixteenBitTable(L);
    const Channel r(L.masks[0]), g(L.masks[1]), b(L.masks[2]), a(L.masks[3]);

    for (int row = 0; row < L.rows; ++row) {
        const unsigned char* src = bits.data() + row * rowBytes;
        // File row 0 is the bottom of the picture unless the bitmap is top-down, so it goes to the
        // last scan line.
        auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(L.topDown ? row : L.rows - 1 - row));
        switch (L.encoding) {
        case Encoding::Indexed:
            DecodeIndexedRow(src, dst, L.width, L.bitCount, pal);
            break;
        case Encoding::Rgb16:
            for (int x = 0; x < L.width; ++x) dst[x] = lut16[src[2 * x] | (src[2 * x + 1] << 8)];
            break;
        case Encoding::Rgb24:
            DecodeRgb24Row(src, dst, L.width);
            break;
        case Encoding::Rgb32:
            for (int x = 0; x < L.width; ++x, src += 4) {
                // The fourth byte counts as alpha only when the caller asks for it, as the icon
                // decoder does. In other bitmaps it is ignored, so a 0 there does not make the
                // pixel transparent.
                const uint32_t alpha = keepAlpha ? uint32_t{src[3]} << 24 : kOpaque;
                dst[x] = alpha | (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
            }
            break;
        case Encoding::Bitfields:
            for (int x = 0; x < L.width; ++x, src += 4) {
                const uint32_t v = uint32_t{src[0]} | (uint32_t{src[1]} << 8) |
                                   (uint32_t{src[2]} << 16) | (uint32_t{src[3]} << 24);
                const uint32_t alpha = keepAlpha && L.masks[3] ? a(v) << 24 : kOpaque;
                dst[x] = alpha | (r(v) << 16) | (g(v) << 8) | b(v);
            }
            break;
        default:
            break;
        }
    }
}

// RLE4, RLE8 and OS/2 RLE24. Pixels the data skips (deltas, early line ends)
// keep palette color 0 (black for RLE24).
//
// Run in two passes: the first (kWrite false) only follows the codes, in
// time proportional to the data, and throws if the stream is truncated, so a
// small file claiming a huge picture is refused before the picture exists.
template <bool kWrite>
void RunLengthPass(const DibLayout& L, const Palette& pal, ByteView bits, QImage* img) {
    const unsigned char* d = bits.data();
    // x stays within 0..width, and the loop goes on only while y is below the row count. The row
    // pointer is therefore valid whenever a run writes, and it must be selected again after y
    // changes.
    int x = 0, y = 0;  // y counts rows in file order
    size_t p = 0;
    uint32_t* row = nullptr;
    auto selectRow = [&] {
        if constexpr (kWrite)
            row = y < L.rows ? reinterpret_cast<uint32_t*>(img->scanLine(L.topDown ? y : L.rows - 1 - y)) : nullptr;
    };
    // Advances over n pixels, setting them with color(i) when writing.
    auto run = [&](unsigned n, auto color) {
        if constexpr (kWrite) {
            // Pixels past the right edge are dropped rather than carried to the next row. The
            // measuring pass clamps x to the same position, so both passes agree on where the data
            // ends.
            for (unsigned i = 0; i < n && x < L.width; ++i) row[x++] = color(i);
        } else {
            x = static_cast<int>(std::min<int64_t>(int64_t{x} + n, L.width));
        }
    };
    auto rgbAt = [&](size_t i) {
        return kOpaque | (uint32_t{d[i + 2]} << 16) | (uint32_t{d[i + 1]} << 8) | d[i];
    };
    selectRow();
    for (;;) {
        if (!bits.Has(p, 2)) {
            // A missing end-of-bitmap mark is forgiven once every row is there.
            if (y >= L.rows || (y == L.rows - 1 && x >= L.width)) return;
            FailTruncated();
        }
        const unsigned n = d[p], v = d[p + 1];
        if (n > 0) {
            if (L.encoding == Encoding::Rle24) {
                if (!bits.Has(p + 1, 3)) FailTruncated();
                const uint32_t c = rgbAt(p + 1);
                run(n, [&](unsigned) { return c; });
                p += 4;
            } else if (L.encoding == Encoding::Rle8) {
                run(n, [&](unsigned) { return pal[v]; });
                p += 2;
            } else {
                // The two halves of the byte alternate, high half first: a count of 5 with 1A
                // (hex) sets colors 1, 10, 1, 10, 1.
                run(n, [&](unsigned i) { return pal[i % 2 ? v & 15 : v >> 4]; });
                p += 2;
            }
            continue;
        }
        // A count of 0 makes the second byte a command: 0, 1 and 2 have their own meanings, and 3
        // or more is the length of a run of literal pixels.
        p += 2;
        if (v == 0) {  // end of line
            x = 0;
            ++y;
        } else if (v == 1) {  // end of bitmap
            return;
        } else if (v == 2) {  // delta
            if (!bits.Has(p, 2)) FailTruncated();
            // A delta moves right and down without setting anything. Clamping x keeps a following
            // run inside the row; y may pass the last row, which the check at the end of the loop
            // catches.
            x = std::min(x + d[p], L.width);
            y += d[p + 1];
            p += 2;
        } else {  // absolute run of v pixels, padded to a 16-bit boundary
            const size_t bytes = L.encoding == Encoding::Rle8 ? v
                               : L.encoding == Encoding::Rle4 ? (v + 1) / 2 : 3 * size_t{v};
            if (!bits.Has(p, bytes)) FailTruncated();
            if (L.encoding == Encoding::Rle8) run(v, [&](unsigned i) { return pal[d[p + i]]; });
            else if (L.encoding == Encoding::Rle4)
                run(v, [&](unsigned i) { return pal[i % 2 ? d[p + i / 2] & 15 : d[p + i / 2] >> 4]; });
            else run(v, [&](unsigned i) { return rgbAt(p + 3 * i); });
            // Literal data takes an even number of bytes. Five RLE4 pixels use 3 bytes and one of
            // padding; three RLE24 pixels use 9 and one. Without skipping it, the next code would
            // be read one byte early.
            p += bytes + (bytes & 1);
        }
        // Data after the last row is ignored. The return also has to come before selectRow, which
        // would give a null row for the next run to write through.
        if (y >= L.rows) return;
        selectRow();
    }
}

QImage DecodePixels(const DibLayout& L, const Palette& pal, ByteView bits, bool keepAlpha) {
    const bool runLength = L.encoding == Encoding::Rle8 || L.encoding == Encoding::Rle4 || L.encoding == Encoding::Rle24;
    if (runLength) {
        // The order matters: this pass throws on a truncated stream before NewRgbImage asks for
        // memory. It gets no image and must not touch one.
        RunLengthPass<false>(L, pal, bits, nullptr);
        QImage img = NewRgbImage(L.width, L.rows, L.encoding == Encoding::Rle24 ? kOpaque : pal[0]);
        RunLengthPass<true>(L, pal, bits, &img);
        return img;
    }
    // Uncompressed data sets every pixel, so the picture needs no filling
    // first; its bytes are all there before the picture is made.
    CheckUncompressedSize(L, bits);
    QImage img = NewUnfilledRgbImage(L.width, L.rows);
    // The alpha bytes about to be written need a format that has them; ApplyIconMask turns the
    // picture back into RGB32 after using them.
    if (keepAlpha) img.reinterpretAsFormat(QImage::Format_ARGB32);
    DecodeUncompressed(L, pal, bits, img, keepAlpha);
    return img;
}

// A packed DIB: palette right after the header, pixels right after that.
QImage DecodePacked(ByteView dib, bool iconHeight, bool keepAlpha, size_t* pixelsEnd) {
    const DibLayout L = ParseInfoHeader(dib, iconHeight);
    const size_t paletteBytes = L.paletteEntries * L.entrySize;
    if (!dib.Has(L.paletteStart, paletteBytes)) FailTruncated();
    const Palette pal = ReadPalette(L, dib.From(L.paletteStart), L.paletteEntries);
    const size_t bitsStart = L.paletteStart + paletteBytes;
    // In an icon the mask begins here. A 32 x 32 icon with 4 bits, a 40-byte header and 16 palette
    // entries has its pixels at 104 and 16 * 32 = 512 bytes of them, so its mask starts at 616.
    // The sum holds for uncompressed rows, and the icon decoder refuses the other kinds first.
    if (pixelsEnd) *pixelsEnd = bitsStart + RowBytes(L.width, L.bitCount) * L.rows;
    return DecodePixels(L, pal, dib.From(bitsStart), keepAlpha);
}

}  // namespace

// Judges by header size, a plane count of 1 and a usual bit count, without decoding. It is
// stricter than ParseInfoHeader: of the OS/2 2.x sizes it takes only the full 64 bytes.
bool LooksLikePackedDib(ByteView b) {
    uint32_t size = 0;
    uint16_t planes = 0, bits = 0;
    if (!b.U32(0, &size)) return false;
    if (size == 12) {
        if (!b.U16(8, &planes) || !b.U16(10, &bits)) return false;
    } else if (IsWindowsHeaderSize(size) || size == 64) {
        if (!b.U16(12, &planes) || !b.U16(14, &bits)) return false;
    } else {
        return false;
    }
    return planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 ||
                           bits == 24 || bits == 32);
}

QImage DecodeBitmapFile(ByteView file) {
    uint32_t offBits = 0;
    if (!file.U32(10, &offBits) || !file.Has(0, kFileHeaderSize + 4)) FailTruncated();
    const ByteView info = file.From(kFileHeaderSize);
    const DibLayout L = ParseInfoHeader(info, false);
    const size_t paletteStart = kFileHeaderSize + L.paletteStart;
    size_t pixels = offBits;
    if (offBits == 0) {
        // Some writers leave the offset out: the pixels follow the palette.
        pixels = paletteStart + L.paletteEntries * L.entrySize;
    } else if (offBits < paletteStart) {
        Fail(LoadError::Corrupt, QStringLiteral("The bitmap's pixel offset points into its header."));
    }
    if (pixels >= file.size()) FailTruncated();
    // The palette is whatever fits between header and pixels (OS/2 files
    // often store fewer entries than the bit count allows).
    const size_t fitting = (pixels - paletteStart) / L.entrySize;
    // The subtraction above cannot wrap, because an offset before the palette was refused. With a
    // 12-byte header the palette starts at 26; pixels at 74 leave 48 bytes, so 16 entries are read
    // even if 8 bits per pixel would allow 256, and the other indices show black.
    const Palette pal = ReadPalette(L, file.From(paletteStart), std::min(L.paletteEntries, fitting));
    return DecodePixels(L, pal, file.From(pixels), false);
}

QImage DecodePackedDib(ByteView dib) { return DecodePacked(dib, false, false, nullptr); }

// Takes the pixels from a buffer of their own, so they need not follow the palette; info must hold
// the header and the whole palette.
QImage DecodeDib(ByteView info, ByteView bits) {
    const DibLayout L = ParseInfoHeader(info, false);
    const size_t paletteBytes = L.paletteEntries * L.entrySize;
    if (!info.Has(L.paletteStart, paletteBytes)) FailTruncated();
    const Palette pal = ReadPalette(L, info.From(L.paletteStart), L.paletteEntries);
    return DecodePixels(L, pal, bits, false);
}

// --- icons and cursors --------------------------------------------------------

namespace {

struct IconEntry {
    int width = 0, height = 0, bitCount = 0;
    uint32_t size = 0, offset = 0;
};

// The standard icon size first (deepest colors), otherwise the largest.
const IconEntry& ChooseIconEntry(const std::vector<IconEntry>& entries) {
    // A 32 x 32 image with 4 bits wins over a 48 x 48 one with 32 bits. Among equal sizes the
    // higher bit count wins, and a full tie keeps the earlier entry.
    auto better = [](const IconEntry& a, const IconEntry& b) {
        const bool a32 = a.width == 32 && a.height == 32, b32 = b.width == 32 && b.height == 32;
        if (a32 != b32) return a32;
        const int64_t areaA = int64_t{a.width} * a.height, areaB = int64_t{b.width} * b.height;
        if (areaA != areaB) return areaA > areaB;
        return a.bitCount > b.bitCount;
    };
    // The list must not be empty; DecodeIconFile refuses a count of 0 before it gets here. The
    // result refers into the caller's list.
    const IconEntry* best = &entries.front();
    for (const IconEntry& e : entries)
        if (better(e, *best)) best = &e;
    return *best;
}

bool IsPng(ByteView b) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.Has(0, 8) && std::memcmp(b.data(), sig, 8) == 0;
}

// Color and mask of an icon image over the background: pixels with alpha are
// blended; otherwise the mask keeps the background where it is set and the
// color is combined with it by exclusive or, as the screen shows icons.
void ApplyIconMask(QImage& color, ByteView mask, uint32_t background, bool topDown, bool hasAlphaByte) {
    const int w = color.width(), h = color.height();
    // A 32-bit icon may leave its fourth bytes all 0, and then the mask decides. A single nonzero
    // one switches the whole picture to blending, where pixels with alpha 0 show the background.
    bool anyAlpha = false;
    for (int y = 0; y < h && hasAlphaByte && !anyAlpha; ++y) {
        const auto* px = reinterpret_cast<const uint32_t*>(color.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (px[x] >> 24) {
                anyAlpha = true;
                break;
            }
    }
    const size_t maskRow = RowBytes(w, 1);
    const uint32_t bg = background & 0xffffff;
    for (int y = 0; y < h; ++y) {
        auto* px = reinterpret_cast<uint32_t*>(color.scanLine(y));
        const unsigned char* m = mask.data() + maskRow * (topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = px[x];
            uint32_t out;
            if (anyAlpha) {
                const uint32_t a = c >> 24, na = 255 - a;
                auto mix = [&](int s) {
                    // Adding 127 rounds the division: color 200 over background 100 at alpha 128
                    // gives (25600 + 12700 + 127) / 255 = 150.
                    return ((((c >> s) & 0xff) * a + ((bg >> s) & 0xff) * na + 127) / 255) << s;
                };
                out = mix(16) | mix(8) | mix(0);
            } else {
                const bool transparent = (m[x / 8] >> (7 - x % 8)) & 1;
                // Where the mask bit is set, a black color leaves the background as it is and a
                // white one inverts it. Where it is clear, the color is taken alone.
                out = ((transparent ? bg : 0) ^ c) & 0xffffff;
            }
            px[x] = kOpaque | out;
        }
    }
    color.reinterpretAsFormat(QImage::Format_RGB32);
}

}  // namespace

QImage DecodeIconFile(ByteView file, uint32_t background) {
    uint16_t reserved = 0, type = 0, count = 0;
    if (!file.U16(0, &reserved) || !file.U16(2, &type) || !file.U16(4, &count)) FailTruncated();
    if (reserved != 0 || (type != 1 && type != 2) || count == 0)
        Fail(LoadError::Corrupt, QStringLiteral("The icon file's header is invalid."));
    // The directory is read by raw index below, so all its 16-byte entries must be present first.
    if (!file.Has(6, size_t{16} * count)) FailTruncated();

    std::vector<IconEntry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * i;
        IconEntry& ie = entries[i];
        // The directory has one byte for each side, and 0 stands for 256.
        ie.width = file.data()[e] ? file.data()[e] : 256;
        ie.height = file.data()[e + 1] ? file.data()[e + 1] : 256;
        ie.bitCount = type == 1 ? file.U16At(e + 6) : 0;  // cursors keep the hot spot there
        ie.size = file.U32At(e + 8);
        ie.offset = file.U32At(e + 12);
    }
    const IconEntry& chosen = ChooseIconEntry(entries);
    // Only the chosen entry has to lie within the file; a bad range in another entry does not stop
    // the icon from loading.
    if (!file.Has(chosen.offset, chosen.size)) FailTruncated();
    const ByteView data = file.Slice(chosen.offset, chosen.size);

    // The directory gives each entry's size, at most 256 x 256; the picture
    // stored in the entry may not claim more.
    auto checkEntrySize = [&](int64_t w, int64_t h) {
        if (w > chosen.width || h > chosen.height)
            Fail(LoadError::Corrupt, QStringLiteral("The icon's picture (%1 x %2) is larger than its directory says (%3 x %4).")
                                         .arg(w).arg(h).arg(chosen.width).arg(chosen.height));
    };
    if (IsPng(data)) {
        // The PNG header's width and height, big-endian, after the signature and the chunk's length and type.
        if (!data.Has(16, 8)) FailTruncated();
        const unsigned char* d = data.data() + 16;
        // The first byte is widened before its shift, so a value of 0x80 or more gives a large
        // positive size instead of a negative one that would pass the check. The bytes 00 00 01 00
        // give 256.
        checkEntrySize((int64_t{d[0]} << 24) | (d[1] << 16) | (d[2] << 8) | d[3],
                       (int64_t{d[4]} << 24) | (d[5] << 16) | (d[6] << 8) | d[7]);
        return FlattenOnto(DecodePng(data), background);
    }
    if (!LooksLikePackedDib(data))
        Fail(LoadError::Corrupt, QStringLiteral("The icon's image data is not a bitmap."));
    // Parsed here as well as in DecodePacked, so that the size and encoding are refused before any
    // pixels are decoded.
    const DibLayout L = ParseInfoHeader(data, true);
    checkEntrySize(L.width, L.rows);
    if (L.encoding != Encoding::Indexed && L.encoding != Encoding::Rgb24 &&
        L.encoding != Encoding::Rgb32 && L.encoding != Encoding::Rgb16 && L.encoding != Encoding::Bitfields)
        Fail(LoadError::Unsupported, QStringLiteral("Compressed icon images are not supported."));
    size_t colorEnd = 0;
    QImage color = DecodePacked(data, true, true, &colorEnd);
    const size_t maskBytes = RowBytes(L.width, 1) * L.rows;
    // The mask must be there even if the picture's alpha ends up replacing it.
    if (!data.Has(colorEnd, maskBytes)) FailTruncated();
    // The last argument tells whether the top byte came from the file. At other depths the decoder
    // set it to 0xff, which would be taken for alpha and make the mask ignored.
    ApplyIconMask(color, data.From(colorEnd), background, L.topDown, L.bitCount == 32);
    return color;
}

// --- writing --------------------------------------------------------------------

namespace {

void Put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

BitmapWriter::BitmapWriter(const QImage& img) {
    if (img.isNull()) return;
    // EncodeRow reads pixels as 32-bit words, so other formats are converted first. A null picture
    // leaves image_ null, as does one too large for the format.
    image_ = img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32
                 ? img
                 : img.convertToFormat(QImage::Format_RGB32);
    rowBytes_ = RowBytes(image_.width(), 24);
    const uint64_t pixelBytes = uint64_t{rowBytes_} * image_.height();
    const uint64_t fileSize = kFileHeaderSize + 40 + pixelBytes;
    if (fileSize > 0xffffffffu) {
        image_ = QImage();  // the file's size field cannot express it
        return;
    }
    unsigned char* h = header_.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<uint32_t>(fileSize));
    Put32(h + 6, 0);
    // The pixels follow the two headers directly at byte 54, as 24-bit data needs no palette.
    Put32(h + 10, kFileHeaderSize + 40);
    Put32(h + 14, 40);
    Put32(h + 18, static_cast<uint32_t>(image_.width()));
    Put32(h + 22, static_cast<uint32_t>(image_.height()));  // positive: bottom-up rows
    Put16(h + 26, 1);
    Put16(h + 28, 24);
    Put32(h + 30, kBiRgb);
    Put32(h + 34, static_cast<uint32_t>(pixelBytes));
    Put32(h + 38, 3780);  // 96 pixels per inch
    Put32(h + 42, 3780);
    Put32(h + 46, 0);
    Put32(h + 50, 0);
}

// Writes one padded file row, the bottom one for fileRow 0; out must have room for rowBytes_
// bytes. Alpha is dropped.
void BitmapWriter::EncodeRow(int fileRow, unsigned char* out) const {
    const auto* src = reinterpret_cast<const uint32_t*>(image_.constScanLine(image_.height() - 1 - fileRow));
    const int w = image_.width();
    for (int x = 0; x < w; ++x, out += 3) {
        const uint32_t c = src[x];
        out[0] = static_cast<unsigned char>(c);
        out[1] = static_cast<unsigned char>(c >> 8);
        out[2] = static_cast<unsigned char>(c >> 16);
    }
    // Zeros fill the row up to its padded length: a width of 5 writes 15 color bytes and one zero.
    for (size_t pad = size_t(w) * 3; pad < rowBytes_; ++pad) *out++ = 0;
}

QByteArray EncodeBitmap24(const QImage& img) {
    const BitmapWriter writer(img);
    // An empty array is how the caller learns that the picture was null or too large.
    if (!writer.valid()) return {};
    QByteArray out;
    out.resize(static_cast<qsizetype>(writer.fileSize()));
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(p, writer.header(), BitmapWriter::kHeaderSize);
    p += BitmapWriter::kHeaderSize;
    for (int r = 0; r < writer.rows(); ++r, p += writer.rowBytes()) writer.EncodeRow(r, p);
    return out;
}

}  // namespace qp::files
