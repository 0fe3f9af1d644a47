// AVX2 forms of some filter kernels; see filterAvx2.h. The arithmetic is the
// same as the four-pixel forms in mdlFilter.cpp, eight pixels at a time.
#include "imageops/filterAvx2.h"

#include <cstdlib>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define QP_AVX2 __attribute__((target("avx2")))

namespace qp::avx2 {
namespace {

constexpr int kAlpha = int(0xff000000u);

QP_AVX2 inline __m256i Gray(__m256i m) {  // m in 0..255 per 32-bit lane
    return _mm256_or_si256(_mm256_or_si256(m, _mm256_slli_epi32(m, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(m, 16), _mm256_set1_epi32(kAlpha)));
}

QP_AVX2 inline __m256i Div10(__m256i v) {  // nearest(v / 10), halves to even, 16-bit v <= 2295
    const __m256i q = _mm256_mulhi_epu16(v, _mm256_set1_epi16(6554));
    const __m256i rem = _mm256_sub_epi16(v, _mm256_mullo_epi16(q, _mm256_set1_epi16(10)));
    const __m256i five = _mm256_set1_epi16(5), one = _mm256_set1_epi16(1);
    const __m256i up = _mm256_or_si256(
        _mm256_cmpgt_epi16(rem, five),
        _mm256_and_si256(_mm256_cmpeq_epi16(rem, five), _mm256_cmpeq_epi16(_mm256_and_si256(q, one), one)));
    return _mm256_sub_epi16(q, up);
}

}  // namespace

// QP_NO_AVX2 set in the environment keeps to the four-pixel forms (to
// check them on a processor that has AVX2).
bool Available() {
    static const bool has = __builtin_cpu_supports("avx2") && std::getenv("QP_NO_AVX2") == nullptr;
    return has;
}

QP_AVX2 int GrayscaleSpan(uint32_t* p, int n) {
    const __m256i m = _mm256_set1_epi32(0xff);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* q = reinterpret_cast<__m256i*>(p + i);
        const __m256i v = _mm256_loadu_si256(q);
        const __m256i s = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_and_si256(v, m), _mm256_and_si256(_mm256_srli_epi32(v, 8), m)),
            _mm256_and_si256(_mm256_srli_epi32(v, 16), m));
        const __m256i x = _mm256_add_epi32(_mm256_slli_epi32(s, 5), _mm256_set1_epi32(50));
        const __m256i g = _mm256_srli_epi32(_mm256_madd_epi16(x, _mm256_set1_epi32(20972)), 21);
        _mm256_storeu_si256(q, Gray(g));
    }
    return i;
}

// Sixteen pixels in 16-bit lanes. Every product stays below 2^24, so its
// high and low halves give floor(P / 256) in 16 bits and the remainder.
QP_AVX2 inline __m256i MulDiv256(__m256i a, __m256i f) {  // nearest(a |f| / 256), a >= 0
    f = _mm256_abs_epi16(f);
    const __m256i lo = _mm256_mullo_epi16(a, f), hi = _mm256_mulhi_epu16(a, f);
    const __m256i q = _mm256_or_si256(_mm256_slli_epi16(hi, 8), _mm256_srli_epi16(lo, 8));
    // Up when the remainder is over a half, or a half and q odd: remainder
    // plus q's low bit over 128 (at most 256, so the signed compare holds).
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i rem = _mm256_add_epi16(_mm256_and_si256(lo, _mm256_set1_epi16(255)), _mm256_and_si256(q, one));
    return _mm256_sub_epi16(q, _mm256_cmpgt_epi16(rem, _mm256_set1_epi16(128)));
}

QP_AVX2 inline __m256i Min255(__m256i v) {  // unsigned 16-bit lanes
    return _mm256_sub_epi16(v, _mm256_subs_epu16(v, _mm256_set1_epi16(255)));
}

// Blue, green and red of sixteen pixels as 16-bit values: in each 128-bit
// lane the four pixels of that lane of a, then the four of b. One byte
// shuffle per register picks blue and green (blue to the low half), one
// more picks red.
QP_AVX2 inline void Channels(__m256i a, __m256i b, __m256i& r, __m256i& g, __m256i& bl) {
    const __m256i bgSel = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1));
    const __m256i rSel = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 2, -1, 6, -1, 10, -1, 14, -1));
    const __m256i abg = _mm256_shuffle_epi8(a, bgSel), bbg = _mm256_shuffle_epi8(b, bgSel);
    bl = _mm256_unpacklo_epi64(abg, bbg);
    g = _mm256_unpackhi_epi64(abg, bbg);
    r = _mm256_unpacklo_epi64(_mm256_shuffle_epi8(a, rSel), _mm256_shuffle_epi8(b, rSel));
}

