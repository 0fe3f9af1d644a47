// Rounding and unit helpers shared by every part of the program.
#pragma once

#include <cmath>
#include <cstdint>

namespace qp {

// Nearest integer, halves to the even neighbour (the rounding every
// fractional-to-integer conversion in the program uses).
inline double RoundHalfEven(double v) { return std::nearbyint(v); }  // FE_TONEAREST

// 32-bit conversion (CLng).
inline int32_t CLng(double v) { return static_cast<int32_t>(RoundHalfEven(v)); }
// 16-bit conversion (CInt); callers keep values within range.
inline int16_t CInt(double v) { return static_cast<int16_t>(RoundHalfEven(v)); }

// Window and control geometry is in twips; the screen has 15 twips per pixel.
constexpr int kTwipsPerPixel = 15;
inline int TwipsToPixels(double twips) { return CLng(twips / kTwipsPerPixel); }
constexpr int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

}  // namespace qp
