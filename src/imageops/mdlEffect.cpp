// The effect engine: flips, resize and inversion. The rotation is in
// mdlRotate.cpp.
#include "imageops/mdlEffect.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imageops/effectBuffers.h"
#include "platform/units.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qp {

const std::array<ResizeMenuItem, 12> kResizeMenu = {{
    {"10%", "mnuResize10", 1.1f},  // enlarges by a tenth
    {"25%", "mnuResize25", 0.25f},
    {"40%", "mnuResize40", 1.4f},
    {"50%", "mnuResize50", 0.5f},
    {"60%", "mnuResize60", 1.6f},
    {"75%", "mnuResize75", 0.75f},
    {"80%", "mnuResize80", 1.8f},
    {"90%", "mnuResize90", 1.9f},
    {"125%", "mnuResize125", 1.25f},
    {"150%", "mnuResize150", 1.5f},
    {"175%", "mnuResize175", 1.75f},
    {"200%", "mnuResize200", 2.0f},
}};

// The last column names a second effect, with -1 for none. The half turn needs no rotation: a
// horizontal flip followed by a vertical one moves pixel (x, y) to (w - 1 - x, h - 1 - y), which
// is exact and keeps the size.
const std::array<RotateMenuItem, 9> kRotateMenu = {{
    {"&Horizontal", "mnuFlipHorizontal", kEffectFlipHorizontal, 0.0f, -1},
    {"&Vertical", "mnuFlipVertical", kEffectFlipVertical, 0.0f, -1},
    {"By 45 CW", "mnuRotate45", kEffectRotate, 45.0f, -1},
    {"By 90 CW", "mnuRotate90", kEffectRotate, 90.0f, -1},
    {"By 135 CW", "mnuRotate135", kEffectRotate, 135.0f, -1},
    {"By 180 CW / CCW", "mnuRotate180", kEffectFlipHorizontal, 0.0f, kEffectFlipVertical},
    {"By 135 CCW", "mnuRotate225", kEffectRotate, 225.0f, -1},
    {"By 90 CCW", "mnuRotate270", kEffectRotate, 270.0f, -1},
    {"By 45 CCW", "mnuRotate315", kEffectRotate, 315.0f, -1},
}};

// Both sides must fit, and exactly 50000 twips still passes. EffectPicture does not make this
// check itself, so it belongs before a resize.
bool ResizeFitsGuard(QSize scaleSize, float factor) {
    constexpr float kLimit = 50000.0f;  // twips
    const float twips = float(kTwipsPerPixel);
    return float(scaleSize.width()) * twips * factor <= kLimit &&
           float(scaleSize.height()) * twips * factor <= kLimit;
}

// The factor applies to the outer size, border included on both sides, and the border is taken off
// again afterwards. An inner width of 100 with border 2 at 0.5 gives 104 x 0.5 = 52, less 4 = 48,
// not 50. The floor of 1 catches tiny pictures whose scaled outer size is no larger than the
// borders, and keeps Stretch from dividing by zero.
QSize ResizedPictureSize(QSize scaleSize, int border, float factorX, float factorY) {
    auto scale = [border](int inner, float f) {
        const float outer = float(inner + 2 * border) * f;
        return std::max(1, int(RoundHalfEven(outer)) - 2 * border);
    };
    return {scale(scaleSize.width(), factorX), scale(scaleSize.height(), factorY)};
}

// Constructor and destructor are defined here because creating and deleting Buffers needs its full
// definition from effectBuffers.h.
EffectContext::EffectContext() : buffers_(std::make_unique<Buffers>()) {}
EffectContext::~EffectContext() = default;

void ReverseRow(uint32_t* row, int width) {
    uint32_t* lo = row;
    uint32_t* hi = row + width;  // one beyond the last pixel
#if defined(__SSE2__)
    // Eight pixels must remain so that the two groups of four do not overlap. With width 10 one
    // pass trades pixels 0..3 with 6..9, and std::reverse below finishes 4..5.
    while (hi - lo >= 8) {
        hi -= 4;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<__m128i*>(lo));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<__m128i*>(hi));
        // Both groups are loaded before either is stored, since each overwrites the other's place.
        // The selector 0x1b reverses the four pixels within a group.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), _mm_shuffle_epi32(b, 0x1b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), _mm_shuffle_epi32(a, 0x1b));
        lo += 4;
    }
#endif
    std::reverse(lo, hi);
}

