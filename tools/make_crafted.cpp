// Writes the crafted picture files under tests/data/crafted: small files
// whose headers claim far more than their data holds, or whose structure
// makes a careless reader work for a long time. The tests load each one and
// check that it is refused or opened as expected; the benchmark measures the
// time and memory each one costs. The files are committed; after a change
// here, build the make_crafted target and run
// `build/make_crafted tests/data/crafted fuzz/corpus`.
//
// The second folder receives the fuzzers' seed corpus: small valid files of
// each loader family, one sub-folder per fuzz target.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace {

class Bytes {
public:
    Bytes& u8(unsigned v) { b_.append(static_cast<char>(v & 0xff)); return *this; }
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Bytes& i16(int v) { return u16(static_cast<uint16_t>(v)); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& be32(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
    Bytes& raw(const QByteArray& a) { b_.append(a); return *this; }
    Bytes& pad(size_t n, int value = 0) {
        b_.append(static_cast<qsizetype>(n), static_cast<char>(value));
        return *this;
    }
    qsizetype size() const { return b_.size(); }
    operator QByteArray() const { return b_; }

private:
    QByteArray b_;
};

// --- enhanced metafiles --------------------------------------------------------

// The 88-byte header of a picture of w x h pixels at 96 dpi; fileBytes and
// records are the totals the header states.
QByteArray EmfHeader(int w, int h, uint32_t fileBytes, uint32_t records) {
    Bytes b;
    b.u32(1).u32(88).i32(0).i32(0).i32(w - 1).i32(h - 1);
    b.i32(0).i32(0).i32(static_cast<int>(w * 2540.0 / 96)).i32(static_cast<int>(h * 2540.0 / 96));
    b.u32(0x464d4520).u32(0x10000).u32(fileBytes).u32(records).u16(0).u16(0).u32(0).u32(0).u32(0);
    b.i32(960).i32(960).i32(254).i32(254);
    return b;
}

// A clip region of 4096 small rectangles on a 64 x 64 grid, combined by mode.
QByteArray RegionRecord(int offset, uint32_t mode) {
    constexpr int kRects = 4096;
    Bytes rgn;
    rgn.u32(32).u32(1).u32(kRects).u32(kRects * 16).i32(0).i32(0).i32(256).i32(256);
    for (int i = 0; i < kRects; ++i) {
        const int x = (i % 64) * 4 + offset, y = (i / 64) * 4 + offset;
        rgn.i32(x).i32(y).i32(x + 2).i32(y + 2);
    }
    const QByteArray data = rgn;
    Bytes r;
    r.u32(75).u32(static_cast<uint32_t>(16 + data.size())).u32(static_cast<uint32_t>(data.size())).u32(mode).raw(data);
    return r;
}

QByteArray EmfXorRegions() {
    Bytes records;
    records.raw(RegionRecord(0, 3)).raw(RegionRecord(1, 3));
    records.u32(39).u32(24).u32(1).u32(0).u32(0x0000ff).u32(0);  // solid red brush
    records.u32(37).u32(12).u32(1);                                 // select it
    records.u32(43).u32(24).i32(0).i32(0).i32(256).i32(256);        // rectangle over everything
    records.u32(14).u32(20).u32(0).u32(16).u32(20);                 // end of file
    const QByteArray body = records;
    return EmfHeader(256, 256, static_cast<uint32_t>(88 + body.size()), 7) + body;
}

QByteArray EmfTruncated() {
    // A 10000 x 10000 picture whose first record is cut after 14 of its 100 bytes.
    Bytes b;
    b.raw(EmfHeader(10000, 10000, 188, 3)).u32(43).u32(100).pad(6);
    return b;
}

QByteArray EmfPolygonFlood() {
    // One POLYGON16 of 250000 corners zigzagging between the top and the
    // bottom row of a 1000 x 1000 picture: every edge crosses every row, so
    // a rasterizer keeps all of them active on each row. 1 MB.
    constexpr int kPoints = 250000;
    Bytes r;
    r.u32(86).u32(28 + 4 * kPoints).i32(0).i32(0).i32(999).i32(999).u32(kPoints);
    for (int i = 0; i < kPoints; ++i) r.i16((i * 7) % 1000).i16(i % 2 ? 999 : 0);
    r.u32(14).u32(20).u32(0).u32(16).u32(20);
    const QByteArray body = r;
    return EmfHeader(1000, 1000, static_cast<uint32_t>(88 + body.size()), 3) + body;
}

// --- Windows metafiles -------------------------------------------------------------

QByteArray PlaceableHeader(int l, int t, int r, int b, int inch) {
    Bytes h;
    h.u32(0x9ac6cdd7).u16(0).i16(l).i16(t).i16(r).i16(b).u16(inch).u32(0);
    const QByteArray head = h;
    uint16_t sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= static_cast<uint16_t>(static_cast<uint8_t>(head[i]) | (static_cast<uint8_t>(head[i + 1]) << 8));
    return Bytes().raw(head).u16(sum);
}

// Standard header, a rectangle and the end record; size and largest record as given.
QByteArray WmfBody(uint32_t sizeWords, uint32_t maxRecordWords) {
    Bytes b;
    b.u16(1).u16(9).u16(0x0300).u32(sizeWords).u16(0).u32(maxRecordWords).u16(0);
    b.u32(7).u16(0x041b).i16(90).i16(90).i16(10).i16(10);  // rectangle: bottom, right, top, left
    b.u32(3).u16(0);
    return b;
}

QByteArray WmfSizeBomb() {
    return PlaceableHeader(-32767, -4095, 32767, 4095, 96) + WmfBody(19, 7);
}

QByteArray WmfLyingMaxRecord() { return WmfBody(0x7fffffff, 0x7fffffff); }

QByteArray WmfFarOutside() {
    // A picture of 96 x 24576 pixels (a box of 1 x 256 units, one unit an
    // inch) with a rectangle 15686 units tall: 1.5 million rows of 6720
    // pixels, nearly all of them below the picture.
    Bytes b;
    b.u16(1).u16(9).u16(0x0300).u32(19).u16(0).u32(7).u16(0);
    b.u32(7).u16(0x041b).i16(15696).i16(80).i16(10).i16(10);  // rectangle: bottom, right, top, left
    b.u32(3).u16(0);
    return PlaceableHeader(0, 0, 1, 256, 1) + QByteArray(b);
}

QByteArray WmfTinyBox() {
    // A box of 1 x 37 units at 65120 units an inch, drawn on one pixel: the
    // library stretches it some 700 times across, and its one-point pen
    // becomes a nib of 700 x 20 pixels stamped along a 16000-pixel ellipse.
    Bytes b;
    b.u16(1).u16(9).u16(0x0300).u32(16).u16(0).u32(7).u16(0);
    b.u32(7).u16(0x0418).i16(95).i16(80).i16(10).i16(16394);  // ellipse: bottom, right, top, left
    b.u32(3).u16(0);
    return PlaceableHeader(1, 0, 0, 37, 65120) + QByteArray(b);
}

// A placeable 100 x 100 metafile of the given records; objects: the
// header's object count.
QByteArray PlaceableWmf(const QByteArray& records, uint16_t objects) {
    Bytes b;
    b.u16(1).u16(9).u16(0x0300).u32(static_cast<uint32_t>(9 + records.size() / 2 + 3)).u16(objects).u32(7).u16(0);
    return PlaceableHeader(0, 0, 100, 100, 96) + QByteArray(b) + records + QByteArray(Bytes().u32(3).u16(0));
}

QByteArray WmfSaveDcFlood() {
    // 100000 saved states and one rectangle: each record of the renderer
    // costs in proportion to the states saved below it. 600 KB.
    Bytes r;
    for (int i = 0; i < 100000; ++i) r.u32(3).u16(0x001e);
    r.u32(7).u16(0x041b).i16(90).i16(90).i16(10).i16(10);
    return PlaceableWmf(r, 0);
}

QByteArray WmfBrushFlood() {
    // 65535 brushes never deleted: each new one is placed after a search
    // from the first slot. 900 KB.
    Bytes r;
    for (int i = 0; i < 65535; ++i) r.u32(7).u16(0x02fc).u16(0).u16(i & 0xffff).u16(0).u16(0);
    return PlaceableWmf(r, 65535);
}

// --- bitmaps -------------------------------------------------------------------------

QByteArray RleBitmapHeader(int w, int h, uint32_t colors, uint32_t pixelOffset) {
    Bytes b;
    b.u8('B').u8('M').u32(0).u32(0).u32(pixelOffset);
    b.u32(40).i32(w).i32(h).u16(1).u16(8).u32(1).u32(0).u32(0).u32(0).u32(colors).u32(0);
    return b;
}

QByteArray BmpRle8Huge() {
    // 65535 x 8191, a full palette and an end-of-bitmap mark: 1080 bytes.
    Bytes b;
    b.raw(RleBitmapHeader(65535, 8191, 256, 54 + 1024));
    for (int i = 0; i < 256; ++i) b.u32(static_cast<uint32_t>(i * 0x010101));
    b.u8(0).u8(1);
    return b;
}

QByteArray BmpRleTruncated() {
    // 8000 x 8000, two colors, runs that stop after 292 bytes: 354 bytes.
    Bytes b;
    b.raw(RleBitmapHeader(8000, 8000, 2, 54 + 8)).u32(0x000000).u32(0xffffff);
    for (int i = 0; i < 146; ++i) b.u8(255).u8(1);
    return b;
}

// --- JPEG -------------------------------------------------------------------------------

QByteArray JpegWhole() {
    QImage img(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xff));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 90);
    return bytes;
}

