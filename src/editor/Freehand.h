// Freehand marks on a surface: the Air Brush's spray and the Brush's ten
// stamps. Both draw with the surface's current raster mode and pen color and
// leave its pen width as they found it.
#pragma once

#include <cstdint>
#include <random>

#include "platform/surface.h"

namespace qp {

// The Air Brush's random source: uniform draws in [0, 1), reseeded at every
// spray. The seed comes from the clock; a test pins it by overriding Seed
// (or the whole source by overriding Next).
class SprayRandom {
public:
    virtual ~SprayRandom() = default;
    void Reseed() { engine_.seed(Seed()); }
    virtual double Next() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

protected:
    virtual uint64_t Seed();

private:
    std::mt19937_64 engine_;
};

// Number of dots of one spray of side `size`: size * size / 4, halves to even.
int SprayDotCount(int size);

// Sprays SprayDotCount(size) one-pixel dots in the pen color, uniformly in the
// square of side `size` centred on (x, y): dot = (x - size/2 + r1 * size,
// y - size/2 + r2 * size), rounded to the nearest pixel. Dots may coincide.
void SprayDots(Surface& s, int x, int y, int size, SprayRandom& random);

// Stamps brush shape 0..9 at (x, y) with half-size a = 3 x the pen width:
//   0 filled square, 1 disc, 2 square outline, 3 circle outline,
//   4 plus, 5 X, 6 rising diagonal, 7 falling diagonal, 8 horizontal,
//   9 vertical.
// Shapes 0 and 1 fill with the surface's fill color after setting the fill
// pattern solid; 2 and 3 set it transparent (and leave it so).
void StampBrushShape(Surface& s, int shape, double x, double y);

}  // namespace qp
