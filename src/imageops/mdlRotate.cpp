// RotatePicture: the turn by inverse mapping over (n + 1)^2 steps.
//
// Step (i, j) writes four target pixels at offsets (i, j), (-i, -j), (j, -i)
// and (-j, i) from the target centre, each from the source pixel at the
// offsets (l, m), (-l, -m), (m, -l), (-m, l) from the source centre, where
//   t = float(atan(j / i))  (float(pi / 2) for i = 0),
//   r = nearest(sqrt(i^2 + j^2)),
//   l = nearest(r cos(float(t + theta))), m = nearest(r sin(float(t + theta))).
// Sources outside the picture are not written.
//
// Steps with i, j >= 1 write each off-axis target pixel exactly once, so they
// may run in any order (tiles, for the caches). Only the axis pixels are
// written by more than one step; the steps with i = 0 or j = 0 are replayed
// in their order last. Instead of atan, cos and sin per step, the offsets are
// computed as r (i cos theta - j sin theta) / sqrt(i^2 + j^2) (and likewise m),
// which differs from the definition by at most r times the single-precision
// angle error; where that could change the rounding, the step is computed by
// the definition itself.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "imageops/effectBuffers.h"
#include "imageops/filterAvx2.h"
#include "imageops/mdlEffect.h"
#include "platform/units.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QP_ROTATE_AVX2 1
#endif

namespace qp {
namespace {

constexpr double kPi = 3.14159265358979;  // fifteen digits, as the turn takes it

// nearest(v), halves to even, for |v| < 2^51 in the default rounding mode:
// adding 1.5 x 2^52 leaves no fraction bits, so the sum is v rounded. The
// library call behind RoundHalfEven costs more than the rest of a step.
inline double Nearest(double v) {
    constexpr double kShift = 6755399441055744.0;
    return (v + kShift) - kShift;
}

struct Step {
    int l, m;
    bool operator==(const Step&) const = default;
};

Step ExactStep(int i, int j, float theta) {
    const float t = i == 0 ? float(kPi / 2) : float(std::atan(double(j) / double(i)));
    const double r = RoundHalfEven(std::sqrt(double(i) * i + double(j) * j));
    const float tt = t + theta;  // the sum of two single-precision angles
    return {int(RoundHalfEven(r * std::cos(double(tt)))), int(RoundHalfEven(r * std::sin(double(tt))))};
}

// Bound of |float(t + theta) - (atan2(j, i) + theta)| over all steps, in radians.
double AngleError(float theta) {
    const float mag = std::fabs(theta) + 1.6f;
    const double ulp = double(std::nextafter(mag, std::numeric_limits<float>::infinity())) - double(mag);
    return std::ldexp(1.0, -24) + ulp + 1e-12;
}

struct Geometry {
    const uint32_t* src;
    qsizetype sstride;
    int sw, sh;
    uint32_t* dst;
    qsizetype dstride;
    int tw, th;
    int a, b;    // source centre
    int cx, cy;  // target centre with the quarter-turn offsets
    int n;
    uint32_t back;

