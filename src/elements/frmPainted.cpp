// The element editor: its variant of the editor window (the data the shared
// code reads), its "Options" pop-up made of the shared menu items, its white
// looks with the Command3a button, and its lifecycle on one element.
#include "elements/frmPainted.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "app/mdlGeneral.h"
#include "elements/TransPicBox.h"
#include "platform/crispart.h"
#include "platform/ui/twips.h"

namespace qp {

namespace {

EditorVariant ElementEditorVariant() {
    EditorVariant v;
    v.elementEditor = true;
    v.objectName = QStringLiteral("frmPainted");
    v.designWidth = 7515;
    v.designHeight = 7455;
    v.restoredWidth = 7560;
    v.restoredHeight = 8205;
    v.vBarStartTop = 0;
    v.minimumHeight = 2800;
    v.paletteHeightGap = 900;
    v.vBarHeightWithHBar = 50;
    v.vBarTopWithHBar = -1;
    v.whitePanels = true;
    v.fitButton = {5175, 180, 1005, 555};
    v.fitTooltip.clear();
    v.keepOnTop = false;
    v.waveInFilterBrush = true;
    return v;
}

QPointer<frmPainted>& OpenEditor() {
    static QPointer<frmPainted> editor;
    return editor;
}


}  // namespace

// --- the variant's menu and looks (run while the window is created) ------------------

void frmPaint::CreateOptionsMenu() {
    // "&Edit": history and background color, then the clipboard and
    // selection items.
    for (QAction* a : mnuEdit->actions()) mnuEdit->removeAction(a);
    mnuEdit->addActions({mnuUndo, mnuRedo, mnuBackColor});
    mnuEdit->addSeparator();
    mnuEdit->addMenu(mnuCut);
    mnuEdit->addMenu(mnuCopy);
    mnuEdit->addMenu(mnuPPaste);
    mnuEdit->addActions({mnuClear, mnuDelete});

    // Paste: both pastes shown and disabled until the watcher reports a
    // bitmap; the element-making paste is hidden.
    mnuPasteClip->setVisible(true);
    mnuPasteClip->setEnabled(false);
    mnuPasteClip->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuPasteTrans->setText(QStringLiteral("Paste From Clip w/ Transparency"));
    mnuPasteTrans->setVisible(false);
    mnuCropTrans->setVisible(false);
    // Only the steps of a quarter and above (the enlarging 10 .. 90 % steps
    // are not offered).
    for (int i : {0, 2, 4, 6, 7}) mnuResizeItems[i]->setVisible(false);
    mnuRotate->setTitle(QStringLiteral("&Flip /  Rotate"));
    for (QAction* a : mnuRotate->actions())
        if (a->isSeparator()) a->setVisible(true);
    // The file and element items exist but are never shown.
    for (QAction* a : {mnuMrgge, mnuScanner, mnuExit, mnuImport->menuAction()}) a->setVisible(false);

    mnuPoopup = new QMenu(QStringLiteral("Options"), this);
    mnuPoopup->setObjectName(QStringLiteral("mnuPoopup"));
    mnuPoopup->addMenu(mnuFile)->setVisible(false);
    mnuPoopup->addMenu(mnuEdit);
    for (const char* hidden : {"F&ormat", "Effec&t", "Docking Options", "Frames"})
        mnuPoopup->addAction(QString::fromLatin1(hidden))->setVisible(false);
    mnuPoopup->addMenu(mnuCrops);
    mnuPoopup->addMenu(mnuResize);
    mnuPoopup->addMenu(mnuRotate);
    mnuPoopup->addMenu(mnuFilter);
    mnuPoopup->addAction(mnuMrge1);
    mnuMrge1->setVisible(false);
    mnuPoopup->addSeparator();
    mnuReturn = mnuPoopup->addAction(QStringLiteral("&Return with Changes"));
    mnuReturn->setObjectName(QStringLiteral("mnuReturn"));
    connect(mnuReturn, &QAction::triggered, this, [this] {
        SetTopMost(false);
        close();
    });
}

void frmPaint::ApplyElementEditorLooks() {
    auto white = [](QWidget* w) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, Qt::white);
        p.setColor(QPalette::Button, Qt::white);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    for (QWidget* w : {static_cast<QWidget*>(client), static_cast<QWidget*>(fraTools),
                       static_cast<QWidget*>(fraOptDot), static_cast<QWidget*>(fraOptFill),
                       static_cast<QWidget*>(fraBrush), static_cast<QWidget*>(fraColor),
                       static_cast<QWidget*>(fraScroll)})
        white(w);
    // The tool buttons' white face comes with the palette's button style.
    label3->setStyleSheet(QStringLiteral("background-color: white; border: 1px solid black;"));