// Opaque gray pixels from 16-bit levels laid out as Channels gives them:
// half 0 the pixels of a, half 1 those of b.
QP_AVX2 inline __m256i GrayFromLevels(__m256i m, int half) {
    const __m256i sel = half == 0 ? _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 0, 0, -1, 2, 2, 2, -1, 4, 4, 4, -1,
                                                                                 6, 6, 6, -1))
                                  : _mm256_broadcastsi128_si256(_mm_setr_epi8(8, 8, 8, -1, 10, 10, 10, -1, 12, 12,
                                                                                 12, -1, 14, 14, 14, -1));
    return _mm256_or_si256(_mm256_shuffle_epi8(m, sel), _mm256_set1_epi32(kAlpha));
}

// The same thirty-two pixels at a time where the processor has AVX-512BW
// (QP_NO_AVX512 in the environment keeps to the forms above).
#define QP_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

bool Avx512Available() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            std::getenv("QP_NO_AVX512") == nullptr;
    return has;
}

// nearest(a |f| / 256) for a = A >> aShift, a >= 0, with aShift + fShift = 8.
// The shifted factors still fit 16 bits, and their 32-bit product is the
// product a |f| times 256: its high half is floor(a |f| / 256) and its low
// half the remainder times 256.
template <int fShift>
QP_AVX512 inline __m512i MulDiv256x32(__m512i A, __m512i f) {
    const __m512i F = _mm512_slli_epi16(_mm512_abs_epi16(f), fShift);
    const __m512i q = _mm512_mulhi_epu16(A, F), rem = _mm512_mullo_epi16(A, F);
    // up when the remainder is over a half, or a half and q odd
    const __m512i one = _mm512_set1_epi16(1);
    const __mmask32 up = _mm512_cmpgt_epu16_mask(_mm512_add_epi16(rem, _mm512_and_si512(q, one)),
                                                 _mm512_set1_epi16(int16_t(0x8000)));
    return _mm512_mask_add_epi16(q, up, q, one);
}

// (The masked forms, with every lane set, avoid the compiler's false warning
// about the unmasked forms' undefined pass-through operand.)
QP_AVX512 inline __m512i Lanes4(__m128i v) { return _mm512_maskz_broadcast_i32x4(0xffff, v); }
QP_AVX512 inline __m512i Low64(__m512i a, __m512i b) { return _mm512_maskz_unpacklo_epi64(0xff, a, b); }
QP_AVX512 inline __m512i High64(__m512i a, __m512i b) { return _mm512_maskz_unpackhi_epi64(0xff, a, b); }

QP_AVX512 int GrayBlackWhiteSpan512(uint32_t* p, int n) {
    int i = 0;
    const __m512i c255 = _mm512_set1_epi16(255);
    const __m512i bgSel = Lanes4(_mm_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1));
    const __m512i rSel = Lanes4(_mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 2, -1, 6, -1, 10, -1, 14, -1));
    const __m512i outA = Lanes4(_mm_setr_epi8(0, 0, 0, -1, 2, 2, 2, -1, 4, 4, 4, -1, 6, 6, 6, -1));
    const __m512i outB = Lanes4(_mm_setr_epi8(8, 8, 8, -1, 10, 10, 10, -1, 12, 12, 12, -1, 14, 14, 14, -1));
    const __m512i alpha = _mm512_set1_epi32(kAlpha);
    constexpr __mmask64 kColorBytes = 0x7777777777777777ull;
    for (; i + 32 <= n; i += 32) {
        void* qa = p + i;
        void* qb = p + i + 16;
        const __m512i va = _mm512_loadu_si512(qa), vb = _mm512_loadu_si512(qb);
        // the same layout as Channels: per 128-bit lane four pixels of a, then four of b
        const __m512i abg = _mm512_shuffle_epi8(va, bgSel), bbg = _mm512_shuffle_epi8(vb, bgSel);
        const __m512i b = Low64(abg, bbg), g = High64(abg, bbg);
        const __m512i r = Low64(_mm512_shuffle_epi8(va, rSel), _mm512_shuffle_epi8(vb, rSel));
        const __m512i b2 = _mm512_add_epi16(b, b);
        // red <= 255 shifts whole; r1, g1 <= 762 shift by 3, their factors
        // (<= 1272) by 5
        const __m512i r1 = MulDiv256x32<0>(_mm512_slli_epi16(r, 8),
                                           _mm512_sub_epi16(_mm512_add_epi16(_mm512_add_epi16(g, g), r), b));
        const __m512i t = _mm512_add_epi16(b2, r1);
        const __m512i g1 = MulDiv256x32<5>(_mm512_slli_epi16(r1, 3), _mm512_sub_epi16(t, g));
        const __m512i b1 = MulDiv256x32<5>(_mm512_slli_epi16(g1, 3), _mm512_sub_epi16(t, g1));
        const __m512i sum = _mm512_add_epi16(_mm512_add_epi16(_mm512_min_epu16(r1, c255), _mm512_min_epu16(g1, c255)),
                                             _mm512_min_epu16(b1, c255));
        const __m512i m = _mm512_mulhi_epu16(_mm512_add_epi16(sum, _mm512_set1_epi16(1)), _mm512_set1_epi16(21846));
        // blue, green and red bytes from the level, the alpha byte kept from `alpha`
        _mm512_storeu_si512(qa, _mm512_mask_shuffle_epi8(alpha, kColorBytes, m, outA));
        _mm512_storeu_si512(qb, _mm512_mask_shuffle_epi8(alpha, kColorBytes, m, outB));
    }
    return i;
}

}  // namespace

