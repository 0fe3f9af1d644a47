// The 25 system colors (index 0..24, as the program numbers them), taken
// from the roles of the application's palette, so they follow the desktop's
// theme.
#pragma once

#include "platform/surface.h"

namespace qp {

constexpr int kSysColorCount = 25;
// Indexes the program uses by name.
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;

// The present value (0x00BBGGRR) of system color `index`; 0 for an index
// outside 0..24.
Color GetSysColor(int index);

}  // namespace qp