// The scan cut in the middle, followed by an end-of-image marker.
QByteArray JpegCutScan() {
    const QByteArray whole = JpegWhole();
    const qsizetype sos = whole.indexOf("\xff\xda");
    const qsizetype cut = sos + (whole.size() - sos) / 2;
    return whole.left(cut) + QByteArray("\xff\xd9", 2);
}

QByteArray JpegHugeClaim() {
    // A gray 8 x 8 picture whose frame header claims 10000 x 10000.
    QImage img(8, 8, QImage::Format_Grayscale8);
    img.fill(128);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 50);
    const qsizetype sof = bytes.indexOf("\xff\xc0");
    bytes[sof + 5] = static_cast<char>(10000 >> 8);
    bytes[sof + 6] = static_cast<char>(10000 & 0xff);
    bytes[sof + 7] = static_cast<char>(10000 >> 8);
    bytes[sof + 8] = static_cast<char>(10000 & 0xff);
    return bytes;
}

QByteArray JpegScanFlood() {
    // A progressive gray 512 x 512 picture in 309 scans, every one valid:
    // the DC coefficient and the first 27 AC coefficients each in a first
    // scan and ten refinements of one bit, the other AC coefficients in one.
    std::vector<jpeg_scan_info> scans;
    auto add = [&](int ss, int se, int ah, int al) { scans.push_back(jpeg_scan_info{1, {0, 0, 0, 0}, ss, se, ah, al}); };
    for (int k = 0; k <= 27; ++k) {
        add(k, k, 0, 10);
        for (int al = 9; al >= 0; --al) add(k, k, al + 1, al);
    }
    add(28, 63, 0, 0);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 512, c.image_height = 512, c.input_components = 1, c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(512);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < 512; ++x) row[x] = static_cast<unsigned char>((x ^ c.next_scanline) & 0xff);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    std::free(out);
    return bytes;
}

