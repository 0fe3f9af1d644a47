// Bad picture files give a clear error and no picture: empty, truncated,
// corrupt, too large or not a picture at all.
#include "files/picturefile.h"
#include "file_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

namespace qp::test {
namespace {

// A 24-bit bitmap file header + 3.x info header claiming w x h; pixel bytes follow.
QByteArray BitmapHeader(int32_t w, int32_t h, int bpp = 24, uint32_t headerSize = 40, uint32_t offBits = 54) {
    Bytes b;
    // The file header takes 14 bytes (magic, size, reserved, pixel offset) and the info header 40,
    // hence the default offBits of 54. headerSize and offBits are just numbers written into their
    // fields: with headerSize 99 there are still 40 bytes of info header, and offBits 20 moves no
    // data.
    b.raw({'B', 'M'}).u32(0).u32(0).u32(offBits);
    b.u32(headerSize).i32(w).i32(h).u16(1).u16(bpp).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    return b;
}

QByteArray SmallBitmap() {  // 4 x 4, 24-bit: 4 rows of 12 bytes
    Bytes b;
    // A row of 4 pixels takes 12 bytes, already a multiple of 4, so no row padding is needed and
    // the whole file is 54 + 48 = 102 bytes.
    b.raw(BitmapHeader(4, 4)).pad(48, 0x80);
    return b;
}

QByteArray Rle8Bitmap() {  // 4 x 2, the second row never arrives
    Bytes b;
    b.raw({'B', 'M'}).u32(0).u32(0).u32(54 + 8);
    b.u32(40).i32(4).i32(2).u16(1).u16(8).u32(1).u32(0).u32(0).u32(0).u32(2).u32(0);
    b.u32(0x000000ff).u32(0x00ff0000);
    // Pairs of count and index: four pixels of color 1 fill the first row, 0 0 ends it, and two
    // pixels of color 0 begin the next. The data stops there, without an end-of-bitmap code (0 1).
    b.raw({4, 1, 0, 0, 2, 0});
    return b;
}

QByteArray Jpeg() {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(0xff336699);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 90);
    return bytes;
}

// The JPEG with its frame header claiming w x h.
QByteArray JpegClaiming(int w, int h) {
    QByteArray b = Jpeg();
    // ff c0 marks a baseline frame header. After it come 2 bytes of length and 1 of precision,
    // then height at +5 and width at +7, both big-endian: 60000 is 0xea60, stored as ea 60.
    // Without the marker the result is empty, and the case expecting TooLarge fails.
    const qsizetype sof = b.indexOf("\xff\xc0");
    if (sof < 0) return {};
    b[sof + 5] = static_cast<char>(h >> 8);
    b[sof + 6] = static_cast<char>(h);
    b[sof + 7] = static_cast<char>(w >> 8);
    b[sof + 8] = static_cast<char>(w);
    return b;
}

QByteArray Gif() { return MakeGif(8, 8, {0xffff0000, 0xff0000ff}, std::vector<uint8_t>(64, 1)); }

QByteArray Icon(uint32_t entryBytes) {  // a 4 x 4 24-bit icon of 104 bytes
    Bytes b;
    // The directory (6 bytes) and its one entry (16) put the image at offset 22. The info header
    // says height 8 because it counts color rows and mask rows together: 48 bytes of color, then 4
    // mask rows of 4 bytes. entryBytes changes just the claimed length; the file stays at 126
    // bytes.
    b.u16(0).u16(1).u16(1).u8(4).u8(4).u8(0).u8(0).u16(1).u16(24).u32(entryBytes).u32(22);
    b.u32(40).i32(4).i32(8).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    b.pad(48 + 16);
    return b;
}

QByteArray Wmf() {
    WmfBuilder w;
    w.WindowOrg(0, 0).WindowExt(100, 100).Brush(0xff).Select(0).Rectangle(0, 0, 100, 100);
    return w.Build(96, 0, 0, 100, 100);
}

QByteArray Emf() {
    EmfBuilder e(20, 20);
    e.Brush(1, 0xff).Select(1).Rectangle(0, 0, 20, 20);
    return e.Build();
}

QByteArray Cut(const QByteArray& b, qsizetype keep) { return b.left(keep); }

QByteArray Patched32(QByteArray b, qsizetype at, uint32_t v) {
    // Lowest byte first: 5000 (0x1388) becomes 88 13 00 00. b is a copy, so the caller's file
    // stays whole; at + 3 must lie inside it.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    return b;
}

struct BadCase {
    const char* name;
    QByteArray bytes;
    LoadError expected;
};

std::vector<BadCase> BadFiles() {
    const QByteArray jpeg = Jpeg(), gif = Gif(), wmf = Wmf(), emf = Emf();
    // Patch offsets are field positions: 10 is a bitmap's pixel offset, 30 its compression, 88 + 4
    // the size of the record behind an 88-byte enhanced metafile header, 32 and 36 the right and
    // bottom of its frame in 0.01 mm (200000000 is 2 km). As for the cuts, 84 bytes of bitmap hold
    // two and a half rows, 13 bytes of GIF its signature and screen descriptor, and a JPEG's last
    // 2 bytes are its end marker. The row count of height -2147483648 doesn't fit an int32.
    return {
        {"empty", QByteArray(), LoadError::Empty},
        {"text", QByteArray("just some words, not a picture\n"), LoadError::UnknownFormat},
        {"PNG: cut in its header", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), LoadError::Truncated},

        {"bitmap: only the magic", QByteArray("BM"), LoadError::Truncated},
        {"bitmap: cut in the info header", Cut(SmallBitmap(), 30), LoadError::Truncated},
        {"bitmap: cut in the pixels", Cut(SmallBitmap(), 54 + 30), LoadError::Truncated},
        {"bitmap: pixel offset beyond the end", Patched32(SmallBitmap(), 10, 5000), LoadError::Truncated},
        {"bitmap: RLE8 ends before its last row", Rle8Bitmap(), LoadError::Truncated},
        {"bitmap: unknown header size", BitmapHeader(4, 4, 24, 99) + QByteArray(200, 0), LoadError::Corrupt},
        {"bitmap: bit count 7", BitmapHeader(4, 4, 7) + QByteArray(64, 0), LoadError::Corrupt},
        {"bitmap: zero width", BitmapHeader(0, 4) + QByteArray(64, 0), LoadError::Corrupt},
        {"bitmap: negative width", BitmapHeader(-4, 4) + QByteArray(64, 0), LoadError::Corrupt},
        {"bitmap: pixel offset inside the header", BitmapHeader(4, 4, 24, 40, 20) + QByteArray(64, 0), LoadError::Corrupt},
        {"bitmap: RLE8 with 24 bits", Patched32(SmallBitmap(), 30, 1), LoadError::Corrupt},
        {"bitmap: 100000 x 100000", BitmapHeader(100000, 100000) + QByteArray(64, 0), LoadError::TooLarge},
        {"bitmap: 30000 x 30000 (900 megapixels)", BitmapHeader(30000, 30000) + QByteArray(64, 0), LoadError::TooLarge},
        {"bitmap: top-down 2 x -2147483648", BitmapHeader(2, INT32_MIN) + QByteArray(64, 0), LoadError::TooLarge},

        {"GIF: header only", Cut(gif, 13), LoadError::Truncated},
        {"GIF: cut in the picture data", Cut(gif, gif.size() - 6), LoadError::Truncated},
        {"GIF: 65535 x 65535", MakeGif(1, 1, {0xff000000}, {0}, -1, 65535, 65535), LoadError::TooLarge},

        {"JPEG: cut in half", Cut(jpeg, jpeg.size() / 2), LoadError::Truncated},
        {"JPEG: without its end marker", Cut(jpeg, jpeg.size() - 2), LoadError::Truncated},
        {"JPEG: 60000 x 60000", JpegClaiming(60000, 60000), LoadError::TooLarge},
        {"JPEG: frame header without its component count at the end of the file",
         QByteArray("\xff\xd8\xff\xc0\x00\x07\xf0\x00\x11\xfe\xff", 11), LoadError::Corrupt},

        {"icon: entry beyond the end", Icon(5000), LoadError::Truncated},
        {"icon: entry too short for its mask", Icon(40 + 48 + 4), LoadError::Truncated},

        {"metafile: cut in a record", Cut(wmf, wmf.size() - 12), LoadError::Truncated},
        {"metafile: placeable header only", Cut(wmf, 22), LoadError::Truncated},
        {"metafile: huge bounding box", WmfBuilder().Build(1, -32768, -32768, 32767, 32767), LoadError::TooLarge},
        {"enhanced metafile: cut in a record", Cut(emf, emf.size() - 30), LoadError::Truncated},
        {"enhanced metafile: record size zero", Patched32(emf, 88 + 4, 0), LoadError::Corrupt},
        {"enhanced metafile: 2 km frame", Patched32(Patched32(emf, 32, 200000000), 36, 200000000), LoadError::TooLarge},
    };
}