    // Writes the source pixel (sx, sy) at (tx, ty); a source outside the
    // picture leaves the target as it is, or with orBack writes background.
    void Put(int tx, int ty, int sx, int sy, bool orBack) const {
        if (unsigned(tx) >= unsigned(tw) || unsigned(ty) >= unsigned(th)) return;
        if (unsigned(sx) < unsigned(sw) && unsigned(sy) < unsigned(sh))
            dst[ty * dstride + tx] = src[sy * sstride + sx];
        else if (orBack)
            dst[ty * dstride + tx] = back;
    }
    void WriteStep(int i, int j, Step s, bool orBack) const {
        Put(cx + i, cy + j, a + s.l, b + s.m, orBack);
        Put(cx - i, cy - j, a - s.l, b - s.m, orBack);
        Put(cx + j, cy - i, a + s.m, b - s.l, orBack);
        Put(cx - j, cy + i, a - s.m, b + s.l, orBack);
    }
};

// Where a tile of steps (i0..i1, j0..j1) reads and writes, per quadrant q
// (offsets (l, m), (-l, -m), (m, -l), (-m, l)): boxes of source and target
// pixels (x0, x1, y0, y1, inclusive). The source boxes come from the tile's
// corners, where the unrounded offsets are extreme, widened by two pixels
// for the rounding of the radius and of the offsets.
struct TileBoxes {
    int source[4][4];
    int target[4][4];
};

TileBoxes BoxesOf(const Geometry& G, double ct, double st, int i0, int i1, int j0, int j1) {
    double lmin = 1e18, lmax = -1e18, mmin = 1e18, mmax = -1e18;
    for (int i : {i0, i1})
        for (int j : {j0, j1}) {
            lmin = std::min(lmin, i * ct - j * st), lmax = std::max(lmax, i * ct - j * st);
            mmin = std::min(mmin, i * st + j * ct), mmax = std::max(mmax, i * st + j * ct);
        }
    const int l0 = int(std::floor(lmin)) - 2, l1 = int(std::ceil(lmax)) + 2;
    const int m0 = int(std::floor(mmin)) - 2, m1 = int(std::ceil(mmax)) + 2;
    return {{{G.a + l0, G.a + l1, G.b + m0, G.b + m1},
             {G.a - l1, G.a - l0, G.b - m1, G.b - m0},
             {G.a + m0, G.a + m1, G.b - l1, G.b - l0},
             {G.a - m1, G.a - m0, G.b + l0, G.b + l1}},
            {{G.cx + i0, G.cx + i1, G.cy + j0, G.cy + j1},
             {G.cx - i1, G.cx - i0, G.cy - j1, G.cy - j0},
             {G.cx + j0, G.cx + j1, G.cy - i1, G.cy - i0},
             {G.cx - j1, G.cx - j0, G.cy + i0, G.cy + i1}}};
}

// n pixels of one color, four at a time.
void FillPixels(uint32_t* to, int n, uint32_t color) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(int(color));
    for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), c);
#endif
    for (; k < n; ++k) to[k] = color;
}

enum class Reach { None, Inside, Partly };
Reach ReachOf(const int box[4], int w, int h) {
    if (box[1] < 0 || box[0] >= w || box[3] < 0 || box[2] >= h) return Reach::None;
    if (box[0] >= 0 && box[1] < w && box[2] >= 0 && box[3] < h) return Reach::Inside;
    return Reach::Partly;
}

// Asks the caches for the source lines of a tile while its offsets are
// computed (rows far apart defeat the hardware's own prefetch).
void PrefetchSources(const Geometry& G, const TileBoxes& boxes) {
#if defined(__SSE2__)
    for (const auto& box : boxes.source) {
        const int x0 = std::max(0, box[0]), x1 = std::min(G.sw - 1, box[1]);
        const int y0 = std::max(0, box[2]), y1 = std::min(G.sh - 1, box[3]);
        for (int y = y0; y <= y1 && x0 <= x1; ++y) {
            const char* row = reinterpret_cast<const char*>(G.src + y * G.sstride);
            for (int x = x0 & ~15; x <= x1; x += 16) _mm_prefetch(row + 4 * x, _MM_HINT_T1);
        }
    }
#else
    (void)G, (void)boxes;
#endif
}