    Command3a = new QPushButton(fraColor);
    Command3a->setObjectName(QStringLiteral("Command3a"));
    Command3a->setIcon(CrispIcon(QStringLiteral(":/return.png")));
    Command3a->setIconSize(QSize(24, 24));
    white(Command3a);
    PlaceTwips(Command3a, {4500, 195, 465, 525});
    Command3a->raise();  // over the clipboard watcher's square
    connect(Command3a, &QPushButton::clicked, this, [this] { close(); });
}

// --- lifecycle ----------------------------------------------------------------------------

frmPainted* frmPainted::Loaded() { return OpenEditor().data(); }

frmPainted* frmPainted::Open(frmPaint* mainEditor, bool maximized) {
    if (frmPainted* open = Loaded()) {
        if (open->element_ == Program().CurrentElement) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
        // Opened on another element: that element gets its picture back
        // before the editor opens on this one, so the two never cross.
        open->close();
        OpenEditor() = nullptr;
        Program().EditingElement = true;
    }
    auto* w = new frmPainted(mainEditor);
    OpenEditor() = w;
    w->Form_Load();
    if (maximized)
        w->showMaximized();
    else
        w->show();
    w->ApplyRestoredGeometry();
    w->Form_Resize();
    w->Activate();
    return w;
}

frmPainted::frmPainted(frmPaint* mainEditor) : frmPaint(ElementEditorVariant()) {
    mainEditor_ = mainEditor;
    // Released when closed: the next "Edit Element" starts from scratch.
    setAttribute(Qt::WA_DeleteOnClose);
}

frmPainted::~frmPainted() = default;

void frmPainted::Form_Load() {
    // Every step is tried; a failing one is reported and the next runs.
    doc.ToolMode = 0;
    doc.Modified = false;
    SetWindowPosTw(0, 0);
    mnuNew_Click();
    const int n = Program().CurrentElement;
    element_ = n >= 1 && n <= 10 ? n : 0;
    if (n >= 1 && n <= 10) {
        RunReported(0, [&] {
            const TransPicBox* slot = MainEditor()->Element(n);
            if (!slot) throw StepFailed(QStringLiteral("The main editor has no element %1.").arg(n));
            picPaint->SetPicture(slot->Picture());
            doc.CanvasResized = false;
        });
    }
    RunReported(0, [&] { ResetImageBuffer(); });
    RunReported(0, [&] {
        optTools[0]->setChecked(true);
        SelectTool();
    });
    RunReported(0, [&] {
        Form_Resize();
        AdjustPaintResizeBox1();
    });
}

void frmPainted::mnuReturn_Click() { mnuReturn->trigger(); }

void frmPainted::Command3a_Click() { Command3a->click(); }

void frmPainted::ReturnPicture() {
    // The element it was opened on, whichever element is current now.
    const int n = element_;
    if (n < 1 || n > 10 || !mainEditor_) return;
    RunReported(0, [&] {
        // What goes back is the picture itself: not the zoomed view of it,
        // and not the dotted band around a selection still floating (the
        // floating pixels stay out of it).
        LeaveZoom();
        DrawSelectionRect1();
        TransPicBox* slot = mainEditor_->Element(n);
        if (!slot) throw StepFailed(QStringLiteral("The main editor has no element %1.").arg(n));
        // The element takes the new size; its place and see-through color stay.
        slot->SetPicture(picPaint->surface().Image().copy());
    });
}

void frmPainted::closeEvent(QCloseEvent* e) {
    // No question: whatever closes the window returns the picture.
    e->accept();
    ReturnPicture();
    Program().EditingElement = false;
    if (mainEditor_) mainEditor_->show();
    emit closed();
}

}  // namespace qp
