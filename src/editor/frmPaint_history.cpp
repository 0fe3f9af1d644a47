// Undo and redo.
#include "editor/frmPaint.h"

namespace qp {

void frmPaint::SetImageBuffer() { doc.Modified = true; }
void frmPaint::ResetImageBuffer() {
    mnuUndo->setEnabled(false);
    mnuRedo->setEnabled(false);
}
void frmPaint::mnuUndo_Click() {}
void frmPaint::mnuRedo_Click() {}

}  // namespace qp