// The offsets of steps (i, j) for i = i0..i1 and one j, as in TurnBody's
// scalar loop (same operations in the same order, so the same doubles),
// four steps at a time. Writes l, m pairs to out; returns a bit per step
// whose rounding lies too close to call (those are redone exactly).
#if defined(QP_ROTATE_AVX2)
__attribute__((target("avx2"))) void StepRowAvx2(int i0, int i1, int j, double ct, double st, double eps,
                                                  int32_t* out, std::vector<int>& doubtful) {
    const __m256d shift = _mm256_set1_pd(6755399441055744.0);
    const __m256d vct = _mm256_set1_pd(ct), vst = _mm256_set1_pd(st), veps = _mm256_set1_pd(eps);
    const __m256d half = _mm256_set1_pd(0.5), tiny = _mm256_set1_pd(1e-9);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d J = _mm256_set1_pd(double(j));
    const __m256d jj = _mm256_mul_pd(J, J);
    const __m256d jst = _mm256_mul_pd(J, vst), jct = _mm256_mul_pd(J, vct);
    int i = i0;
    for (; i + 3 <= i1; i += 4) {
        const __m256d I = _mm256_set_pd(double(i + 3), double(i + 2), double(i + 1), double(i));
        const __m256d rho = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(I, I), jj));
        const __m256d r = _mm256_sub_pd(_mm256_add_pd(rho, shift), shift);
        const __m256d k = _mm256_div_pd(r, rho);
        const __m256d x = _mm256_mul_pd(k, _mm256_sub_pd(_mm256_mul_pd(I, vct), jst));
        const __m256d y = _mm256_mul_pd(k, _mm256_add_pd(_mm256_mul_pd(I, vst), jct));
        const __m256d lx = _mm256_sub_pd(_mm256_add_pd(x, shift), shift);
        const __m256d ly = _mm256_sub_pd(_mm256_add_pd(y, shift), shift);
        const __m256d limit = _mm256_sub_pd(half, _mm256_add_pd(_mm256_mul_pd(r, veps), tiny));
        const __m256d dx = _mm256_andnot_pd(sign, _mm256_sub_pd(x, lx));
        const __m256d dy = _mm256_andnot_pd(sign, _mm256_sub_pd(y, ly));
        const int bad = _mm256_movemask_pd(
            _mm256_or_pd(_mm256_cmp_pd(dx, limit, _CMP_GT_OQ), _mm256_cmp_pd(dy, limit, _CMP_GT_OQ)));
        const __m128i l = _mm256_cvtpd_epi32(lx), m = _mm256_cvtpd_epi32(ly);
        int32_t* o = out + 2 * (i - i0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi32(l, m));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpackhi_epi32(l, m));
        for (int b = bad; b != 0; b &= b - 1) doubtful.push_back(i + __builtin_ctz(unsigned(b)));
    }
    for (; i <= i1; ++i) doubtful.push_back(i);  // the rest by the scalar loop
}
#endif

// The offsets (l, m) of a tile's steps (i0..i1, j0..j1), a pair per step,
// rows of constant j T pairs apart.
struct TileSteps {
    const int32_t* lm;
    int T, i0, i1, j0, j1;
    const int32_t* At(int i, int j) const { return lm + 2 * ((j - j0) * T + (i - i0)); }
};

// The same steps as distances in the source from its centre, for tiles
// copied without checks. The four sources of step (i, j) lie at +-d and
// +-e from the centre, d = m S + l for offsets (l, m) and (-l, -m),
// e = m - l S for (m, -l) and (-m, l) (S the source stride): d by rows of
// constant j (T apart), e by rows of constant i, so that both are read in
// the order the target rows are written.
struct TileDistances {
    const qsizetype* d;
    const qsizetype* e;
    int T, i0, i1, j0, j1;
};

void DistancesOf(const TileSteps& t, qsizetype stride, qsizetype* d, qsizetype* e) {
    const int T = t.T;
    for (int j = t.j0; j <= t.j1; ++j) {
        const int32_t* lm = t.At(t.i0, j);
        qsizetype* dj = d + (j - t.j0) * T;
        for (int k = 0; k <= t.i1 - t.i0; ++k) {
            const qsizetype l = lm[2 * k], m = lm[2 * k + 1];
            dj[k] = m * stride + l;
            e[k * T + (j - t.j0)] = m - l * stride;
        }
    }
}

// Writes the two quadrants of a tile whose sources and targets lie wholly
// inside the pictures: offsets (i, j) and (-i, -j) along target rows cy + j
// and cy - j (Pair 0), or (j, -i) and (-j, i) along rows cy - i and cy + i
// (Pair 1). A pixel costs a distance read, a source read and a store.
template <int Pair>
void WritePairInside(const Geometry& G, const TileDistances& t) {
    const uint32_t* centre = G.src + G.b * G.sstride + G.a;  // may lie outside: only distances from it are read
    const int u0 = Pair == 0 ? t.j0 : t.i0, u1 = Pair == 0 ? t.j1 : t.i1;
    const int v0 = Pair == 0 ? t.i0 : t.j0, n = (Pair == 0 ? t.i1 : t.j1) - v0 + 1;
    const qsizetype* dist = Pair == 0 ? t.d : t.e;
    for (int u = u0; u <= u1; ++u) {
        // Target rows: forward from (cx + v0, ty) and backward from (cx - v0, ty').
        const int ty = Pair == 0 ? G.cy + u : G.cy - u, back = Pair == 0 ? G.cy - u : G.cy + u;
        uint32_t* fwd = G.dst + ty * G.dstride + G.cx + v0;
        uint32_t* bwd = G.dst + back * G.dstride + G.cx - v0;
        const qsizetype* du = dist + (u - u0) * t.T;
        for (int k = 0; k < n; ++k) {
            const qsizetype o = du[k];
            fwd[k] = centre[o];
            bwd[-k] = centre[-o];
        }
    }
}

