// The status bar: tool hints, pointer position and drag size.
#include <QLabel>
#include <algorithm>
#include <QResizeEvent>

#include "editor/StatusBar.h"
#include "editor/frmPaint.h"
#include "platform/units.h"
#include "platform/ui/twips.h"

namespace qp {

// Creates the three panels as children of the bar, so Qt deletes them with it. They get no place
// here; resizeEvent lays them out. Object names count from 1, as PanelText and SetPanelText do:
// the label at index 0 is staPanel1.
StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sta"));
    // Opaque: the canvas scrolled under the bar never shows through it.
    setAutoFillBackground(true);
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("staPanel%1").arg(i + 1));
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setIndent(2);
        // Plain text keeps a label from reading tag-like characters as rich text, which its
        // default format would detect by itself.
        panels_[i]->setTextFormat(Qt::PlainText);
    }
}

// Callers number the panels from 1 to 3 while the array starts at 0, so panel 1 is panels_[0].
// Numbers outside that range have no panel.
QString StatusBar::PanelText(int panel) const { return panels_.at(panel - 1)->text(); }

void StatusBar::SetPanelText(int panel, const QString& text) { panels_.at(panel - 1)->setText(text); }

// The two right panels have a fixed width and the hint panel takes what is left, with gaps of 2
// pixels. With a fixed width of 67 and a bar 600 wide, first is 600 - 134 - 4 = 462, panel 2
// starts at 464 and panel 3 at 533, ending exactly at 600.
void StatusBar::resizeEvent(QResizeEvent*) {
    const int fixed = TwipsToPixels(1000);
    const int h = height();
    // On a bar too narrow for both fixed panels the hint panel shrinks to 0 instead of going
    // negative; the other two then run past the right edge.
    const int first = std::max(0, width() - 2 * fixed - 4);
    panels_[0]->setGeometry(0, 0, first, h);
    panels_[1]->setGeometry(first + 2, 0, fixed, h);
    panels_[2]->setGeometry(first + fixed + 4, 0, fixed, h);
}

namespace {

// Picks the hint from the current tool and what it is doing, without changing anything. Within a
// tool the hint for work in progress is tested first and the general one is the fallback.
QString ToolHint(const frmPaint& w) {
    const EditorState& d = w.doc;
    // Read by tools 0, 5, 6, 7, 9 and 11, the same ones as kBandTools in UpdateStatusBar, which
    // shows their drag size.
    const bool dragging = d.StrokeActive;
    switch (d.ToolMode) {
        case 0:
            // Tested before dragging, so the copy hint wins when both are set.
            if (d.SelectionFresh)
                return QStringLiteral("Press and hold down CTRL before moving the selection to copy it");
            if (dragging) return QStringLiteral("Press and hold down SHIFT to select a square part");
            return QStringLiteral("Selects a rectangular part of the picture to move or delete");
        case 1:
            return QStringLiteral("Picks up a foreground color (click) or background color (right-click) "
                                  "from the picture for drawing");
        case 2: return QStringLiteral("Erases a partion of the picture using the selected eraser width");
        case 3: return QStringLiteral("Fills an area");
        case 4: return QStringLiteral("Draws using a pencil with the selected dot size");
        case 5:
            if (dragging)
                return QStringLiteral("Press and hold down CTRL to draw a horizontal or vertical line; "
                                      "SHIFT to draw a 45-degree line");
            return QStringLiteral("Draws a straight line with the selected line width");
        case 6:
            if (dragging) return QStringLiteral("Press and hold down SHIFT to draw a square");
            return QStringLiteral("Draws a rectangle with the selected outline width and fill style");
        case 7:
            if (dragging) return QStringLiteral("Press and hold down SHIFT to draw a circle");
            return QStringLiteral("Draws an ellips with the selected outline width and fill style");
        case 8:
            // Text, polygon and curve ask for their own state instead of StrokeActive, because
            // their second hint tells how to finish an open item.
            if (w.TextBoxShown()) return QStringLiteral("Press ENTER or double-click to finish inserting the text");
            return QStringLiteral("Insert text into the picture");
        case 9:
            if (dragging)
                return QStringLiteral("Press and hold down CTRL to draw a horizontal or vertical arrow; "
                                      "SHIFT to draw a 45-degree arrow");
            return QStringLiteral("Draws an arrow with the selected arrow width");
        case 10: return QStringLiteral("Draws using an airbrush with the selected airbrush size");
        case 11:
            if (dragging) return QStringLiteral("Press and hold down SHIFT to draw a rounded-square");
            return QStringLiteral("Draws a rounded rectangle with the selected outline width and fill style");
        case 12:
            if (d.PolygonOpen) return QStringLiteral("Press ENTER or double-click to finish drawing the polygon");
            return QStringLiteral("Draws a polygon with the selected outline width and fill area");
        case 13:
            if (w.CurveInProgress())
                return QStringLiteral("Press ENTER or double-click to finish drawing the curve");
            return QStringLiteral("Draws a bezier curve with the selected curve width");
        case 14: return QStringLiteral("Apply the selected filter to the image");
        case 15:
            return QStringLiteral("Zoom in or zoom out the image 1.25x (press and hold down CTRL to zoom out)");
        case 16: return QStringLiteral("Draws using a brush with the selected shape");
        case 17: return QStringLiteral("Pan to see other part of the picture");
        // A tool without a hint gives an empty string, which blanks panel 1.
        default: return {};
    }
}

}  // namespace

