// The floating selection.
#include "editor/frmPaint.h"

namespace qp {

void frmPaint::DropSelection() {}
void frmPaint::DrawSelectionRect() {}
void frmPaint::mnuCrop_Click() {}
void frmPaint::mnuDelete_Click() {}
void frmPaint::mnuClear_Click() {}

}  // namespace qp
