// The filter engine. Every filter is defined per pixel (see the header); the
// code below computes the same values row by row on the scanlines, four
// pixels at a time (eight or sixteen where the processor has AVX2, see
// filterAvx2.h), and falls back to the per-pixel form at the picture's last
// column and row, where samples lie outside.
#include "imageops/mdlFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imageops/filterAvx2.h"
#include "imageops/rowBands.h"
#include "platform/units.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qp {

struct FilterContext::Buffers {
    // Scratch of one thread working bands of a pass.
    struct Slot {
        std::vector<uint32_t> rows;     // the grid's last rows, before they were written
        std::vector<uint16_t> rowSums;  // Blur: three-row channel sums of one row
        std::vector<uint32_t> strip;    // Crease, Wave: the grid columns of a strip
    };
    std::vector<Slot> perThread;  // by thread number (BandPlan::threads of them)
    std::vector<uint32_t> edges;  // the rows next to each band, taken before the bands start

    Slot& For(int slot) { return perThread[size_t(slot)]; }
    void Prepare(const BandPlan& plan) {
        if (perThread.size() < size_t(plan.threads)) perThread.resize(size_t(plan.threads));
    }
};

FilterContext::FilterContext() : buffers_(std::make_unique<Buffers>()) {}
FilterContext::~FilterContext() = default;

std::optional<FilterArea> FilterBrushArea(int x, int y, int dotSize) {
    const FilterArea a{x - dotSize, y - dotSize, x + dotSize, y + dotSize};
    if (a.x2 < 0 || a.y2 < 0) return std::nullopt;
    return a;
}

bool IsSmallArea(const FilterArea& a) {
    return int64_t(a.x2 - a.x1) * int64_t(a.y2 - a.y1) < 256;
}

QString RetrievingProgressText(int percent) {
    return QStringLiteral("Retrieving color information... (%1% complete)").arg(percent);
}
QString FilteringProgressText(int percent) {
    return QStringLiteral("Filtering... (%1% complete)").arg(percent);
}

namespace {

constexpr uint32_t kAlpha = 0xff000000u;

// The picture's pixels: row y starts at bits + y * stride.
struct Pixels {
    uint32_t* bits;
    qsizetype stride;
    int w, h;
    uint32_t* Row(int y) const { return bits + y * stride; }
};

// The sample grid: the area's pixels as they were before the filter ran.
// Rows are worked from top to bottom and every grid filter reads at most two
// rows above or below the one it writes, so the grid keeps copies of the
// last three rows taken (Take, before a row is written) and reads every
// later row from the picture, where it is still unchanged. Columns x0..lastX
// of the area lie inside the picture; columns and rows beyond the picture
// read -1.
//
// Worked in bands, each band has a grid of its own for its rows top..bottom;
// the two rows above and below them belong to other bands, which may have
// written them already, so they are read from copies taken before any band
// started (BandEdges).
class Grid {
public:
    static constexpr int kEdgeRows = 4;  // top - 2, top - 1, bottom + 1, bottom + 2

    Grid(const Pixels& px, int x0, int lastX, std::vector<uint32_t>& buf)
        : px_(px), x0_(x0), cols_(std::max(0, lastX - x0 + 1)) {
        if (buf.size() < size_t(kKept) * size_t(cols_)) buf.resize(size_t(kKept) * size_t(cols_));
        kept_ = buf.data();
    }
    // Limits the grid to the band top..bottom, whose neighbour rows are in
    // edges (kEdgeRows rows of the grid's width, see BandEdges).
    void SetBand(int top, int bottom, const uint32_t* edges) {
        top_ = top, bottom_ = bottom, edges_ = edges;
    }
    int x0() const { return x0_; }
    // Keeps row y as it is now; call before the row is written.
    void Take(int y) {
        if (y >= px_.h || cols_ == 0) return;
        const int slot = y % kKept;
        std::memcpy(kept_ + size_t(slot) * size_t(cols_), px_.Row(y) + x0_, size_t(cols_) * 4);
        keptRow_[slot] = y;
    }
    // Row y (inside the picture) from column x0 on.
    const uint32_t* Row(int y) const {
        if (y < top_) return edges_ + size_t(y - top_ + 2) * size_t(cols_);
        if (y > bottom_) return edges_ + size_t(y - bottom_ + 1) * size_t(cols_);
        const int slot = y % kKept;
        return keptRow_[slot] == y ? kept_ + size_t(slot) * size_t(cols_) : px_.Row(y) + x0_;
    }
    // Pixel (x, y) of the area (x >= x0) as a color.
    Color At(int x, int y) const {
        if (x >= px_.w || y >= px_.h) return -1;
        return FromRgb32(Row(y)[x - x0_]);
    }

private:
    static constexpr int kKept = 3;
    Pixels px_;
    int x0_, cols_;
    uint32_t* kept_ = nullptr;
    int keptRow_[kKept] = {-1, -1, -1};
    int top_ = INT32_MIN, bottom_ = INT32_MAX;
    const uint32_t* edges_ = nullptr;
};

struct Rgb {
    int r, g, b;
};
// Channels of a color; the invalid color -1 gives red -1, green 0, blue 0.
inline Rgb SplitRGB(Color c) { return {c % 256, (c / 256) % 256, c / 65536}; }

// Composes channels (never negative) into an RGB32 pixel, clamping at 255.
inline uint32_t Compose(int r, int g, int b) {
    return kAlpha | uint32_t(std::min(r, 255)) << 16 | uint32_t(std::min(g, 255)) << 8 |
           uint32_t(std::min(b, 255));
}

// Round half to even of v / d for v >= 0, d > 0.
inline int RoundDiv(int v, int d) {
    const int q = v / d, rem2 = 2 * (v % d);
    return q + ((rem2 > d || (rem2 == d && (q & 1))) ? 1 : 0);
}

// Status texts of one phase, each sent once when its percentage changes.
class Progress {
public:
    Progress(const ProgressFn& fn, bool show, bool retrieving, int x2)
        : fn_(show && fn ? &fn : nullptr), retrieving_(retrieving), x2_(x2) {}
    bool Shown() const { return fn_ != nullptr; }
    // Reports columns from..to (inclusive) as finished; columns already
    // reported are not reported again.
    void Columns(int from, int to) {
        if (!fn_) return;
        for (int x = std::max(from, reported_ + 1); x <= to; ++x) {
            reported_ = x;
            const int p = x2_ == 0 ? 100 : int(int64_t(x) * 100 / x2_);
            if (p == last_) continue;
            last_ = p;
            (*fn_)(retrieving_ ? FilterProgress{5, p, RetrievingProgressText(p)}
                               : FilterProgress{4, p, FilteringProgressText(p)});
        }
    }

