// Pick Color, Fill, Zoom and Hand on the canvas, and the zoomed view.
//
// The zoomed view is a resampled copy of the picture: `picZoom` keeps the
// unzoomed picture, and every zoom step stretches that picture (never the
// previous step's copy) by ZoomFactor with the resize effect. Leaving the
// view puts the unzoomed picture back, so nothing drawn on the copy stays.
#include <QFrame>
#include <QScrollBar>

#include "app/mdlGeneral.h"
#include "editor/PaletteControls.h"
#include "editor/StatusBar.h"
#include "editor/frmPaint.h"
#include "platform/folders.h"
#include "platform/ui/twips.h"
#include "platform/units.h"

namespace qp {

namespace {

enum Tool { kPickColor = 1, kFill = 3, kText = 8, kZoom = 15, kHand = 17 };

constexpr double kZoomStep = 1.25;
// A zoomed picture stays within 50000 twips each way: its outer size
// doubled may not pass this.
constexpr double kZoomLimit = 100000;
constexpr int kTx = kTwipsPerPixel, kTy = kTwipsPerPixel;
constexpr int kShiftCtrl = 2;

Color PixelAt(frmPaint& w, double x, double y) {
    const Color c = w.picPaint->surface().Point(CLng(x), CLng(y));
    // A press on the canvas's border lies outside the picture: no color.
    if (c == -1) throw StepFailed(QStringLiteral("Invalid property value"));
    return c;
}

// A new scroll value clamped to the bar's range.
void SetClamped(QScrollBar* bar, double v) {
    int value = CLng(v);
    if (v < bar->minimum()) value = bar->minimum();
    if (v > bar->maximum()) value = bar->maximum();
    bar->setValue(value);
}

}  // namespace

void frmPaint::SetCanvasCursorFile(const char* name) {
    const QString file = CursorFile(QString::fromLatin1(name) + QStringLiteral(".cur"));
    const auto cursor = LoadToolCursor(file, picPaint->devicePixelRatioF());
    if (!cursor) throw StepFailed(QStringLiteral("File not found: ") + QString::fromLatin1(name) + ".cur");
    toolCursor_ = *cursor;
    toolCursorFile_ = file;
    picPaint->SetCustomCursor(toolCursor_);
}

// --- press, move, release ----------------------------------------------------------

void frmPaint::UtilityTool_MouseDown(int button, int shift, double x, double y) {
    Surface& canvas = picPaint->surface();
    DrawState& st = canvas.State();
    switch (doc.ToolMode) {
        case kPickColor:
            if (button == 1) SetForeColor(PixelAt(*this, x, y));
            if (button == 2) SetFillColor(PixelAt(*this, x, y));
            break;
        case kFill:
            st.drawMode = DrawMode::CopyPen;
            st.fillColor = doc.ForeColor;
            st.fillStyle = FillStyle::Solid;
            // The area of the color found at the point, connected through
            // pixels of that same color, takes the fill color.
            canvas.FloodFill(CLng(x), CLng(y));
            break;
        case kZoom:
            BandTool_MouseDown(shift, x, y);
            break;
        case kHand:
            canvasTwips_ = true;
            SetCanvasCursorFile("handgrab");
            // The grabbed point in window twips, and where the canvas was.
            doc.StartPoint = QPoint(CLng(x * kTx + picPaint->Left()), CLng(y * kTy + picPaint->Top()));
            doc.DragStartX = CLng(picPaint->Left());
            doc.DragStartY = CLng(picPaint->Top());
            doc.DragActive = true;
            break;
        case kText:
            TextTool_MouseDown(x, y);
            break;
        default: break;
    }
}

void frmPaint::UtilityTool_MouseMove(int, double x, double y) {
    if (doc.ToolMode != kHand || !doc.DragActive) return;
    // x, y are twips here. Each scroll unit is 10 twips but the correction
    // is divided by the twips per pixel, so every move covers two thirds of
    // the way to where the grabbed point would be under the pointer.
    // Computed in full range: a canvas scrolled beyond 32767 twips (about
    // 2185 pixels) must not wrap back to the start.
    if (hscPaint->isVisibleTo(client)) {
        const double left = picPaint->Left();
        const int target = CLng(doc.DragStartX - (doc.StartPoint.x() - (x + left)));
        SetClamped(hscPaint, CLng(hscPaint->value() + (left - target) / kTx));
    }
    if (vscPaint->isVisibleTo(client)) {
        const double top = picPaint->Top();
        const int target = CLng(doc.DragStartY - (doc.StartPoint.y() - (y + top)));
        SetClamped(vscPaint, CLng(vscPaint->value() + (top - target) / kTy));
    }
    picPaint->update();
}

void frmPaint::UtilityTool_MouseUp(int shift, double x, double y) {
    switch (doc.ToolMode) {
        case kHand:
            doc.DragActive = false;
            canvasTwips_ = false;
            SetCanvasCursorFile("handflat");
            break;
        case kZoom: {
            if (!Zoomed()) KeepUnzoomedPicture();
            const QImage& base = picZoom->surface().Picture();
            if (shift == kShiftCtrl) {
                const float factor = doc.ZoomFactor / float(kZoomStep);
                // Zooming out stops before the picture would be less than a
                // pixel either way.
                const QSize at = ZoomedPictureSize(base.size(), factor);
                if (base.isNull() || at.width() < 1 || at.height() < 1) return;
                doc.ZoomFactor = factor;
                SetZoom(CLng(x * kTx / kZoomStep), CLng(y * kTy / kZoomStep), false);
            } else {
                const double grown = double(doc.ZoomFactor) * kZoomStep * 2;
                if (picZoom->Width() * grown > kZoomLimit || picZoom->Height() * grown > kZoomLimit) return;
                doc.ZoomFactor = doc.ZoomFactor * float(kZoomStep);
                SetZoom(CLng(x * kTx * kZoomStep), CLng(y * kTy * kZoomStep), false);
            }
            break;
        }
        default: break;
    }
}

// --- the zoomed view ------------------------------------------------------------------

void frmPaint::KeepUnzoomedPicture() {
    // With the canvas's border, the canvas's outer size holds exactly the
    // picture: the copy is not resized on the way in.
    if (picZoom->BorderWidth() != picPaint->BorderWidth()) picZoom->SetBorderWidth(picPaint->BorderWidth());
    picZoom->Move(0, 0, picPaint->Width(), picPaint->Height());
    // The canvas's pixels are shared, not copied: the canvas's next change
    // copies them first (the image is implicitly shared), so the unzoomed
    // picture stays as it was taken.
    picZoom->surface().SetPicture(picPaint->surface().Image());
}

QSize frmPaint::ZoomedPictureSize(QSize picture, float factor) const {
    // The resize effect scales the canvas's outer size (picture and border).
    const int border = picPaint->BorderWidth();
    auto scale = [&](int inner) { return int(RoundHalfEven(double(inner + 2 * border) * factor)) - 2 * border; };
    return {scale(picture.width()), scale(picture.height())};
}

void frmPaint::SetZoom(int x, int y, bool reset) {
    if (reset) {
        if (!Zoomed()) return;
        doc.ZoomFactor = 1.0f;
        // A selection floating over the zoomed view keeps its band: off the
        // zoomed picture, back onto the unzoomed one.
        const bool band = SelectionShown();
        if (band) ToggleSelectionBand();
        const QImage& picture = picZoom->surface().Picture();
        picPaint->SetPicture(picture);
        // Back to the outer size the canvas had, which a whole number of
        // pixels need not give.
        if (!picture.isNull()) SetCanvasSizeTw(CLng(picZoom->Width()), CLng(picZoom->Height()));
        if (band) ToggleSelectionBand();
        AdjustPaintResizeBox();
        Form_Resize();
        for (PictureBox* h : picPaintResize) h->show();
        return;
    }
    for (PictureBox* h : picPaintResize) h->hide();
    picPaint->hide();
    picPaint->SetPicture(picZoom->surface().Picture());
    ResizeCanvas(doc.ZoomFactor);
    picPaint->show();
    // Zooming out and in again can come back to exactly 1: the view is then
    // the picture itself, with its handles.
    for (PictureBox* h : picPaintResize) h->setVisible(!Zoomed());

    // Centre both bars near the point.
    if (hscPaint->isVisibleTo(client)) {
        const int V = vscPaint->isVisibleTo(client) ? TwipsOf(vscPaint).width : 0;
        const int a = CLng(WindowWidthTw() - TwipsOf(fraTools).width - V);
        const double span = picPaint->Width() - a;
        if (span != 0) SetClamped(hscPaint, CLng((x - a / 2.0) / span * hscPaint->maximum()));
    }
    if (vscPaint->isVisibleTo(client)) {
        const int H = hscPaint->isVisibleTo(client) ? TwipsOf(hscPaint).height : 0;
        const int a = CLng(InnerHeightTw() - H - TwipsOf(fraColor).height - TwipsOf(sta).height);
        const double span = picPaint->Height() - a;
        if (span != 0) SetClamped(vscPaint, CLng((y - a / 2.0) / span * vscPaint->maximum()));
    }
    picPaint->setFocus();
}

}  // namespace qp
