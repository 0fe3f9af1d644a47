// PNG, WebP and TIFF files: each variant opens with its pixels (see-through
// parts on the background), damaged and cut files and huge claims are
// refused; PNG and JPEG files are written and read back.
#include "files/picturefile.h"
#include "file_fixtures.h"
#include "support/file_size_limit.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

namespace qp::test {
namespace {

// 0xAARRGGBB pixels varying in every channel; fully see-through where
// (x + y) % 5 == 0 when alpha is asked for.
QImage Varied(int w, int h, bool alpha) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 37 % 256, y * 53 % 256, (x * y * 11 + 7) % 256,
                                     alpha && (x + y) % 5 == 0 ? 0 : 255));
    return img;
}

// What the loader shows for img: see-through pixels take the background.
QImage Shown(const QImage& img, QRgb background = 0xffffffff) {
    // Exact just for alpha 0 or 255, which is what Varied makes: there is no blending, and a
    // partly see-through pixel would simply become opaque. 16-bit and palette pictures come down
    // to 8 bits per channel here.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, qAlpha(out.pixel(x, y)) == 0 ? background : (out.pixel(x, y) | 0xff000000u));
    return out.convertToFormat(QImage::Format_RGB32);
}

QByteArray Encode(const QImage& img, const char* format, int quality = -1, int compression = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer has no file name to take a format from, so it is named here. For quality and
    // compression, -1 leaves the writer's own default.
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    EXPECT_TRUE(writer.write(img)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

int MaxDifference(const QImage& a, const QImage& b) {
    // Larger than any channel difference (at most 255), so a wrong size fails whatever the
    // tolerance. Alpha isn't compared.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

uint32_t Be32(const QByteArray& b, qsizetype at) {
    // Read as unsigned, since a char of 0x80 or more could be negative and spread its sign over
    // the higher bytes. The caller keeps at + 4 within b.
    const auto* d = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
}

void SetBe32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// The PNG with its header's width and height replaced (and the header's
// checksum left stale: the size check comes first).
QByteArray PngClaiming(QByteArray png, uint32_t w, uint32_t h) {
    // The 8-byte signature, the chunk length (4) and its type (4) come first, so the header's data
    // starts at 16 with the width; the height follows at 20.
    SetBe32(png, 16, w);
    SetBe32(png, 20, h);
    return png;
}

// The PNG with one byte of its image data changed (its checksum then fails).
QByteArray PngWithDamagedData(QByteArray png) {
    // Walks the chunks behind the 8-byte signature. Each is length, type, data and checksum, so
    // the next one starts 12 + len further on. The loop condition keeps length and type readable.
    for (qsizetype p = 8; p + 8 <= png.size();) {
        const uint32_t len = Be32(png, p);
        if (png.mid(p + 4, 4) == "IDAT" && len > 4) {
            // Flips bits in the middle of the data. XOR with a nonzero value always changes the
            // byte, and the chunk's length and stored checksum stay as they were.
            png[p + 8 + len / 2] = static_cast<char>(png[p + 8 + len / 2] ^ 0x5a);
            return png;
        }
        p += 12 + len;
    }
    ADD_FAILURE() << "no image data";
    return png;
}

// The lossless bitstream chunk ("VP8L", size, data) of a single WebP picture.
QByteArray WebPBitstream(const QImage& img) {
    // Quality 100 makes the encoder write lossless data, hence a VP8L chunk rather than a lossy
    // VP8 one.
    const QByteArray webp = Encode(img, "webp", 100);
    const qsizetype at = webp.indexOf("VP8L");
    EXPECT_GE(at, 0);
    const uint32_t len = qFromLittleEndian<uint32_t>(webp.constData() + at + 4);
    // Tag and size take 8 bytes, and RIFF pads odd data to an even length: 25 bytes of data give a
    // chunk of 34.
    return webp.mid(at, 8 + len + (len & 1));
}

// An animated WebP of w x h whose frames are the given pictures, each over
// the whole canvas.
QByteArray AnimatedWebP(int w, int h, const std::vector<QImage>& frames) {
    Bytes body;
    body.raw(QByteArray("VP8X")).u32(10).u8(0x12).pad(3);  // animation and alpha
    // Sizes are stored minus one in 3 bytes, low byte first; the third is fixed at 0, so w and h
    // may be 1 to 65536. 16 x 8 is written as 15 and 7. With the flags and 3 reserved bytes this
    // makes the 10 bytes announced.
    body.u8((w - 1) & 0xff).u8((w - 1) >> 8).u8(0).u8((h - 1) & 0xff).u8((h - 1) >> 8).u8(0);
    body.raw(QByteArray("ANIM")).u32(6).u32(0xffffffff).u16(0);
    for (const QImage& f : frames) {
        const QByteArray bits = WebPBitstream(f);
        // 16 bytes of frame header come before the bitstream: position 6, size 6, duration 3,
        // flags 1.
        body.raw(QByteArray("ANMF")).u32(static_cast<uint32_t>(16 + bits.size()));
        body.pad(6);  // x and y
        body.u8((f.width() - 1) & 0xff).u8((f.width() - 1) >> 8).u8(0);
        body.u8((f.height() - 1) & 0xff).u8((f.height() - 1) >> 8).u8(0);
        body.u8(100).u8(0).u8(0).u8(0x02);  // 100 ms, no blending
        body.raw(bits);
    }
    Bytes file;
    // RIFF's size leaves out its own 8 bytes but counts the WEBP tag (4), so the body must be
    // complete before this is written.
    file.raw(QByteArray("RIFF")).u32(static_cast<uint32_t>(4 + body.size())).raw(QByteArray("WEBP")).raw(body);
    return file;
}

// A little-endian TIFF of w x h 8-bit RGB whose one strip lies at offset
// `at` with `bytes` bytes, the file holding only its header and directory.
QByteArray TiffStripAt(uint32_t w, uint32_t h, uint32_t at, uint32_t bytes) {
    Bytes t;
    // The directory follows right behind the 8-byte header. With nine entries of 12 bytes the file
    // is 8 + 2 + 108 + 4 = 122 bytes, so a strip at 4000 lies outside it, while one at 8 with 100
    // bytes lies within.
    t.raw(QByteArray("II")).u16(42).u32(8);
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {
        {256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2},
        {273, 4, at}, {277, 3, 1}, {278, 4, h}, {279, 4, bytes},
    };
    t.u16(std::size(entries));
    // Each entry is tag, type, count 1 and the value itself in the last 4 bytes. A 16-bit value
    // (type 3) belongs in the first two of them, which is where a little-endian u32 puts it.
    for (const auto& e : entries) t.u16(e.tag).u16(e.type).u32(1).u32(e.value);
    t.u32(0);
    return t;
}

QImage Smooth(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

QImage Gray16(int w, int h) {
    QImage img(w, h, QImage::Format_Grayscale16);
    for (int y = 0; y < h; ++y) {
        // Rows are padded to 4 bytes (21 pixels take 42 bytes, stored as 44), so each is addressed
        // through scanLine. Times 257 repeats a byte in both halves: 29 becomes 0x1d1d, and
        // cutting back to 8 bits returns exactly 29.
        auto* row = reinterpret_cast<uint16_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = static_cast<uint16_t>(((x * 29 + y * 3) % 256) * 257);
    }
    return img;
}

QImage Rgba64(int w, int h) { return Varied(w, h, true).convertToFormat(QImage::Format_RGBA64); }

QImage Palette(int w, int h) {
    // The tests take their expected pixels from this reduced picture, so a color changed by the
    // reduction doesn't count against the loader.
    return Varied(w, h, false).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

struct FormatCase {
    const char* name;
    QByteArray bytes;
    PictureFormat format;
    LoadError error;   // None: opens and shows `expected`
    QImage expected;   // RGB32
    int tolerance = 0;  // per channel, for lossy data
};

TEST(PngWebPTiff, EachVariantOpensWithItsPixelsOrIsRefused) {
    const ScopedPhysicalMemory model(int64_t{8} << 30);  // 134 megapixels at most
    const QImage rgb = Varied(23, 17, false), alpha = Varied(23, 17, true);
    const QImage palette = Palette(19, 11), gray16 = Gray16(21, 9), rgba64 = Rgba64(13, 12);
    const QByteArray png = Encode(rgb, "png");
    const QByteArray webpLossless = Encode(alpha, "webp", 100);
    const QByteArray tiffPlain = Encode(rgb, "tiff", -1, 0), tiffLzw = Encode(rgb, "tiff", -1, 1);
    QImage red(16, 8, QImage::Format_RGB32), blue(16, 8, QImage::Format_RGB32);
    red.fill(0xffff0000);
    blue.fill(0xff0000ff);
    QByteArray truncatedWebP = webpLossless.left(webpLossless.size() - 20);

    // With the limit at 134 megapixels, 60000 x 60000 (3600) is too large, while 9000 x 9000 (81)
    // and 5000 x 5000 (25) pass the size check and fail for want of data. 70000 x 10 is just 0.7
    // megapixels, so there it is the side that is refused.
    const FormatCase cases[] = {
        {"png rgb", png, PictureFormat::Png, LoadError::None, Shown(rgb)},
        {"png alpha", Encode(alpha, "png"), PictureFormat::Png, LoadError::None, Shown(alpha)},
        {"png palette", Encode(palette, "png"), PictureFormat::Png, LoadError::None, Shown(palette)},
        {"png gray 16-bit", Encode(gray16, "png"), PictureFormat::Png, LoadError::None, Shown(gray16)},
        {"png rgba 16-bit", Encode(rgba64, "png"), PictureFormat::Png, LoadError::None, Shown(rgba64)},
        {"png cut", png.left(png.size() - 30), PictureFormat::Png, LoadError::Truncated, {}},
        {"png damaged data", PngWithDamagedData(png), PictureFormat::Png, LoadError::Corrupt, {}},
        {"png huge claim", PngClaiming(png, 60000, 60000), PictureFormat::Png, LoadError::TooLarge, {}},
        {"png claim beyond its data", PngClaiming(png, 9000, 9000), PictureFormat::Png, LoadError::Truncated, {}},
        {"webp lossless alpha", webpLossless, PictureFormat::WebP, LoadError::None, Shown(alpha)},
        {"webp lossy", Encode(Smooth(48, 32), "webp", 95), PictureFormat::WebP, LoadError::None, Smooth(48, 32), 12},
        {"webp animated: first frame", AnimatedWebP(16, 8, {red, blue}), PictureFormat::WebP, LoadError::None, red},
        {"webp cut", truncatedWebP, PictureFormat::WebP, LoadError::Truncated, {}},
        {"tiff plain", tiffPlain, PictureFormat::Tiff, LoadError::None, Shown(rgb)},
        {"tiff lzw", tiffLzw, PictureFormat::Tiff, LoadError::None, Shown(rgb)},
        {"tiff alpha", Encode(alpha, "tiff"), PictureFormat::Tiff, LoadError::None, Shown(alpha)},
        {"tiff palette", Encode(palette, "tiff"), PictureFormat::Tiff, LoadError::None, Shown(palette)},
        {"tiff rgba 16-bit", Encode(rgba64, "tiff"), PictureFormat::Tiff, LoadError::None, Shown(rgba64)},
        {"tiff cut", tiffLzw.left(tiffLzw.size() / 2), PictureFormat::Tiff, LoadError::Truncated, {}},
        {"tiff strip past the end", TiffStripAt(64, 64, 4000, 64 * 64 * 3), PictureFormat::Tiff,
         LoadError::Truncated, {}},
        {"tiff huge claim", TiffStripAt(70000, 10, 8, 16), PictureFormat::Tiff, LoadError::TooLarge, {}},
        {"tiff claim beyond its data", TiffStripAt(5000, 5000, 8, 100), PictureFormat::Tiff, LoadError::Truncated,
         {}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadResult r = LoadPictureData(c.bytes);
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(static_cast<int>(r.error), static_cast<int>(c.error)) << r.message.toStdString();
        if (c.error == LoadError::None) {
            ASSERT_FALSE(r.image.isNull());
            EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
            EXPECT_LE(MaxDifference(r.image, c.expected), c.tolerance);
        } else {
            EXPECT_TRUE(r.image.isNull());
            EXPECT_FALSE(r.message.isEmpty());
        }
    }
}

TEST(PngWebPTiff, WebPClaimingAHugeCanvasIsRefusedBeforeDecoding) {
    const ScopedPhysicalMemory model(int64_t{8} << 30);
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(0xff00ff00);
    // The canvas width lies at 24 and the height at 27: RIFF header 12 bytes, VP8X tag and size 8,
    // flags and reserved bytes 4. 0x3e7f is 15999, one less than the 16000 claimed.
    QByteArray webp = AnimatedWebP(4, 4, {small});
    // The canvas: 16000 x 16000 (256 megapixels), the frame still 4 x 4.
    webp[24] = static_cast<char>(0x7f), webp[25] = static_cast<char>(0x3e), webp[27] = static_cast<char>(0x7f),
    webp[28] = static_cast<char>(0x3e);
    const LoadResult r = LoadPictureData(webp);
    EXPECT_EQ(r.error, LoadError::TooLarge) << r.message.toStdString();
}

TEST(PngWebPTiff, TransparentPartsShowTheBackground) {
    const QImage alpha = Varied(10, 10, true);
    for (const char* format : {"png", "webp", "tiff"}) {
        SCOPED_TRACE(format);
        // Quality 100 keeps WebP lossless, so the opaque pixel below can be compared exactly.
        const LoadResult r = LoadPictureData(Encode(alpha, format, 100), 0x00123456);  // 0x00BBGGRR
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        // Pixel (0, 0) has x + y = 0 and is see-through. The background has red in its lowest
        // byte, a QRgb in its third, so 0x123456 shows as red 56, green 34, blue 12.
        EXPECT_EQ(r.image.pixel(0, 0), 0xff563412u);  // see-through
        EXPECT_EQ(r.image.pixel(1, 0), alpha.pixel(1, 0));
    }
}

TEST(PngWebPTiff, FormatIsDecidedByContentNotName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("really a png.bmp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Encode(Varied(5, 4, false), "png"));
    // Closed first, so the buffered bytes are in the file before it is opened again by path.
    f.close();
    EXPECT_EQ(DetectPictureFileFormat(path), PictureFormat::Png);
    const LoadResult r = LoadPictureFile(path);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.image, Shown(Varied(5, 4, false)));
    EXPECT_EQ(DetectPictureFileFormat(dir.filePath("missing.png")), PictureFormat::Unknown);
    EXPECT_EQ(FormatOfName(QStringLiteral("/a/b.PNG")), PictureFormat::Png);
    EXPECT_EQ(FormatOfName(QStringLiteral("b.jpeg")), PictureFormat::Jpeg);
    EXPECT_EQ(FormatOfName(QStringLiteral("b.tif")), PictureFormat::Tiff);
    EXPECT_EQ(FormatOfName(QStringLiteral("b.brg")), PictureFormat::Unknown);
}

TEST(PngJpegSave, PngIsExactAndJpegWithinItsError) {
    QTemporaryDir dir;
    const QImage noisy = Shown(Varied(40, 30, false)), smooth = Smooth(64, 48);
    const QString png = dir.filePath("out.png"), jpg = dir.filePath("out.jpg");
    ASSERT_TRUE(SavePictureFile(noisy, png, PictureFormat::Png).ok);
    ASSERT_TRUE(SavePictureFile(smooth, jpg, PictureFormat::Jpeg).ok);
    const LoadResult p = LoadPictureFile(png), j = LoadPictureFile(jpg);
    ASSERT_TRUE(p.ok() && j.ok());
    EXPECT_EQ(p.format, PictureFormat::Png);
    EXPECT_EQ(p.image, noisy);
    EXPECT_EQ(j.format, PictureFormat::Jpeg);
    EXPECT_LE(MaxDifference(j.image, smooth), 8);
    // The quality shows in the size.
    ASSERT_TRUE(SavePictureFile(noisy, jpg, PictureFormat::Jpeg, 20).ok);
    // Taken before the next save replaces the file of the same name.
    const qint64 low = QFileInfo(jpg).size();
    ASSERT_TRUE(SavePictureFile(noisy, jpg, PictureFormat::Jpeg, 100).ok);
    EXPECT_LT(low, QFileInfo(jpg).size());
    // Hidden files are listed too, so a temporary file left behind by one of the saves would show
    // up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.jpg", "out.png"}));
}

TEST(PngJpegSave, AFailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg}) {
        const QString path = dir.filePath(format == PictureFormat::Png ? "keep.png" : "keep.jpg");
        ASSERT_TRUE(SavePictureFile(Smooth(8, 8), path, format).ok);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        // Declared outside the block, so the result outlives the limit object.
        SaveResult r;
        {
            FileSizeLimit limit(2048);  // the noisy picture needs far more
            ASSERT_TRUE(limit.ok());
            r = SavePictureFile(Shown(Varied(300, 300, false)), path, format, 100);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.message.isEmpty());
        // Opened anew by path, so it reads whatever file has that name now, even if the save had
        // replaced it.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}

}  // namespace
}  // namespace qp::test