    // A pass over columns from..to that works row by row has finished `done`
    // of its `total` rows: the same share of its columns is reported, so the
    // status bar counts up while the pass runs rather than all at its end.
    void Rows(int from, int to, int64_t done, int64_t total) {
        if (!fn_ || total <= 0) return;
        Columns(from, from + int((int64_t(to) - from + 1) * done / total) - 1);
    }

private:
    const ProgressFn* fn_;
    bool retrieving_;
    int x2_;
    int last_ = INT32_MIN;
    int reported_ = INT32_MIN;
};

// The kernels run over whole rows (row segments as long as possible keep
// the memory streaming), so all columns of a pass finish together; while the
// rows go by, the pass reports its columns in proportion (Progress::Rows).
template <typename Fn>
void ForColumns(int from, int to, Fn&& fn) {
    if (from <= to) fn(from, to);
}

// Copies, for every band of the plan (rows), the rows next to it that other
// bands write: top - 2, top - 1, bottom + 1 and bottom + 2, columns
// x0..lastX, where they lie inside the picture. Returns the copies, band k's
// at k x Grid::kEdgeRows rows; none when the pass has a single band.
const uint32_t* BandEdges(const Pixels& px, const BandPlan& plan, int x0, int lastX, std::vector<uint32_t>& buf) {
    if (plan.count <= 1) return nullptr;
    const size_t cols = size_t(std::max(0, lastX - x0 + 1));
    const size_t size = size_t(plan.count) * Grid::kEdgeRows * cols;
    if (buf.size() < size) buf.resize(size);
    for (int k = 0; k < plan.count; ++k) {
        const int top = plan.Start(k), bottom = plan.Start(k + 1) - 1;
        const int rows[Grid::kEdgeRows] = {top - 2, top - 1, bottom + 1, bottom + 2};
        for (int e = 0; e < Grid::kEdgeRows; ++e)
            if (rows[e] >= 0 && rows[e] < px.h && cols > 0)
                std::memcpy(buf.data() + (size_t(k) * Grid::kEdgeRows + size_t(e)) * cols, px.Row(rows[e]) + x0,
                            cols * 4);
    }
    return buf.data();
}

// Runs body(grid, band, ticker) over bands of the rows ya..yb, each
// band with a grid of its own over columns x0..lastX; the finished rows are
// reported as progress of columns from..to.
template <typename Body>
void RunGridBands(const Pixels& px, FilterContext::Buffers& buf, int x0, int lastX, int ya, int yb, int from,
                  int to, Progress& progress, Body&& body) {
    const int64_t rows = int64_t(yb) - ya + 1;
    const BandPlan plan = PlanBands(ya, yb, int64_t(std::max(0, lastX - x0 + 1)) * std::max<int64_t>(rows, 0));
    buf.Prepare(plan);
    const uint32_t* edges = BandEdges(px, plan, x0, lastX, buf.edges);
    const size_t edgeSize = size_t(Grid::kEdgeRows) * size_t(std::max(0, lastX - x0 + 1));
    RunInBands(
        plan,
        [&](const Band& band, BandTicker& ticker) {
            Grid g(px, x0, lastX, buf.For(band.slot).rows);
            if (edges) g.SetBand(band.first, band.last, edges + size_t(band.index) * edgeSize);
            body(g, band, ticker);
        },
        progress.Shown() ? BandReportFn([&](int64_t done) { progress.Rows(from, to, done, rows); })
                         : BandReportFn());
    progress.Columns(from, to);
}

// ---------------------------------------------------------------------------
// Pointwise filters: the new color depends on the pixel alone.

struct BlackWhiteOp {
    uint32_t operator()(uint32_t p) const {
        const bool white = (p & 0xc00000u) == 0xc00000u || (p & 0xc000u) == 0xc000u ||
                           (p & 0xc0u) == 0xc0u;
        return white ? 0xffffffffu : kAlpha;
    }
#if defined(__SSE2__)
    __m128i operator()(__m128i v) const {
        const __m128i high = _mm_set1_epi32(0x00c0c0c0);
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(v, high), high),
                                          _mm_set1_epi32(0x00ffffff));
        const __m128i black = _mm_cmpeq_epi32(hit, _mm_setzero_si128());
        return _mm_or_si128(_mm_andnot_si128(black, _mm_set1_epi32(0x00ffffff)),
                            _mm_set1_epi32(int(kAlpha)));
    }
