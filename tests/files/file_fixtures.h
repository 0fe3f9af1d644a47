// Builders for small picture files, written byte by byte so that each test
// shows exactly which header fields and records its file holds.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qp::test {

// Little-endian byte writer.
class Bytes {
public:
    Bytes& u8(unsigned v) { b_.append(static_cast<char>(v & 0xff)); return *this; }
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Bytes& i16(int v) { return u16(static_cast<uint16_t>(v)); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    Bytes& raw(const QByteArray& a) { b_.append(a); return *this; }
    Bytes& raw(std::initializer_list<int> bytes) {
        for (int v : bytes) u8(static_cast<unsigned>(v));
        return *this;
    }
    Bytes& pad(size_t n, int value = 0) {
        b_.append(static_cast<qsizetype>(n), static_cast<char>(value));
        return *this;
    }
    Bytes& align4() {
        while (b_.size() % 4) u8(0);
        return *this;
    }
    // Overwrites a 32-bit value already written.
    void set32(qsizetype at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<char>(v >> (8 * i));
    }
    qsizetype size() const { return b_.size(); }
    const QByteArray& data() const { return b_; }
    operator QByteArray() const { return b_; }

private:
    QByteArray b_;
};

// A picture as rows of letters; each letter names a color of the legend.
using PixelMap = std::vector<std::string>;
using Legend = std::map<char, QRgb>;

inline const Legend& Colors() {
    static const Legend legend = {
        {'K', 0xff000000}, {'W', 0xffffffff}, {'R', 0xffff0000}, {'G', 0xff00ff00},
        {'B', 0xff0000ff}, {'Y', 0xffffff00}, {'C', 0xff00ffff}, {'M', 0xffff00ff},
        {'g', 0xff808080}, {'o', 0xffff8000},
    };
    return legend;
}

inline QImage ImageOf(const PixelMap& map, const Legend& legend = Colors()) {
    QImage img(static_cast<int>(map[0].size()), static_cast<int>(map.size()), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, legend.at(map[y][x]));
    return img;
}

// Compares every pixel; names the first difference.
inline ::testing::AssertionResult SamePixels(const QImage& got, const QImage& want, int tolerance = 0) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height() << ", expected "
                                             << want.width() << "x" << want.height();
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
            if (std::abs(qRed(g) - qRed(w)) > tolerance || std::abs(qGreen(g) - qGreen(w)) > tolerance ||
                std::abs(qBlue(g) - qBlue(w)) > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << "): got #" << std::hex << (g & 0xffffff) << ", expected #"
                       << (w & 0xffffff);
        }
    return ::testing::AssertionSuccess();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// --- bitmaps ------------------------------------------------------------------

// A 14-byte "BM" file header in front of a packed DIB whose pixels start at
// pixelOffset (counted from the start of the DIB).
inline QByteArray WithFileHeader(const QByteArray& dib, uint32_t pixelOffset) {
    Bytes b;
    b.raw({'B', 'M'}).u32(static_cast<uint32_t>(14 + dib.size())).u32(0).u32(14 + pixelOffset);
    return b.raw(dib);
}

// --- GIF ------------------------------------------------------------------------

// A GIF with an 8-color global palette. The LZW stream holds only literal
// codes with a clear code after every four, so the code width stays 4 bits.
inline QByteArray MakeGif(int w, int h, const std::vector<QRgb>& palette, const std::vector<uint8_t>& indices,
                          int transparentIndex = -1, int screenW = 0, int screenH = 0) {
    Bytes b;
    b.raw({'G', 'I', 'F', '8', '9', 'a'});
    b.u16(screenW ? screenW : w).u16(screenH ? screenH : h).u8(0x80 | 0x02).u8(0).u8(0);
    for (int i = 0; i < 8; ++i) {
        const QRgb c = i < static_cast<int>(palette.size()) ? palette[i] : 0;
        b.u8(qRed(c)).u8(qGreen(c)).u8(qBlue(c));
    }
    if (transparentIndex >= 0)
        b.raw({0x21, 0xf9, 4, 0x01, 0, 0}).u8(transparentIndex).u8(0);
    b.u8(0x2c).u16(0).u16(0).u16(w).u16(h).u8(0);
    b.u8(3);  // LZW minimum code size
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    auto putCode = [&](unsigned code) {
        acc |= code << bits;
        bits += 4;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 4 == 0) putCode(8);  // clear
        putCode(indices[i]);
    }
    putCode(9);  // end of information
    if (bits) out.push_back(static_cast<uint8_t>(acc));
    for (size_t i = 0; i < out.size(); i += 255) {
        const size_t n = std::min<size_t>(255, out.size() - i);
        b.u8(static_cast<unsigned>(n));
        for (size_t k = 0; k < n; ++k) b.u8(out[i + k]);
    }
    b.u8(0).u8(0x3b);
    return b;
}

