// Exit, the closing sequence, CloseAll and the shrink step for pictures
// larger than the screen.
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>

#include "app/mdlGeneral.h"
#include "app/programtitle.h"
#include "editor/frmPaint.h"
#include "platform/units.h"
#include "platform/ui/questions.h"

namespace qp {

int frmPaint::AskMergeLayers() {
    const int answer = Ask().MessageBox(this, QStringLiteral("Do you want Merge Layers?"),
                                        kProgramTitle, MsgIcon::Warning, MsgButtons::YesNoCancel);
    show();
    return answer;
}

void frmPaint::mnuExit_Click() {
    SetTopMost(false);
    if (Program().CurrentElement != 0) {
        const int answer = AskMergeLayers();
        if (answer == AnswerYes) {
            mnuMrgge->trigger();
        } else if (answer == AnswerNo) {
            close();
            Program().CurrentElement = 0;
        }
        return;
    }
    close();
}

bool frmPaint::RunClosingSequence() {
    SetTopMost(false);
    if (Program().CurrentElement != 0) {
        const int answer = AskMergeLayers();
        if (answer == AnswerYes) {
            mnuFile->popup(QCursor::pos());
            return false;
        }
        if (answer != AnswerNo) return false;
    }
    switch (HandOffQuestion()) {
    case HandOffOutcome::Ended: return true;  // the picture went to the sibling: no save question
    case HandOffOutcome::Cancelled: return false;
    case HandOffOutcome::GoOn: break;
    }
    if (doc.Modified) {
        const int answer = Ask().MessageBox(this, QStringLiteral("Do you want to save the changes?"), kProgramTitle,
                                            MsgIcon::Warning, MsgButtons::YesNoCancel);
        if (answer == AnswerYes) {
            mnuSave_Click();
            if (doc.Modified) return false;
        } else if (answer != AnswerNo) {
            return false;
        }
    }
    return true;
}

void frmPaint::closeEvent(QCloseEvent* e) {
    if (!RunClosingSequence()) {
        e->ignore();
        return;
    }
    e->accept();
    CloseAll();
    emit closed();
}

void frmPaint::CloseAll() {
    // Every other top-level window of the program; a failure is ignored and
    // the loop goes on.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (int i = windows.size() - 1; i >= 0; --i) {
        QWidget* w = windows[i];
        if (w == this || !w->isVisible()) continue;
        try {
            w->close();
        } catch (...) {
        }
    }
}

void frmPaint::ResizeFit() {
    // Shrinks by 90 % steps until the canvas is smaller than the screen
    // both ways.
    const int screenW = ScreenWidthTw(), screenH = ScreenHeightTw();
    if (screenW <= 0 || screenH <= 0) return;
    while (CanvasHeightTw() >= screenH || CanvasWidthTw() >= screenW) {
        const int beforeW = CanvasWidthTw(), beforeH = CanvasHeightTw();
        ShrinkCanvasStep();
        doc.Modified = true;
        if (CanvasWidthTw() >= beforeW && CanvasHeightTw() >= beforeH) break;  // cannot shrink further
    }
    Form_Resize();
    AdjustPaintResizeBox();
}

}  // namespace qp
