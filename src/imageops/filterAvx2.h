// Eight-pixel (AVX2) forms of the filter kernels that do the most arithmetic
// per pixel, used when the processor has AVX2. Each works from the start of
// its span and returns how many pixels it did (a multiple of its step); the
// caller finishes the rest with its own four-pixel and per-pixel forms.
#pragma once

#include <cstdint>

namespace qp::avx2 {

bool Available();

int GrayscaleSpan(uint32_t* p, int n);
int GrayBlackWhiteSpan(uint32_t* p, int n);

// Blur: sums[4 i + c] = channel c of rows[0..2][i] summed, for i < count.
int ColumnSums(const uint32_t* const rows[3], int count, uint16_t* sums);
// Blur: out[k] from sums of entries k, k + 1, k + 2, for k < n.
int BlurFromSums(const uint16_t* sums, uint32_t* out, int n);

// Diffuse: the four offsets plus 2 (a, b, e, c, each 0..4) of pixels
// p < n, pixel p using generator step k0 + p x step, into out[4 p ..].
int DiffuseOffsets(uint64_t seed, uint64_t k0, uint64_t step, int n, uint8_t* out);

}  // namespace qp::avx2