// --- GIF ------------------------------------------------------------------------------------

// The LZW data of a 4 x 4 frame at code size 3 (4 bits a code): literal
// codes with a clear code before every four, for `pixels` pixels, then the
// end code unless endCode is false; in one sub-block and its terminator.
QByteArray GifLzw(int pixels, bool endCode) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](unsigned code) {
        acc |= code << bits;
        for (bits += 4; bits >= 8; bits -= 8, acc >>= 8) out.push_back(static_cast<uint8_t>(acc));
    };
    for (int i = 0; i < pixels; ++i) {
        if (i % 4 == 0) put(8);
        put(static_cast<unsigned>(i % 8));
    }
    if (endCode) put(9);
    if (bits) out.push_back(static_cast<uint8_t>(acc));
    Bytes b;
    b.u8(3).u8(static_cast<unsigned>(out.size()));
    for (uint8_t v : out) b.u8(v);
    return b.u8(0);
}

// A GIF of the given logical screen with one w x h frame at (x, y) whose
// data is lzw.
QByteArray Gif(int screenW, int screenH, int x, int y, int w, int h, const QByteArray& lzw) {
    Bytes b;
    b.u8('G').u8('I').u8('F').u8('8').u8('9').u8('a').u16(screenW).u16(screenH).u8(0x82).u8(0).u8(0);
    for (int i = 0; i < 8; ++i) b.u8(i * 36).u8(255 - i * 36).u8(i * 20);
    b.u8(0x2c).u16(x).u16(y).u16(w).u16(h).u8(0).raw(lzw);
    return b.u8(0x3b);
}

