// Shape tools, the polygon, the curve and the finish step.
#include "editor/frmPaint.h"
#include "platform/units.h"

namespace qp {

void frmPaint::FinishStep() {}
void frmPaint::TogglePreview() {}
void frmPaint::ConstrainEndPoint(double x, double y, int, bool) { doc.EndPoint = QPoint(CLng(x), CLng(y)); }

}  // namespace qp

namespace qp {

void frmPaint::BandTool_MouseDown(int, double, double) {}
void frmPaint::BandTool_MouseMove(int, double, double) {}
void frmPaint::BandTool_MouseUp(int, double, double) {}
void frmPaint::Polygon_MouseDown(double, double) {}
void frmPaint::Polygon_MouseMove(double, double) {}
void frmPaint::Curve_MouseDown(double, double) {}
void frmPaint::Curve_MouseMove(double, double) {}

}  // namespace qp
