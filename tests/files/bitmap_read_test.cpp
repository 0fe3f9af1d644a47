// Reading Windows bitmaps and device-independent bitmaps: every header
// variant, bit depth and compression gives the pixels the file describes.
#include "files/picturefile.h"
#include "file_fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <bit>

namespace qp::test {
namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

// The picture every uncompressed variant encodes (odd width: rows need padding).
const PixelMap kPicture = {
    "RGBKW",
    "YCMgW",
    "KWRGB",
};
// Colors that 5-bit channels hold exactly, for the 16-bit variants.
const PixelMap kPicture16 = {
    "RGBKW",
    "YCMKW",
    "KWRGB",
};
const std::vector<QRgb> kPalette = {0xff000000, 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff,
                                    0xffffff00, 0xff00ffff, 0xffff00ff, 0xff808080};

struct Masks {
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

uint32_t Pack(QRgb c, Masks m) {
    auto channel = [](int v, uint32_t mask) -> uint32_t {
        if (!mask) return 0;
        const int bits = std::popcount(mask);
        return (static_cast<uint32_t>(v) >> (8 - bits)) << std::countr_zero(mask);
    };
    return channel(qRed(c), m.r) | channel(qGreen(c), m.g) | channel(qBlue(c), m.b);
}

// Pixel rows of map at bpp, padded to 4 bytes, bottom-up unless topDown.
QByteArray Rows(const PixelMap& map, int bpp, bool topDown, Masks masks = {}) {
    const int w = static_cast<int>(map[0].size()), h = static_cast<int>(map.size());
    Bytes out;
    for (int r = 0; r < h; ++r) {
        const std::string& row = map[topDown ? r : h - 1 - r];
        const qsizetype start = out.size();
        if (bpp <= 8) {
            uint32_t acc = 0;
            int bits = 0;
            for (int x = 0; x < w; ++x) {
                const QRgb c = Colors().at(row[x]);
                const auto idx = static_cast<uint32_t>(std::find(kPalette.begin(), kPalette.end(), c) - kPalette.begin());
                acc = (acc << bpp) | idx;
                bits += bpp;
                if (bits == 8) {
                    out.u8(acc);
                    acc = 0;
                    bits = 0;
                }
            }
            if (bits) out.u8(acc << (8 - bits));
        } else {
            for (int x = 0; x < w; ++x) {
                const QRgb c = Colors().at(row[x]);
                if (bpp == 24) out.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c));
                else if (bpp == 16) out.u16(Pack(c, masks));
                else if (masks.r) out.u32(Pack(c, masks));
                else out.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c)).u8(0);
            }
        }
        while ((out.size() - start) % 4) out.u8(0);
    }
    return out;
}

// An info header of the given size (12: OS/2 1.x; 16 and 64: OS/2 2.x;
// 40, 108, 124: Windows 3.x, 4, 5) for a w x h picture.
QByteArray InfoHeader(int size, int w, int h, int bpp, uint32_t compression, uint32_t colorsUsed = 0,
                      Masks masks = {}) {
    Bytes b;
    b.u32(size);
    if (size == 12) return b.u16(w).u16(h).u16(1).u16(bpp);
    b.i32(w).i32(h).u16(1).u16(bpp);
    if (size == 16) return b;
    b.u32(compression).u32(0).u32(3780).u32(3780).u32(colorsUsed).u32(0);
    if (size == 64) return b.pad(24);
    if (size >= 108) {
        b.u32(masks.r).u32(masks.g).u32(masks.b).u32(masks.a).u32(0x73524742);  // "sRGB"
        b.pad(36 + 12);
        if (size == 124) b.u32(4).u32(0).u32(0).u32(0);
    }
    return b;
}

QByteArray PaletteBytes(size_t entries, bool threeBytes) {
    Bytes b;
    for (size_t i = 0; i < entries; ++i) {
        const QRgb c = i < kPalette.size() ? kPalette[i] : 0;
        b.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c));
        if (!threeBytes) b.u8(0);
    }
    return b;
}

