// The picture buffer `picClipboard` and the system clipboard: copy and cut to
// either store or both, the pastes from each onto the floating selection, the
// paste-state refresh and the clipboard watcher `ctlClipboard1`.
//
// Menu states keep their old asymmetries: "To Clipboard" refills the buffer
// but leaves "&Paste From Picture" as it was; "&Paste From Picture", once
// enabled, stays enabled.
//
// The element editor's "To Clipboard" places the floating image itself,
// without emptying the clipboard first, and leaves the buffer and every menu
// item alone; its "To Both" fills the clipboard before the buffer; its
// watcher enables "Paste From Clipboard".
#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QToolButton>

#include "app/mdlGeneral.h"
#include "app/programtitle.h"
#include "editor/frmPaint.h"
#include "platform/ui/questions.h"
#include "platform/ui/twips.h"
#include "selection/clipboardpicture.h"
#include "selection/ctlClipboard.h"

namespace qp {

void frmPaint::SetUpClipboard() {
    ctlClipboard1 = new ctlClipboard(fraColor, QStringLiteral("ctlClipboard1"));
    PlaceTwips(ctlClipboard1, {4455, 180, 480, 480});
    ctlClipboard1->ClipboardChanged = [this] { ctlClipboard1_ClipboardChanged(); };

    auto on = [this](QAction* a, void (frmPaint::*fn)()) { connect(a, &QAction::triggered, this, fn); };
    on(mnuCopyPicBuf, &frmPaint::mnuCopyPicBuf_Click);
    on(mnuCopyToClipbrd, &frmPaint::mnuCopyToClipbrd_Click);
    on(mnuCopyToBoth, &frmPaint::mnuCopyToBoth_Click);
    on(mnuCutPicBuf, &frmPaint::mnuCutPicBuf_Click);
    on(mnuCutClip, &frmPaint::mnuCutClip_Click);
    on(mnuCutBoth, &frmPaint::mnuCutBoth_Click);
    on(mnuPaste, &frmPaint::mnuPaste_Click);
    on(mnuPasteClip, &frmPaint::mnuPasteClip_Click);
    // The canvas and the floating selection handle Ctrl+C, Ctrl+X and Ctrl+V
    // themselves (also while the items are disabled); the items' shortcuts
    // must not run the command a second time.
    for (PictureBox* box : {picPaint, picSelect}) box->ownCtrlKeys = {3, 22, 24, 26};
}

// --- the two stores -------------------------------------------------------------

void frmPaint::CopyToBuffer() {
    // The floating surface's current image, also while hidden by a cut.
    picClipboard->SetPicture(picSelect->surface().Snapshot());
}

bool frmPaint::CopyToClipboard() {
    QString error;
    if (!PlaceBitmapOnClipboard(picClipboard->surface().Image(), &error)) throw StepFailed(error);
    return true;
}

void frmPaint::UpdatePasteTrans() { mnuPasteTrans->setEnabled(ClipboardHoldsBitmap()); }

void frmPaint::CopySelectionToClipboard(bool emptyFirst) {
    QString error;
    if (!PlaceBitmapOnClipboard(picSelect->surface().Image(), &error, emptyFirst)) throw StepFailed(error);
}

// --- copy -----------------------------------------------------------------------------

void frmPaint::mnuCopyPicBuf_Click() {
    if (!SelectionShown()) return;
    RunReported(0, [&] {
        CopyToBuffer();
        mnuPaste->setEnabled(true);
    });
}

void frmPaint::mnuCopyToClipbrd_Click() {
    if (!SelectionShown()) return;
    RunReported(0, [&] {
        if (IsElementEditor()) return CopySelectionToClipboard(false);
        CopyToBuffer();
        CopyToClipboard();
        UpdatePasteTrans();
    });
}

void frmPaint::mnuCopyToBoth_Click() {
    if (!SelectionShown()) return;
    RunReported(0, [&] {
        if (IsElementEditor()) CopySelectionToClipboard(true);
        CopyToBuffer();
        if (!IsElementEditor()) CopyToClipboard();
        mnuPaste->setEnabled(true);
    });
}

// --- cut: Delete, then the copy from the now hidden surface -----------------------------

void frmPaint::mnuCutPicBuf_Click() {
    if (!SelectionShown()) return;
    mnuDelete_Click();
    RunReported(0, [&] {
        CopyToBuffer();
        mnuPaste->setEnabled(true);
    });
}

void frmPaint::mnuCutClip_Click() {
    if (!SelectionShown()) return;
    mnuDelete_Click();
    RunReported(0, [&] {
        if (IsElementEditor()) return CopySelectionToClipboard(false);
        CopyToBuffer();
        CopyToClipboard();
        UpdatePasteTrans();
    });
}

void frmPaint::mnuCutBoth_Click() {
    if (!SelectionShown()) return;
    mnuDelete_Click();
    RunReported(0, [&] {
        CopyToBuffer();
        mnuPaste->setEnabled(true);
        CopyToClipboard();
        UpdatePasteTrans();
    });
}

// --- paste ------------------------------------------------------------------------------

void frmPaint::FloatPicture(const QImage& picture) {
    // The pasted picture floats over the picture itself, not over its
    // zoomed view, whose pixels (and the band drawn into them) the return to
    // 100 % would replace.
    LeaveZoom();
    FinishStep();  // drops a floating selection (Select Area is current while one floats)
    picSelect->Move(0, 0);
    picSelect->SetPicture(picture);
    doc.SelectionFresh = false;
    ToggleSelectionBand();  // corners (-1, -1) and (W, H)
    picPaint->Refresh();
    picSelect->show();
    picSelect->raise();
    if (doc.ToolMode != 0) {
        doc.ToolMode = 0;
        optTools[0]->setChecked(true);
        SelectTool();
        optTools[0]->setFocus();
    }
    EnableSelectionCommands(true);
}

void frmPaint::mnuPaste_Click() {
    // An empty buffer has nothing to paste.
    if (picClipboard->surface().Picture().isNull()) return;
    RunReported(0, [&] { FloatPicture(picClipboard->surface().Snapshot()); });
}

void frmPaint::mnuPasteClip_Click() {
    if (!ClipboardHoldsBitmap()) return;
    RunReported(0, [&] {
        // The offered data is read and checked before anything changes: a
        // truncated, corrupt or oversized picture is refused like a bad file.
        const LoadResult offered = ReadClipboardBitmap();
        if (!offered.ok()) {
            ReportError(0, offered.message);
            Ask().MessageBox(this, ClipboardPictureRefusedText(), kProgramTitle, MsgIcon::Warning, MsgButtons::OK);
            return;
        }
        doc.ClipboardPasteFloating = true;
        FloatPicture(offered.image);
    });
}

// --- paste state ---------------------------------------------------------------------------

void frmPaint::RefreshPasteState() {
    const bool holds = ClipboardHoldsBitmap();
    mnuPasteClip->setEnabled(holds);
    mnuPasteTrans->setEnabled(holds);
}

void frmPaint::ctlClipboard1_ClipboardChanged() {
    if (IsElementEditor())
        RefreshPasteState();
    else
        UpdatePasteTrans();
}

}  // namespace qp
