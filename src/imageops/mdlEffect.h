// The effect engine: flips, resize, rotation and color inversion of a
// picture (Format_RGB32), computed on scanlines.
//
// Effects replace the target image in place; a resize or a quarter turn
// changes its size. The image the effect reads (the "scratch" copy of the
// target) is the target's own old buffer, so no copy of the picture is made.
#pragma once

#include <QImage>
#include <QSize>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/surface.h"

namespace qp {

enum EffectNumber : int {
    kEffectFlipHorizontal = 0,
    kEffectFlipVertical = 1,
    kEffectResize = 2,
    kEffectRotate = 3,
    kEffectInvert = 4,
};

// The engine's settings, shared by both editor windows and the zoom tool;
// they keep their last values between effects.
struct EffectSettings {
    float ResizeFactorX = 1.0f;  // factor for the target's outer width
    float ResizeFactorY = 1.0f;  // factor for the target's outer height
    float RotateAngle = 0.0f;    // degrees, from the menu item
    bool RotateClockwise = true;
};

// The "Re&size" submenu: caption, item name and the factor each item sets.
struct ResizeMenuItem {
    const char* caption;
    const char* name;
    float factor;
};
extern const std::array<ResizeMenuItem, 12> kResizeMenu;

// The "&Rotate" submenu. "By 180 CW / CCW" runs two effects: flip
// horizontal, then flip vertical (effect 0 with second effect 1).
struct RotateMenuItem {
    const char* caption;
    const char* name;
    int effect;
    float angle;
    int secondEffect;  // -1 = none
};
extern const std::array<RotateMenuItem, 9> kRotateMenu;

// The resize runs only if the new picture stays within 50000 twips each way:
// scale width x 15 x factor <= 50000 and scale height x 15 x factor <= 50000.
bool ResizeFitsGuard(QSize scaleSize, float factor);

// Reverses one row of `width` pixels in place (a horizontal flip of the row).
void ReverseRow(uint32_t* row, int width);

// New picture size of a resize: the outer size (picture plus border pixels on
// each side) scales by the factors, rounded to the nearest pixel (halves to
// even); the picture is the outer size less the border, at least one pixel.
QSize ResizedPictureSize(QSize scaleSize, int border, float factorX, float factorY);

// Scratch memory kept between effects (a spare picture buffer and tables).
// Keep one per editor: repeated effects on pictures of the same sizes then
// allocate nothing.
class EffectContext {
public:
    EffectContext();
    ~EffectContext();
    EffectContext(const EffectContext&) = delete;
    EffectContext& operator=(const EffectContext&) = delete;

    struct Buffers;
    Buffers& buffers() { return *buffers_; }

private:
    std::unique_ptr<Buffers> buffers_;
};

// Runs effect on target:
//  0 mirror left-right; 1 mirror top-bottom;
//  2 resize: the outer size (target plus border pixels on each side, the
//    canvas has 2, a floating selection none) scales by the factors, and the
//    old picture is stretched (nearest pixel) over the new picture size;
//  3 RotatePicture by settings.RotateAngle;
//  4 each pixel XOR backColor (0x00BBGGRR, an RGB value; system colors must be
//    resolved by the caller).
// Other numbers change nothing. The size guard of the resize is the
// caller's (ResizeFitsGuard).
void EffectPicture(int effect, QImage& target, Color backColor, int border, const EffectSettings& settings,
                   EffectContext& context);

// Turns the picture by angle degrees (anticlockwise in screen terms; with
// clockwise set the angle becomes 360 - angle first). The result starts as
// the background color; every pixel within n = nearest(max(w, h) / 2) of the
// centre in both directions takes the source pixel found by turning back.
// Quarter turns swap width and height and place the picture two pixels left
// of the new centre. The step at (i, j) of the (n + 1)^2 steps reads the
// source at polar angle float(atan(j / i)) + float(angle in radians), with
// the radius nearest(sqrt(i^2 + j^2)), both rounded to whole pixels.
void RotatePicture(QImage& target, Color backColor, float angle, bool clockwise, EffectContext& context);

// Where RotatePicture's quarter turn of a picture of `size` puts each pixel:
// the turned picture shows at (x, y) the pixel at (y + shift, end - x)
// (turned clockwise on the screen) or at (end - y, x + shift)
// (anticlockwise) wherever that lies inside the picture, and the background
// elsewhere. Empty for angles other than quarter turns, and for the sizes
// (if any) where the turn's rounding sends some pixel elsewhere.
struct QuarterTurnPlacement {
    bool clockwise;
    int shift, end;
};
std::optional<QuarterTurnPlacement> ExactQuarterTurn(QSize size, float angle, bool clockwise);

}  // namespace qp