// One quadrant of such a tile alone.
template <int Q>
void WriteQuadrantInside(const Geometry& G, const TileDistances& t) {
    const uint32_t* centre = G.src + G.b * G.sstride + G.a;  // as in WritePairInside
    constexpr bool alongJ = Q < 2;
    constexpr int sign = (Q == 0 || Q == 2) ? 1 : -1;
    const int u0 = alongJ ? t.j0 : t.i0, u1 = alongJ ? t.j1 : t.i1;
    const int v0 = alongJ ? t.i0 : t.j0, n = (alongJ ? t.i1 : t.j1) - v0 + 1;
    const qsizetype* dist = alongJ ? t.d : t.e;
    for (int u = u0; u <= u1; ++u) {
        const int ty = G.cy + (Q == 0 || Q == 3 ? u : -u);
        uint32_t* row = G.dst + ty * G.dstride + G.cx + sign * v0;
        const qsizetype* du = dist + (u - u0) * t.T;
        for (int k = 0; k < n; ++k) row[sign * k] = centre[sign * du[k]];
    }
}

// Writes quadrant Q of a tile that reaches over the edge of a picture, a
// check for every pixel: offsets (i, j) and (-i, -j) (Q = 0, 1) go along
// target rows cy + j and cy - j; (j, -i) and (-j, i) (Q = 2, 3) along rows
// cy - i and cy + i.
template <int Q>
void WriteQuadrant(const Geometry& G, const TileSteps& t) {
    constexpr bool alongJ = Q < 2;  // rows of constant j
    constexpr int sign = (Q == 0 || Q == 2) ? 1 : -1;
    const int u0 = alongJ ? t.j0 : t.i0, u1 = alongJ ? t.j1 : t.i1;
    const int v0 = alongJ ? t.i0 : t.j0, v1 = alongJ ? t.i1 : t.j1;
    for (int u = u0; u <= u1; ++u) {
        const int ty = G.cy + (Q == 0 || Q == 3 ? u : -u);
        for (int v = v0; v <= v1; ++v) {
            const int32_t* lm = alongJ ? t.At(v, u) : t.At(u, v);
            // source offset (dx, dy) of this quadrant
            const int dx = alongJ ? sign * lm[0] : sign * lm[1];
            const int dy = alongJ ? sign * lm[1] : -sign * lm[0];
            G.Put(G.cx + sign * v, ty, G.a + dx, G.b + dy, true);
        }
    }
}

// All steps with i, j >= 1, in tiles of steps. A quadrant of a tile whose
// source and target boxes lie wholly inside the pictures is copied without
// checks; one whose target box lies outside writes nothing. Each target pixel
// off the axes is written once, with the background where its source lies
// outside the picture, so the target needs no filling beforehand. Tiles of 32
// x 32 steps read from few enough source rows per quadrant for the processor
// to keep their pages at hand.
constexpr int kTurnTile = 32;

