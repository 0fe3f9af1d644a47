// New, Open, Save, Save As, dropped files and the start-up picture.
#include <QAction>
#include <QMenu>
#include <QScrollBar>

#include "app/mdlGeneral.h"
#include "editor/frmPaint.h"

namespace qp {

void frmPaint::mnuNew_Click() {
    RunReported(0, [&] {
        picZoom->Move(0, 0, picPaint->Width(), picPaint->Height());
        picZoom->SetPicture(QImage());
        LeaveZoom();
        picPaint->SetPicture(QImage());
        doc.Modified = false;
        doc.CurrentFile.clear();
        doc.PolygonOpen = false;
        doc.PolygonPoints.clear();
        for (auto* h : imgBezier) h->hide();
        doc.ZoomFactor = 1.0f;
        AdjustPaintResizeBox();
        ResetImageBuffer();
        picSelect->hide();
        mnuCut->menuAction()->setEnabled(false);
        mnuCopy->menuAction()->setEnabled(false);
        mnuDelete->setEnabled(false);
        mnuCrop->setEnabled(false);
    });
}

void frmPaint::mnuOpen_Click() {}
void frmPaint::mnuSave_Click() {}
void frmPaint::mnuSaveAs_Click() {}
void frmPaint::OpenFileOnCanvas(const QString&, bool, bool) {}

}  // namespace qp
