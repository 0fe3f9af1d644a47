// Canvas press, move and release: dispatch to the current tool.
#include "editor/frmPaint.h"

namespace qp {

void frmPaint::picPaint_MouseDown(int, int, double, double) {}
void frmPaint::picPaint_MouseMove(int, int, double x, double y) { UpdateStatusBar(0, x, y, 0, false); }
void frmPaint::picPaint_MouseUp(int button, int, double, double) {
    if (button == 2) PopupEditMenu();
    UpdateStatusBar(0, 0, 0, 0, false);
}
void frmPaint::picPaint_DblClick() { FinishStep(); }
void frmPaint::picPaint_KeyPress(int keyAscii) {
    if (keyAscii == 26) mnuUndo_Click();
}
void frmPaint::picPaint_KeyUp(int keyCode, int) {
    if (keyCode == 13) picPaint_DblClick();
}

}  // namespace qp