// A clear empties all three panels and ignores the other arguments. Otherwise info chooses the
// text of panel 1; x and y count only when info is 0, and percent only when it is 4 or 5.
void frmPaint::UpdateStatusBar(int info, float x, float y, short percent, bool clear) {
    if (clear) {
        for (int p = 1; p <= 3; ++p) sta->SetPanelText(p, QString());
        return;
    }
    QString text;
    switch (info) {
        case 0: text = ToolHint(*this); break;
        case 1: text = QStringLiteral("Click to set the foreground color; Right-click to set the background color"); break;
        case 2: text = QStringLiteral("Double-click to set the foreground color with custom color"); break;
        case 3: text = QStringLiteral("Double-click to set the background color with custom color"); break;
        // Only %1 is replaced; the second percent sign stays as text, so 40 gives "Filtering...
        // (40% complete)".
        case 4: text = QStringLiteral("Filtering... (%1% complete)").arg(percent); break;
        case 5: text = QStringLiteral("Retrieving color information... (%1% complete)").arg(percent); break;
        default: break;
    }
    // Must be worked out before panel 1 is set, since afterwards the texts would always be equal.
    // A repeated percentage therefore causes no forced repaint.
    const bool progress = (info == 4 || info == 5) && sta->PanelText(1) != text;
    sta->SetPanelText(1, text);
    if (info != 0) {
        sta->SetPanelText(2, QString());
        sta->SetPanelText(3, QString());
        // A filter runs to its end without returning to the event loop: the
        // bar paints each new percentage at once.
        if (progress && sta->isVisible()) sta->repaint();
        return;
    }
    static constexpr int kBandTools[] = {0, 5, 6, 7, 9, 11};
    const bool bandTool = std::find(std::begin(kBandTools), std::end(kBandTools), doc.ToolMode) != std::end(kBandTools);
    // The size is end minus start and keeps its sign: a drag from 50,40 to 20,60 shows "-30x20".
    // Panel 2 is left alone and keeps its last text.
    if (bandTool && doc.StrokeActive) {
        sta->SetPanelText(3, QStringLiteral("%1x%2")
                                 .arg(doc.EndPoint.x() - doc.StartPoint.x())
                                 .arg(doc.EndPoint.y() - doc.StartPoint.y()));
        return;
    }
    sta->SetPanelText(2, QStringLiteral("%1,%2").arg(CLng(x)).arg(CLng(y)));
    // Emptied so that the size of a finished drag does not stay beside the new position.
    sta->SetPanelText(3, QString());
}

}  // namespace qp