// A complete bitmap: header, palette, optional masks after a 3.x header, pixels.
QByteArray Bitmap(int headerSize, int bpp, uint32_t compression, const PixelMap& map, bool topDown,
                  Masks masks = {}, bool packed = false) {
    const int w = static_cast<int>(map[0].size()), h = static_cast<int>(map.size());
    const size_t paletteEntries = bpp <= 8 ? (size_t{1} << bpp) : 0;
    Bytes dib;
    dib.raw(InfoHeader(headerSize, w, topDown ? -h : h, bpp, compression, 0, masks));
    if (headerSize == 40 && compression == kBitfields) dib.u32(masks.r).u32(masks.g).u32(masks.b);
    dib.raw(PaletteBytes(paletteEntries, headerSize == 12));
    const auto pixelOffset = static_cast<uint32_t>(dib.size());
    const Masks rowMasks = compression == kBitfields ? masks : bpp == 16 ? Masks{0x7c00, 0x03e0, 0x001f} : Masks{};
    dib.raw(Rows(map, bpp, topDown, rowMasks));
    return packed ? dib.data() : WithFileHeader(dib, pixelOffset);
}

struct VariantCase {
    const char* name;
    QByteArray bytes;
    PixelMap expected;
    // Qt's own reader serves as a second opinion where it reads the variant
    // as the platform does (it widens 5- and 6-bit channels by shifting, so
    // that 31 becomes 248 rather than 255).
    bool qtReadsIt;
};

std::vector<VariantCase> Variants() {
    const Masks m555{0x7c00, 0x03e0, 0x001f}, m565{0xf800, 0x07e0, 0x001f};
    const Masks m888{0x00ff0000, 0x0000ff00, 0x000000ff}, m888swapped{0x000000ff, 0x0000ff00, 0x00ff0000};
    const PixelMap twoColors = {"KRKRK", "RKRKR", "KKRRK"};
    const PixelMap fourColors = {"KRGBK", "BGRKR", "GGBBK"};
    return {
        {"Windows 24-bit bottom-up", Bitmap(40, 24, kRgb, kPicture, false), kPicture, true},
        {"Windows 24-bit top-down", Bitmap(40, 24, kRgb, kPicture, true), kPicture, true},
        {"Windows 8-bit palette", Bitmap(40, 8, kRgb, kPicture, false), kPicture, true},
        {"Windows 8-bit top-down", Bitmap(40, 8, kRgb, kPicture, true), kPicture, true},
        {"Windows 4-bit palette", Bitmap(40, 4, kRgb, kPicture, false), kPicture, true},
        {"Windows 2-bit palette", Bitmap(40, 2, kRgb, fourColors, false), fourColors, false},
        {"Windows 1-bit palette", Bitmap(40, 1, kRgb, twoColors, false), twoColors, true},
        {"Windows 16-bit 5-5-5", Bitmap(40, 16, kRgb, kPicture16, false), kPicture16, false},
        {"Windows 16-bit bit fields 5-6-5", Bitmap(40, 16, kBitfields, kPicture16, false, m565), kPicture16, false},
        {"Windows 16-bit bit fields 5-5-5 top-down", Bitmap(40, 16, kBitfields, kPicture16, true, m555), kPicture16, false},
        {"Windows 32-bit", Bitmap(40, 32, kRgb, kPicture, false), kPicture, true},
        {"Windows 32-bit bit fields", Bitmap(40, 32, kBitfields, kPicture, false, m888swapped), kPicture, true},
        {"version 4 header, 32-bit bit fields", Bitmap(108, 32, kBitfields, kPicture, false, m888), kPicture, true},
        {"version 4 header, 16-bit bit fields", Bitmap(108, 16, kBitfields, kPicture16, false, m565), kPicture16, false},
        {"version 5 header, 24-bit", Bitmap(124, 24, kRgb, kPicture, false), kPicture, true},
        {"version 5 header, 8-bit top-down", Bitmap(124, 8, kRgb, kPicture, true), kPicture, true},
        {"OS/2 1.x, 8-bit", Bitmap(12, 8, kRgb, kPicture, false), kPicture, true},
        {"OS/2 1.x, 4-bit", Bitmap(12, 4, kRgb, kPicture, false), kPicture, true},
        {"OS/2 1.x, 24-bit", Bitmap(12, 24, kRgb, kPicture, false), kPicture, true},
        {"OS/2 2.x, 8-bit", Bitmap(64, 8, kRgb, kPicture, false), kPicture, false},
        {"OS/2 2.x short header, 24-bit", Bitmap(16, 24, kRgb, kPicture, false), kPicture, false},
        {"packed DIB without file header", Bitmap(40, 8, kRgb, kPicture, false, {}, true), kPicture, false},
        {"packed DIB, OS/2 1.x", Bitmap(12, 24, kRgb, kPicture, false, {}, true), kPicture, false},
    };
}

