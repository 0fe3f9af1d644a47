// The floating selection: the Select Area tool's band on the canvas, the
// floating surface `picSelect` with its drag, move and Ctrl-copy, the drop
// back into the canvas, and the Edit commands Crop, Delete and Clear.
//
// The band is a one-pixel dotted rectangle drawn in XOR pen with the canvas
// background color, so drawing it twice leaves the canvas as it was. Every
// toggle goes through ToggleBand, which always draws the same pixels for the
// same rectangle whatever the canvas pen holds.
#include <QAction>
#include <QMenu>
#include <cstdlib>

#include "app/mdlGeneral.h"
#include "editor/frmPaint.h"
#include "platform/units.h"

namespace qp {

namespace {

// Draws (or, drawn a second time, erases) the dotted band with corners a and
// b, both included. The canvas's drawing state is left as it was.
void ToggleBand(Surface& canvas, QPoint a, QPoint b) {
    const DrawState saved = canvas.State();
    DrawState& st = canvas.State();
    st.drawStyle = DrawStyle::Dot;
    st.drawWidth = 1;
    st.drawMode = DrawMode::XorPen;
    st.foreColor = canvas.BackColor();
    st.fillStyle = FillStyle::Transparent;
    canvas.Box(a.x(), a.y(), b.x(), b.y());
    canvas.State() = saved;
}

// The band of a canvas drag from S to E. Nothing is drawn while E = S, so a
// press without movement leaves no mark and every erase matches its draw.
void ToggleDragBand(Surface& canvas, QPoint s, QPoint e) {
    if (e != s) ToggleBand(canvas, s, e);
}

}  // namespace

// --- wiring ---------------------------------------------------------------------

void frmPaint::SetUpSelection() {
    picSelect->onMouseDown = [this](int b, int s, double x, double y) { picSelect_MouseDown(b, s, x, y); };
    picSelect->onMouseMove = [this](int b, int s, double x, double y) { picSelect_MouseMove(b, s, x, y); };
    picSelect->onMouseUp = [this](int b, int s, double x, double y) { picSelect_MouseUp(b, s, x, y); };
    picSelect->onKeyPress = [this](int k) { picSelect_KeyPress(k); };
}

bool frmPaint::SelectionShown() const { return picSelect->isVisibleTo(picPaint); }

QRect frmPaint::SelectionRect() const {
    return QRect(CLng(picSelect->Left()), CLng(picSelect->Top()), picSelect->surface().Width(),
                 picSelect->surface().Height());
}

void frmPaint::ToggleSelectionBand() {
    const QRect r = SelectionRect();
    // One pixel outside the floating pixels on every side.
    ToggleBand(picPaint->surface(), r.topLeft() - QPoint(1, 1), QPoint(r.right() + 1, r.bottom() + 1));
}

// --- cutting out (Select Area on the canvas) ----------------------------------------

void frmPaint::SelectArea_MouseDown(int, double x, double y) {
    Surface& canvas = picPaint->surface();
    DrawState& st = canvas.State();
    // The pen's current position moves to the press point. Nothing is drawn
    // there: a dot would stay in the picture after the band is gone.
    if (!doc.ClipboardPasteFloating) {
        st.currentX = x;
        st.currentY = y;
    }
    st.drawStyle = DrawStyle::Dot;
    st.drawWidth = 1;
    DropSelection();  // an earlier selection lands first
    st.drawMode = DrawMode::XorPen;
    st.foreColor = BackColor();
    st.fillStyle = FillStyle::Transparent;
    doc.EndPoint = doc.StartPoint;
    bandEnd_ = doc.StartPoint;
}

void frmPaint::SelectArea_MouseMove(int shift, double x, double y) {
    Surface& canvas = picPaint->surface();
    ToggleDragBand(canvas, doc.StartPoint, bandEnd_);
    ConstrainEndPoint(x, y, shift, false);
    bandEnd_ = doc.EndPoint;
    ToggleDragBand(canvas, doc.StartPoint, bandEnd_);
}

void frmPaint::SelectArea_MouseUp(int shift, double x, double y) {
    Surface& canvas = picPaint->surface();
    const QPoint s = doc.StartPoint;
    // The band as last drawn goes; the one for the release point (which may
    // differ from the last move's, or Shift may have been let go) replaces it.
    ToggleDragBand(canvas, s, bandEnd_);
    bandEnd_ = s;
    const bool tooSmall = std::abs(x - s.x()) < 2 || std::abs(y - s.y()) < 2;
    if (!tooSmall) {
        ConstrainEndPoint(x, y, shift, false);
    }
    const QPoint e = doc.EndPoint;
    const int width = std::abs(e.x() - s.x()) - 1, height = std::abs(e.y() - s.y()) - 1;
    if (tooSmall || width < 1 || height < 1) {
        picSelect->hide();
        EnableSelectionCommands(false);
        doc.SelectionFresh = false;
    } else {
        ToggleDragBand(canvas, s, e);  // stays around the floating pixels
        const int left = std::min(s.x(), e.x()) + 1, top = std::min(s.y(), e.y()) + 1;
        picSelect->Move(left, top, width, height);
        Surface& floating = picSelect->surface();
        floating.SetPicture(QImage());
        floating.PaintPicture(canvas.Image(), 0, 0, width, height, left, top, width, height);
        picSelect->show();
        picSelect->raise();
        picSelect->Refresh();
        EnableSelectionCommands(true);
        doc.SelectionFresh = true;
    }
    canvas.State().drawWidth = doc.DotSize + 1;
}

// --- dragging the floating selection -------------------------------------------------

void frmPaint::picSelect_MouseDown(int button, int shift, double x, double y) {
    if (button != 1) return;
    RunReported(0, [&] {
        doc.DraggingSelection = true;
        Surface& canvas = picPaint->surface();
        // A picture pasted from the clipboard never leaves a hole; the canvas
        // keeps whatever was drawn on it.
        if (!doc.ClipboardPasteFloating) {
            canvas.State().drawWidth = 1;
            // Anything but Ctrl alone moves the pixels: their former place
            // takes the background color. Ctrl alone leaves them (a copy).
            if (shift != 2 && doc.SelectionFresh) {
                const QRect r = SelectionRect();
                const DrawMode mode = canvas.State().drawMode;
                canvas.State().drawMode = DrawMode::CopyPen;
                canvas.FilledBox(r.left(), r.top(), r.right(), r.bottom(), BackColor());
                canvas.State().drawMode = mode;
                doc.SelectionFresh = false;
            }
        }
        ToggleSelectionBand();
        grabPoint_ = QPoint(CLng(x), CLng(y));
        picPaint->Refresh();
        if (!doc.ClipboardPasteFloating) UpdateStatusBar(0, 0, 0, 0, false);
    });
}

void frmPaint::picSelect_MouseMove(int button, int, double x, double y) {
    if (button != 1 || !doc.DraggingSelection) return;
    RunReported(0, [&] {
        // The grabbed pixel stays under the pointer; no limits, the surface
        // may leave the canvas partly or wholly.
        const double left = picSelect->Left() + CLng(x - grabPoint_.x());
        const double top = picSelect->Top() + CLng(y - grabPoint_.y());
        picSelect->Move(left, top);
    });
}

void frmPaint::picSelect_MouseUp(int button, int, double, double) {
    RunReported(0, [&] {
        if (button == 2) {
            PopupEditMenu();
            return;
        }
        // Only the release of a press on the surface ends a drag (the second
        // release of a double click does not draw the band again).
        if (button != 1 || !doc.DraggingSelection) return;
        ToggleSelectionBand();
        picPaint->Refresh();
        doc.SelectionFresh = false;
        doc.DraggingSelection = false;
    });
}

void frmPaint::picSelect_KeyPress(int keyAscii) {
    // The same bindings as on the canvas.
    picPaint_KeyPress(keyAscii);
}

// --- drop and band ----------------------------------------------------------------------

void frmPaint::DropSelection() {
    if (!SelectionShown()) return;
    picSelect->hide();
    const QRect r = SelectionRect();
    // 1:1 and opaque; what lies outside the canvas is lost.
    picPaint->surface().PaintPicture(picSelect->surface().Image(), r.left(), r.top());
    ToggleSelectionBand();
    picPaint->Refresh();
    // An untouched selection changed nothing.
    if (!doc.SelectionFresh) SetImageBuffer();
    EnableSelectionCommands(false);
}

void frmPaint::DrawSelectionRect() {
    if (!SelectionShown()) return;
    ToggleSelectionBand();
    picPaint->Refresh();
    doc.SelectionFresh = false;
    picPaint->surface().State().drawStyle = DrawStyle::Solid;
}

// --- Edit commands ------------------------------------------------------------------------

void frmPaint::mnuDelete_Click() {
    if (!SelectionShown()) return;
    RunReported(0, [&] {
        picSelect->hide();
        ToggleSelectionBand();
        if (doc.SelectionFresh) {
            // The pixels are still in place on the canvas: they go too.
            const QRect r = SelectionRect();
            Surface& canvas = picPaint->surface();
            const DrawMode mode = canvas.State().drawMode;
            canvas.State().drawMode = DrawMode::CopyPen;
            canvas.FilledBox(r.left(), r.top(), r.right(), r.bottom(), BackColor());
            canvas.State().drawMode = mode;
        }
        picPaint->Refresh();
        picPaint->setFocus();
        EnableSelectionCommands(false);
        SetImageBuffer();
    });
}

void frmPaint::mnuCrop_Click() {
    if (!SelectionShown()) return;
    RunReported(0, [&] {
        picSelect->hide();
        picPaint->SetPicture(picSelect->surface().Snapshot());
        BringHandlesToFront();
        SetImageBuffer();
        Form_Resize();
        AdjustPaintResizeBox();
        EnableSelectionCommands(false);
    });
}

void frmPaint::mnuClear_Click() {
    RunReported(0, [&] {
        FinishStep();
        // An empty base picture keeps the size and shows the background color.
        picPaint->SetPicture(QImage());
        SetImageBuffer();
    });
}

}  // namespace qp
