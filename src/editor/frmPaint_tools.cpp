// Pick Color, Fill, Zoom, Hand and Text.
#include "editor/frmPaint.h"

namespace qp {

void frmPaint::UtilityTool_MouseDown(int, int, double, double) {}
void frmPaint::UtilityTool_MouseMove(int, double, double) {}
void frmPaint::UtilityTool_MouseUp(int, double, double) {}

}  // namespace qp