#endif
};

// Brightness (|c + s|) and Darkness (|c - s|) on each channel, clamped at 255.
struct ShiftOp {
    int s;
    bool up;
    uint32_t operator()(uint32_t p) const {
        const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
        return up ? Compose(r + s, g + s, b + s) : Compose(std::abs(r - s), std::abs(g - s), std::abs(b - s));
    }
#if defined(__SSE2__)
    __m128i operator()(__m128i v) const {
        const __m128i sv = _mm_set1_epi32(s * 0x010101);
        if (up) return _mm_adds_epu8(v, sv);
        return _mm_or_si128(_mm_or_si128(_mm_subs_epu8(v, sv), _mm_subs_epu8(sv, v)),
                            _mm_set1_epi32(int(kAlpha)));
    }
#endif
};

// Grayscale: g = nearest(0.32 r + 0.32 g + 0.32 b). 0.32 x (r + g + b) is a
// multiple of 0.04 and never comes near a half, so in integers this is
// floor((32 (r + g + b) + 50) / 100); the single-precision weight gives the
// same values.
struct GrayscaleOp {
    static int Wide(uint32_t* p, int n) { return avx2::GrayscaleSpan(p, n); }
    uint32_t operator()(uint32_t p) const {
        const int s = int(p >> 16 & 0xff) + int(p >> 8 & 0xff) + int(p & 0xff);
        const uint32_t g = uint32_t((32 * s + 50) / 100);
        return kAlpha | g * 0x010101u;
    }
#if defined(__SSE2__)
    __m128i operator()(__m128i v) const {
        const __m128i m = _mm_set1_epi32(0xff);
        const __m128i s = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(v, m), _mm_and_si128(_mm_srli_epi32(v, 8), m)),
                                        _mm_and_si128(_mm_srli_epi32(v, 16), m));
        const __m128i x = _mm_add_epi32(_mm_slli_epi32(s, 5), _mm_set1_epi32(50));  // <= 24530
        // floor(x / 100) = (x * 20972) >> 21 for x <= 24530 (16-bit product via madd).
        const __m128i g = _mm_srli_epi32(_mm_madd_epi16(x, _mm_set1_epi32(20972)), 21);
        return _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)),
                            _mm_or_si128(_mm_slli_epi32(g, 16), _mm_set1_epi32(int(kAlpha))));
    }
#endif
};