// --- icons ---------------------------------------------------------------------------------

QByteArray IcoPngHuge() {
    // An icon whose one entry is a PNG header of 11000 x 11000 with a few
    // bytes of image data.
    Bytes png;
    png.u8(0x89).u8('P').u8('N').u8('G').u8('\r').u8('\n').u8(0x1a).u8('\n');
    png.be32(13).raw("IHDR").be32(11000).be32(11000).u8(8).u8(2).u8(0).u8(0).u8(0).be32(0);
    png.be32(16).raw("IDAT").pad(16).be32(0);
    png.be32(0).raw("IEND").be32(0xae426082);
    const QByteArray data = png;
    Bytes b;
    b.u16(0).u16(1).u16(1).u8(0).u8(0).u8(0).u8(0).u16(1).u16(32).u32(static_cast<uint32_t>(data.size())).u32(22);
    b.raw(data);
    return b;
}

QByteArray IcoPngOverEntry() {
    // The directory says 16 x 16; the entry holds a real PNG of 1024 x 1024
    // (one color, a few kilobytes).
    QImage img(1024, 1024, QImage::Format_RGB32);
    img.fill(0xff3366cc);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    Bytes b;
    b.u16(0).u16(1).u16(1).u8(16).u8(16).u8(0).u8(0).u16(1).u16(32).u32(static_cast<uint32_t>(png.size())).u32(22);
    return Bytes().raw(b).raw(png);
}

// --- seeds: small valid files ----------------------------------------------------------

QByteArray Encoded(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

QImage Sample(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 37 & 0xff, y * 53 & 0xff, (x ^ y) * 17 & 0xff));
    return img;
}

QByteArray Bitmap(int w, int h, int bits, uint32_t compression, const QByteArray& palette, const QByteArray& pixels,
                  int headerSize = 40) {
    Bytes b;
    b.u8('B').u8('M').u32(static_cast<uint32_t>(14 + headerSize + palette.size() + pixels.size())).u32(0);
    b.u32(static_cast<uint32_t>(14 + headerSize + palette.size()));
    if (headerSize == 12) {
        b.u32(12).u16(w).u16(h).u16(1).u16(bits);
    } else {
        b.u32(headerSize).i32(w).i32(h).u16(1).u16(bits).u32(compression).u32(static_cast<uint32_t>(pixels.size()));
        b.u32(2835).u32(2835).u32(0).u32(0);
        b.pad(headerSize - 40);
    }
    return Bytes().raw(b).raw(palette).raw(pixels);
}

QByteArray Gray16Palette() {
    Bytes p;
    for (int i = 0; i < 16; ++i) p.u32(static_cast<uint32_t>(i * 0x111111));
    return p;
}

std::vector<std::pair<const char*, QByteArray>> BitmapSeeds() {
    Bytes rle8, rle4, indexed4, rgb16;
    rle8.u8(3).u8(1).u8(0).u8(4).u8(2).u8(3).u8(4).u8(5).u8(0).u8(0).u8(2).u8(7).u8(0).u8(0).u8(0).u8(2).u8(1).u8(1).u8(0).u8(1);
    rle4.u8(4).u8(0x12).u8(0).u8(0).u8(0).u8(3).u8(0x34).u8(0x50).u8(0).u8(1);
    for (int y = 0; y < 3; ++y) indexed4.u8(0x01).u8(0x23).u8(0).u8(0);
    for (int y = 0; y < 2; ++y) rgb16.u16(0x7c00).u16(0x03e0).u16(0x001f).u16(0x7fff);
    Bytes mono;
    mono.u32(0).u32(0xffffff);
    Bytes monoRows;
    for (int y = 0; y < 8; ++y) monoRows.u8(y % 2 ? 0xaa : 0x55).u8(0).u8(0).u8(0);
    return {
        {"rgb24.bmp", Encoded(Sample(7, 5), "BMP")},
        {"rle8.bmp", Bitmap(4, 3, 8, 1, Gray16Palette(), rle8)},
        {"rle4.bmp", Bitmap(4, 2, 4, 2, Gray16Palette(), rle4)},
        {"indexed4.bmp", Bitmap(4, 3, 4, 0, Gray16Palette(), indexed4)},
        {"rgb16.bmp", Bitmap(4, 2, 16, 0, QByteArray(), rgb16)},
        {"mono-core.bmp", Bitmap(8, 8, 1, 0, QByteArray("\0\0\0\xff\xff\xff", 6), monoRows, 12)},
    };
}