TEST(LoadErrors, BadFilesGiveAnErrorAndNoPicture) {
    for (const BadCase& c : BadFiles()) {
        SCOPED_TRACE(c.name);
        const LoadResult r = LoadPictureData(c.bytes);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(static_cast<int>(r.error), static_cast<int>(c.expected)) << r.message.toStdString();
        EXPECT_TRUE(r.image.isNull());
        EXPECT_FALSE(r.message.isEmpty());
    }
}

TEST(LoadErrors, EveryPrefixOfAValidFileFailsCleanly) {
    // Whatever the point a file is cut at, the result is an error, never a
    // partial picture (and never a crash).
    const std::pair<const char*, QByteArray> files[] = {
        {"bitmap", SmallBitmap()}, {"gif", Gif()}, {"icon", Icon(104)}, {"wmf", Wmf()}, {"emf", Emf()},
    };
    for (const auto& [name, bytes] : files) {
        // The whole file has to load first: if it didn't, the failures of its prefixes would prove
        // nothing about cutting.
        ASSERT_TRUE(LoadPictureData(bytes).ok()) << name;
        // From nothing up to one byte short of the whole, so even a missing last byte must be
        // noticed. Which error is given is left open here.
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            const LoadResult r = LoadPictureData(bytes.left(n));
            EXPECT_FALSE(r.ok()) << name << " cut to " << n << " bytes";
        }
    }
}

TEST(LoadErrors, PathsThatHoldNoFile) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.bmp");
    // An existing file of zero bytes, which must give Empty where a missing one gives NotFound.
    WriteFile(empty, QByteArray());
    struct PathCase {
        const char* name;
        QString path;
        LoadError expected;
    } cases[] = {
        {"missing", dir.filePath("missing.bmp"), LoadError::NotFound},
        {"empty name", QString(), LoadError::NotFound},
        {"folder", dir.path(), LoadError::NotAFile},
        {"zero bytes", empty, LoadError::Empty},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadResult r = LoadPictureFile(c.path);
        EXPECT_EQ(static_cast<int>(r.error), static_cast<int>(c.expected)) << r.message.toStdString();
        EXPECT_TRUE(r.image.isNull());
    }
}

}  // namespace
}  // namespace qp::test
