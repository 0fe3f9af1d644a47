// Canvas press, move and release: what every event does whatever the tool,
// the dispatch to the current tool, and the freehand tools (Pencil, Eraser,
// Air Brush, Brush, Filter Brush).
//
// Event positions are unrounded canvas pixels; they may lie outside the
// canvas while a button is held, and drawing there is clipped.
#include <QKeyEvent>
#include <limits>

#include "app/mdlGeneral.h"
#include "editor/frmPaint.h"
#include "platform/units.h"

namespace qp {

namespace {

enum class Family { SelectArea, Utility, Eraser, Pencil, Band, AirBrush, Polygon, Curve, FilterBrush, Brush };

struct ToolRow {
    Family family;
    bool recorded;  // the left release records one history step
};

// By tool number.
constexpr ToolRow kToolRows[18] = {
    {Family::SelectArea, false},  // 0 Select Area
    {Family::Utility, true},      // 1 Pick Color
    {Family::Eraser, true},       // 2 Eraser
    {Family::Utility, true},      // 3 Fill
    {Family::Pencil, true},       // 4 Pencil
    {Family::Band, true},         // 5 Line
    {Family::Band, true},         // 6 Rectangle
    {Family::Band, true},         // 7 Ellipse
    {Family::Utility, false},     // 8 Text
    {Family::Band, true},         // 9 Arrow
    {Family::AirBrush, true},     // 10 Air Brush
    {Family::Band, true},         // 11 Rounded Rectangle
    {Family::Polygon, false},     // 12 Polygon
    {Family::Curve, false},       // 13 Curve
    {Family::FilterBrush, true},  // 14 Filter Brush
    {Family::Utility, false},     // 15 Zoom
    {Family::Brush, true},        // 16 Brush
    {Family::Utility, true},      // 17 Hand
};
constexpr int kPickColor = 1;

const ToolRow& RowOf(int tool) {
    if (tool < 0 || tool > 17) throw StepFailed(QStringLiteral("Invalid tool"));
    return kToolRows[tool];
}

// CInt that fails the step on overflow instead of wrapping.
short CIntChecked(double v) {
    const double r = RoundHalfEven(v);
    if (!(r >= std::numeric_limits<short>::min() && r <= std::numeric_limits<short>::max()))
        throw StepFailed(QStringLiteral("Overflow"));
    return static_cast<short>(r);
}

Surface& Canvas(frmPaint& w) { return w.picPaint->surface(); }

// --- freehand tools -------------------------------------------------------------

void PencilDown(frmPaint& w, double x, double y) {
    DrawState& st = Canvas(w).State();
    st.drawMode = DrawMode::CopyPen;
    st.foreColor = w.doc.ForeColor;
    // A box of no size: one dot of the pen width.
    Canvas(w).Box(x, y, x, y);
}

void PencilMove(frmPaint& w, double x, double y) {
    // Each move joins the previous point to this one.
    w.doc.EndPoint = w.doc.StartPoint;
    w.doc.StartPoint = QPoint(CLng(x), CLng(y));
    Canvas(w).Line(w.doc.StartPoint.x(), w.doc.StartPoint.y(), w.doc.EndPoint.x(), w.doc.EndPoint.y());
}

// The eraser's mark: the outline of a box w pixels a side above and right of
// the point, drawn with the pen (w wide) in the background color.
void EraserBox(frmPaint& w, double x, double y) {
    const double side = w.doc.DotSize + 1;
    Canvas(w).Box(x, y, x + side, y - side);
}

void EraserDown(frmPaint& w, double x, double y) {
    DrawState& st = Canvas(w).State();
    st.drawMode = DrawMode::CopyPen;
    st.foreColor = w.BackColor();
    EraserBox(w, x, y);
}

void Spray(frmPaint& w, double x, double y) {
    w.SprayAt(CIntChecked(x), CIntChecked(y), CIntChecked(4.0 * Canvas(w).State().drawWidth));
}

void AirBrushDown(frmPaint& w, double x, double y) {
    DrawState& st = Canvas(w).State();
    st.drawMode = DrawMode::CopyPen;
    st.foreColor = w.doc.ForeColor;
    Spray(w, x, y);
}

void BrushStamp(frmPaint& w, double x, double y) {
    DrawState& st = Canvas(w).State();
    st.drawMode = DrawMode::CopyPen;
    st.foreColor = w.doc.ForeColor;
    st.fillColor = w.doc.ForeColor;
    w.StampBrush(w.doc.BrushShape, x, y);
}

void FilterAt(frmPaint& w, double x, double y) { w.ApplyFilter(w.doc.BrushFilter, CLng(x), CLng(y)); }

}  // namespace

void frmPaint::SprayAt(short x, short y, short size) { SprayDots(picPaint->surface(), x, y, size, *sprayRandom); }

void frmPaint::StampBrush(int shape, double x, double y) { StampBrushShape(picPaint->surface(), shape, x, y); }

// --- dispatch -------------------------------------------------------------------------

void frmPaint::picPaint_MouseDown(int button, int shift, double x, double y) {
    RunReported(4, [&] {
        if (button == 1) {
            // A press starts a change of the canvas: pixels of its own
            // first, if the last step still shares them with the history.
            picPaint->surface().DetachImage();
            doc.StrokeActive = true;
            doc.StartPoint = QPoint(CLng(x), CLng(y));
            // The pen of every press: dotted and thin for the selection band,
            // solid and DotSize + 1 wide for all other tools.
            DrawState& st = picPaint->surface().State();
            const bool band = doc.ToolMode == 0;
            st.drawStyle = band ? DrawStyle::Dot : DrawStyle::Solid;
            st.drawWidth = band ? 1 : doc.DotSize + 1;
            switch (RowOf(doc.ToolMode).family) {
                case Family::SelectArea: SelectArea_MouseDown(shift, x, y); break;
                case Family::Utility: UtilityTool_MouseDown(button, shift, x, y); break;
                case Family::Eraser: EraserDown(*this, x, y); break;
                case Family::Pencil: PencilDown(*this, x, y); break;
                case Family::Band: BandTool_MouseDown(shift, x, y); break;
                case Family::AirBrush: AirBrushDown(*this, x, y); break;
                case Family::Polygon: Polygon_MouseDown(x, y); break;
                case Family::Curve: Curve_MouseDown(x, y); break;
                case Family::FilterBrush: FilterAt(*this, x, y); break;
                case Family::Brush: BrushStamp(*this, x, y); break;
            }
        } else if (button == 2 && doc.ToolMode == kPickColor) {
            UtilityTool_MouseDown(button, shift, x, y);
        }
    });
    // The text box lost the focus to this press: that focus change comes
    // after the press, which may have moved the box.
    if (textFocusOutPending_) {
        textFocusOutPending_ = false;
        RunReported(0, [&] { txtText_LostFocus(); });
    } else {
        txtTextTag.clear();
    }
}

void frmPaint::picPaint_MouseMove(int button, int shift, double x, double y) {
    RunReported(0, [&] {
        // Only the left button alone continues a stroke.
        if (button == 1 && doc.StrokeActive) {
            switch (RowOf(doc.ToolMode).family) {
                case Family::SelectArea: SelectArea_MouseMove(shift, x, y); break;
                case Family::Utility: UtilityTool_MouseMove(shift, x, y); break;
                case Family::Eraser: EraserBox(*this, x, y); break;
                case Family::Pencil: PencilMove(*this, x, y); break;
                case Family::Band: BandTool_MouseMove(shift, x, y); break;
                case Family::AirBrush: Spray(*this, x, y); break;
                case Family::Polygon: Polygon_MouseMove(x, y); break;
                case Family::Curve: Curve_MouseMove(x, y); break;
                case Family::FilterBrush: FilterAt(*this, x, y); break;
                case Family::Brush: BrushStamp(*this, x, y); break;
            }
        }
        UpdateStatusBar(0, float(x), float(y), 0, false);
    });
}

void frmPaint::picPaint_MouseUp(int button, int shift, double x, double y) {
    RunReported(0, [&] {
        if (button == 2) PopupEditMenu();
        // A picture pasted from the clipboard stops floating as such; it
        // keeps its own pixels (it is not overwritten by the canvas beneath).
        if (doc.ClipboardPasteFloating) doc.ClipboardPasteFloating = false;
        if (button == 1 && doc.StrokeActive) {
            doc.EndPoint = QPoint(CLng(x), CLng(y));
            const ToolRow& row = RowOf(doc.ToolMode);
            switch (row.family) {
                case Family::SelectArea: SelectArea_MouseUp(shift, x, y); break;
                case Family::Utility: UtilityTool_MouseUp(shift, x, y); break;
                case Family::Band: BandTool_MouseUp(shift, x, y); break;
                default: break;
            }
            doc.StrokeActive = false;
            if (row.recorded) SetImageBuffer();
        }
        UpdateStatusBar(0, 0, 0, 0, false);
    });
}

void frmPaint::picPaint_DblClick() { FinishStep(); }

void frmPaint::picPaint_KeyPress(int keyAscii) {
    switch (keyAscii) {
        case 26: mnuUndo_Click(); break;          // Ctrl+Z
        case 3: mnuCopyToClipbrd_Click(); break;  // Ctrl+C
        case 24: mnuCutClip_Click(); break;       // Ctrl+X
        case 22: mnuPasteClip_Click(); break;     // Ctrl+V
        default: break;
    }
}

void frmPaint::keyPressEvent(QKeyEvent* e) {
    // The canvas's Ctrl bindings hold wherever the focus is in the window (a
    // tool button, a bar, the background): keys its controls leave unused
    // come here. The canvas and the floating selection handle theirs before
    // the window sees them; the text box keeps its own editing keys.
    const int ascii = PictureBox::KeyAscii(e);
    if (ascii == 26 || ascii == 3 || ascii == 24 || ascii == 22) {
        picPaint_KeyPress(ascii);
        picPaint->Refresh();
        e->accept();
        return;
    }
    if (ascii == 25) {  // Ctrl+Y, the key of "&Redo", while the item is disabled
        mnuRedo_Click();
        e->accept();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void frmPaint::picPaint_KeyUp(int keyCode, int) {
    if (keyCode == 13) picPaint_DblClick();
}

}  // namespace qp