// The LZW data of a GIF frame as an encoder writes it: minimum code size,
// codes growing from minCodeSize + 1 to 12 bits, a clear code whenever the
// table is full, the end code, in sub-blocks of 255 bytes.
inline QByteArray GifLzwData(const std::vector<uint8_t>& indices, int minCodeSize) {
    const unsigned clear = 1u << minCodeSize, end = clear + 1;
    std::map<std::pair<unsigned, uint8_t>, unsigned> table;
    unsigned next = clear + 2;
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](unsigned code) {
        // The decoder reads each code with as many bits as the code one less
        // than the next table entry needs.
        const int width = std::min(12, static_cast<int>(std::bit_width(next - 1)));
        acc |= code << bits;
        for (bits += width; bits >= 8; bits -= 8, acc >>= 8) out.push_back(static_cast<uint8_t>(acc));
    };
    put(clear);
    unsigned run = indices.empty() ? 0 : indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const auto found = table.find({run, indices[i]});
        if (found != table.end()) {
            run = found->second;
            continue;
        }
        put(run);
        if (next < 4096) {
            table[{run, indices[i]}] = next++;
        } else {
            put(clear);
            table.clear();
            next = clear + 2;
        }
        run = indices[i];
    }
    put(run);
    put(end);
    if (bits) out.push_back(static_cast<uint8_t>(acc));
    Bytes b;
    b.u8(static_cast<unsigned>(minCodeSize));
    for (size_t i = 0; i < out.size(); i += 255) {
        const size_t n = std::min<size_t>(255, out.size() - i);
        b.u8(static_cast<unsigned>(n));
        for (size_t k = 0; k < n; ++k) b.u8(out[i + k]);
    }
    return b.u8(0);
}

// --- Windows metafiles -----------------------------------------------------------

// Records of 16-bit parameter words; Build() adds the header(s) and the
// end-of-file record. Color arguments are 0x00BBGGRR.
class WmfBuilder {
public:
    WmfBuilder& Record(uint16_t function, std::initializer_list<int> words) {
        records_.u32(static_cast<uint32_t>(3 + words.size())).u16(function);
        for (int w : words) records_.i16(w);
        maxRecord_ = std::max<uint32_t>(maxRecord_, static_cast<uint32_t>(3 + words.size()));
        return *this;
    }
    WmfBuilder& WindowOrg(int x, int y) { return Record(0x020b, {y, x}); }
    WmfBuilder& WindowExt(int w, int h) { return Record(0x020c, {h, w}); }
    WmfBuilder& Brush(uint32_t color) {
        ++objects_;
        return Record(0x02fc, {0, static_cast<int>(color & 0xffff), static_cast<int>(color >> 16), 0});
    }
    WmfBuilder& NullPen() {
        ++objects_;
        return Record(0x02fa, {5, 0, 0, 0, 0});
    }
    WmfBuilder& Select(int index) { return Record(0x012d, {index}); }
    WmfBuilder& Rectangle(int l, int t, int r, int b) { return Record(0x041b, {b, r, t, l}); }
    WmfBuilder& Ellipse(int l, int t, int r, int b) { return Record(0x0418, {b, r, t, l}); }

    // Placeable when inch > 0: bounding box (l, t, r, b) in units of 1/inch.
    QByteArray Build(int inch = 0, int l = 0, int t = 0, int r = 0, int b = 0) const {
        Bytes out;
        if (inch > 0) {
            Bytes head;
            head.u32(0x9ac6cdd7).u16(0).i16(l).i16(t).i16(r).i16(b).u16(inch).u32(0);
            uint16_t sum = 0;
            for (int i = 0; i < 20; i += 2)
                sum ^= static_cast<uint16_t>(static_cast<uint8_t>(head.data()[i]) |
                                             (static_cast<uint8_t>(head.data()[i + 1]) << 8));
            out.raw(head).u16(sum);
        }
        const uint32_t words = 9 + static_cast<uint32_t>(records_.size() / 2) + 3;
        out.u16(1).u16(9).u16(0x0300).u32(words).u16(objects_).u32(std::max<uint32_t>(maxRecord_, 3)).u16(0);
        out.raw(records_).u32(3).u16(0);
        return out;
    }

private:
    Bytes records_;
    int objects_ = 0;
    uint32_t maxRecord_ = 0;
};