QByteArray Icon(int type, int w, int h) {
    // A 24-bit image with its AND mask.
    const int rowBytes = (w * 3 + 3) / 4 * 4, maskRow = (w + 31) / 32 * 4;
    Bytes dib;
    dib.u32(40).i32(w).i32(2 * h).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) dib.u8(x * 40).u8(y * 40).u8(200);
        dib.pad(rowBytes - 3 * w);
    }
    for (int y = 0; y < h; ++y) dib.u8(y % 2 ? 0xf0 : 0x0f).pad(maskRow - 1);
    const QByteArray data = dib;
    Bytes b;
    b.u16(0).u16(type).u16(1).u8(w).u8(h).u8(0).u8(0).u16(type == 1 ? 1 : 2).u16(type == 1 ? 24 : 3);
    b.u32(static_cast<uint32_t>(data.size())).u32(22).raw(data);
    return b;
}

QByteArray PngIcon() {
    const QByteArray png = Encoded(Sample(6, 4), "PNG");
    Bytes b;
    b.u16(0).u16(1).u16(1).u8(6).u8(4).u8(0).u8(0).u16(1).u16(32).u32(static_cast<uint32_t>(png.size())).u32(22);
    return Bytes().raw(b).raw(png);
}

QByteArray WmfShapes() {
    Bytes r;
    r.u32(5).u16(0x020b).i16(0).i16(0);                         // window origin
    r.u32(5).u16(0x020c).i16(100).i16(100);                     // window extent
    r.u32(7).u16(0x02fc).u16(0).u16(0x00ff).u16(0).u16(0);      // red brush
    r.u32(4).u16(0x012d).u16(0);                                // select it
    r.u32(7).u16(0x041b).i16(80).i16(80).i16(10).i16(10);       // rectangle
    r.u32(7).u16(0x0418).i16(95).i16(60).i16(40).i16(5);        // ellipse
    r.u32(3).u16(0);
    const QByteArray records = r;
    Bytes b;
    b.u16(1).u16(9).u16(0x0300).u32(static_cast<uint32_t>(9 + records.size() / 2)).u16(1).u32(7).u16(0);
    return PlaceableHeader(0, 0, 100, 100, 96) + QByteArray(b) + records;
}

QByteArray EmfShapes() {
    Bytes r;
    r.u32(39).u32(24).u32(1).u32(0).u32(0x00ff00).u32(0);         // green brush
    r.u32(37).u32(12).u32(1);
    r.u32(38).u32(28).u32(2).u32(0).i32(3).i32(0).u32(0x0000ff);  // red pen, 3 wide
    r.u32(37).u32(12).u32(2);
    r.u32(30).u32(24).i32(2).i32(2).i32(30).i32(30);              // intersect clip
    r.u32(43).u32(24).i32(0).i32(0).i32(20).i32(20);              // rectangle
    r.u32(42).u32(24).i32(10).i32(10).i32(31).i32(31);            // ellipse
    r.u32(86).u32(40).pad(16).u32(3).i16(0).i16(31).i16(15).i16(0).i16(31).i16(31);  // polygon16
    r.u32(14).u32(20).u32(0).u32(16).u32(20);
    const QByteArray body = r;
    return EmfHeader(32, 32, static_cast<uint32_t>(88 + body.size()), 10) + body;
}

// A 4 x 4 GIF with an 8-color palette; the LZW stream holds only literal
// codes with a clear code after every four, so the code width stays 4 bits.
QByteArray SmallGif() {
    Bytes b;
    b.u8('G').u8('I').u8('F').u8('8').u8('9').u8('a').u16(4).u16(4).u8(0x82).u8(0).u8(0);
    for (int i = 0; i < 8; ++i) b.u8(i * 36).u8(255 - i * 36).u8(i * 20);
    b.u8(0x21).u8(0xf9).u8(4).u8(1).u16(0).u8(7).u8(0);  // index 7 is see-through
    b.u8(0x2c).u16(0).u16(0).u16(4).u16(4).u8(0).u8(3);
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](unsigned code) {
        acc |= code << bits;
        for (bits += 4; bits >= 8; bits -= 8, acc >>= 8) out.push_back(static_cast<uint8_t>(acc));
    };
    for (int i = 0; i < 16; ++i) {
        if (i % 4 == 0) put(8);
        put(static_cast<unsigned>(i % 8));
    }
    put(9);
    if (bits) out.push_back(static_cast<uint8_t>(acc));
    b.u8(static_cast<unsigned>(out.size()));
    for (uint8_t v : out) b.u8(v);
    b.u8(0).u8(0x3b);
    return b;
}

