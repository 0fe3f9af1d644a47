/*
 * Sends a made-up 32 x 32 picture through SaveCursorFile and LoadCursorFile, then reads the
 * written bytes by hand, so an error made alike in saving and loading still shows. A saved file
 * also supplies most of the broken inputs: it is cut short or has one byte changed, and loading
 * must then give nothing. The cursors in the QP_CURSORS_DIR folder are loaded through the same
 * function and judged by size, hot spot and number of opaque pixels. Files the tests write go into
 * a temporary folder of their own.
 */
#include "platform/cursorfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// 32 x 32 with opaque colors, a see-through border and a half-transparent
// pixel, so every kind of pixel has to survive the round trip.
QImage Sample() {
    QImage img(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < 32; ++x) {
            // Clear are columns 0..2 and 29..31 and rows 0, 1, 30 and 31. The mask bytes checked
            // further down follow from these widths, so change both together.
            const bool border = x < 3 || y < 2 || x > 28 || y > 29;
            // Red follows x and green follows y, so swapped axes or channels show: (10, 20) has
            // red 80, green 160 and blue 30. The largest value, 31 * 8 = 248, still fits its byte.
            row[x] = border ? 0x00000000u
                            : 0xff000000u | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 |
                                  uint32_t((x ^ y) & 0xff);
        }
    }
    // Set after the loop, which would overwrite it.
    img.setPixel(10, 10, 0x80ff0000u);
    return img;
}

// A file that cannot be opened reads as empty, which the callers' size checks or cases then have
// to notice.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
// WriteOnly empties an existing file, so a shorter case leaves no tail of the one before.
void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// Pixels compared as the screen would see them: fully transparent pixels
// are equal whatever their colour bits.
void ExpectSamePixels(const QImage& expected, const QImage& got) {
    // Sizes first: the loop reads both pictures at the same coordinates.
    ASSERT_EQ(got.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y), g = got.pixel(x, y);
            if (qAlpha(e) == 0 && qAlpha(g) == 0)
                continue;
            ASSERT_EQ(e, g) << "pixel (" << x << ", " << y << ")";
        }
}

}  // namespace

TEST(CursorFile, RoundTripKeepsHotSpotAndImage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.cur");
    // Two corners of the picture, and two points with unlike x and y that would expose swapped
    // coordinates.
    for (const QPoint hot : {QPoint(0, 0), QPoint(5, 27), QPoint(31, 31), QPoint(16, 3)}) {
        SCOPED_TRACE(testing::Message() << "hot spot " << hot.x() << "," << hot.y());
        ASSERT_TRUE(qp::SaveCursorFile(path, Sample(), hot));
        const auto cur = qp::LoadCursorFile(path);
        ASSERT_TRUE(cur.has_value());
        EXPECT_EQ(cur->hotSpot, hot);
        ExpectSamePixels(Sample(), cur->image);
    }
}

TEST(CursorFile, WritesACursorDirectoryWithTheHotSpotInItsEntry) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b.cur");
    ASSERT_TRUE(qp::SaveCursorFile(path, Sample(), QPoint(21, 3)));
    const QByteArray d = ReadAll(path);
    // 6 bytes of header, 16 of directory entry, 40 of info header, 4096 of colors and 128 of mask
    // make 4286. Checking this first keeps the fixed offsets below inside the array.
    ASSERT_GE(d.size(), 22 + 40 + 32 * 32 * 4 + 32 * 4);
    // Low byte first. The cast to uint8_t keeps bytes from 0x80 up from being extended with their
    // sign.
    auto u16 = [&](int at) { return uint8_t(d[at]) | uint8_t(d[at + 1]) << 8; };
    auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    EXPECT_EQ(u16(0), 0);          // reserved
    EXPECT_EQ(u16(2), 2);          // cursor
    EXPECT_EQ(u16(4), 1);          // one picture
    EXPECT_EQ(uint8_t(d[6]), 32);  // width
    EXPECT_EQ(uint8_t(d[7]), 32);  // height
    EXPECT_EQ(u16(10), 21);
    EXPECT_EQ(u16(12), 3);
    // Length at 14 plus offset at 18: with the picture at 22, a 4286 byte file has a length of
    // 4264.
    EXPECT_EQ(u32(14) + u32(18), uint32_t(d.size()));  // picture runs to the end
    EXPECT_EQ(u32(18), 22u);
    EXPECT_EQ(u32(22), 40u);   // info header
    EXPECT_EQ(u32(30), 64u);   // height doubled for the mask
    EXPECT_EQ(u16(36), 32);    // bits per pixel
    // AND mask, bottom row first: row 31 (in the border) is all screen.
    const int mask = 22 + 40 + 32 * 32 * 4;
    // 32 pixels at one bit each fill exactly four bytes, so mask rows need no padding.
    EXPECT_EQ(u32(mask), 0xffffffffu);
    // Row 15 (counted from the bottom: 16): x 0..2 and 29..31 show the screen.
    const int row = mask + (31 - 15) * 4;
    // The leftmost pixel is the highest bit: three clear pixels give 11100000, and the last three
    // in the row give 00000111.
    EXPECT_EQ(uint8_t(d[row]), 0xe0);
    EXPECT_EQ(uint8_t(d[row + 3]), 0x07);
}

