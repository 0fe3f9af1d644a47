// Shape tools, the polygon, the curve and the finish step.
#include "editor/frmPaint.h"
#include "platform/units.h"

namespace qp {

void frmPaint::FinishStep() {}
void frmPaint::TogglePreview() {}
void frmPaint::ConstrainEndPoint(double x, double y, int, bool) { doc.EndPoint = QPoint(CLng(x), CLng(y)); }

}  // namespace qp
