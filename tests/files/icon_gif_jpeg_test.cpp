// Reading GIF, JPEG, icons and cursors.
#include "files/picturefile.h"
#include "file_fixtures.h"

#include <QBuffer>

namespace qp::test {
namespace {

// Builds GIF, JPEG, icon and cursor files in memory, passes them to LoadPictureData and checks the
// format, the pixels or the error that comes back. GIF bytes come from MakeGif, or from GifLzwData
// wrapped by Gif256; JPEG and PNG bytes come from Qt's own writers through a QBuffer. Icons take
// two steps: IconImage makes the image data, then IconFile puts a directory in front of it.
// Expected pictures are mostly letter maps turned into images by ImageOf, and SamePixels compares
// them exactly, except for JPEG, which gets a tolerance because it is lossy.
constexpr Color kGray = 0x00C0C0C0;  // a canvas background, 0x00BBGGRR
// The same gray as an opaque QRgb. Its three channels are equal, so the digits match kGray
// although the byte orders differ.
constexpr QRgb kGrayRgb = 0xffc0c0c0;

TEST(GifRead, GivesThePicture) {
    const std::vector<QRgb> pal = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    const QByteArray gif = MakeGif(5, 3, pal, {0, 1, 2, 3, 0, 3, 2, 1, 0, 3, 1, 1, 2, 2, 0});
    const LoadResult r = LoadPictureData(gif);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.format, PictureFormat::Gif);
    EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
    EXPECT_TRUE(SamePixels(r.image, ImageOf({"RGBWR", "WBGRW", "GGBBR"})));
}

// Index 1 is green in the palette but marked transparent, so the middle pixel must come out as the
// gray passed in, not as green.
TEST(GifRead, TransparentPixelsShowTheBackground) {
    const QByteArray gif = MakeGif(3, 1, {0xffff0000, 0xff00ff00}, {0, 1, 0}, /*transparent*/ 1);
    const LoadResult r = LoadPictureData(gif, kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(SamePixels(r.image, ImageOf({"RgR"}, {{'R', 0xffff0000}, {'g', kGrayRgb}})));
}

// A GIF of one w x h frame over a 256-color palette (gray levels with a
// red tint), its data encoded by GifLzwData.
QByteArray Gif256(int w, int h, const QByteArray& lzw) {
    Bytes b;
    // 0x87 announces a global palette of 2^(7+1) = 256 entries, so exactly 768 palette bytes have
    // to follow.
    b.raw({'G', 'I', 'F', '8', '9', 'a'}).u16(w).u16(h).u8(0x87).u8(0).u8(0);
    // The test below repeats this formula for its expected pixels, so change both together. Index
    // 77 gives (217, 77, 77).
    for (int i = 0; i < 256; ++i) b.u8(255 - i / 2).u8(i).u8(i);
    b.u8(0x2c).u16(0).u16(0).u16(w).u16(h).u8(0).raw(lzw);
    return b.u8(0x3b);
}

TEST(GifRead, EncodedDataOfEveryCodeWidthIsReadWholeAndCutDataIsRefused) {
    constexpr int kW = 300, kH = 200;
    uint32_t seed = 12345;
    std::vector<uint8_t> noise(kW * kH), flat(kW * kH, 77);
    // The unsigned product wraps, which is well defined, so the noise is the same on each run. The
    // top byte is taken because the low bits of such a generator repeat after short periods.
    for (uint8_t& v : noise) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    // Noise takes the codes to 12 bits and fills the table again and again;
    // one color makes ever longer strings.
    for (const auto* indices : {&noise, &flat}) {
        SCOPED_TRACE(indices == &noise ? "noise" : "one color");
        // The indices use all 8 bits, so the minimum code size is 8 and the codes start at 9 bits.
        const QByteArray lzw = GifLzwData(*indices, 8);
        const LoadResult r = LoadPictureData(Gif256(kW, kH, lzw));
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        QImage want(kW, kH, QImage::Format_RGB32);
        for (int i = 0; i < kW * kH; ++i) {
            const int v = (*indices)[i];
            want.setPixel(i % kW, i / kW, qRgb(255 - v / 2, v, v));
        }
        EXPECT_TRUE(SamePixels(r.image, want));
        // The frame needs one more row than the data makes.
        EXPECT_EQ(LoadPictureData(Gif256(kW, kH + 1, lzw)).error, LoadError::Corrupt);
        // The last data sub-block left out, the terminator kept.
        if (lzw.size() > 300) {
            // The data is one size byte, full sub-blocks of 1 + 255 bytes, a last sub-block of 1 +
            // n bytes (n from 1 to 255) and a terminator. Taking off 3 leaves 256 * full + n, so
            // the division counts the full blocks. With two full blocks and n = 100 the size is
            // 615, 612 / 256 = 2, and the last block starts at 513. The size check above ensures
            // that at least one full block stays.
            const qsizetype lastBlock = 1 + (lzw.size() - 3) / 256 * 256;
            const LoadResult cut = LoadPictureData(Gif256(kW, kH, lzw.left(lastBlock) + QByteArray(1, '\0')));
            EXPECT_EQ(cut.error, LoadError::Truncated) << cut.message.toStdString();
        }
    }
}

QByteArray JpegOf(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // EXPECT, not ASSERT: a fatal gtest assertion returns without a value and so compiles only in
    // void functions.
    EXPECT_TRUE(img.save(&buf, "JPEG", 100));
    return bytes;
}

TEST(JpegRead, GivesThePicture) {
    // Blocks of 16x16 so that chroma subsampling does not blur the samples.
    const QImage src = ImageOf({"RB", "GW"}).scaled(32, 32);
    const LoadResult r = LoadPictureData(JpegOf(src));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.format, PictureFormat::Jpeg);
    EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
    ASSERT_EQ(r.image.size(), QSize(32, 32));
    // Each sample is taken in the middle of its 16x16 quadrant, away from the edges where the
    // compression mixes neighboring colors.
    EXPECT_TRUE(SamePixels(r.image.copy(8, 8, 1, 1), ImageOf({"R"}), 12));
    EXPECT_TRUE(SamePixels(r.image.copy(24, 8, 1, 1), ImageOf({"B"}), 12));
    EXPECT_TRUE(SamePixels(r.image.copy(8, 24, 1, 1), ImageOf({"G"}), 12));
    EXPECT_TRUE(SamePixels(r.image.copy(24, 24, 1, 1), ImageOf({"W"}), 12));
}

TEST(JpegRead, AScanCutShortIsRefusedTheWholeFileOpens) {
    // A smooth gradient whose channels stay below 256 (at most 252, 235 and 220), so no value
    // wraps into a hard edge.
    QImage src(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
    const QByteArray whole = JpegOf(src);
    const LoadResult ok = LoadPictureData(whole);
    ASSERT_TRUE(ok.ok()) << ok.message.toStdString();
    EXPECT_TRUE(SamePixels(ok.image, src, 24));

    // Cut anywhere inside the scan and closed with an end-of-image marker,
    // the file looks complete to a marker walk; the data tells otherwise.
    const qsizetype scan = whole.indexOf("\xff\xda");
    ASSERT_GT(scan, 0);
    for (int part = 1; part <= 4; ++part) {
        // The cuts fall at one to four fifths of the scan, at least 20 bytes from either end. With
        // the scan at 600 in a file of 2640 bytes they are 1020, 1420, 1820 and 2220.
        const qsizetype cut = scan + 20 + (whole.size() - scan - 40) * part / 5;
        SCOPED_TRACE(cut);
        const LoadResult r = LoadPictureData(whole.left(cut) + QByteArray("\xff\xd9", 2));
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.image.isNull());
        // The format is still reported for a refused file.
        EXPECT_EQ(r.format, PictureFormat::Jpeg);
    }
}

TEST(JpegRead, GrayPicture) {
    QImage gray(16, 16, QImage::Format_Grayscale8);
    gray.fill(200);
    const LoadResult g = LoadPictureData(JpegOf(gray));
    ASSERT_TRUE(g.ok()) << g.message.toStdString();
    EXPECT_TRUE(SamePixels(g.image, ImageOf({"W"}, {{'W', qRgb(200, 200, 200)}}).scaled(16, 16), 3));
}

// --- icons and cursors ------------------------------------------------------------

// The image of one icon entry: a 3.x header of double height, palette,
// color rows and mask rows (both bottom-up). mask: '1' = see-through.
QByteArray IconImage(const PixelMap& color, const PixelMap& mask, int bpp,
                     const std::vector<QRgb>& palette = {}, const std::vector<uint8_t>& alpha = {}) {
    const int w = static_cast<int>(color[0].size()), h = static_cast<int>(color.size());
    Bytes b;
    // The height field counts color rows and mask rows together, hence 2 * h.
    b.u32(40).i32(w).i32(2 * h).u16(1).u16(bpp).u32(0).u32(0).u32(0).u32(0)
        .u32(static_cast<uint32_t>(palette.size())).u32(0);
    for (QRgb c : palette) b.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c)).u8(0);
    for (int r = h - 1; r >= 0; --r) {
        // Rows are padded to 4 bytes from their own start: three 24-bit pixels take 9 bytes and
        // are filled up to 12.
        const qsizetype start = b.size();
        for (int x = 0; x < w; ++x) {
            const QRgb c = Colors().at(color[r][x]);
            // Every color used must be in the palette; for one that is missing, find returns end
            // and the index written is one past the last entry.
            if (bpp == 8) b.u8(static_cast<unsigned>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
            else if (bpp == 24) b.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c));
            else b.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c)).u8(alpha.empty() ? 0 : alpha[r * w + x]);
        }
        while ((b.size() - start) % 4) b.u8(0);
    }
    for (int r = h - 1; r >= 0; --r) {
        uint32_t bits = 0;
        for (int x = 0; x < w; ++x)
            if (mask[r][x] == '1') bits |= 0x80000000u >> x;
        // The leftmost pixel is the highest bit, and the high byte goes first: "0100" gives 40 00
        // 00 00.
        b.u8(bits >> 24).u8(bits >> 16).u8(bits >> 8).u8(bits);  // one 32-bit row (w <= 32)
    }
    return b;
}