// The tiles of steps i = first..last (whole tiles from step 1 on), all j.
// The geometry is copied, as in QuarterRows.
void TurnTiles(const Geometry& geometry, float theta, int first, int last, EffectContext::Buffers::Slot& scratch) {
    const Geometry G = geometry;
    constexpr int T = kTurnTile;
    const double ct = std::cos(double(theta)), st = std::sin(double(theta));
    const double eps = AngleError(theta);
    const bool wide = avx2::Available();
    (void)wide;
    scratch.steps.resize(size_t(2 * T * T));
    scratch.distances.resize(size_t(2 * T * T));
    int32_t* tile = scratch.steps.data();
    qsizetype* dist = scratch.distances.data();
    std::vector<int>& doubtful = scratch.doubtful;
    doubtful.reserve(T);
    for (int i0 = first; i0 <= last; i0 += T) {
        const int i1 = std::min(G.n, i0 + T - 1);
        for (int j0 = 1; j0 <= G.n; j0 += T) {
            const int j1 = std::min(G.n, j0 + T - 1);
            const TileBoxes boxes = BoxesOf(G, ct, st, i0, i1, j0, j1);
            Reach reach[4];
            bool any = false;
            for (int q = 0; q < 4; ++q) {
                const Reach s = ReachOf(boxes.source[q], G.sw, G.sh), t = ReachOf(boxes.target[q], G.tw, G.th);
                if (t != Reach::None && s == Reach::None) {
                    // Every source lies outside: the background, row by row.
                    const int* box = boxes.target[q];
                    const int x0 = std::max(0, box[0]), x1 = std::min(G.tw - 1, box[1]);
                    for (int y = std::max(0, box[2]); y <= std::min(G.th - 1, box[3]); ++y)
                        FillPixels(G.dst + y * G.dstride + x0, x1 - x0 + 1, G.back);
                }
                reach[q] = (s == Reach::None || t == Reach::None)       ? Reach::None
                           : (s == Reach::Inside && t == Reach::Inside) ? Reach::Inside
                                                                        : Reach::Partly;
                any = any || reach[q] != Reach::None;
            }
            if (!any) continue;
            PrefetchSources(G, boxes);
            for (int j = j0; j <= j1; ++j) {
                int32_t* out = tile + 2 * (j - j0) * T;
                auto scalarStep = [&](int i) {
                    const double rho = std::sqrt(double(i) * i + double(j) * j);
                    const double r = Nearest(rho);
                    const double k = r / rho;
                    const double x = k * (i * ct - j * st), y = k * (i * st + j * ct);
                    const double lx = Nearest(x), ly = Nearest(y);
                    const double limit = 0.5 - (r * eps + 1e-9);
                    Step s{int(lx), int(ly)};
                    if (std::fabs(x - lx) > limit || std::fabs(y - ly) > limit) s = ExactStep(i, j, theta);
                    out[2 * (i - i0)] = s.l;
                    out[2 * (i - i0) + 1] = s.m;
                };
#if defined(QP_ROTATE_AVX2)
                if (wide) {
                    doubtful.clear();
                    StepRowAvx2(i0, i1, j, ct, st, eps, out, doubtful);
                    for (int i : doubtful) scalarStep(i);
                    continue;
                }
#endif
                for (int i = i0; i <= i1; ++i) scalarStep(i);
            }
            const TileSteps steps{tile, T, i0, i1, j0, j1};
            const bool inside[4] = {reach[0] == Reach::Inside, reach[1] == Reach::Inside,
                                    reach[2] == Reach::Inside, reach[3] == Reach::Inside};
            if (inside[0] || inside[1] || inside[2] || inside[3])
                DistancesOf(steps, G.sstride, dist, dist + T * T);
            const TileDistances far{dist, dist + T * T, T, i0, i1, j0, j1};
            // Quadrants 0 and 1 read the same distances, as do 2 and 3: when
            // both of a pair lie inside, they are written together.
            const bool pair0 = inside[0] && inside[1], pair1 = inside[2] && inside[3];
            if (pair0) WritePairInside<0>(G, far);
            if (pair1) WritePairInside<1>(G, far);
            for (int q = 0; q < 4; ++q) {
                if (reach[q] == Reach::None || (q < 2 ? pair0 : pair1)) continue;
                switch (q) {
                    case 0: inside[q] ? WriteQuadrantInside<0>(G, far) : WriteQuadrant<0>(G, steps); break;
                    case 1: inside[q] ? WriteQuadrantInside<1>(G, far) : WriteQuadrant<1>(G, steps); break;
                    case 2: inside[q] ? WriteQuadrantInside<2>(G, far) : WriteQuadrant<2>(G, steps); break;
                    default: inside[q] ? WriteQuadrantInside<3>(G, far) : WriteQuadrant<3>(G, steps); break;
                }
            }
        }
    }
}

// Tiles write disjoint pixels, so bands of tile columns (steps i) run on
// several threads.
void TurnBody(const Geometry& G, float theta, EffectContext::Buffers& buf) {
    const BandPlan plan = PlanBands(1, G.n, int64_t(G.tw) * G.th, kTurnTile);
    buf.Prepare(plan);
    RunInBands(plan, [&](const Band& band, BandTicker&) {
        TurnTiles(G, theta, band.first, band.last, buf.For(band.slot));
    });
}

// Quarter turns: away from rounding edges every step gives exactly
// (l, m) = (j, -i) for 270 degrees and (-j, i) for 90, so the target pixel at
// offset (x, y) shows the source pixel at (y, -x), or (-y, x). That copy runs
// in tiles; the few steps near a rounding edge are then computed exactly and
// rewritten.