TEST(BitmapRead, EveryVariantGivesThePicture) {
    for (const VariantCase& c : Variants()) {
        SCOPED_TRACE(c.name);
        const LoadResult r = LoadPictureData(c.bytes);
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(r.format, PictureFormat::Bitmap);
        EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
        EXPECT_TRUE(SamePixels(r.image, ImageOf(c.expected)));
        if (c.qtReadsIt) {
            const QImage qt = QImage::fromData(c.bytes, "BMP");
            ASSERT_FALSE(qt.isNull()) << "Qt's reader refused the fixture";
            EXPECT_TRUE(SamePixels(r.image, qt)) << "differs from Qt's reader";
        }
    }
}

// RLE8: encoded runs, an odd absolute run (padded), a delta that skips
// pixels (they keep palette color 0), line ends and the end-of-bitmap mark.
QByteArray Rle8Bitmap(bool withEnd = true) {
    Bytes rle;
    rle.raw({3, 4, 2, 1, 1, 2, 0, 0});              // bottom row: WWW RR G
    rle.raw({0, 3, 3, 2, 1, 0, 1, 4, 0, 0});        // absolute B G R (+pad), then W; rest K
    rle.raw({0, 2, 3, 0, 2, 2, 0, 0});              // delta to x=3, GG
    rle.raw({6, 1});                                // top row: six R
    if (withEnd) rle.raw({0, 1});
    Bytes dib;
    dib.raw(InfoHeader(40, 6, 4, 8, kRle8, 5)).raw(PaletteBytes(5, false));
    const auto offset = static_cast<uint32_t>(dib.size());
    dib.raw(rle);
    return WithFileHeader(dib, offset);
}
const PixelMap kRle8Picture = {"RRRRRR", "KKKGGK", "BGRWKK", "WWWRRG"};
// The pixels the stream writes ('x'); the others (skipped by the delta and
// the ends of lines) are black in our picture and undefined in Qt's.
const PixelMap kRle8Written = {"xxxxxx", "...xx.", "xxxx..", "xxxxxx"};

TEST(BitmapRead, Rle8) {
    const QByteArray bytes = Rle8Bitmap();
    const LoadResult r = LoadPictureData(bytes);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(SamePixels(r.image, ImageOf(kRle8Picture)));
    const QImage qt = QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(qt.size(), r.image.size());
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            if (kRle8Written[y][x] != 'x') continue;
            EXPECT_EQ(r.image.pixel(x, y), qt.pixel(x, y)) << "differs from Qt's reader at " << x << "," << y;
        }
}

TEST(BitmapRead, Rle8WithoutEndMarkAfterTheLastRowIsAccepted) {
    const LoadResult r = LoadPictureData(Rle8Bitmap(false));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(SamePixels(r.image, ImageOf(kRle8Picture)));
}

