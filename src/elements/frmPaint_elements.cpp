// Elements: the ten element slots over the canvas, the commands that load,
// paste, hide, stack and merge them, dragging them with the mouse, their
// pop-up menu, and Transister, which takes a captured picture as the canvas
// or as a new element.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "app/mdlGeneral.h"
#include "app/programtitle.h"
#include "colorpicker/frmCapt.h"
#include "editor/frmPaint.h"
#include "elements/TransPicBox.h"
#include "elements/frmPainted.h"
#include "files/picturefile.h"
#include "editor/PaletteControls.h"
#include "platform/folders.h"
#include "platform/units.h"
#include "platform/ui/questions.h"
#include "selection/clipboardpicture.h"

namespace qp {

namespace {


// Start positions of the slots in canvas pixels.
constexpr int kStartLeft[10] = {0, -4, -20, -4, 10, 15, 28, 29, 36, 18};
constexpr int kStartTop[10] = {10, 4, 2, 7, 8, 22, 36, 44, 56, 35};

QAction* AddItem(QMenu* menu, const QString& caption, const char* name) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

}  // namespace

void frmPaint::SetUpElements() {
    for (int i = 0; i < 10; ++i) {
        const int n = i + 1;
        auto* e = new TransPicBox(picPaint, QStringLiteral("TransPicBox%1").arg(n));
        e->Move(kStartLeft[i], kStartTop[i]);
        e->MouseDown = [this, n](short b, short s, float x, float y) { TransPicBox_MouseDown(n, b, s, x, y); };
        e->MouseMove = [this, n](short b, short s, float x, float y) { TransPicBox_MouseMove(n, b, s, x, y); };
        e->MouseUp = [this, n](short b, short s, float x, float y) { TransPicBox_MouseUp(n, b, s, x, y); };
        e->show();
        TransPicBoxes[i] = e;
    }

    // The element pop-up: never in the menu bar.
    mnuSchnibble = new QMenu(QStringLiteral("Schnibble"), this);
    mnuSchnibble->setObjectName(QStringLiteral("mnuSchnibble"));
    mnuEEdit = AddItem(mnuSchnibble, QStringLiteral("Edit Element"), "mnuEEdit");
    mnuTransElement = AddItem(mnuSchnibble, QStringLiteral("Select Transparent Color"), "mnuTransElement");
    mnuDDelete = AddItem(mnuSchnibble, QStringLiteral("Delete Element"), "mnuDDelete");
    mnuNewElement = AddItem(mnuSchnibble, QStringLiteral("Add New Element"), "mnuNewElement");
    mnuTopElement = AddItem(mnuSchnibble, QStringLiteral("Top Most Element"), "mnuTopElement");
    mnuSecure = AddItem(mnuSchnibble, QStringLiteral("Merge All Elements"), "mnuSecure");

    auto on = [this](QAction* a, void (frmPaint::*fn)()) { connect(a, &QAction::triggered, this, fn); };
    for (int i = 0; i < 10; ++i)
        connect(mnuElements[i], &QAction::triggered, this, [this, i] { mnu1_Click(i + 1); });
    on(mnuEEdit, &frmPaint::mnuEEdit_Click);
    on(mnuTransElement, &frmPaint::mnuTransElement_Click);
    on(mnuDDelete, &frmPaint::mnuDDelete_Click);
    on(mnuNewElement, &frmPaint::mnuNewElement_Click);
    on(mnuTopElement, &frmPaint::mnuTopElement_Click);
    on(mnuPasteTrans, &frmPaint::mnuPasteTrans_Click);
    // The three merge items run the same merge.
    for (QAction* merge : {mnuMrgge, mnuMrge1, mnuSecure}) on(merge, &frmPaint::mnuMrgge_Click);
}

TransPicBox* frmPaint::Element(int n) const { return n >= 1 && n <= 10 ? TransPicBoxes[n - 1] : nullptr; }

// --- showing and adding ----------------------------------------------------------

void frmPaint::ShowElement(int n, const QImage& picture) {
    TransPicBox* e = Element(n);
    if (!e) throw StepFailed(QStringLiteral("Invalid element number"));
    e->SetPicture(picture);
    e->show();
    e->ZOrder(0);
}

bool frmPaint::ElementLimitReached() {
    if (Program().CurrentElement < 10) return false;
    Ask().MessageBox(this, QStringLiteral("Only 10 Elements may be added at once! Merge and Re-load"), kProgramTitle,
                     MsgIcon::None, MsgButtons::OK);
    return true;
}

bool frmPaint::AddElement(const QImage& picture) {
    if (ElementLimitReached()) return false;
    Program().CurrentElement = static_cast<short>(std::max<int>(Program().CurrentElement, 0) + 1);
    ShowElement(Program().CurrentElement, picture);
    return true;
}

void frmPaint::SetElementMaskColor(int n, Color color) {
    if (TransPicBox* e = Element(n)) e->SetMaskColor(color);
}

std::optional<QImage> frmPaint::ChooseElementPicture() {
    const std::optional<QString> name = Ask().OpenFile(this, OpenPictureRequest());
    if (!name || name->isEmpty()) return std::nullopt;
    RememberDialogFolder(*name);
    // Read and checked first: an unreadable file changes nothing.
    const LoadResult loaded = LoadPictureFile(*name);
    if (!loaded.ok()) {
        ReportError(3, loaded.message);
        Ask().MessageBox(this, QStringLiteral("Cannot open the file."),
                         kProgramTitle, MsgIcon::Warning, MsgButtons::OK);
        return std::nullopt;
    }
    return loaded.image;
}

// --- commands -----------------------------------------------------------------------

void frmPaint::mnu1_Click(int n) {
    const std::optional<QImage> picture = ChooseElementPicture();
    if (!picture) return;
    RunReported(3, [&] {
        Image2 = *picture;
        Program().CurrentElement = static_cast<short>(n);
        ShowElement(n, Image2);
    });
}

void frmPaint::mnuNewElement_Click() {
    if (ElementLimitReached()) return;
    const std::optional<QImage> picture = ChooseElementPicture();
    if (!picture) return;
    RunReported(3, [&] {
        Image2 = *picture;
        AddElement(Image2);
    });
}

void frmPaint::mnuPasteTrans_Click() {
    if (!ClipboardHoldsBitmap()) return;
    RunReported(0, [&] {
        // Checked like a file before anything changes.
        const LoadResult offered = ReadClipboardBitmap();
        if (!offered.ok()) {
            ReportError(0, offered.message);
            Ask().MessageBox(this, ClipboardPictureRefusedText(), kProgramTitle, MsgIcon::Warning, MsgButtons::OK);
            return;
        }
        Image2 = offered.image;
        if (!AddElement(Image2)) return;
        const QSize size = Image2.size();
        if (PixelsToTwips(size.height()) >= ScreenHeightTw() || PixelsToTwips(size.width()) >= ScreenWidthTw()) {
            const QString text = QStringLiteral("This picture is larger than the Screen. ") + QStringLiteral("\r\n") +
                                 QStringLiteral("Do you want") + QStringLiteral("to Resize it?");
            if (Ask().MessageBox(this, text, kProgramTitle, MsgIcon::Warning, MsgButtons::YesNoCancel) == AnswerYes)
                mnuEEdit_Click();
        }
    });
}

void frmPaint::mnuDDelete_Click() {
    // The picture stays in the slot; CurrentElement is kept.
    if (TransPicBox* e = Element(Program().CurrentElement)) e->hide();
}

void frmPaint::mnuTopElement_Click() {
    if (TransPicBox* e = Element(Program().CurrentElement)) e->ZOrder(0);
}

void frmPaint::mnuTransElement_Click() {
    RunReported(0, [&] {
        if (const auto cursor = LoadToolCursor(CursorFile(QStringLiteral("pick.cur")), picPaint->devicePixelRatioF()))
            picPaint->SetCustomCursor(*cursor);
        frmCapt::Open(this);
    });
}

void frmPaint::mnuEEdit_Click() {
    RunReported(0, [&] {
        Program().EditingElement = true;
        frmPainted::Open(this);
    });
}

void frmPaint::mnuMrgge_Click() {
    RunReported(0, [&] {
        doc.Modified = true;
        Program().CurrentElement = 0;
        Command2_Click();
        Ask().MessageBox(this, QStringLiteral("Crop the area to merge!"), kProgramTitle, MsgIcon::None, MsgButtons::OK);
        // The desktop capture ("Crop From Desktop") marks the area; its end
        // calls Transister.
        OpenDesktopCapture(true);
    });
}

// --- Transister ------------------------------------------------------------------------

void frmPaint::Transister(bool merged) {
    // Captures always go to the main editor; the element editor's does nothing.
    if (IsElementEditor()) return;
    const LoadResult captured = LoadPictureFile(CapturedFile());
    if (captured.ok())
        Image1 = captured.image;
    else
        ReportError(0, captured.message);  // Image1 keeps what it had
    if (Program().CaptureAsElement) {
        Program().CaptureAsElement = false;
        RunReported(0, [&] { AddElement(Image1); });
        return;
    }
    // Nothing readable to put on the canvas: the picture, its history and
    // the tool stay as they are.
    if (!captured.ok()) return;
    // A changed picture is not replaced without the save question; Cancel,
    // or a Yes whose save did not happen, keeps it (the capture stays in
    // the exchange file). The merge's capture holds the picture itself.
    if (!merged && !SavePrompt()) return;
    doc.ClipboardPasteFloating = false;
    RunReported(0, [&] { picPaint->setFocus(); });
    RunReported(0, [&] {
        // The capture replaces the picture itself, not its zoomed view, and
        // a selection floating over the old picture goes with it (as New
        // does), so no band of it is left on the new one.
        LeaveZoom();
        picSelect->hide();
        EnableSelectionCommands(false);
        picPaint->SetPicture(captured.image);
        doc.CanvasResized = false;
        for (auto* h : picPaintResize) h->raise();
    });
    RunReported(0, [&] { ResetImageBuffer(); });
    RunReported(0, [&] {
        doc.ToolMode = 0;
        optTools[0]->setChecked(true);
        SelectTool();
    });
    RunReported(0, [&] {
        Form_Resize();
        AdjustPaintResizeBox();
    });
}

// --- the mouse on an element ------------------------------------------------------------

void frmPaint::TransPicBox_MouseDown(int n, short button, short, float x, float y) {
    if (button != 1) return;
    // The element follows the pointer until the release, keeping the grab offset.
    elementDragged_ = n;
    elementGrab_ = QPointF(x, y);
}

void frmPaint::TransPicBox_MouseMove(int n, short button, short, float x, float y) {
    if (!(button & 1) || elementDragged_ != n) return;
    TransPicBox* e = Element(n);
    const int dx = CLng(x - elementGrab_.x()), dy = CLng(y - elementGrab_.y());
    if (dx != 0 || dy != 0) e->Move(e->Left() + dx, e->Top() + dy);
}

void frmPaint::TransPicBox_MouseUp(int n, short button, short, float, float) {
    if (button == 1) elementDragged_ = 0;
    Program().CurrentElement = static_cast<short>(n);
    if (button == 2) mnuSchnibble->popup(QCursor::pos());
    if (n == 1) picPaint->setCursor(Qt::ArrowCursor);
}

}  // namespace qp