// Gray Black & White: three tinting steps, each nearest(|product| / 256).
struct GrayBlackWhiteOp {
    static int Wide(uint32_t* p, int n) { return avx2::GrayBlackWhiteSpan(p, n); }
    static int Div256(int v) {  // nearest(|v| / 256)
        v = std::abs(v);
        const int q = v >> 8, rem = v & 255;
        return q + ((rem > 128 || (rem == 128 && (q & 1))) ? 1 : 0);
    }
    uint32_t operator()(uint32_t p) const {
        const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
        const int r1 = Div256(r * (2 * g + r - b));
        const int g1 = Div256(r1 * (2 * b + r1 - g));
        const int b1 = Div256(g1 * (2 * b + r1 - g1));
        const int sum = std::min(r1, 255) + std::min(g1, 255) + std::min(b1, 255);
        const uint32_t m = uint32_t((sum + 1) / 3);  // nearest(sum / 3): never a half
        return kAlpha | m * 0x010101u;
    }
#if defined(__SSE2__)
    // Lanes hold 32-bit values; every factor fits 16 bits, so madd with a
    // zero upper half gives the exact 32-bit product.
    static __m128i Mul(__m128i a, __m128i b) {
        const __m128i lo = _mm_set1_epi32(0xffff);
        return _mm_madd_epi16(_mm_and_si128(a, lo), _mm_and_si128(b, lo));
    }
    static __m128i Abs(__m128i v) {
        const __m128i sign = _mm_srai_epi32(v, 31);
        return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    }
    static __m128i Div256(__m128i v) {
        v = Abs(v);
        const __m128i q = _mm_srli_epi32(v, 8);
        const __m128i rem = _mm_and_si128(v, _mm_set1_epi32(255));
        const __m128i c128 = _mm_set1_epi32(128);
        const __m128i up = _mm_or_si128(_mm_cmpgt_epi32(rem, c128),
                                        _mm_and_si128(_mm_cmpeq_epi32(rem, c128),
                                                      _mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)),
                                                                      _mm_set1_epi32(1))));
        return _mm_sub_epi32(q, up);
    }
    static __m128i Min255(__m128i v) {
        const __m128i c = _mm_set1_epi32(255);
        const __m128i over = _mm_cmpgt_epi32(v, c);
        return _mm_or_si128(_mm_and_si128(over, c), _mm_andnot_si128(over, v));
    }
    __m128i operator()(__m128i v) const {
        const __m128i m = _mm_set1_epi32(0xff);
        const __m128i b = _mm_and_si128(v, m);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), m);
        const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 16), m);
        const __m128i b2 = _mm_add_epi32(b, b);
        const __m128i r1 = Div256(Mul(r, _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(g, g), r), b)));
        const __m128i g1 = Div256(Mul(r1, _mm_sub_epi32(_mm_add_epi32(b2, r1), g)));
        const __m128i b1 = Div256(Mul(g1, _mm_sub_epi32(_mm_add_epi32(b2, r1), g1)));
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(Min255(r1), Min255(g1)), Min255(b1));
        // floor((sum + 1) / 3) = ((sum + 1) * 21846) >> 16 for sum + 1 <= 766
        const __m128i mm = _mm_srli_epi32(_mm_madd_epi16(_mm_add_epi32(sum, _mm_set1_epi32(1)),
                                                         _mm_set1_epi32(21846)), 16);
        return _mm_or_si128(_mm_or_si128(mm, _mm_slli_epi32(mm, 8)),
                            _mm_or_si128(_mm_slli_epi32(mm, 16), _mm_set1_epi32(int(kAlpha))));
    }
#endif
};

// Replace Colors: exactly the from color becomes the to color.
struct ReplaceOp {
    uint32_t from, to;
    uint32_t operator()(uint32_t p) const { return (p | kAlpha) == from ? to : p; }
#if defined(__SSE2__)
    __m128i operator()(__m128i v) const {
        const __m128i hit = _mm_cmpeq_epi32(_mm_or_si128(v, _mm_set1_epi32(int(kAlpha))),
                                            _mm_set1_epi32(int(from)));
        return _mm_or_si128(_mm_and_si128(hit, _mm_set1_epi32(int(to))), _mm_andnot_si128(hit, v));
    }
#endif
};

template <typename Op>
void ApplySpan(uint32_t* p, int n, const Op& op) {
    int i = 0;
    if constexpr (requires { Op::Wide(p, n); })
        if (avx2::Available()) i = Op::Wide(p, n);
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128i* q = reinterpret_cast<__m128i*>(p + i);
        _mm_storeu_si128(q, op(_mm_loadu_si128(q)));
    }
#endif
    for (; i < n; ++i) p[i] = op(p[i]);
}

// Columns x1..x2, rows y1..y2 of the area; outside pixels are skipped (their
// write would be dropped).
template <typename Op>
void RunPointwise(const Pixels& px, const FilterArea& a, Progress& progress, const Op& op) {
    const int cy1 = std::max(a.y1, 0), cy2 = std::min(a.y2, px.h - 1);
    ForColumns(a.x1, a.x2, [&](int bx1, int bx2) {
        const int from = std::max(bx1, 0), to = std::min(bx2, px.w - 1);
        const int64_t rows = int64_t(cy2) - cy1 + 1;
        if (from <= to && rows > 0)
            RunInBands(
                PlanBands(cy1, cy2, int64_t(to - from + 1) * rows),
                [&](const Band& band, BandTicker& ticker) {
                    for (int y = band.first; y <= band.last; ++y) {
                        ApplySpan(px.Row(y) + from, to - from + 1, op);
                        ticker.Done(1);
                    }
                },
                progress.Shown() ? BandReportFn([&](int64_t done) { progress.Rows(bx1, bx2, done, rows); })
                                 : BandReportFn());
        progress.Columns(bx1, bx2);
    });
}

// ---------------------------------------------------------------------------
// Grid filters.

// Blur, per pixel: each channel nearest(|sum of the 3 x 3 block| / 10).
uint32_t BlurPixel(const Grid& g, int x, int y) {
    int r = 0, gr = 0, b = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const Rgb c = SplitRGB(g.At(x + dx, y + dy));
            r += c.r;
            gr += c.g;
            b += c.b;
        }
    return Compose(RoundDiv(std::abs(r), 10), RoundDiv(std::abs(gr), 10), RoundDiv(std::abs(b), 10));
}

