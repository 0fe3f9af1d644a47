// Canvas press, move and release: dispatch to the current tool.
#include "app/mdlGeneral.h"
#include "editor/frmPaint.h"
#include "platform/units.h"

namespace qp {

namespace {

bool IsBandTool(int tool) { return tool == 5 || tool == 6 || tool == 7 || tool == 9 || tool == 11; }

}  // namespace

void frmPaint::picPaint_MouseDown(int button, int shift, double x, double y) {
    RunReported(4, [&] {
        if (button != 1) return;
        doc.StrokeActive = true;
        doc.StartPoint = QPoint(CLng(x), CLng(y));
        DrawState& st = picPaint->surface().State();
        if (doc.ToolMode == 0) {
            st.drawStyle = DrawStyle::Dot;
            st.drawWidth = 1;
        } else {
            st.drawStyle = DrawStyle::Solid;
            st.drawWidth = doc.DotSize + 1;
        }
        if (IsBandTool(doc.ToolMode))
            BandTool_MouseDown(shift, x, y);
        else if (doc.ToolMode == 12)
            Polygon_MouseDown(x, y);
        else if (doc.ToolMode == 13)
            Curve_MouseDown(x, y);
    });
}

void frmPaint::picPaint_MouseMove(int button, int shift, double x, double y) {
    RunReported(0, [&] {
        if (button == 1 && doc.StrokeActive) {
            if (IsBandTool(doc.ToolMode))
                BandTool_MouseMove(shift, x, y);
            else if (doc.ToolMode == 12)
                Polygon_MouseMove(x, y);
            else if (doc.ToolMode == 13)
                Curve_MouseMove(x, y);
        }
        UpdateStatusBar(0, x, y, 0, false);
    });
}

void frmPaint::picPaint_MouseUp(int button, int shift, double x, double y) {
    RunReported(0, [&] {
        if (button == 2) PopupEditMenu();
        if (button == 1 && doc.StrokeActive) {
            doc.EndPoint = QPoint(CLng(x), CLng(y));
            if (IsBandTool(doc.ToolMode)) BandTool_MouseUp(shift, x, y);
            doc.StrokeActive = false;
            const int t = doc.ToolMode;
            if (t != 0 && t != 8 && t != 12 && t != 13 && t != 15) SetImageBuffer();
        }
        UpdateStatusBar(0, 0, 0, 0, false);
    });
}

void frmPaint::picPaint_DblClick() { FinishStep(); }
void frmPaint::picPaint_KeyPress(int keyAscii) {
    if (keyAscii == 26) mnuUndo_Click();
}
void frmPaint::picPaint_KeyUp(int keyCode, int) {
    if (keyCode == 13) picPaint_DblClick();
}

}  // namespace qp