TEST(CursorFile, EveryProgramCursorLoadsWithItsHotSpotInside) {
    const QStringList names = {"pick.cur",   "eraser.cur",   "fill.cur",   "pencil.cur",
                               "cross.cur",  "text.cur",     "airbrush.cur", "filter.cur",
                               "zoom.cur",   "brush.cur",    "handflat.cur", "handgrab.cur"};
    const QDir dir(QStringLiteral(QP_CURSORS_DIR));
    for (const QString& name : names)
        EXPECT_TRUE(dir.exists(name)) << name.toStdString();
    // Goes through the whole folder, so a cursor added there is checked without being listed
    // above.
    for (const QString& name : dir.entryList({"*.cur"}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const auto cur = qp::LoadCursorFile(dir.filePath(name));
        ASSERT_TRUE(cur.has_value());
        EXPECT_EQ(cur->image.size(), QSize(32, 32));
        EXPECT_TRUE(QRect(0, 0, 32, 32).contains(cur->hotSpot));
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                opaque += qAlpha(cur->image.pixel(x, y)) == 255;
        EXPECT_GT(opaque, 20) << "a cursor with hardly anything to see";
        EXPECT_LT(opaque, 32 * 32 / 2) << "a cursor that hides the picture";
    }
}

TEST(CursorFile, BrokenOrForeignFilesGiveNothing) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.cur");
    ASSERT_TRUE(qp::SaveCursorFile(good, Sample(), QPoint(4, 4)));
    const QByteArray data = ReadAll(good);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray iconType = data;
    iconType[2] = 1;  // an icon, not a cursor
    QByteArray noEntries = data;
    noEntries[4] = 0;
    QByteArray badOffset = data;
    // Highest byte of the picture's offset, which turns 22 into 0x7f000016.
    badOffset[21] = 0x7f;
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(dir.filePath("p.png")));
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", data.left(6)},
        {"directory only", data.left(22)},
        {"info header only", data.left(22 + 40)},
        {"mask cut short", data.left(data.size() - 1)},
        {"icon type", iconType},
        {"no entries", noEntries},
        {"offset past the end", badOffset},
        {"text", QByteArray("just some words, nothing like a cursor")},
        {"png", ReadAll(dir.filePath("p.png"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("case.cur");
        WriteAll(path, c.bytes);
        EXPECT_FALSE(qp::LoadCursorFile(path).has_value());
    }
    EXPECT_FALSE(qp::LoadCursorFile(dir.filePath("missing.cur")).has_value());
    EXPECT_FALSE(qp::LoadCursorFile(dir.path()).has_value());  // a folder
}

TEST(CursorFile, RefusesBadArgumentsAndUnwritablePaths) {
    QTemporaryDir dir;
    const QString path = dir.filePath("c.cur");
    EXPECT_FALSE(qp::SaveCursorFile(path, QImage(), QPoint(0, 0)));
    EXPECT_FALSE(qp::SaveCursorFile(path, Sample(), QPoint(32, 0)));
    EXPECT_FALSE(qp::SaveCursorFile(path, Sample(), QPoint(-1, 3)));
    // Holds only if the arguments are refused before the file is created, since no earlier call
    // here succeeds.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(qp::SaveCursorFile(dir.filePath("no/such/folder/c.cur"), Sample(), QPoint(1, 1)));
}