// --- enhanced metafiles ----------------------------------------------------------

// Records after a header whose frame is widthPx x heightPx at 96 dpi on a
// 96 dpi reference device; Build() adds the end-of-file record and the totals.
class EmfBuilder {
public:
    EmfBuilder(int widthPx, int heightPx) : w_(widthPx), h_(heightPx) {}

    EmfBuilder& Record(uint32_t type, const QByteArray& payload) {
        Bytes p;
        p.raw(payload).align4();
        records_.u32(type).u32(static_cast<uint32_t>(8 + p.size())).raw(p);
        ++count_;
        return *this;
    }
    EmfBuilder& Brush(uint32_t index, uint32_t color) { return Record(39, Bytes().u32(index).u32(0).u32(color).u32(0)); }
    EmfBuilder& Pen(uint32_t index, int style, int width, uint32_t color) {
        return Record(38, Bytes().u32(index).u32(style).i32(width).i32(0).u32(color));
    }
    EmfBuilder& Select(uint32_t index) { return Record(37, Bytes().u32(index)); }
    EmfBuilder& Rectangle(int l, int t, int r, int b) { return Record(43, Bytes().i32(l).i32(t).i32(r).i32(b)); }
    EmfBuilder& Ellipse(int l, int t, int r, int b) { return Record(42, Bytes().i32(l).i32(t).i32(r).i32(b)); }
    EmfBuilder& Polygon16(std::initializer_list<std::pair<int, int>> pts) {
        Bytes b;
        b.pad(16).u32(static_cast<uint32_t>(pts.size()));
        for (auto [x, y] : pts) b.i16(x).i16(y);
        return Record(86, b);
    }
    EmfBuilder& MapMode(int mode) { return Record(17, Bytes().u32(mode)); }
    EmfBuilder& WindowExt(int w, int h) { return Record(9, Bytes().i32(w).i32(h)); }
    EmfBuilder& ViewportExt(int w, int h) { return Record(11, Bytes().i32(w).i32(h)); }
    EmfBuilder& WindowOrg(int x, int y) { return Record(10, Bytes().i32(x).i32(y)); }
    // A packed DIB stretched onto (x, y, w, h) with SRCCOPY.
    EmfBuilder& StretchDib(int x, int y, int w, int h, const QByteArray& info, const QByteArray& bits,
                           int srcW, int srcH) {
        Bytes b;
        b.pad(16).i32(x).i32(y).i32(0).i32(0).i32(srcW).i32(srcH);
        const uint32_t offBmi = 8 + 72;
        b.u32(offBmi).u32(static_cast<uint32_t>(info.size()))
            .u32(offBmi + static_cast<uint32_t>(info.size())).u32(static_cast<uint32_t>(bits.size()));
        b.u32(0).u32(0x00cc0020).i32(w).i32(h).raw(info).raw(bits);
        return Record(81, b);
    }

    QByteArray Build() const {
        const int frameW = static_cast<int>(std::lround(w_ * 2540.0 / 96)),
                  frameH = static_cast<int>(std::lround(h_ * 2540.0 / 96));
        Bytes out;
        out.u32(1).u32(88).i32(0).i32(0).i32(w_ - 1).i32(h_ - 1).i32(0).i32(0).i32(frameW).i32(frameH);
        out.u32(0x464d4520).u32(0x10000);
        const qsizetype bytesAt = out.size();
        out.u32(0).u32(count_ + 2).u16(16).u16(0).u32(0).u32(0).u32(0);
        out.i32(960).i32(960).i32(254).i32(254);
        out.raw(records_);
        out.u32(14).u32(20).u32(0).u32(16).u32(20);
        out.set32(bytesAt, static_cast<uint32_t>(out.size()));
        return out;
    }

private:
    int w_, h_;
    Bytes records_;
    uint32_t count_ = 0;
};

}  // namespace qp::test