// Blur of row y, columns xa..xb, all of whose samples lie inside the picture.
void BlurRow(const Grid& g, uint32_t* out, int y, int xa, int xb, std::vector<uint16_t>& sums) {
    const int first = xa - 1, count = xb - xa + 3;  // sums of columns xa-1..xb+1
    const uint32_t* rows[3] = {g.Row(y - 1) + (first - g.x0()), g.Row(y) + (first - g.x0()),
                               g.Row(y + 1) + (first - g.x0())};
    if (sums.size() < size_t(count) * 4 + 8) sums.resize(size_t(count) * 4 + 8);
    uint16_t* s = sums.data();
    const bool wide = avx2::Available();
    int i = wide ? avx2::ColumnSums(rows, count, s) : 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        __m128i lo = zero, hi = zero;
        for (const uint32_t* row : rows) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + 4 * i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + 4 * i + 8), hi);
    }
#endif
    for (; i < count; ++i)
        for (int c = 0; c < 4; ++c) {
            const int shift = 8 * c;
            s[4 * i + c] = uint16_t((rows[0][i] >> shift & 0xff) + (rows[1][i] >> shift & 0xff) +
                                    (rows[2][i] >> shift & 0xff));
        }
    // Output column x uses sums x-1, x, x+1, that is entries x-xa .. x-xa+2.
    const int n = xb - xa + 1;
    int k = wide ? avx2::BlurFromSums(s, out + xa, n) : 0;
#if defined(__SSE2__)
    const __m128i ten = _mm_set1_epi16(10), five = _mm_set1_epi16(5), one = _mm_set1_epi16(1);
    auto div10 = [&](__m128i v) {
        const __m128i q = _mm_mulhi_epu16(v, _mm_set1_epi16(6554));  // floor(v / 10), v <= 2295
        const __m128i rem = _mm_sub_epi16(v, _mm_mullo_epi16(q, ten));
        const __m128i up = _mm_or_si128(_mm_cmpgt_epi16(rem, five),
                                        _mm_and_si128(_mm_cmpeq_epi16(rem, five),
                                                      _mm_cmpeq_epi16(_mm_and_si128(q, one), one)));
        return _mm_sub_epi16(q, up);
    };
    auto sum3 = [&](int at) {  // two output pixels starting at entry at
        const uint16_t* p = s + 4 * at;
        return _mm_add_epi16(_mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4))),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
    };
    for (; k + 4 <= n; k += 4) {
        const __m128i v = _mm_packus_epi16(div10(sum3(k)), div10(sum3(k + 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + xa + k), _mm_or_si128(v, _mm_set1_epi32(int(kAlpha))));
    }
#endif
    for (; k < n; ++k) {
        int ch[3];
        for (int c = 0; c < 3; ++c) ch[c] = RoundDiv(s[4 * k + c] + s[4 * k + 4 + c] + s[4 * k + 8 + c], 10);
        out[xa + k] = kAlpha | uint32_t(ch[2]) << 16 | uint32_t(ch[1]) << 8 | uint32_t(ch[0]);
    }
}

// Emboss, per pixel: each channel |c(x, y) - c(x + 1, y + 1) - 128|.
uint32_t EmbossPixel(const Grid& g, int x, int y) {
    const Rgb a = SplitRGB(g.At(x, y)), b = SplitRGB(g.At(x + 1, y + 1));
    return Compose(std::abs(a.r - b.r - 128), std::abs(a.g - b.g - 128), std::abs(a.b - b.b - 128));
}

void EmbossRow(const Grid& g, uint32_t* out, int y, int xa, int xb) {
    // a: row y from column xa; b: row y + 1 from column xa + 1
    const uint32_t* a = g.Row(y) + (xa - g.x0());
    const uint32_t* b = g.Row(y + 1) + (xa + 1 - g.x0());
    int x = xa;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
    auto channel = [&](__m128i p, __m128i q) {
        const __m128i d = _mm_sub_epi16(_mm_sub_epi16(p, q), c128);
        return _mm_max_epi16(d, _mm_sub_epi16(zero, d));
    };
    for (; x + 3 <= xb; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + (x - xa)));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + (x - xa)));
        const __m128i v = _mm_packus_epi16(channel(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero)),
                                           channel(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(v, _mm_set1_epi32(int(kAlpha))));
    }
#endif
    for (; x <= xb; ++x) out[x] = EmbossPixel(g, x, y);
}

// Sharpen (factor 0.5) and Snow (factor 24), per pixel: each channel
// |nearest(v + f (v - u))|, v at (x, y), u at (x - 1, y - 1).
uint32_t SharpenPixel(const Grid& g, int x, int y, bool snow) {
    const Rgb v = SplitRGB(g.At(x, y)), u = SplitRGB(g.At(x - 1, y - 1));
    auto ch = [&](int vv, int uu) {
        return snow ? std::abs(25 * vv - 24 * uu) : std::abs(int(RoundHalfEven((3.0 * vv - uu) / 2)));
    };
    return Compose(ch(v.r, u.r), ch(v.g, u.g), ch(v.b, u.b));
}