QP_AVX2 int GrayBlackWhiteSpan(uint32_t* p, int n) {
    int i = Avx512Available() ? GrayBlackWhiteSpan512(p, n) : 0;
    for (; i + 16 <= n; i += 16) {
        __m256i* qa = reinterpret_cast<__m256i*>(p + i);
        __m256i* qb = reinterpret_cast<__m256i*>(p + i + 8);
        const __m256i va = _mm256_loadu_si256(qa), vb = _mm256_loadu_si256(qb);
        __m256i r, g, b;
        Channels(va, vb, r, g, b);
        const __m256i b2 = _mm256_add_epi16(b, b);
        const __m256i r1 = MulDiv256(r, _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(g, g), r), b));
        const __m256i t = _mm256_add_epi16(b2, r1);
        const __m256i g1 = MulDiv256(r1, _mm256_sub_epi16(t, g));
        const __m256i b1 = MulDiv256(g1, _mm256_sub_epi16(t, g1));
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(Min255(r1), Min255(g1)), Min255(b1));
        const __m256i m = _mm256_mulhi_epu16(_mm256_add_epi16(sum, _mm256_set1_epi16(1)), _mm256_set1_epi16(21846));
        _mm256_storeu_si256(qa, GrayFromLevels(m, 0));
        _mm256_storeu_si256(qb, GrayFromLevels(m, 1));
    }
    return i;
}

QP_AVX2 int ColumnSums(const uint32_t* const rows[3], int count, uint16_t* sums) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256i s = _mm256_setzero_si256();
        for (int k = 0; k < 3; ++k)
            s = _mm256_add_epi16(
                s, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * i), s);
    }
    return i;
}

QP_AVX2 int BlurFromSums(const uint16_t* sums, uint32_t* out, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256i h[2];
        for (int half = 0; half < 2; ++half) {
            const uint16_t* s = sums + 4 * (k + 4 * half);
            h[half] = Div10(_mm256_add_epi16(
                _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4))),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 8))));
        }
        // packus works per 128-bit lane: put the four quarters back in order
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(h[0], h[1]), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_or_si256(packed, _mm256_set1_epi32(kAlpha)));
    }
    return k;
}

QP_AVX2 inline __m256i Mul64(__m256i z, uint64_t c) {  // low 64 bits of z x c per lane
    const __m256i lo = _mm256_set1_epi64x(int64_t(c & 0xffffffffu)), hi = _mm256_set1_epi64x(int64_t(c >> 32));
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(z, 32), lo), _mm256_mul_epu32(z, hi));
    return _mm256_add_epi64(_mm256_mul_epu32(z, lo), _mm256_slli_epi64(cross, 32));
}

QP_AVX2 int DiffuseOffsets(uint64_t seed, uint64_t k0, uint64_t step, int n, uint8_t* out) {
    constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;
    const uint64_t base = seed + (k0 + 1) * kGamma, delta = step * kGamma;
    __m256i state = _mm256_set_epi64x(int64_t(base + 3 * delta), int64_t(base + 2 * delta), int64_t(base + delta),
                                      int64_t(base));
    const __m256i advance = _mm256_set1_epi64x(int64_t(4 * delta));
    int p = 0;
    for (; p + 4 <= n; p += 4) {
        __m256i z = state;
        z = Mul64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), 0xBF58476D1CE4E5B9ull);
        z = Mul64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), 0x94D049BB133111EBull);
        z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
        const __m256i d = _mm256_mulhi_epu16(z, _mm256_set1_epi16(5));  // each draw x 5 >> 16
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(d, d), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * p), _mm256_castsi256_si128(bytes));
        state = _mm256_add_epi64(state, advance);
    }
    return p;
}

}  // namespace qp::avx2

#else

namespace qp::avx2 {
bool Available() { return false; }
int GrayscaleSpan(uint32_t*, int) { return 0; }
int GrayBlackWhiteSpan(uint32_t*, int) { return 0; }
int ColumnSums(const uint32_t* const[3], int, uint16_t*) { return 0; }
int BlurFromSums(const uint16_t*, uint32_t*, int) { return 0; }
int DiffuseOffsets(uint64_t, uint64_t, uint64_t, int, uint8_t*) { return 0; }
}  // namespace qp::avx2

#endif