// Target pixels inside the box of the steps whose source lies inside
// (columns xlo..xhi, rows ylo..yhi) take the source pixel; the others show
// the background.
struct QuarterBox {
    int xlo, xhi, ylo, yhi;
};

// The copy goes in tiles of 128 x 128 target pixels: 2 x 128 rows of 512
// bytes stay in the second-level cache.
constexpr int kQuarterTile = 128;

// The copy of a quarter turn for target rows first..last. The geometry is
// copied: a local copy cannot change under the pixel stores, so its fields
// stay in registers.
void QuarterRows(const Geometry& geometry, bool deg270, const QuarterBox& box, int first, int last) {
    const Geometry G = geometry;
    const int sign = deg270 ? 1 : -1;  // source offset (sign y, -sign x)
    const int xlo = box.xlo, xhi = box.xhi, ylo = box.ylo, yhi = box.yhi;
    constexpr int T = kQuarterTile;
    auto pixel = [&](int X, int Y) {
        G.dst[Y * G.dstride + X] = G.src[(G.b - sign * (X - G.cx)) * G.sstride + (G.a + sign * (Y - G.cy))];
    };
    // Target rows start on 16-byte boundaries: blocks at columns divisible by
    // four can be stored aligned.
    const bool aligned = reinterpret_cast<uintptr_t>(G.dst) % 16 == 0 && G.dstride % 4 == 0;
    // Four by four target pixels: four source rows of four pixels, transposed.
    auto block = [&](int X, int Y) {
#if defined(__SSE2__)
        __m128 s[4];
        for (int q = 0; q < 4; ++q) {
            const int sy = G.b - sign * (X + q - G.cx);
            const int sx = deg270 ? G.a + (Y - G.cy) : G.a - (Y - G.cy) - 3;
            const uint32_t* at = G.src + sy * G.sstride + sx;
            s[q] = _mm_loadu_ps(reinterpret_cast<const float*>(at));
            // The next line of this source row is read four blocks later
            // (rows 16 kilobytes apart defeat the hardware's own prefetch).
            _mm_prefetch(reinterpret_cast<const char*>(at + (deg270 ? 16 : -16)), _MM_HINT_T0);
        }
        _MM_TRANSPOSE4_PS(s[0], s[1], s[2], s[3]);
        for (int p = 0; p < 4; ++p) {
            float* to = reinterpret_cast<float*>(G.dst + (Y + p) * G.dstride + X);
            // Aligned blocks bypass the cache: the target is not read back.
            if (aligned) _mm_stream_ps(to, s[deg270 ? p : 3 - p]);
            else _mm_storeu_ps(to, s[deg270 ? p : 3 - p]);
        }
#else
        for (int p = 0; p < 4; ++p)
            for (int q = 0; q < 4; ++q) pixel(X + q, Y + p);
#endif
    };
    // Everything outside the rectangle shows the background.
    for (int Y = first; Y <= last; ++Y) {
        uint32_t* row = G.dst + Y * G.dstride;
        if (Y < ylo || Y > yhi || xlo > xhi) {
            std::fill(row, row + G.tw, G.back);
            continue;
        }
        std::fill(row, row + xlo, G.back);
        std::fill(row + xhi + 1, row + G.tw, G.back);
    }
    for (int y0 = std::max(ylo, first); y0 <= std::min(yhi, last); y0 += T)
        for (int x0 = xlo; x0 <= xhi; x0 += T) {
            const int y1 = std::min({yhi, last, y0 + T - 1}), x1 = std::min(xhi, x0 + T - 1);
            int Y = y0;
            for (; Y + 3 <= y1; Y += 4) {
                int X = x0;
                for (; aligned && X <= x1 && X % 4 != 0; ++X)
                    for (int p = 0; p < 4; ++p) pixel(X, Y + p);
                for (; X + 3 <= x1; X += 4) block(X, Y);
                for (; X <= x1; ++X)
                    for (int p = 0; p < 4; ++p) pixel(X, Y + p);
            }
            for (; Y <= y1; ++Y)
                for (int X = x0; X <= x1; ++X) pixel(X, Y);
        }
#if defined(__SSE2__)
    _mm_sfence();  // this thread's streamed stores are seen before what follows
#endif
}