void SharpenRow(const Grid& g, uint32_t* out, int y, int xa, int xb, bool snow) {
    // v: row y from column xa; u: row y - 1 from column xa - 1
    const uint32_t* v = g.Row(y) + (xa - g.x0());
    const uint32_t* u = g.Row(y - 1) + (xa - 1 - g.x0());
    int x = xa;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    auto channel = [&](__m128i p, __m128i q) {
        __m128i t;
        if (snow) {
            t = _mm_sub_epi16(_mm_mullo_epi16(p, _mm_set1_epi16(25)), _mm_mullo_epi16(q, _mm_set1_epi16(24)));
        } else {
            const __m128i t3 = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(p, p), p), q);
            const __m128i half = _mm_srai_epi16(t3, 1);  // floor(t3 / 2)
            // an odd t3 is a half: round to the even neighbour
            t = _mm_add_epi16(half, _mm_and_si128(_mm_and_si128(t3, one), _mm_and_si128(half, one)));
        }
        return _mm_max_epi16(t, _mm_sub_epi16(zero, t));
    };
    for (; x + 3 <= xb; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + (x - xa)));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + (x - xa)));
        const __m128i r = _mm_packus_epi16(channel(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero)),
                                           channel(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(r, _mm_set1_epi32(int(kAlpha))));
    }
#endif
    for (; x <= xb; ++x) out[x] = SharpenPixel(g, x, y, snow);
}

// Runs a neighbourhood filter over columns xa..xb and rows ya..yb (already
// limited to pixels inside the picture), with a grid over columns
// x0..lastX. Rows and columns up to fastX / fastY have all their samples
// inside the picture and take the row kernel row(grid, out, y, from, to,
// scratch); the rest is computed per pixel, pixel(grid, x, y).
template <typename RowFn, typename PixelFn>
void RunNeighbourhood(const Pixels& px, FilterContext::Buffers& buf, int x0, int lastX, int xa, int xb, int ya,
                      int yb, int fastX, int fastY, int progressShift, Progress& progress, RowFn&& row,
                      PixelFn&& pixel) {
    ForColumns(xa, xb, [&](int bx1, int bx2) {
        RunGridBands(px, buf, x0, lastX, ya, yb, bx1 + progressShift, bx2 + progressShift, progress,
                     [&](Grid& g, const Band& band, BandTicker& ticker) {
                         FilterContext::Buffers::Slot& scratch = buf.For(band.slot);
                         for (int y = band.first; y <= band.last; ++y) {
                             g.Take(y);
                             uint32_t* out = px.Row(y);
                             int x = bx1;
                             if (y <= fastY && bx1 <= std::min(bx2, fastX)) {
                                 row(g, out, y, bx1, std::min(bx2, fastX), scratch);
                                 x = std::min(bx2, fastX) + 1;
                             }
                             for (; x <= bx2; ++x) out[x] = pixel(g, x, y);
                             ticker.Done(1);
                         }
                     });
    });
}

// Diffuse: red from (x, y + a), green from (x + b, y), blue from (x + c, y + e),
// the offsets from four draws per pixel. Pixels are numbered column by column
// (x outer, y inner) from the inner square's corner; pixel k takes draws
// 4k .. 4k + 3 (one generator step) as a, b, e, c. The draws depend on the
// pixel's place alone, so bands of rows take the same draws as one pass.
void Diffuse(const Pixels& px, FilterContext::Buffers& buf, int gridX0, int gridLastX, int xa, int xb, int ya,
             int yb, uint64_t seed, Progress& progress) {
    const int64_t rows = int64_t(yb) - ya + 1;
    constexpr int kChunk = 256;
    const bool wide = avx2::Available();
    ForColumns(xa, xb, [&](int bx1, int bx2) {
        RunGridBands(px, buf, gridX0, gridLastX, ya, yb, bx1 + 3, bx2 + 3, progress,
                     [&](Grid& g, const Band& band, BandTicker& ticker) {
            uint8_t offsets[4 * kChunk];
            for (int y = band.first; y <= band.last; ++y) {
                g.Take(y);
                uint32_t* out = px.Row(y);
                const uint32_t* near[5];  // grid rows y - 2 .. y + 2
                for (int d = 0; d < 5; ++d) near[d] = g.Row(y + d - 2);
                const uint64_t k0 = uint64_t((bx1 - xa) * rows + (y - ya));
                for (int x0 = bx1; x0 <= bx2; x0 += kChunk) {
                    const int n = std::min(kChunk, bx2 - x0 + 1);
                    const uint64_t kx = k0 + uint64_t(x0 - bx1) * uint64_t(rows);
                    int p = wide ? avx2::DiffuseOffsets(seed, kx, uint64_t(rows), n, offsets) : 0;
                    for (; p < n; ++p) {
                        const uint64_t z = FilterRandom::Step(seed, kx + uint64_t(p) * uint64_t(rows));
                        for (int d = 0; d < 4; ++d)
                            offsets[4 * p + d] = uint8_t(((z >> (16 * d) & 0xffff) * 5) >> 16);
                    }
                    for (p = 0; p < n; ++p) {
                        const uint8_t* o = offsets + 4 * p;  // a, b, e, c plus 2
                        const int gx = x0 + p - g.x0();
                        out[x0 + p] = kAlpha | (near[o[0]][gx] & 0xff0000u) |
                                      (near[2][gx + o[1] - 2] & 0xff00u) | (near[o[2]][gx + o[3] - 2] & 0xffu);
                    }
                }
                ticker.Done(1);
            }
        });
    });
}

