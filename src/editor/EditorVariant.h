// What sets one editor window apart from the other. The main editor and the
// element editor are the same class; the few places where they differ read
// these values (all geometry in twips). The defaults are the main editor's.
#pragma once

#include <QString>

#include "platform/ui/twips.h"

namespace qp {

struct EditorVariant {
    // The element editor: no menu bar (the "Options" pop-up instead), no
    // elements of its own, its own clipboard and file rules, and the picture
    // of an element as its document.
    bool elementEditor = false;
    QString objectName = QStringLiteral("frmPaint");

    // Start-up placement: centred with the design size, then the restored size.
    int designWidth = 11730, designHeight = 10920;
    int restoredWidth = 7700, restoredHeight = 8205;
    int vBarStartTop = 270;

    // Layout. minimumHeight 0: the minimum-size timer keeps the window at
    // least 7560 x 8205; otherwise a lower window is given this height.
    int minimumHeight = 0;
    int paletteHeightGap = 1100;  // tool palette height = inner height - gap
    // With the horizontal bar showing, the vertical bar's height is inner
    // height - color bar height - horizontal bar height + this, and it moves
    // to vBarTopWithHBar (negative: it keeps its top).
    int vBarHeightWithHBar = -300;
    int vBarTopWithHBar = 400;

    // Looks.
    bool whitePanels = false;
    TwRect fitButton = {5085, 135, 915, 555};
    QString fitTooltip = QStringLiteral("Fit to Picture");
    bool keepOnTop = true;  // the keep-on-top check box and the minimum-size timer
    bool waveInFilterBrush = false;
};

}  // namespace qp