bool WriteAll(const QDir& dir, const std::vector<std::pair<const char*, QByteArray>>& files) {
    if (!QDir().mkpath(dir.path())) return false;
    for (const auto& [name, bytes] : files) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return false;
        }
        std::printf("%-40s %7lld bytes\n", qPrintable(dir.filePath(QString::fromLatin1(name))),
                    static_cast<long long>(bytes.size()));
    }
    return true;
}

bool WriteSeeds(const QDir& root) {
    QImage gray(9, 7, QImage::Format_Grayscale8);
    gray.fill(90);
    return WriteAll(QDir(root.filePath("bitmap")), BitmapSeeds()) &&
           WriteAll(QDir(root.filePath("icon")), {{"rgb24.ico", Icon(1, 4, 4)}, {"rgb24.cur", Icon(2, 8, 8)},
                                                  {"png.ico", PngIcon()}}) &&
           WriteAll(QDir(root.filePath("gif")), {{"small.gif", SmallGif()}}) &&
           WriteAll(QDir(root.filePath("jpeg")), {{"color.jpg", Encoded(Sample(17, 9), "JPEG")},
                                                  {"gray.jpg", Encoded(gray, "JPEG")}}) &&
           WriteAll(QDir(root.filePath("wmf")), {{"shapes.wmf", WmfShapes()}, {"plain.wmf", WmfLyingMaxRecord()}}) &&
           WriteAll(QDir(root.filePath("emf")), {{"shapes.emf", EmfShapes()}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_crafted <crafted folder> [<seed corpus folder>]\n");
        return 2;
    }
    if (argc == 3 && !WriteSeeds(QDir(QString::fromLocal8Bit(argv[2])))) return 1;
    const std::vector<std::pair<const char*, QByteArray>> crafted = {
        {"emf-xor-regions.emf", EmfXorRegions()},
        {"emf-truncated.emf", EmfTruncated()},
        {"wmf-size-bomb.wmf", WmfSizeBomb()},
        {"wmf-lying-max-record.wmf", WmfLyingMaxRecord()},
        {"wmf-far-outside.wmf", WmfFarOutside()},
        {"wmf-tiny-box.wmf", WmfTinyBox()},
        {"bmp-rle8-huge.bmp", BmpRle8Huge()},
        {"bmp-rle-truncated.bmp", BmpRleTruncated()},
        {"jpeg-huge-claim.jpg", JpegHugeClaim()},
        {"jpeg-whole.jpg", JpegWhole()},
        {"jpeg-cut-scan.jpg", JpegCutScan()},
        {"ico-png-huge.ico", IcoPngHuge()},
        {"emf-polygon-flood.emf", EmfPolygonFlood()},
        {"wmf-savedc-flood.wmf", WmfSaveDcFlood()},
        {"wmf-brush-flood.wmf", WmfBrushFlood()},
        {"jpeg-scan-flood.jpg", JpegScanFlood()},
        {"gif-screen-huge.gif", Gif(8000, 8000, 0, 0, 1, 1, GifLzw(1, true))},
        {"gif-screen-zero.gif", Gif(0, 0, 15999, 15999, 1, 1, GifLzw(1, true))},
        {"gif-frame-outside.gif", Gif(4, 4, 100, 100, 4, 4, GifLzw(16, true))},
        {"gif-lzw-end-early.gif", Gif(4, 4, 0, 0, 4, 4, GifLzw(8, true))},
        {"gif-lzw-cut.gif", Gif(4, 4, 0, 0, 4, 4, GifLzw(8, false))},
        {"gif-whole.gif", Gif(4, 4, 0, 0, 4, 4, GifLzw(16, true))},
        {"ico-png-over-entry.ico", IcoPngOverEntry()},
    };
    if (!WriteAll(QDir(QString::fromLocal8Bit(argv[1])), crafted)) return 1;
    return 0;
}
