// Undo and redo: the ring of snapshots behind "&Undo" and "&Redo".
#include <QAction>
#include <QMenu>

#include "app/mdlGeneral.h"
#include "editor/frmPaint.h"
#include "history/ImageHistory.h"
#include "platform/sparepictures.h"
#include "platform/units.h"

namespace qp {

ImageHistory& frmPaint::History() {
    if (!history_) history_ = std::make_unique<ImageHistory>();
    return *history_;
}

void frmPaint::UpdateHistoryMenus() {
    mnuUndo->setEnabled(History().CanUndo());
    mnuRedo->setEnabled(History().CanRedo());
}

// Acts only while the canvas image shares its pixels with another QImage, as it can right after a
// record. The DetachImage of the next press must then give the canvas pixels of its own. A null or
// unshared image needs no preparation.
void frmPaint::PrepareCanvasChange() {
    const QImage& canvas = picPaint->surface().Image();
    if (!canvas.isNull() && !canvas.isDetached()) spare::PrepareAhead(canvas.size());
}

// Call it after the change is drawn: it records the picture as it stands and marks the document
// modified.
void frmPaint::SetImageBuffer() {
    RunReported(0, [&] {
        if (Zoomed()) {
            // The zoomed view is a resampled copy: the picture recorded is
            // the unzoomed one. An area reaching outside the picture makes
            // the history compare the whole of it.
            const QImage& picture = picZoom->surface().Picture();
            // A 100 by 80 picture gives the area (-1, -1) sized 102 by 82, so it reaches outside
            // on all four sides.
            History().SetImageBuffer(picture, CLng(picZoom->Width()), CLng(picZoom->Height()),
                                     picture.rect().adjusted(-1, -1, 1, 1));
            doc.Modified = true;
            UpdateHistoryMenus();
            return;
        }
        const QRect changed = picPaint->TakeChangedSinceRecord();
        History().SetImageBuffer(picPaint->surface().Image(), CanvasWidthTw(), CanvasHeightTw(), changed);
        doc.Modified = true;
        UpdateHistoryMenus();
        PrepareCanvasChange();
    });
}

// For callers that can describe their change. While zoomed the description is dropped and the
// plain overload compares the whole picture.
void frmPaint::SetImageBuffer(const ReversibleChange& change) {
    if (Zoomed()) {
        SetImageBuffer();
        return;
    }
    RunReported(0, [&] {
        (void)picPaint->TakeChangedSinceRecord();
        History().SetImageBuffer(picPaint->surface().Image(), CanvasWidthTw(), CanvasHeightTw(), change);
        doc.Modified = true;
        UpdateHistoryMenus();
        PrepareCanvasChange();
    });
}

// Unlike SetImageBuffer this leaves doc.Modified alone, so a new or just opened picture stays
// unmodified.
void frmPaint::ResetImageBuffer() {
    RunReported(0, [&] {
        (void)picPaint->TakeChangedSinceRecord();
        History().ResetImageBuffer(picPaint->surface().Image(), CanvasWidthTw(), CanvasHeightTw());
        UpdateHistoryMenus();
    });
}

// The caller must already have put this same picture on the canvas: only size and format are
// compared, never pixels. On a mismatch the canvas's own image is recorded instead.
void frmPaint::ResetImageBufferTo(const QImage& picture) {
    if (picture.size() != picPaint->surface().Image().size() || picture.format() != QImage::Format_RGB32) {
        ResetImageBuffer();
        return;
    }
    (void)picPaint->TakeChangedSinceRecord();
    History().ResetImageBufferShared(picture, CanvasWidthTw(), CanvasHeightTw());
    UpdateHistoryMenus();
    PrepareCanvasChange();
}

void frmPaint::ShowSnapshot(const HistorySnapshot& s) {
    // The canvas equals the picture it leaves except where it was drawn on
    // since the last record and where the step changed the picture: only
    // there are pixels copied and repainted.
    const QRect drawn = picPaint->TakeChangedSinceRecord();
    // The union is one bounding rectangle: (0, 0) sized 10 by 10 with (20, 20) sized 5 by 5 gives
    // (0, 0) sized 25 by 25.
    picPaint->SetPicture(s.picture, s.changed | drawn);
    SetCanvasSizeTw(s.outerWidth, s.outerHeight);
    // The area is taken once more below, so that showing a snapshot does not count as drawing in
    // the next record.
    doc.CanvasResized = false;
    (void)picPaint->TakeChangedSinceRecord();
}

void frmPaint::mnuUndo_Click() {
    if (!History().CanUndo()) return;
    RunReported(0, [&] {
        LeaveZoom();
        if (picSelect->isVisibleTo(picPaint)) {
            DropSelection();
            picPaint->setFocus();
        } else {
            FinishStep();
        }
        // The result is tested again because dropping the selection or finishing the step ran
        // after CanUndo. With no snapshot the canvas stays as it is.
        if (const auto s = History().Undo()) ShowSnapshot(*s);
        UpdateHistoryMenus();
        PrepareCanvasChange();
        AdjustPaintResizeBox();
        Form_Resize();
    });
}

void frmPaint::mnuRedo_Click() {
    if (!History().CanRedo()) return;
    RunReported(0, [&] {
        LeaveZoom();
        // Redo only hides the selection, where Undo calls DropSelection.
        if (picSelect->isVisibleTo(picPaint)) {
            picSelect->hide();
            EnableSelectionCommands(false);
        }
        if (const auto s = History().Redo()) ShowSnapshot(*s);
        UpdateHistoryMenus();
        PrepareCanvasChange();
        FinishStep();
        AdjustPaintResizeBox();
        Form_Resize();
    });
}

// Pass false whenever picSelect is hidden. Cut and Copy are submenus, so they are switched through
// their menu actions.
void frmPaint::EnableSelectionCommands(bool on) {
    mnuCut->menuAction()->setEnabled(on);
    mnuCopy->menuAction()->setEnabled(on);
    mnuDelete->setEnabled(on);
    mnuCrop->setEnabled(on);
}

}  // namespace qp
