// Filters and effects applied to the canvas or the floating selection.
#include "editor/frmPaint.h"
#include "platform/units.h"

namespace qp {

void frmPaint::ApplyFilter(int, int, int) {}
void frmPaint::ApplyEffect(int) {}
void frmPaint::LeaveZoom() {}

void frmPaint::ShrinkCanvasStep() {
    // The outer size (border included) scales by 0.9; the picture is
    // stretched nearest-neighbour into the new inner size.
    const int border = picPaint->BorderWidth();
    const int outerW = CLng(TwipsToPixels(CanvasWidthTw()) * 0.9);
    const int outerH = CLng(TwipsToPixels(CanvasHeightTw()) * 0.9);
    const int innerW = std::max(1, outerW - 2 * border), innerH = std::max(1, outerH - 2 * border);
    const QImage src = picPaint->surface().Snapshot();
    QImage scaled(innerW, innerH, QImage::Format_RGB32);
    for (int y = 0; y < innerH; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(src.constScanLine(y * src.height() / innerH));
        auto* out = reinterpret_cast<uint32_t*>(scaled.scanLine(y));
        for (int x = 0; x < innerW; ++x) out[x] = in[x * src.width() / innerW];
    }
    picPaint->SetPicture(scaled);
    doc.CanvasResized = true;
}

}  // namespace qp