// These sizes go only into the directory; data carries its own header, so the caller keeps the two
// in agreement.
struct IconEntry {
    int w, h, bpp;
    QByteArray data;
};

// type 1: icon, 2: cursor (hot spot 1,1).
QByteArray IconFile(int type, const std::vector<IconEntry>& entries) {
    Bytes b;
    b.u16(0).u16(type).u16(static_cast<unsigned>(entries.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry, so at 54 for three
    // entries.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
    for (const IconEntry& e : entries) {
        // The directory has one byte per side; 256 is stored as 0, as the format defines it.
        b.u8(e.w & 0xff).u8(e.h & 0xff).u8(0).u8(0);
        // The same two words hold planes and bit depth in an icon, but the hot spot in a cursor,
        // where bpp is not used.
        if (type == 1) b.u16(1).u16(e.bpp);
        else b.u16(1).u16(1);
        b.u32(static_cast<uint32_t>(e.data.size())).u32(offset);
        offset += static_cast<uint32_t>(e.data.size());
    }
    for (const IconEntry& e : entries) b.raw(e.data);
    return b;
}

PixelMap Filled(int w, int h, char c) { return PixelMap(h, std::string(w, c)); }

TEST(IconRead, MaskShowsTheBackgroundAndInvertsWhereColorIsSet) {
    // Mask 1 over black: background; mask 1 over a color: background XOR color.
    const std::vector<QRgb> pal = {0xff000000, 0xffff0000, 0xff0000ff, 0xffffffff};
    const QByteArray ico = IconFile(1, {{4, 2, 8, IconImage({"RKBW", "KRRB"}, {"0100", "0011"}, 8, pal)}});
    const LoadResult r = LoadPictureData(ico, kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.format, PictureFormat::Icon);
    const Legend legend = {{'R', 0xffff0000}, {'B', 0xff0000ff}, {'W', 0xffffffff}, {'K', 0xff000000},
                           {'g', kGrayRgb}, {'r', 0xff3fc0c0} /* gray ^ red */, {'b', 0xffc0c03f} /* gray ^ blue */};
    EXPECT_TRUE(SamePixels(r.image, ImageOf({"RgBW", "KRrb"}, legend)));
}

TEST(IconRead, ChoosesTheStandardSizeAmongSeveral) {
    // Each size has its own color, so the color shows which entry was chosen. The 32x32 one is
    // neither first, last nor largest.
    const QByteArray ico = IconFile(1, {
        {16, 16, 24, IconImage(Filled(16, 16, 'R'), Filled(16, 16, '0'), 24)},
        {32, 32, 24, IconImage(Filled(32, 32, 'B'), Filled(32, 32, '0'), 24)},
        {48, 48, 24, IconImage(Filled(48, 48, 'G'), Filled(48, 48, '0'), 24)},
    });
    const LoadResult r = LoadPictureData(ico);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(SamePixels(r.image, ImageOf(Filled(32, 32, 'B'))));
}

TEST(IconRead, AlphaChannelBlendsOverTheBackground) {
    // Red at alpha 255, 128 and 0 over blue.
    const QByteArray ico = IconFile(1, {{3, 1, 32, IconImage({"RRR"}, {"000"}, 32, {}, {255, 128, 0})}});
    const LoadResult r = LoadPictureData(ico, 0x00FF0000 /* blue */);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    // At alpha 128 red gives 128 (0x80) and blue gives 255 - 128 = 127 (0x7f). The mask is all
    // zero, so only alpha lets the blue through.
    EXPECT_TRUE(SamePixels(r.image, ImageOf({"RmB"}, {{'R', 0xffff0000}, {'m', 0xff80007f}, {'B', 0xff0000ff}})));
}

TEST(IconRead, PngImageInsideAnIcon) {
    QImage png(32, 32, QImage::Format_ARGB32);
    png.fill(0xff00ff00);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x) png.setPixel(x, y, 0x00000000);
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(png.save(&buf, "PNG"));
    // The PNG stands in the entry as it is, without a bitmap header or mask rows, so its alpha
    // alone makes the right half see-through.
    const LoadResult r = LoadPictureData(IconFile(1, {{32, 32, 32, data}}), kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.image.pixel(4, 4), 0xff00ff00u);
    EXPECT_EQ(r.image.pixel(24, 4), kGrayRgb);
}

TEST(CursorRead, GivesThePictureWithItsMask) {
    // Both first pixels of the lower row are black, but only the masked one turns gray.
    const QByteArray cur = IconFile(2, {{3, 2, 0, IconImage({"RGB", "KKW"}, {"000", "100"}, 24)}});
    const LoadResult r = LoadPictureData(cur, kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.format, PictureFormat::Cursor);
    EXPECT_TRUE(SamePixels(r.image, ImageOf({"RGB", "gKW"}, {{'R', 0xffff0000}, {'G', 0xff00ff00}, {'B', 0xff0000ff},
                                                            {'K', 0xff000000}, {'W', 0xffffffff}, {'g', kGrayRgb}})));
}

}  // namespace
}  // namespace qp::test