void QuarterBody(const Geometry& G, float theta, bool deg270, EffectContext::Buffers& buf) {
    // Target pixels inside the box of the steps whose source lies inside.
    int xlo = std::max(0, G.cx - G.n), xhi = std::min(G.tw - 1, G.cx + G.n);
    int ylo = std::max(0, G.cy - G.n), yhi = std::min(G.th - 1, G.cy + G.n);
    // sx = a + sign (Y - cy) in [0, sw), sy = b - sign (X - cx) in [0, sh)
    if (deg270) {
        ylo = std::max(ylo, G.cy - G.a), yhi = std::min(yhi, G.cy - G.a + G.sw - 1);
        xlo = std::max(xlo, G.cx + G.b - G.sh + 1), xhi = std::min(xhi, G.cx + G.b);
    } else {
        ylo = std::max(ylo, G.cy + G.a - G.sw + 1), yhi = std::min(yhi, G.cy + G.a);
        xlo = std::max(xlo, G.cx - G.b), xhi = std::min(xhi, G.cx - G.b + G.sh - 1);
    }
    // The copy runs in bands of target rows.
    const QuarterBox box{xlo, xhi, ylo, yhi};
    const BandPlan plan = PlanBands(0, G.th - 1, int64_t(G.tw) * G.th, kQuarterTile);
    buf.Prepare(plan);
    RunInBands(plan, [&](const Band& band, BandTicker&) { QuarterRows(G, deg270, box, band.first, band.last); });

    // Steps whose offsets may differ from the ideal ones: with
    // dev = max(i, j) |r - rho| / rho, the step is ideal when dev < 0.5 - M.
    // dev <= 0.5 max(i, j) / rho, so only steps with the smaller index below
    // max(i, j) sqrt(1 / (1 - 2M)^2 - 1) can differ.
    const double angleErr = AngleError(theta) + std::fabs(double(theta) - (deg270 ? 3 : 1) * (kPi / 2)) + 1e-15;
    const double maxM = (G.n * std::sqrt(2.0) + 1) * angleErr + 1e-9;
    const double ratio = std::sqrt(1 / ((1 - 2 * maxM) * (1 - 2 * maxM)) - 1);
    auto check = [&](int i, int j) {
        const double rho = std::sqrt(double(i) * i + double(j) * j);
        const double r = Nearest(rho);
        const double limit = 0.5 - (r * angleErr + 1e-9);
        const double off = std::fabs(r - rho);
        // dev = max(i, j) off / rho <= off: most steps end at the first test.
        if (off < limit || std::max(i, j) * off < limit * rho) return;
        const Step s = ExactStep(i, j, theta);
        const Step ideal = deg270 ? Step{j, -i} : Step{-j, i};
        if (!(s == ideal)) G.WriteStep(i, j, s, true);
    };
    for (int big = 1; big <= G.n; ++big) {
        const int smallMax = std::min(big, int(big * ratio) + 1);
        for (int s = 1; s <= smallMax; ++s) {
            check(s, big);
            if (s != big) check(big, s);
        }
    }
}

// The steps with i = 0 or j = 0 in their order, over axis pixels reset to
// the background.
void TurnAxes(const Geometry& G, float theta) {
    if (unsigned(G.cx) < unsigned(G.tw))
        for (int y = std::max(0, G.cy - G.n); y <= std::min(G.th - 1, G.cy + G.n); ++y)
            G.dst[y * G.dstride + G.cx] = G.back;
    if (unsigned(G.cy) < unsigned(G.th))
        for (int x = std::max(0, G.cx - G.n); x <= std::min(G.tw - 1, G.cx + G.n); ++x)
            G.dst[G.cy * G.dstride + x] = G.back;
    for (int j = 0; j <= G.n; ++j) G.WriteStep(0, j, ExactStep(0, j, theta), false);
    for (int i = 1; i <= G.n; ++i) G.WriteStep(i, 0, ExactStep(i, 0, theta), false);
}

}  // namespace

