// Pick Color, Fill, Zoom, Hand and Text.
#include "editor/frmPaint.h"

namespace qp {

// The canvas is shown at 100% while ZoomFactor is 1; nothing to leave then.
void frmPaint::LeaveZoom() { doc.ZoomFactor = 1.0f; }

void frmPaint::UtilityTool_MouseDown(int, int, double, double) {}
void frmPaint::UtilityTool_MouseMove(int, double, double) {}
void frmPaint::UtilityTool_MouseUp(int, double, double) {}

}  // namespace qp
