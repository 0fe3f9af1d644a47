// The floating selection.
#include "editor/frmPaint.h"

namespace qp {

void frmPaint::DropSelection() {}
void frmPaint::DrawSelectionRect() {}
void frmPaint::mnuCrop_Click() {}
void frmPaint::mnuDelete_Click() {}
void frmPaint::mnuClear_Click() {}

}  // namespace qp

namespace qp {

void frmPaint::SelectArea_MouseDown(int, double, double) {}
void frmPaint::SelectArea_MouseMove(int, double, double) {}
void frmPaint::SelectArea_MouseUp(int, double, double) {}

}  // namespace qp
