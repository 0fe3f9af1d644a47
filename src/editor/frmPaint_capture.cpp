// The desktop capture commands of the Edit menu's "Crops".
#include "capture/frmCapture.h"
#include "editor/frmPaint.h"

namespace qp {

void frmPaint::mnuCropSkerrow_Click() {
    Program().CaptureAsElement = false;
    frmCapture::Open(this);
}

void frmPaint::mnuCropTrans_Click() {
    Program().CaptureAsElement = true;
    frmCapture::Open(this);
}

}  // namespace qp