// Crease and Wave work in strips of 256 columns (a kilobyte of each row),
// in blocks of 64 rows so that the pages in use at once stay few.
constexpr int kStrip = 256, kBlock = 64;

// Moves the columns x0..x0 + n - 1 (n <= kStrip), source rows ya..lastY,
// through strip (n x (lastY - ya + 1) pixels).
void MoveStrip(const Pixels& px, int x0, int n, int ya, int lastY, double f, uint32_t* strip) {
    const int rows = lastY - ya + 1;
    // The strip's columns, each in one run: column k holds rows ya..lastY.
    auto column = [&](int k) { return strip + size_t(k) * size_t(rows); };
    for (int y0 = ya; y0 <= lastY; y0 += kBlock) {
        const int y1 = std::min(lastY, y0 + kBlock - 1);
        for (int k = 0; k < n; ++k) {
            const uint32_t* in = px.Row(y0) + x0 + k;
            uint32_t* col = column(k) + (y0 - ya);
            for (int y = 0; y <= y1 - y0; ++y) col[y] = in[y * px.stride];
        }
    }
    // Target rows of each column: lo..hi receive rows lo - shift.. of the column.
    int shift[kStrip], lo[kStrip], hi[kStrip];
    int rmin = INT32_MAX, rmax = INT32_MIN;
    for (int k = 0; k < n; ++k) {
        const int x = x0 + k;
        const double v = std::sin(double(x)) * f;
        const double sv = RoundHalfEven(v);
        shift[k] = int(sv);
        lo[k] = std::max(0, ya + shift[k]);
        hi[k] = std::min(px.h - 1, lastY + shift[k]);
        if (std::fabs(v - sv) > 0.5 - 1e-6) {
            // Near a half, nearest(v + y) may depend on y: row by row.
            for (int y = ya; y <= lastY; ++y) {
                const double t = RoundHalfEven(v + double(y));
                if (t >= 0 && t < px.h) px.Row(int(t))[x] = column(k)[y - ya];
            }
            lo[k] = 1, hi[k] = 0;
        }
        if (lo[k] <= hi[k]) rmin = std::min(rmin, lo[k]), rmax = std::max(rmax, hi[k]);
    }
    for (int r0 = rmin; r0 <= rmax; r0 += kBlock) {
        const int r1 = std::min(rmax, r0 + kBlock - 1);
        for (int k = 0; k < n; ++k) {
            const int from = std::max(r0, lo[k]), last = std::min(r1, hi[k]);
            if (from > last) continue;
            uint32_t* out = px.Row(from) + x0 + k;
            const uint32_t* in = column(k) + (from - shift[k] - ya);
            for (int r = 0; r <= last - from; ++r) out[r * px.stride] = in[r];
        }
    }
}

// Crease (f = 512) and Wave (f = 4): the pixel of row y in column x goes to
// row nearest(f sin(x) + y). Source rows beyond the picture hold the invalid
// color, whose write leaves the pixel as it was. A column reads and writes
// only its own pixels, so the grid is taken strip by strip: a strip's columns
// are laid out one after the other, then the target rows are written in
// order. A strip is wide enough that each row visit covers many cache lines.
// Bands are of columns, whole strips each.
void MoveColumns(const Pixels& px, FilterContext::Buffers& buf, int xa, int xb, int ya, int yb, double f,
                 Progress& progress) {
    const int lastY = std::min(yb, px.h - 1);  // last source row inside the picture
    const int rows = lastY - ya + 1;
    ForColumns(xa, xb, [&](int bx1, int bx2) {
        const int to = std::min(bx2, px.w - 1);
        const BandPlan plan =
            PlanBands(bx1, to, int64_t(std::max(0, to - bx1 + 1)) * std::max(0, rows), kStrip);
        buf.Prepare(plan);
        if (rows > 0)
            RunInBands(
                plan,
                [&](const Band& band, BandTicker& ticker) {
                    std::vector<uint32_t>& strip = buf.For(band.slot).strip;
                    if (strip.size() < size_t(kStrip) * size_t(rows)) strip.resize(size_t(kStrip) * size_t(rows));
                    for (int x0 = band.first; x0 <= band.last; x0 += kStrip) {
                        const int n = std::min(kStrip, band.last - x0 + 1);
                        MoveStrip(px, x0, n, ya, lastY, f, strip.data());
                        ticker.Done(n);
                    }
                },
                progress.Shown() ? BandReportFn([&](int64_t done) { progress.Columns(bx1, bx1 + int(done) - 1); })
                                 : BandReportFn());
        progress.Columns(bx1, bx2);
    });
}

}  // namespace