namespace {

uint32_t* Bits(QImage& img) { return reinterpret_cast<uint32_t*>(img.bits()); }
const uint32_t* Bits(const QImage& img) { return reinterpret_cast<const uint32_t*>(img.constBits()); }
qsizetype Stride(const QImage& img) { return img.bytesPerLine() / 4; }

// Runs fn(first, last, slot) over bands of the rows first..last of a pass
// over `pixels` pixels.
template <typename Fn>
void InRowBands(int first, int last, int64_t pixels, EffectContext::Buffers& buf, Fn&& fn) {
    const BandPlan plan = PlanBands(first, last, pixels);
    // The scratch slots must exist before the bands start: growing the vector while threads hold
    // references into it would invalidate them.
    buf.Prepare(plan);
    RunInBands(plan, [&](const Band& band, BandTicker&) { fn(band.first, band.last, band.slot); });
}

int64_t Area(const QImage& img) { return int64_t(img.width()) * img.height(); }

void FlipHorizontal(QImage& img, EffectContext::Buffers& buf) {
    // Taken once before the bands run, because bits() detaches a shared QImage; the threads then
    // write through one settled pointer.
    uint32_t* base = Bits(img);
    InRowBands(0, img.height() - 1, Area(img), buf, [&](int y0, int y1, int) {
        for (int y = y0; y <= y1; ++y) ReverseRow(base + y * Stride(img), img.width());
    });
}

// Rows y and h - 1 - y trade places; the bands are of the upper rows.
void FlipVertical(QImage& img, EffectContext::Buffers& buf) {
    const size_t bytes = size_t(img.width()) * 4;
    uint32_t* base = Bits(img);
    const int h = img.height();
    // An odd height leaves the middle row alone: with h = 5 the rows 0..1 trade with 4..3. Each
    // pair belongs to one upper row, so no two bands touch the same row.
    InRowBands(0, h / 2 - 1, Area(img), buf, [&](int y0, int y1, int slot) {
        std::vector<uint32_t>& row = buf.For(slot).row;
        row.resize(size_t(img.width()));
        for (int y = y0; y <= y1; ++y) {
            uint32_t* a = base + y * Stride(img);
            uint32_t* b = base + (h - 1 - y) * Stride(img);
            std::memcpy(row.data(), a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, row.data(), bytes);
        }
    });
}

void Invert(QImage& img, Color back, EffectContext::Buffers& buf) {
    // The top byte is left out of the mask, so the alpha byte keeps its value. A second call with
    // the same color restores the picture; mask 0xffffff turns 0x102030 into 0xefdfcf and back.
    const uint32_t mask = ToRgb32(back) & 0x00ffffffu;
    uint32_t* base = Bits(img);
    const int w = img.width();
    InRowBands(0, img.height() - 1, Area(img), buf, [&](int y0, int y1, int) {
        for (int y = y0; y <= y1; ++y) {
            uint32_t* p = base + y * Stride(img);
            int x = 0;
#if defined(__SSE2__)
            const __m128i m = _mm_set1_epi32(int(mask));
            for (; x + 4 <= w; x += 4) {
                __m128i* q = reinterpret_cast<__m128i*>(p + x);
                _mm_storeu_si128(q, _mm_xor_si128(_mm_loadu_si128(q), m));
            }
#endif
            for (; x < w; ++x) p[x] ^= mask;
        }
    });
}

// Plain stretch: target pixel (x, y) shows the source pixel under its centre,
// floor((2x + 1) * sw / (2 tw)), and likewise for y.
// A target row showing the same source row as the one above it is a copy
// of that row (within a band).
void Stretch(const QImage& src, QImage& dst, EffectContext::Buffers& buf) {
    const int sw = src.width(), sh = src.height(), tw = dst.width(), th = dst.height();
    std::vector<int>& map = buf.map;
    map.resize(size_t(tw));
    // Filled before the bands start and only read by them. The 64-bit products avoid overflow, and
    // the result stays below sw as 2x + 1 < 2 tw. Shrinking 4 columns to 2 picks 1 and 3;
    // enlarging 2 to 4 gives 0, 0, 1, 1.
    for (int x = 0; x < tw; ++x) map[size_t(x)] = int((int64_t(2) * x + 1) * sw / (int64_t(2) * tw));
    const uint32_t* s = Bits(src);
    uint32_t* d = Bits(dst);
    InRowBands(0, th - 1, Area(dst), buf, [&](int y0, int y1, int) {
        // Starts at -1 in each band so that its first row is computed, never copied from the row
        // above, which another thread may not have written yet.
        int lastSy = -1;
        for (int y = y0; y <= y1; ++y) {
            const int sy = int((int64_t(2) * y + 1) * sh / (int64_t(2) * th));
            uint32_t* out = d + y * Stride(dst);
            if (sy == lastSy) {
                std::memcpy(out, out - Stride(dst), size_t(tw) * 4);
                continue;
            }
            lastSy = sy;
            const uint32_t* in = s + sy * Stride(src);
            // At equal widths the map is the identity, so the whole row can be copied.
            if (tw == sw) {
                std::memcpy(out, in, size_t(tw) * 4);
                continue;
            }
            for (int x = 0; x < tw; ++x) out[x] = in[map[size_t(x)]];
        }
    });
}

}  // namespace

// Changes target in place, or replaces it when the size changes. A null picture is left as it is;
// an unknown effect changes no pixels beyond the format conversion.
void EffectPicture(int effect, QImage& target, Color backColor, int border, const EffectSettings& settings,
                   EffectContext& context) {
    if (target.isNull()) return;
    // The pixel loops here address the picture as 32-bit values, so other formats are converted
    // first.
    if (target.format() != QImage::Format_RGB32) target = target.convertToFormat(QImage::Format_RGB32);
    EffectContext::Buffers& buf = context.buffers();
    switch (effect) {
    case kEffectFlipHorizontal:
        FlipHorizontal(target, buf);
        break;
    case kEffectFlipVertical:
        FlipVertical(target, buf);
        break;
    case kEffectResize: {
        const QSize size = ResizedPictureSize(target.size(), border, settings.ResizeFactorX, settings.ResizeFactorY);
        // The buffer from Take has no defined content, which is fine as Stretch writes every
        // pixel. Target must stay the source until Replace swaps the two and hands the old buffer
        // on for reuse.
        QImage out = buf.Take(size.width(), size.height());
        Stretch(target, out, buf);
        buf.Replace(target, out);
        break;
    }
    case kEffectRotate:
        RotatePicture(target, backColor, settings.RotateAngle, settings.RotateClockwise, context);
        break;
    case kEffectInvert:
        // For the inversion the back color serves as the XOR mask, so a black one changes nothing.
        Invert(target, backColor, buf);
        break;
    default:
        break;
    }
}

}  // namespace qp
