// The element editor: the editor window on the picture of one element of the
// main editor. It is the editor class itself with the element editor's
// variant (white panels, the "Options" pop-up instead of a menu bar, no
// keep-on-top, its own layout numbers, clipboard and file rules); this class
// adds only its lifecycle: it opens on the current element's picture and, on
// any close, hands its canvas back to that element and is released.
#pragma once

#include "editor/frmPaint.h"

namespace qp {

class frmPainted : public frmPaint {
    Q_OBJECT

public:
    // "Edit Element": creates the element editor for mainEditor's current
    // element and shows it modeless. An element editor already open on that
    // element is only shown again (it keeps what it holds); one open on
    // another element is closed first, returning its picture to its own
    // element.
    static frmPainted* Open(frmPaint* mainEditor, bool maximized = true);
    // The element editor now open, or nullptr.
    static frmPainted* Loaded();

    explicit frmPainted(frmPaint* mainEditor);
    ~frmPainted() override;

    // The element (1..10) the editor was opened on and returns its picture
    // to; 0: none (it opened blank and changes no element).
    int EditedElement() const { return element_; }

    // The element editor's names of two public procedures.
    void AdjustPaintResizeBox1() { AdjustPaintResizeBox(); }
    void DrawSelectionRect1() { DrawSelectionRect(); }

    // "&Return with Changes" and the Command3a button: close the window,
    // which returns the picture.
    void mnuReturn_Click();
    void Command3a_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The opening steps after the shared load steps: the current element's
    // picture becomes the canvas picture.
    void Form_Load();
    // The canvas image goes to the element the editor was opened on.
    void ReturnPicture();
    int element_ = 0;
};

}  // namespace qp