void RotatePicture(QImage& target, Color backColor, float angle, bool clockwise, EffectContext& context) {
    if (target.isNull()) return;
    if (target.format() != QImage::Format_RGB32) target = target.convertToFormat(QImage::Format_RGB32);
    if (clockwise) angle = 360.0f - angle;
    const int sw = target.width(), sh = target.height();
    const int a = int(RoundHalfEven(sw / 2.0)), b = int(RoundHalfEven(sh / 2.0));
    const int n = int(RoundHalfEven(std::max(sw, sh) / 2.0));
    const bool quarter = angle == 90.0f || angle == 270.0f;
    int h = 0, g = 0, tw = sw, th = sh;
    if (quarter) {
        h = int(RoundHalfEven((sh - sw) / 2.0 - 2));
        g = int(RoundHalfEven((sw - sh) / 2.0));
        std::swap(tw, th);
    }
    const float theta = float(double(angle) * kPi / 180);

    EffectContext::Buffers& buf = context.buffers();
    QImage out = buf.Take(tw, th);
    const uint32_t back = ToRgb32(backColor);
    const Geometry G{reinterpret_cast<const uint32_t*>(target.constBits()),
                     target.bytesPerLine() / 4,
                     sw,
                     sh,
                     reinterpret_cast<uint32_t*>(out.bits()),
                     out.bytesPerLine() / 4,
                     tw,
                     th,
                     a,
                     b,
                     a + h,
                     b + g,
                     n,
                     back};
    if (quarter) QuarterBody(G, theta, angle == 270.0f, buf);
    else TurnBody(G, theta, buf);
    TurnAxes(G, theta);
    buf.Replace(target, out);
}

std::optional<QuarterTurnPlacement> ExactQuarterTurn(QSize size, float angle, bool clockwise) {
    if (size.isEmpty()) return std::nullopt;
    if (clockwise) angle = 360.0f - angle;
    if (angle != 90.0f && angle != 270.0f) return std::nullopt;
    const bool deg270 = angle == 270.0f;
    // The geometry of RotatePicture.
    const int sw = size.width(), sh = size.height(), tw = sh, th = sw;
    const int a = int(RoundHalfEven(sw / 2.0)), b = int(RoundHalfEven(sh / 2.0));
    const int n = int(RoundHalfEven(std::max(sw, sh) / 2.0));
    const int cx = a + int(RoundHalfEven((sh - sw) / 2.0 - 2)), cy = b + int(RoundHalfEven((sw - sh) / 2.0));
    const float theta = float(double(angle) * kPi / 180);
    // The steps reach every target pixel whose exact source lies inside
    // (the source of (x, y) is (a + (y - cy), b - (x - cx)) at 270 degrees,
    // (a - (y - cy), b + (x - cx)) at 90).
    const int x0 = std::max(0, deg270 ? cx + b - sh + 1 : cx - b), x1 = std::min(tw - 1, deg270 ? cx + b : cx - b + sh - 1);
    const int y0 = std::max(0, deg270 ? cy - a : cy + a - sw + 1), y1 = std::min(th - 1, deg270 ? cy - a + sw - 1 : cy + a);
    if (x0 <= x1 && y0 <= y1 && (x0 < cx - n || x1 > cx + n || y0 < cy - n || y1 > cy + n)) return std::nullopt;
    // Every step gives the exact offsets: the steps QuarterBody rewrites
    // (by the same bound) and the axis steps.
    auto exact = [&](int i, int j) { return deg270 ? Step{j, -i} : Step{-j, i}; };
    for (int k = 0; k <= n; ++k)
        if (!(ExactStep(0, k, theta) == exact(0, k)) || !(ExactStep(k, 0, theta) == exact(k, 0))) return std::nullopt;
    const double angleErr = AngleError(theta) + std::fabs(double(theta) - (deg270 ? 3 : 1) * (kPi / 2)) + 1e-15;
    const double maxM = (n * std::sqrt(2.0) + 1) * angleErr + 1e-9;
    const double ratio = std::sqrt(1 / ((1 - 2 * maxM) * (1 - 2 * maxM)) - 1);
    auto ideal = [&](int i, int j) {
        const double rho = std::sqrt(double(i) * i + double(j) * j);
        const double r = Nearest(rho);
        const double limit = 0.5 - (r * angleErr + 1e-9);
        const double off = std::fabs(r - rho);
        if (off < limit || std::max(i, j) * off < limit * rho) return true;
        return ExactStep(i, j, theta) == exact(i, j);
    };
    for (int big = 1; big <= n; ++big) {
        const int smallMax = std::min(big, int(big * ratio) + 1);
        for (int s = 1; s <= smallMax; ++s)
            if (!ideal(s, big) || !ideal(big, s)) return std::nullopt;
    }
    if (deg270) return QuarterTurnPlacement{true, a - cy, b + cx};
    return QuarterTurnPlacement{false, b - cx, a + cy};
}

}  // namespace qp