void FilterPicture(int filter, QImage& image, FilterArea& area, const FilterParams& params,
                   FilterContext& context, const ProgressFn& progress) {
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (area.IsWhole()) area = {0, 0, image.width(), image.height()};
    if (image.isNull()) return;
    const bool small = IsSmallArea(area);
    const Pixels px{reinterpret_cast<uint32_t*>(image.bits()), image.bytesPerLine() / 4, image.width(),
                    image.height()};
    const FilterArea& a = area;

    switch (filter) {
    case kFilterBlackWhite:
    case kFilterBrightness:
    case kFilterDarkness:
    case kFilterGrayBlackWhite:
    case kFilterGrayscale:
    case kFilterReplaceColors: {
        Progress prog(progress, !small, false, a.x2);
        const int s = small ? 2 : 32;
        switch (filter) {
        case kFilterBlackWhite: RunPointwise(px, a, prog, BlackWhiteOp{}); break;
        case kFilterBrightness: RunPointwise(px, a, prog, ShiftOp{s, true}); break;
        case kFilterDarkness: RunPointwise(px, a, prog, ShiftOp{s, false}); break;
        case kFilterGrayBlackWhite: RunPointwise(px, a, prog, GrayBlackWhiteOp{}); break;
        case kFilterGrayscale: RunPointwise(px, a, prog, GrayscaleOp{}); break;
        default: {
            // Only real colors can match a pixel; writing a value that is no
            // color (the invalid color -1) leaves the pixel as it was.
            const Color from = params.ReplaceFromColor, to = params.ReplaceToColor;
            const bool active = from >= 0 && from <= 0xffffff && to >= 0 && to <= 0xffffff;
            if (active) RunPointwise(px, a, prog, ReplaceOp{ToRgb32(from), ToRgb32(to)});
            else ForColumns(a.x1, a.x2, [&](int bx1, int bx2) { prog.Columns(bx1, bx2); });
            break;
        }
        }
        return;
    }
    case kFilterBlur:
    case kFilterCrease:
    case kFilterDiffuse:
    case kFilterEmboss:
    case kFilterSharpen:
    case kFilterSnow:
    case kFilterWave:
        break;
    default:
        return;  // no such filter (9 is the inversion effect): nothing changes
    }

    // Grid filters: the sample grid has no negative columns or rows, so the
    // area is clipped to the picture's bounds first.
    const FilterArea c{std::max(a.x1, 0), std::max(a.y1, 0), std::min(a.x2, px.w), std::min(a.y2, px.h)};
    // Reading the grid: its rows are taken as the filter goes.
    Progress(progress, !small, true, c.x2).Columns(c.x1, c.x2);
    Progress prog(progress, !small, false, c.x2);
    FilterContext::Buffers& buf = context.buffers();
    const int lastX = px.w - 1, lastY = px.h - 1;
    const int gridX0 = c.x1, gridLastX = std::min(c.x2, lastX);

    switch (filter) {
    case kFilterBlur:
        RunNeighbourhood(
            px, buf, gridX0, gridLastX, c.x1 + 1, std::min(c.x2 - 1, lastX), c.y1 + 1, std::min(c.y2 - 1, lastY),
            lastX - 1, lastY - 1, 1, prog,
            [](const Grid& g, uint32_t* out, int y, int xa, int xb, FilterContext::Buffers::Slot& scratch) {
                BlurRow(g, out, y, xa, xb, scratch.rowSums);
            },
            [](const Grid& g, int x, int y) { return BlurPixel(g, x, y); });
        break;
    case kFilterEmboss:
        RunNeighbourhood(
            px, buf, gridX0, gridLastX, c.x1, std::min(c.x2 - 1, lastX), c.y1, std::min(c.y2 - 1, lastY), lastX - 1,
            lastY - 1, 1, prog,
            [](const Grid& g, uint32_t* out, int y, int xa, int xb, FilterContext::Buffers::Slot&) {
                EmbossRow(g, out, y, xa, xb);
            },
            [](const Grid& g, int x, int y) { return EmbossPixel(g, x, y); });
        break;
    case kFilterSharpen:
    case kFilterSnow: {
        const bool snow = filter == kFilterSnow;
        RunNeighbourhood(
            px, buf, gridX0, gridLastX, c.x1 + 1, std::min(c.x2, lastX), c.y1 + 1, std::min(c.y2, lastY), lastX,
            lastY, 0, prog,
            [snow](const Grid& g, uint32_t* out, int y, int xa, int xb, FilterContext::Buffers::Slot&) {
                SharpenRow(g, out, y, xa, xb, snow);
            },
            [snow](const Grid& g, int x, int y) { return SharpenPixel(g, x, y, snow); });
        if (c.x2 > lastX) prog.Columns(lastX + 1, c.x2);  // the column beyond: writes dropped
        break;
    }
    case kFilterDiffuse:
        Diffuse(px, buf, gridX0, gridLastX, c.x1 + 2, c.x2 - 3, c.y1 + 2, c.y2 - 3, params.Seed, prog);
        break;
    case kFilterCrease:
    case kFilterWave:
        MoveColumns(px, buf, c.x1, c.x2, c.y1, c.y2, filter == kFilterCrease ? 512.0 : 4.0, prog);
        break;
    }
}

}  // namespace qp