TEST(BitmapRead, Rle4) {
    Bytes rle;
    rle.raw({3, 0x33, 1, 0x00, 2, 0x22, 0, 0});       // bottom: BBB K GG
    rle.raw({0, 3, 0x12, 0x10, 2, 0x21, 1, 0x30, 0, 1});  // top: absolute R G R, G R, B
    Bytes dib;
    dib.raw(InfoHeader(40, 6, 2, 4, kRle4, 4)).raw(PaletteBytes(4, false));
    const auto offset = static_cast<uint32_t>(dib.size());
    dib.raw(rle);
    const QByteArray bytes = WithFileHeader(dib, offset);
    const LoadResult r = LoadPictureData(bytes);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(SamePixels(r.image, ImageOf({"RGRGRB", "BBBKGG"})));
    EXPECT_TRUE(SamePixels(r.image, QImage::fromData(bytes, "BMP"))) << "differs from Qt's reader";
}

TEST(BitmapRead, Os2Rle24) {
    Bytes rle;
    rle.raw({4, 255, 255, 255, 0, 0});                          // bottom: WWWW
    rle.raw({0, 3, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0});        // absolute R G B (+pad)
    rle.raw({1, 0, 0, 255, 0, 1});                              // R, end
    Bytes dib;
    dib.raw(InfoHeader(64, 4, 2, 24, 4));
    const auto offset = static_cast<uint32_t>(dib.size());
    dib.raw(rle);
    const LoadResult r = LoadPictureData(WithFileHeader(dib, offset));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(SamePixels(r.image, ImageOf({"RGBR", "WWWW"})));
}

TEST(BitmapRead, ShortPaletteOfOs2FileReadsOnlyTheStoredEntries) {
    // An OS/2 1.x 8-bit file storing 3 palette entries: index 2 is green.
    Bytes dib;
    dib.raw(InfoHeader(12, 2, 1, 8, kRgb)).raw(PaletteBytes(3, true));
    const auto offset = static_cast<uint32_t>(dib.size());
    dib.raw({1, 2, 0, 0});
    const LoadResult r = LoadPictureData(WithFileHeader(dib, offset));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(SamePixels(r.image, ImageOf({"RG"})));
}

TEST(BitmapRead, FormatIsDecidedByContentNotByName) {
    QTemporaryDir dir;
    const QByteArray bmp = Bitmap(40, 24, kRgb, kPicture, false);
    const QByteArray packed = Bitmap(40, 8, kRgb, kPicture, false, {}, true);
    const QByteArray gif = MakeGif(2, 1, {0xffff0000, 0xff0000ff}, {0, 1});
    struct NamedFile {
        const char* name;
        QByteArray bytes;
        PictureFormat format;
        PixelMap expected;
    };
    const NamedFile files[] = {
        {"picture.dib", bmp, PictureFormat::Bitmap, kPicture},
        {"packed.dib", packed, PictureFormat::Bitmap, kPicture},
        {"PICTURE.DIB", bmp, PictureFormat::Bitmap, kPicture},
        {"no extension", bmp, PictureFormat::Bitmap, kPicture},
        {"really a gif.bmp", gif, PictureFormat::Gif, {"RB"}},
        {"really a bitmap.jpg", bmp, PictureFormat::Bitmap, kPicture},
    };
    for (const NamedFile& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromUtf8(f.name));
        WriteFile(path, f.bytes);
        const LoadResult r = LoadPictureFile(path);
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(r.format, f.format);
        EXPECT_TRUE(SamePixels(r.image, ImageOf(f.expected)));
    }
}

// 24-bit rows are converted several pixels at a time: every width, so
// that each count of pixels left over at a row's end is read exactly.
TEST(BitmapRead, TwentyFourBitRowsOfEveryWidth) {
    for (int w = 1; w <= 19; ++w) {
        QImage img(w, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, 0xff000000u | uint32_t(x * 0x0b0305 + y * 0x400000 + w * 0x0701));
        const LoadResult r = LoadPictureData(EncodeBitmap(img));
        ASSERT_TRUE(r.ok()) << w;
        EXPECT_EQ(r.image, img) << "width " << w;
    }
}

}  // namespace
}  // namespace qp::test
