// The desktop capture commands of the Edit menu's "Crops".
#include "capture/frmCapture.h"
#include "editor/frmPaint.h"

namespace qp {

void frmPaint::mnuCropSkerrow_Click() { OpenDesktopCapture(false); }

void frmPaint::OpenDesktopCapture(bool merge) {
    Program().CaptureAsElement = false;
    // Whichever editor asks, the capture goes to the main editor (from the
    // element editor it replaces the main editor's picture).
    frmCapture::Open(MainEditor(), merge);
}

void frmPaint::mnuCropTrans_Click() {
    Program().CaptureAsElement = true;
    frmCapture::Open(this);
}

}  // namespace qp
