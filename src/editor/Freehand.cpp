// The Air Brush's spray and the Brush's stamps.
#include "editor/Freehand.h"

#include <chrono>

#include "platform/units.h"

namespace qp {

uint64_t SprayRandom::Seed() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// A quarter of the square's area, rounded: size 10 gives 25 dots, size 3 gives 2 and size 1 none.
int SprayDotCount(int size) { return CLng(double(size) * size * 0.25); }

namespace {

// Runs draw with a pen of width 1 and puts the caller's width back.
template <typename Fn>
void WithThinPen(Surface& s, Fn&& draw) {
    DrawState& st = s.State();
    const int width = st.drawWidth;
    st.drawWidth = 1;
    draw();
    st.drawWidth = width;
}

}  // namespace

void SprayDots(Surface& s, int x, int y, int size, SprayRandom& random) {
    WithThinPen(s, [&] {
        // Reseeds from the clock on each call, so that repeated sprays at one spot don't depend on
        // where the last sequence stopped.
        random.Reseed();
        const int count = SprayDotCount(size);
        const double half = size / 2.0;
        const Color pen = s.State().foreColor;
        for (int i = 0; i < count; ++i) {
            const double r1 = random.Next();
            const double r2 = random.Next();
            // Spreads the dots over a square centered on the point, not a circle: at x = 50 with
            // size 10, r1 = 0.3 gives 50 - 5 + 3 = 48.
            s.PSet(x - half + r1 * size, y - half + r2 * size, pen);
        }
    });
}

void StampBrushShape(Surface& s, int shape, double x, double y) {
    DrawState& st = s.State();
    // The stamp's reach must be read before WithThinPen sets the width to 1: a pen of width 4
    // reaches 12 to each side, though its lines are drawn thin.
    const double a = 3.0 * st.drawWidth;
    WithThinPen(s, [&] {
        switch (shape) {
            case 0:
                // WithThinPen puts back just the width, so the fill style set here stays in the
                // surface's state after the stamp.
                st.fillStyle = FillStyle::Solid;
                s.FilledBox(x - a, y - a, x + a, y + a);
                break;
            case 1:
                st.fillStyle = FillStyle::Solid;
                s.Circle(x, y, a);
                break;
            case 2:
                st.fillStyle = FillStyle::Transparent;
                s.Box(x - a, y - a, x + a, y + a);
                break;
            case 3:
                st.fillStyle = FillStyle::Transparent;
                s.Circle(x, y, a);
                break;
            case 4:
                s.Line(x - a, y, x + a, y);
                s.Line(x, y - a, x, y + a);
                break;
            case 5:
                s.Line(x - a, y + a, x + a, y - a);
                s.Line(x - a, y - a, x + a, y + a);
                break;
            case 6: s.Line(x - a, y + a, x + a, y - a); break;
            case 7: s.Line(x - a, y - a, x + a, y + a); break;
            case 8: s.Line(x - a, y, x + a, y); break;
            case 9: s.Line(x, y - a, x, y + a); break;
            default: break;
        }
    });
}

}  // namespace qp
