// The document state of one editor window: plain data with the names the
// program uses. Owned by the editor window; tools read and change it.
#pragma once

#include <QPoint>
#include <QString>
#include <vector>

#include "platform/surface.h"

namespace qp {

struct EditorState {
    int ToolMode = 0;        // 0..17, Select Area at start
    int DotSize = 0;         // 0..7; pen width is DotSize + 1
    int FillMode = 0;        // 0 outline, 1 outline and fill, 2 fill only
    int BrushShape = 0;      // 0..9
    int BrushFilter = 2;     // filter of the Filter Brush ("&Light")
    bool Modified = false;
    bool StrokeActive = false;
    bool DragActive = false;
    int DragStartX = 0, DragStartY = 0;
    QPoint StartPoint{0, 0}, EndPoint{0, 0};
    std::vector<QPoint> PolygonPoints{QPoint(0, 0)};
    bool PolygonOpen = false;
    bool CanvasResized = false;
    float ZoomFactor = 1.0f;
    QString CurrentFile;

    // Selection flags (the floating selection).
    bool SelectionFresh = false;
    bool DraggingSelection = false;
    bool ClipboardPasteFloating = false;

    // Colors of the editor (0x00BBGGRR); the background is the canvas's own.
    Color ForeColor = 0x00000000;
    Color FillColor = 0x00FFFFFF;
};

// Program-wide state shared by the windows.
struct ProgramState {
    short CurrentElement = 0;   // 0 none, else 1..10
    bool EditingElement = false;
    bool CaptureAsElement = false;
    bool ScanAcquired = false;  // a scan was saved to "temp.bmp" and awaits its answer
    QString LastDialogFolder;   // folder of the last file chosen in a file dialog in this run
};
ProgramState& Program();

}  // namespace qp
