// Shape tools: the rubber-band shapes (Line, Arrow, Rectangle, Ellipse,
// Rounded Rectangle), the Polygon, the Curve with its four handles, the
// finish step and the preview toggle around pen changes.
//
// Previews are drawn with the XOR pen in background XOR color, so on
// background pixels they show the color itself, and drawing the same figure
// again restores every pixel. The final figure is drawn with the copy pen
// in the true colors over the last band.
#include "editor/ShapeTools.h"
#include "editor/frmPaint.h"
#include "platform/units.h"

namespace qp {

namespace {

enum Tool { kSelectArea = 0, kLine = 5, kRectangle = 6, kEllipse = 7, kArrow = 9, kRoundRect = 11,
            kPolygon = 12, kCurve = 13, kZoom = 15 };

// Corner ellipse of the Rounded Rectangle, pixels.
constexpr int kCornerSize = 10;

// Line and Arrow snap to the axes with Ctrl; the box shapes do not.
bool UsesAxis(int tool) { return tool == kLine || tool == kArrow; }

void ApplyFill(DrawState& st, const shapes::FillSettings& f) {
    st.foreColor = f.pen;
    if (f.fill) st.fillColor = *f.fill;
    st.fillStyle = f.pattern;
}

// The figure of a band tool for the current StartPoint and EndPoint, with
// the canvas's pen as it is. A Rectangle with E = S and an Ellipse without
// width are not drawn (neither as band nor as the final figure).
void DrawBandFigure(frmPaint& w) {
    Surface& s = w.picPaint->surface();
    const QPoint a = w.doc.StartPoint, e = w.doc.EndPoint;
    switch (w.doc.ToolMode) {
        case kLine: s.Line(a.x(), a.y(), e.x(), e.y()); break;
        case kArrow: w.DrawArrow(a, e); break;
        case kRectangle:
            if (e != a) s.Box(a.x(), a.y(), e.x(), e.y());
            break;
        case kEllipse:
            if (auto fit = shapes::InscribedEllipse(a, e)) s.Circle(fit->cx, fit->cy, fit->radius, fit->aspect);
            break;
        case kRoundRect:
            s.RoundRect(a.x(), a.y(), e.x(), e.y(), kCornerSize, kCornerSize);
            w.picPaint->Refresh();
            break;
        default: break;
    }
}

void FinishPolygon(frmPaint& w) {
    w.DrawPolygonPath(false, true);  // erase the last segment
    w.DrawPolygonPath(true, false);
    w.doc.PolygonOpen = false;
    w.SetImageBuffer();
}

void FinishCurve(frmPaint& w) {
    DrawState& st = w.picPaint->surface().State();
    w.DrawCurve(false, false, 0, 0);  // erase the preview
    st.drawMode = DrawMode::CopyPen;
    st.foreColor = w.doc.ForeColor;
    w.DrawCurve(false, true, 0, 0);
    for (PictureBox* h : w.imgBezier) h->hide();
    w.SetImageBuffer();
}

}  // namespace

// --- end point --------------------------------------------------------------

void frmPaint::ConstrainEndPoint(double x, double y, int shift, bool axis) {
    doc.EndPoint = shapes::ConstrainedEnd(doc.StartPoint, x, y, shift, axis);
}

// --- rubber-band shapes -------------------------------------------------------

// Press preparation, after the dispatch has set StrokeActive, StartPoint and
// the pen. Select Area and Zoom pass through the same steps.
void frmPaint::BandTool_MouseDown(int, double x, double y) {
    Surface& s = picPaint->surface();
    DrawState& st = s.State();
    const int tool = doc.ToolMode;
    const bool lineLike = tool == kLine || tool == kArrow || tool == kSelectArea;
    // A line of no length with the pen as it was: it moves the current
    // position to the press point; the final figure covers it.
    if (lineLike && !doc.ClipboardPasteFloating) s.Line(x, y, x, y);
    if (tool == kSelectArea) {
        st.drawWidth = 1;
        DropSelection();
    }
    st.drawMode = DrawMode::XorPen;
    const Color back = BackColor();
    if (lineLike) {
        st.foreColor = back ^ doc.ForeColor;
        st.fillStyle = FillStyle::Transparent;
    } else {
        shapes::FillSettings f = shapes::FillFor(doc.FillMode, doc.ForeColor, doc.FillColor);
        f.pen ^= back;
        if (f.fill) *f.fill ^= back;
        ApplyFill(st, f);
    }
    doc.EndPoint = doc.StartPoint;
}

void frmPaint::BandTool_MouseMove(int shift, double x, double y) {
    DrawBandFigure(*this);  // erase the band at the previous end point
    ConstrainEndPoint(x, y, shift, UsesAxis(doc.ToolMode));
    DrawBandFigure(*this);
}

void frmPaint::BandTool_MouseUp(int shift, double x, double y) {
    DrawState& st = picPaint->surface().State();
    st.drawMode = DrawMode::CopyPen;
    if (doc.ToolMode == kLine) {
        st.foreColor = doc.ForeColor;
    } else {
        // Undo the XOR of the press: back to the true colors.
        const Color back = BackColor();
        st.foreColor ^= back;
        st.fillColor ^= back;
    }
    ConstrainEndPoint(x, y, shift, UsesAxis(doc.ToolMode));
    DrawBandFigure(*this);
}

void frmPaint::DrawArrow(QPoint s, QPoint e) {
    Surface& c = picPaint->surface();
    const shapes::ArrowHead head = shapes::ArrowHeadPoints(s, e);
    c.Line(s.x(), s.y(), e.x(), e.y());
    c.Line(e.x(), e.y(), head.p1.x(), head.p1.y());
    c.Line(e.x(), e.y(), head.p2.x(), head.p2.y());
}

// --- polygon -------------------------------------------------------------------

void frmPaint::Polygon_MouseDown(double x, double y) {
    const QPoint p(CLng(x), CLng(y));
    if (doc.PolygonOpen) {
        doc.PolygonPoints.push_back(p);
        DrawPolygonPath(false, true);  // with the pen of the previous event
    } else {
        doc.PolygonOpen = true;
        doc.PolygonPoints.assign(1, p);
    }
    DrawState& st = picPaint->surface().State();
    st.drawMode = DrawMode::XorPen;
    st.fillStyle = FillStyle::Transparent;
    st.foreColor = BackColor() ^ doc.ForeColor;
}

// Dragging moves the newest vertex; a drag from the first press makes a
// second vertex to move.
void frmPaint::Polygon_MouseMove(double x, double y) {
    auto& pts = doc.PolygonPoints;
    if (pts.size() > 1)
        DrawPolygonPath(false, true);  // erase the last segment
    else
        pts.emplace_back();
    pts.back() = QPoint(CLng(x), CLng(y));
    DrawPolygonPath(false, true);
}

void frmPaint::DrawPolygonPath(bool finishing, bool lastOnly) {
    Surface& s = picPaint->surface();
    const auto& pts = doc.PolygonPoints;
    if (finishing) {
        s.State().drawMode = DrawMode::CopyPen;
        ApplyFill(s.State(), shapes::FillFor(doc.FillMode, doc.ForeColor, doc.FillColor));
        s.Polygon(pts);
        picPaint->Refresh();
        return;
    }
    if (pts.size() < 2) return;
    const size_t first = lastOnly ? pts.size() - 2 : 0;
    for (size_t i = first; i + 1 < pts.size(); ++i) s.Line(pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y());
    picPaint->Refresh();
}

// --- curve ---------------------------------------------------------------------

bool frmPaint::CurveInProgress() const { return !imgBezier[0]->isHidden(); }

void frmPaint::DrawCurve(bool place, bool final, double x, double y) {
    if (place) {
        static constexpr int kOffset[4][2] = {{-50, -50}, {50, -50}, {-50, 50}, {50, 50}};
        for (int i = 0; i < 4; ++i) {
            imgBezier[i]->Move(x + kOffset[i][0], y + kOffset[i][1]);
            imgBezier[i]->show();
            imgBezier[i]->raise();
        }
    }
    // Every point is a handle's centre, measured with handle 0's size.
    const double halfW = imgBezier[0]->Width() / 2, halfH = imgBezier[0]->Height() / 2;
    QPoint p[4];
    for (int i = 0; i < 4; ++i) p[i] = QPoint(CLng(imgBezier[i]->Left() + halfW), CLng(imgBezier[i]->Top() + halfH));
    Surface& s = picPaint->surface();
    if (final) s.State().drawMode = DrawMode::CopyPen;
    s.PolyBezier(p[0], p[1], p[2], p[3]);
    picPaint->Refresh();
}

void frmPaint::Curve_MouseDown(double x, double y) {
    if (!CurveInProgress()) {
        DrawState& st = picPaint->surface().State();
        st.drawMode = DrawMode::XorPen;
        st.foreColor = BackColor() ^ doc.ForeColor;
        DrawCurve(true, false, x, y);
    }
    doc.StartPoint = QPoint(CLng(x), CLng(y));
}

// Dragging on the canvas moves the whole curve with the pointer.
void frmPaint::Curve_MouseMove(double x, double y) {
    DrawCurve(false, false, 0, 0);
    const double dx = x - doc.StartPoint.x(), dy = y - doc.StartPoint.y();
    for (PictureBox* h : imgBezier) h->Move(h->Left() + dx, h->Top() + dy);
    DrawCurve(false, false, 0, 0);
    doc.StartPoint = QPoint(CLng(x), CLng(y));
}

// A handle is dragged by any button; it keeps the grabbed point under the
// pointer and may leave the canvas.
void frmPaint::imgBezier_MouseDown(int, int, int, double x, double y) {
    doc.DragStartX = CLng(x);
    doc.DragStartY = CLng(y);
    doc.DragActive = true;
}

void frmPaint::imgBezier_MouseMove(int index, int, int, double x, double y) {
    if (!doc.DragActive) return;
    PictureBox* h = imgBezier[index];
    DrawCurve(false, false, 0, 0);
    h->Move(h->Left() + x - doc.DragStartX, h->Top() + y - doc.DragStartY);
    DrawCurve(false, false, 0, 0);
}

void frmPaint::imgBezier_MouseUp(int, int, int, double, double) { doc.DragActive = false; }

// --- finish step and preview -------------------------------------------------------

void frmPaint::FinishStep() {
    switch (doc.ToolMode) {
        case kCurve:
            if (CurveInProgress()) FinishCurve(*this);
            break;
        case kPolygon:
            if (doc.PolygonOpen) FinishPolygon(*this);
            break;
        case kSelectArea: DropSelection(); break;
        default: break;
    }
}

void frmPaint::TogglePreview() {
    if (doc.ToolMode == kCurve && CurveInProgress())
        DrawCurve(false, false, 0, 0);
    else if (doc.ToolMode == kPolygon && doc.PolygonOpen)
        DrawPolygonPath(false, false);
}

}  // namespace qp
