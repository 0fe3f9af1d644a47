// Tool palette, option frames and the color bar.
#include <QAction>
#include <QFrame>

#include "editor/frmPaint.h"

namespace qp {

void frmPaint::BuildPalette() {
    fraOptDot = new QFrame(fraTools);
    fraOptDot->setObjectName(QStringLiteral("fraOptDot"));
    fraOptFill = new QFrame(fraTools);
    fraOptFill->setObjectName(QStringLiteral("fraOptFill"));
    fraBrush = new QFrame(fraTools);
    fraBrush->setObjectName(QStringLiteral("fraBrush"));
}

void frmPaint::SelectTool() { UpdateStatusBar(0, 0, 0, 0, false); }
void frmPaint::SelectToolCursor() {}
void frmPaint::mnuBackColor_Click() {}
void frmPaint::mnuFilterTools_Click(int index) {
    for (auto* a : mnuFilterTools) a->setChecked(false);
    mnuFilterTools[index]->setChecked(true);
    doc.BrushFilter = index;
    picPaint->setFocus();
}

}  // namespace qp
