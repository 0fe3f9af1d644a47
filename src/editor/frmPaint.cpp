// Editor window: controls, menus and start-up.
#include "editor/frmPaint.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "app/mdlGeneral.h"
#include "app/programtitle.h"
#include "editor/StatusBar.h"
#include "history/ImageHistory.h"
#include "platform/crispart.h"
#include "platform/ui/twips.h"
#include "platform/ui/windowhints.h"
#include "platform/units.h"

namespace qp {

// Brings up the editor window in two stages. The constructor builds the controls, the menus, the
// palette and the clipboard link, adds what the main or the element editor needs, and runs the
// load steps that set the starting tool, options and canvas size; StartUp then runs its own steps,
// shows the window and lays it out again. One class serves both editors, with the variant and
// IsElementEditor() choosing the differences. Callbacks and signals set here lead user actions to
// the handlers, which share the document state in doc and the program-wide state returned by
// Program().
ProgramState& Program() {
    // Built on the first call and kept until the program ends. Callers get a reference to this
    // same object, so a flag set by one editor window is seen by the other.
    static ProgramState state;
    return state;
}

// The order matters: the title and icon come first because CreateControls reads the window icon
// back, the builders come before KeepPressesInControls, and LoadSteps comes last because it
// touches controls, menu items and the canvas together.
frmPaint::frmPaint(const EditorVariant& variant, QWidget* parent) : QMainWindow(parent), variant_(variant) {
    setObjectName(variant_.objectName);
    setWindowTitle(kProgramTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    // Created: nothing is modified, nothing pasted from the clipboard floats.
    // The main editor starts with no element being edited; the element
    // editor is created while one is.
    doc.Modified = false;
    if (!IsElementEditor()) {
        Program().EditingElement = false;
        Program().CaptureAsElement = false;
    }
    doc.ClipboardPasteFloating = false;

    CreateControls();
    CreateMenus();
    BuildPalette();
    SetUpClipboard();
    // The elements live in the main editor only.
    if (IsElementEditor())
        ApplyElementEditorLooks();
    else
        SetUpElements();
    // Runs after the builders because it skips pointers that are still null; a listed control
    // created later than this would go on passing its presses to its parent.
    KeepPressesInControls();
    // The load steps stop at their first failure without a report.
    try {
        // A throw skips the steps after it but still leaves a constructed window: if mnuNew_Click
        // throws, the default tool, the border and the canvas size are not set. Exceptions not
        // derived from std::exception pass through and end the construction.
        LoadSteps();
    } catch (const std::exception&) {
    }
}

// This body runs while the object is still a complete frmPaint and before the base class deletes
// the child widgets, so whatever the two deletes trigger still finds the members and controls in
// place.
frmPaint::~frmPaint() {
    // The palette's and the text box's event hooks call back into this window:
    // they go first, so the events of the children destroyed below (the text
    // box losing the focus, say) never reach a half-destroyed window.
    delete paletteEvents_;
    // Deleting leaves the pointer's value as it was; clearing it lets code that runs during the
    // rest of the teardown see that the hook is gone.
    paletteEvents_ = nullptr;
    delete textBoxEvents_;
    textBoxEvents_ = nullptr;
}

// Qt hands a mouse event that a widget ignores to its parent, and the attribute set here stops
// that. A new control placed on a panel or on the client area belongs in this list too.
void frmPaint::KeepPressesInControls() {
    // A press on a control is that control's alone: a button, swatch, bar or
    // handle that does nothing with a button (a right click on a tool
    // button, say) must not pass it on to the panel or the window behind,
    // where it would pop up the menu or start a drag. Only the window's
    // background, the panels and the canvas handle presses of their own.
    QList<QWidget*> controls{Command2, Check1, Command3a, sta, vscPaint, hscPaint, fraScroll, lblForeColor,
                             lblFillColor, txtText};
    for (QWidget* c : optTools) controls << c;
    for (QWidget* c : lblColor) controls << c;
    for (QWidget* c : picPaintResize) controls << c;
    // Check1 is created only for variants with a keep-on-top box, so the list can hold a null.
    for (QWidget* c : controls)
        if (c) c->setAttribute(Qt::WA_NoMousePropagation);
}

// Each widget gets a parent, which deletes it, so the raw pointers kept in the members own
// nothing. Creation order also sets the stacking: a later sibling lies above an earlier one, which
// puts the resize handles over the canvas.
void frmPaint::CreateControls() {
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    // Events of the client area pass through this window's eventFilter before the widget handles
    // them. The tool and color panels, label3 and Check1 are hooked the same way.
    client->installEventFilter(this);
    setCentralWidget(client);

    fraTools = new QFrame(client);
    fraTools->setObjectName(QStringLiteral("fraTools"));
    fraTools->setFrameShape(QFrame::NoFrame);
    fraTools->setAutoFillBackground(true);
    fraTools->installEventFilter(this);

    picPaint = new PictureBox(client, ContainerScale::Twips, QStringLiteral("picPaint"));
    picPaint->surface().SetBackColor(0x00C0C0C0);
    // Without this Qt delivers no drag and drop events to the canvas, and the onDrop callback
    // below would not be reached.
    picPaint->setAcceptDrops(true);
    // Positions in the canvas's inner scale: pixels, twips while the Hand drags.
    auto scaled = [this](double v) { return canvasTwips_ ? v * kTwipsPerPixel : v; };
    // The callback holds its own copy of the scaling lambda, because the local one is gone once
    // this method returns. The copy reads canvasTwips_ at each event, so a change of scale applies
    // from the next mouse event without rewiring.
    picPaint->onMouseDown = [this, scaled](int b, int s, double x, double y) {
        picPaint_MouseDown(b, s, scaled(x), scaled(y));
    };
    picPaint->onMouseMove = [this, scaled](int b, int s, double x, double y) {
        picPaint_MouseMove(b, s, scaled(x), scaled(y));
    };
    picPaint->onMouseUp = [this, scaled](int b, int s, double x, double y) {
        picPaint_MouseUp(b, s, scaled(x), scaled(y));
    };
    picPaint->onDblClick = [this] { picPaint_DblClick(); };
    picPaint->onKeyPress = [this](int k) { picPaint_KeyPress(k); };
    picPaint->onKeyUp = [this](int k, int s) { picPaint_KeyUp(k, s); };
    picPaint->onDrop = [this](const QMimeData* data) { picPaint_OLEDragDrop(data); };
    // Delivers moves while no button is held as well; otherwise the move handler would hear of the
    // pointer only during a drag.
    picPaint->setMouseTracking(true);

    const Qt::CursorShape handleCursors[3] = {Qt::SizeHorCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor};
    // Handle 0 has the horizontal cursor, 1 the vertical and 2 the diagonal. The index is captured
    // by value, so each callback keeps its own number after the loop ends. Unlike the canvas, the
    // handles pass their positions on unscaled.
    for (int i = 0; i < 3; ++i) {
        auto* h = new PictureBox(client, ContainerScale::Twips, QStringLiteral("picPaintResize%1").arg(i));
        h->surface().SetBackColor(0x00800000);
        h->Move(0, 0, 70, 70);
        h->setCursor(handleCursors[i]);
        h->onMouseDown = [this, i](int b, int s, double x, double y) { picPaintResize_MouseDown(i, b, s, x, y); };
        h->onMouseMove = [this, i](int b, int s, double x, double y) { picPaintResize_MouseMove(i, b, s, x, y); };
        h->onMouseUp = [this, i](int b, int s, double x, double y) { picPaintResize_MouseUp(i, b, s, x, y); };
        picPaintResize[i] = h;
    }

    vscPaint = new QScrollBar(Qt::Vertical, client);
    vscPaint->setObjectName(QStringLiteral("vscPaint"));
    PlaceTwips(vscPaint, {7215, 270, 255, 5000});
    vscPaint->setRange(0, 0);
    vscPaint->setSingleStep(100);
    vscPaint->setPageStep(1000);
    vscPaint->hide();
    // Connected after the range and steps are set, so that setting up the bar cannot run the
    // handler while hscPaint and the controls after it do not exist yet.
    connect(vscPaint, &QScrollBar::valueChanged, this, [this] { vscPaint_Change(); });

    hscPaint = new QScrollBar(Qt::Horizontal, client);
    hscPaint->setObjectName(QStringLiteral("hscPaint"));
    PlaceTwips(hscPaint, {855, 6150, 5000, 255});
    hscPaint->setRange(0, 0);
    hscPaint->setSingleStep(10);
    hscPaint->setPageStep(100);
    hscPaint->hide();
    connect(hscPaint, &QScrollBar::valueChanged, this, [this] { hscPaint_Change(); });

    fraScroll = new QFrame(client);
    fraScroll->setObjectName(QStringLiteral("fraScroll"));
    fraScroll->setFrameShape(QFrame::NoFrame);
    fraScroll->setAutoFillBackground(true);
    PlaceTwips(fraScroll, {0, 0, 435, 735});
    fraScroll->hide();

    fraColor = new QFrame(client);
    fraColor->setObjectName(QStringLiteral("fraColor"));
    fraColor->setFrameShape(QFrame::NoFrame);
    fraColor->setAutoFillBackground(true);
    fraColor->installEventFilter(this);

    label3 = new QLabel(fraColor);
    label3->setObjectName(QStringLiteral("label3"));
    label3->setFrameShape(QFrame::Box);
    label3->setAutoFillBackground(true);
    label3->setStyleSheet(QStringLiteral("background-color: #e0e0e0; border: 1px solid black;"));
    PlaceTwips(label3, {150, 210, 555, 555});
    label3->installEventFilter(this);

    Command2 = new QPushButton(fraColor);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setToolTip(variant_.fitTooltip);
    Command2->setIcon(CrispIcon(QStringLiteral(":/fit.png")));
    PlaceTwips(Command2, variant_.fitButton);
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    // Check1 and tmrResize exist only in this variant, so code that also runs for the other one
    // has to test them before use.
    if (variant_.keepOnTop) {
        Check1 = new QCheckBox(fraColor);
        Check1->setObjectName(QStringLiteral("Check1"));
        Check1->setToolTip(QStringLiteral("Toggle Keep on Top"));
        // Where the window system decides on placement itself, the box stays visible but disabled,
        // and its tooltip gives the reason. CreateMenus treats the Top Most item alike, so the two
        // should change together.
        if (!WindowSystemHonoursPlacement()) {
            Check1->setEnabled(false);
            Check1->setToolTip(QString::fromLatin1(kNoKeepOnTopHere));
        }
        // Reads back the icon the constructor set on the window, which therefore has to happen
        // before the controls are created.
        Check1->setIcon(windowIcon());
        PlaceTwips(Check1, {6270, 270, 465, 360});
        Check1->installEventFilter(this);

        // This gives the timer its interval without starting it; once started it fires four times
        // a second.
        tmrResize = new QTimer(this);
        tmrResize->setObjectName(QStringLiteral("tmrResize"));
        tmrResize->setInterval(250);
        connect(tmrResize, &QTimer::timeout, this, [this] { tmrResize_Timer(); });
    }

    sta = new StatusBar(client);

    // Hidden surfaces.
    picZoom = new PictureBox(client, ContainerScale::Twips, QStringLiteral("picZoom"));
    // An explicit hide is needed: a child that was merely never shown would appear together with
    // its parent. The same holds for the other hidden surfaces below.
    picZoom->hide();
    picZoom->surface().SetPictureStore(true);
    picImageEffect = new PictureBox(client, ContainerScale::Pixels, QStringLiteral("picImageEffect"));
    picImageEffect->hide();
    // This surface, the clipboard one and the four Bezier handles are children of the canvas, so
    // their positions count from its corner, they move with it and they are clipped at its edges.
    picSelect = new PictureBox(picPaint, ContainerScale::Pixels, QStringLiteral("picSelect"));
    picSelect->hide();
    picClipboard = new PictureBox(picPaint, ContainerScale::Pixels, QStringLiteral("picClipboard"));
    picClipboard->hide();
    for (int i = 0; i < 4; ++i) {
        imgBezier[i] = new PictureBox(picPaint, ContainerScale::Pixels, QStringLiteral("imgBezier%1").arg(i));
        imgBezier[i]->SetBorderWidth(1);
        imgBezier[i]->Move(0, 0, 4, 4);
        imgBezier[i]->hide();
        imgBezier[i]->onMouseDown = [this, i](int b, int s, double x, double y) { imgBezier_MouseDown(i, b, s, x, y); };
        imgBezier[i]->onMouseMove = [this, i](int b, int s, double x, double y) { imgBezier_MouseMove(i, b, s, x, y); };
        imgBezier[i]->onMouseUp = [this, i](int b, int s, double x, double y) { imgBezier_MouseUp(i, b, s, x, y); };
    }
    // LoadSteps later copies the font of txtText to the canvas, so the text box has to be set up
    // before that.
    CreateTextBox();
    SetUpSelection();
}

namespace {

// The menu owns the new action. The default key is an empty sequence, which leaves the item
// without a shortcut. The object name is separate from the caption, so it survives when
// GiveAccessKeys rewrites the text.
QAction* AddItem(QMenu* menu, const QString& caption, const char* name, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

// A submenu is two objects, the menu and the action that stands for it in its parent, and both get
// the same name so either can be found. Enabling or disabling the entry goes through menuAction(),
// as CreateMenus does for Cut and Copy.
QMenu* AddSub(QMenu* menu, const QString& caption, const char* name) {
    QMenu* m = menu->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

}  // namespace

// Builds the menus, connects them and only then splits by window: the element editor gets its
// Options menu and returns, while the main editor goes on to the access keys and the menu bar.
// Work meant for both windows has to stand before that return.
void frmPaint::CreateMenus() {
    // The menus are built alike for both windows; the main editor shows them
    // in its menu bar, the element editor rearranges them under "Options".
    auto topMenu = [this](const QString& caption, const char* name) {
        // The window is the parent because adding a menu to a menu bar does not hand over
        // ownership; this way the menu is deleted with the window even if it is never put in a
        // bar.
        auto* m = new QMenu(caption, this);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    mnuFile = topMenu(QStringLiteral("&File"), "mnuFile");
    mnuNew = AddItem(mnuFile, QStringLiteral("&New"), "mnuNew", QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFile->addSeparator();
    mnuOpen = AddItem(mnuFile, QStringLiteral("&Open"), "mnuOpen", QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuOpenElement = AddSub(mnuFile, QStringLiteral("Open Element"), "mnuOpenElement");
    // Captions and object names count from 1 while the array counts from 0: mnuElements[0] is
    // "Element 1", named mnuElement1.
    for (int i = 0; i < 10; ++i) {
        mnuElements[i] = mnuOpenElement->addAction(QStringLiteral("Element %1").arg(i + 1));
        mnuElements[i]->setObjectName(QStringLiteral("mnuElement%1").arg(i + 1));
    }
    mnuFile->addSeparator();
    mnuMrgge = AddItem(mnuFile, QStringLiteral("Merge All Elements"), "mnuMrgge");
    mnuFile->addSeparator();
    mnuImport = AddSub(mnuFile, QStringLiteral("Import"), "mnuImport");
    mnuScanner = AddItem(mnuImport, QStringLiteral("Scanner"), "mnuScanner");
    mnuFile->addSeparator();
    mnuSave = AddItem(mnuFile, QStringLiteral("&Save"), "mnuSave", QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSaveAs = AddItem(mnuFile, QStringLiteral("Save &As..."), "mnuSaveAs");
    mnuPrint = AddItem(mnuFile, QStringLiteral("&Print"), "mnuPrint", QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFile->addSeparator();
    mnuExit = AddItem(mnuFile, QStringLiteral("Exit"), "mnuExit");

    mnuEdit = topMenu(QStringLiteral("&Edit"), "mnuEdit");
    mnuUndo = AddItem(mnuEdit, QStringLiteral("&Undo"), "mnuUndo", QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuRedo = AddItem(mnuEdit, QStringLiteral("&Redo"), "mnuRedo", QKeySequence(Qt::CTRL | Qt::Key_Y));
    mnuUndo->setEnabled(false);
    mnuRedo->setEnabled(false);
    mnuEdit->addSeparator();
    mnuCut = AddSub(mnuEdit, QStringLiteral("Cu&t"), "mnuCut");
    mnuCutPicBuf = AddItem(mnuCut, QStringLiteral("Cut to Picture Buffer"), "mnuCutPicBuf");
    mnuCutClip = AddItem(mnuCut, QStringLiteral("Cut to Clipboard"), "mnuCutClip", QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuCutBoth = AddItem(mnuCut, QStringLiteral("Cut to Both"), "mnuCutBoth");
    // Greys out the Cut entry so that its submenu cannot be opened. The items inside keep their
    // own enabled state, so enabling this one action brings them back as they were.
    mnuCut->menuAction()->setEnabled(false);
    mnuCopy = AddSub(mnuEdit, QStringLiteral("&Copy"), "mnuCopy");
    mnuCopyPicBuf = AddItem(mnuCopy, QStringLiteral("To Picture Buffer"), "mnuCopyPicBuf");
    mnuCopyToClipbrd =
        AddItem(mnuCopy, QStringLiteral("To Clipboard"), "mnuCopyToClipbrd", QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuCopyToBoth = AddItem(mnuCopy, QStringLiteral("To Both"), "mnuCopyToBoth");
    mnuCopy->menuAction()->setEnabled(false);
    mnuPPaste = AddSub(mnuEdit, QStringLiteral("&Paste"), "mnuPPaste");
    mnuPaste = AddItem(mnuPPaste, QStringLiteral("&Paste From Picture"), "mnuPaste");
    mnuPasteClip = AddItem(mnuPPaste, QStringLiteral("Paste From Clipboard"), "mnuPasteClip");
    mnuPasteClip->setVisible(false);
    mnuPasteTrans = AddItem(mnuPPaste, QStringLiteral("Paste Clipboard"), "mnuPasteTrans");
    mnuPaste->setEnabled(false);
    mnuPasteTrans->setEnabled(false);
    mnuCrops = AddSub(mnuEdit, QStringLiteral("Crops"), "mnuCrops");
    mnuCrop = AddItem(mnuCrops, QStringLiteral("C&rop Picture Selection"), "mnuCrop");
    mnuCrop->setEnabled(false);
    mnuCropSkerrow = AddItem(mnuCrops, QStringLiteral("Crop From Desktop"), "mnuCropSkerrow");
    mnuCropTrans = AddItem(mnuCrops, QStringLiteral("Crop From Desktop w/ Transparency"), "mnuCropTrans");
    mnuClear = AddItem(mnuEdit, QStringLiteral("&Clear"), "mnuClear");
    mnuDelete = AddItem(mnuEdit, QStringLiteral("&Delete"), "mnuDelete", QKeySequence(Qt::Key_Delete));
    // A disabled action does not answer its shortcut, so the Delete key stays free for the focused
    // control until this item is enabled.
    mnuDelete->setEnabled(false);
    mnuEdit->addSeparator();
    mnuMrge1 = AddItem(mnuEdit, QStringLiteral("Merge All Elements"), "mnuMrge1");
    mnuEdit->addSeparator();
    mnuFonts = AddItem(mnuEdit, QStringLiteral("Fonts"), "mnuFonts");
    mnuEdit->addSeparator();
    mnuBackColor = AddItem(mnuEdit, QStringLiteral("Background Color"), "mnuBackColor");
    mnuResize = AddSub(mnuEdit, QStringLiteral("Re&size"), "mnuResize");
    // Names and captions are parallel tables: entry 3 pairs mnuResize50 with "50%" and becomes
    // mnuResizeItems[3]. A new step has to go at the same index in both, and GiveAccessKeys
    // addresses the items by these indexes too.
    static const char* const kResizeNames[12] = {"mnuResize10",  "mnuResize25",  "mnuResize40",  "mnuResize50",
                                                  "mnuResize60",  "mnuResize75",  "mnuResize80",  "mnuResize90",
                                                  "mnuResize125", "mnuResize150", "mnuResize175", "mnuResize200"};
    static const char* const kResizeCaptions[12] = {"10%", "25%", "40%",  "50%",  "60%",  "75%",
                                                    "80%", "90%", "125%", "150%", "175%", "200%"};
    for (int i = 0; i < 12; ++i)
        mnuResizeItems[i] = AddItem(mnuResize, QString::fromLatin1(kResizeCaptions[i]), kResizeNames[i]);
    mnuResize->addSeparator()->setVisible(false);
    mnuResizeBoth = AddItem(mnuResize, QStringLiteral("&Both"), "mnuResizeBoth");
    mnuResizeWidth = AddItem(mnuResize, QStringLiteral("&Width"), "mnuResizeWidth");
    mnuResizeHeight = AddItem(mnuResize, QStringLiteral("&Height"), "mnuResizeHeight");
    // These three hold a setting without being shown. No action group ties them together here, so
    // checking one does not uncheck the others.
    for (QAction* a : {mnuResizeBoth, mnuResizeWidth, mnuResizeHeight}) {
        a->setCheckable(true);
        a->setVisible(false);
    }
    mnuResizeBoth->setChecked(true);
    mnuEdit->addSeparator();
    mnuRotate = AddSub(mnuEdit, QStringLiteral("&Rotate"), "mnuRotate");
    mnuFlipHorizontal = AddItem(mnuRotate, QStringLiteral("&Horizontal"), "mnuFlipHorizontal");
    mnuFlipVertical = AddItem(mnuRotate, QStringLiteral("&Vertical"), "mnuFlipVertical");
    // The names count degrees clockwise from 45 to 315, while the captions above 180 give the
    // shorter way round: mnuRotate225 reads "By 135 CCW" because 360 - 225 = 135.
    mnuRotate45 = AddItem(mnuRotate, QStringLiteral("By 45 CW"), "mnuRotate45");
    mnuRotate90 = AddItem(mnuRotate, QStringLiteral("By 90 CW"), "mnuRotate90");
    mnuRotate135 = AddItem(mnuRotate, QStringLiteral("By 135 CW"), "mnuRotate135");
    mnuRotate180 = AddItem(mnuRotate, QStringLiteral("By 180 CW / CCW"), "mnuRotate180");
    mnuRotate225 = AddItem(mnuRotate, QStringLiteral("By 135 CCW"), "mnuRotate225");
    mnuRotate270 = AddItem(mnuRotate, QStringLiteral("By 90 CCW"), "mnuRotate270");
    mnuRotate315 = AddItem(mnuRotate, QStringLiteral("By 45 CCW"), "mnuRotate315");
    mnuRotate->addSeparator()->setVisible(false);
    mnuRotateClockwise = AddItem(mnuRotate, QStringLiteral("&Clockwise"), "mnuRotateClockwise");
    mnuRotateAntiClockwise = AddItem(mnuRotate, QStringLiteral("&Anti-Clockwise"), "mnuRotateAntiClockwise");
    for (QAction* a : {mnuRotateClockwise, mnuRotateAntiClockwise}) {
        a->setCheckable(true);
        a->setVisible(false);
    }
    mnuRotateClockwise->setChecked(true);
    mnuFilter = AddSub(mnuEdit, QStringLiteral("&Filter"), "mnuFilter");
    // The position in this table is the number handed to ApplyFilter when the item is chosen, so
    // moving an entry changes which filter it runs. The caption table below has to keep the same
    // order.
    static const char* const kFilterNames[14] = {
        "mnuBlacknWhite", "mnuBlur",      "mnuBrightness",    "mnuCrease",       "mnuDarkness",
        "mnuDiffuse",     "mnuEmboss",    "mnuGrayBlacknWhite", "mnuGrayscale",  "mnuInvertColors",
        "mnuReplaceColors", "mnuSharpen", "mnuSnow",          "mnuWave"};
    static const char* const kFilterCaptions[14] = {
        "&Black && White", "B&lur",      "B&rightness",         "&Crease",     "&Darkness",
        "Di&ffuse",        "&Emboss",    "Gra&y Black && White", "&Grayscale", "&Invert Colors",
        "&Replace Colors", "&Sharpen",   "S&now",               "&Wave"};
    for (int i = 0; i < 14; ++i)
        mnuFilters[i] = AddItem(mnuFilter, QString::fromLatin1(kFilterCaptions[i]), kFilterNames[i]);

    mnuWindow = topMenu(QStringLiteral("Window"), "mnuWindow");
    mnuTopMost = AddItem(mnuWindow, QStringLiteral("Top Most Window"), "mnuTopMost");
    mnuTopMost->setCheckable(true);
    if (!WindowSystemHonoursPlacement()) {
        mnuTopMost->setEnabled(false);
        mnuTopMost->setToolTip(QString::fromLatin1(kNoKeepOnTopHere));
        // Qt menus do not show the tooltips of their items by default, so without this the reason
        // for the disabled item would stay unseen.
        mnuWindow->setToolTipsVisible(true);
    }
    mnuNormal = AddItem(mnuWindow, QStringLiteral("Normal"), "mnuNormal");
    mnuMinimize = AddItem(mnuWindow, QStringLiteral("Minimize"), "mnuMinimize");
    mnuMaximize = AddItem(mnuWindow, QStringLiteral("Maximize"), "mnuMaximize");
    mnuSystemTray = AddItem(mnuWindow, QStringLiteral("System Tray"), "mnuSystemTray");

    mnuHelp = topMenu(QStringLiteral("Help"), "mnuHelp");
    mnuAbout = AddItem(mnuHelp, QStringLiteral("&About Quillet Photo..."), "mnuAbout");

    // The Filter Brush's pop-up: never in the menu bar.
    mnuTFilter = new QMenu(QStringLiteral("&TFilter"), this);
    mnuTFilter->setObjectName(QStringLiteral("mnuTFilter"));
    // Uses the same indexes as the Filter menu, though two entries read differently here: number 2
    // is "Light" instead of "Brightness" and number 4 is "Dirty" instead of "Darkness".
    static const char* const kToolCaptions[14] = {
        "&Black && White", "B&lur",    "&Light",               "&Crease",     "&Dirty",
        "Di&ffuse",        "&Emboss",  "Gra&y Black && White", "&Grayscale", "&Invert Colors",
        "&Replace Color",  "&Sharpen", "S&now",                "&Wave"};
    // Entries 0, 2, 4, 5, 7 and 8 are shown, and entry 13 joins them if the variant offers the
    // wave. Hidden entries are still created, so that an index into mnuFilterTools stays equal to
    // the filter's number.
    static const bool kToolShown[14] = {true,  false, true,  false, true,  true,  false,
                                        true,  true,  false, false, false, false, false};
    constexpr int kWaveEntry = 13;
    for (int i = 0; i < 14; ++i) {
        mnuFilterTools[i] = mnuTFilter->addAction(QString::fromLatin1(kToolCaptions[i]));
        mnuFilterTools[i]->setObjectName(QStringLiteral("mnuFilterTools%1").arg(i));
        mnuFilterTools[i]->setCheckable(true);
        mnuFilterTools[i]->setVisible(kToolShown[i] || (i == kWaveEntry && variant_.waveInFilterBrush));
        connect(mnuFilterTools[i], &QAction::triggered, this, [this, i] { mnuFilterTools_Click(i); });
    }

    // Commands.
    auto on = [this](QAction* a, void (frmPaint::*fn)()) { connect(a, &QAction::triggered, this, fn); };
    // The triggered signal carries a checked flag, which Qt drops for a slot that takes no
    // argument, so plain member functions can be connected directly.
    on(mnuNew, &frmPaint::mnuNew_Click);
    on(mnuOpen, &frmPaint::mnuOpen_Click);
    connect(mnuSave, &QAction::triggered, this, [this] { mnuSave_Click(); });
    connect(mnuSaveAs, &QAction::triggered, this, [this] { mnuSaveAs_Click(); });
    on(mnuExit, &frmPaint::mnuExit_Click);
    on(mnuUndo, &frmPaint::mnuUndo_Click);
    on(mnuRedo, &frmPaint::mnuRedo_Click);
    on(mnuTopMost, &frmPaint::mnuTopMost_Click);
    on(mnuBackColor, &frmPaint::mnuBackColor_Click);
    on(mnuCrop, &frmPaint::mnuCrop_Click);
    on(mnuDelete, &frmPaint::mnuDelete_Click);
    on(mnuClear, &frmPaint::mnuClear_Click);
    on(mnuFonts, &frmPaint::mnuFonts_Click);
    on(mnuCropSkerrow, &frmPaint::mnuCropSkerrow_Click);
    on(mnuCropTrans, &frmPaint::mnuCropTrans_Click);
    connect(mnuNormal, &QAction::triggered, this, [this] { setWindowState(Qt::WindowNoState); });
    connect(mnuMinimize, &QAction::triggered, this, [this] { setWindowState(Qt::WindowMinimized); });
    connect(mnuMaximize, &QAction::triggered, this, [this] { setWindowState(Qt::WindowMaximized); });
    for (int i = 0; i < 14; ++i) {
        // Entry 9, Invert Colors, goes through ApplyEffect instead of ApplyFilter. The test is on
        // the position, so it has to follow if the filter tables are reordered.
        if (i == 9)
            connect(mnuFilters[i], &QAction::triggered, this, [this] { ApplyEffect(4); });
        else
            connect(mnuFilters[i], &QAction::triggered, this, [this, i] { ApplyFilter(i); });
    }
    ConnectImageMenus();
    ConnectDesktopMenus();
    ConnectCaptureMenus();
    // Opening these menus empties the status bar.
    for (QMenu* m : {mnuFile, mnuEdit, mnuFilter})
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateStatusBar(0, 0, 0, 0, true); });

    if (IsElementEditor()) {
        CreateOptionsMenu();
        return;
    }
    // Has to come after the item-creating code above, since it sets the text of each listed action
    // through its pointer.
    GiveAccessKeys();
    // The first call to menuBar() creates the bar, so the element editor, which has returned by
    // now, does not get an empty one from here.
    QMenuBar* bar = menuBar();
    for (QMenu* m : {mnuFile, mnuEdit, mnuWindow, mnuHelp}) bar->addMenu(m);
}

// The table names its actions directly, so each must exist by now. The Rotate menu shows how keys
// are shared out: 45, 90, 135 and 180 CW take 4, 9, 1 and 8, and the CCW items 135, 90 and 45 are
// left with 3, 0 and 5.
void frmPaint::GiveAccessKeys() {
    // Every menu of the bar and every item that has no access key gets one
    // that no other item of its menu uses; the captions read as before.
    // Twelve resize steps share ten digits: "150%", "175%" and "200%" have
    // no letter of their own left.
    const std::pair<QAction*, const char*> keys[] = {
        {mnuWindow->menuAction(), "&Window"},
        {mnuHelp->menuAction(), "&Help"},
        {mnuOpenElement->menuAction(), "Open &Element"},
        {mnuMrgge, "&Merge All Elements"},
        {mnuImport->menuAction(), "&Import"},
        {mnuScanner, "&Scanner"},
        {mnuExit, "E&xit"},
        {mnuCutPicBuf, "Cut to &Picture Buffer"},
        {mnuCutClip, "Cut to &Clipboard"},
        {mnuCutBoth, "Cut to &Both"},
        {mnuCopyPicBuf, "To &Picture Buffer"},
        {mnuCopyToClipbrd, "To &Clipboard"},
        {mnuCopyToBoth, "To &Both"},
        {mnuPasteClip, "Paste &From Clipboard"},
        {mnuPasteTrans, "Paste &Clipboard"},
        {mnuCrops->menuAction(), "Cr&ops"},
        {mnuCropSkerrow, "Crop From &Desktop"},
        {mnuCropTrans, "Crop From Desktop w/ &Transparency"},
        {mnuMrge1, "&Merge All Elements"},
        {mnuFonts, "Fo&nts"},
        {mnuBackColor, "&Background Color"},
        {mnuResizeItems[0], "1&0%"},
        {mnuResizeItems[1], "&25%"},
        {mnuResizeItems[2], "&40%"},
        {mnuResizeItems[3], "&50%"},
        {mnuResizeItems[4], "&60%"},
        {mnuResizeItems[5], "&75%"},
        {mnuResizeItems[6], "&80%"},
        {mnuResizeItems[7], "&90%"},
        {mnuResizeItems[8], "&125%"},
        {mnuRotate45, "By &45 CW"},
        {mnuRotate90, "By &90 CW"},
        {mnuRotate135, "By &135 CW"},
        {mnuRotate180, "By 1&80 CW / CCW"},
        {mnuRotate225, "By 1&35 CCW"},
        {mnuRotate270, "By 9&0 CCW"},
        {mnuRotate315, "By 4&5 CCW"},
        {mnuTopMost, "&Top Most Window"},
        {mnuNormal, "&Normal"},
        {mnuMinimize, "M&inimize"},
        {mnuMaximize, "Ma&ximize"},
        {mnuSystemTray, "&System Tray"},
    };
    // Replaces the whole caption, not just the key, so a wording changed in CreateMenus must be
    // changed in this table as well or the main editor keeps showing the old one. Object names and
    // shortcuts are untouched.
    for (const auto& [action, caption] : keys) action->setText(QString::fromLatin1(caption));
    // Element 10 is marked on its 0 because Element 1 already uses the 1.
    for (int i = 0; i < 10; ++i)
        mnuElements[i]->setText(i < 9 ? QStringLiteral("Element &%1").arg(i + 1) : QStringLiteral("Element 1&0"));
}

// Runs once, at the end of the constructor. The tool and option defaults follow mnuNew_Click so
// that they hold whatever New leaves behind, and the canvas gets its final size last, just before
// the handles are fitted to it.
void frmPaint::LoadSteps() {
    // a. Centre the design size on the screen, then take the restored size.
    SetWindowPosTw((ScreenWidthTw() - variant_.designWidth) / 2, (ScreenHeightTw() - variant_.designHeight) / 2);
    // The position was worked out from the design size, so a different restored size leaves the
    // window off centre. With a screen 19000 wide, a design width of 7000 and a restored width of
    // 9000, the left edge is 6000, where centring the restored size would give 5000.
    SetWindowSizeTw(variant_.restoredWidth, variant_.restoredHeight);
    // b. Initial placement.
    picPaint->Move(840, 15, 6225, 6030);
    PlaceTwips(fraTools, {0, 0, 855, 6525});
    PlaceTwips(fraColor, {0, 6330, 7455, 860});
    // Only the positions of the scroll bars are set again; their lengths and thickness stay as
    // CreateControls made them. The vertical bar's top now comes from the variant instead of the
    // fixed 270 used there.
    SetTwLeft(hscPaint, 855);
    SetTwTop(hscPaint, 6150);
    SetTwLeft(vscPaint, 7215);
    SetTwTop(vscPaint, variant_.vBarStartTop);
    // c. New.
    mnuNew_Click();
    // d. Tool and options. The element editor leaves the current element:
    // it is the one being edited.
    if (!IsElementEditor()) Program().CurrentElement = 0;
    // Has to agree with the entry checked below. Checking an action from code does not emit
    // triggered, so mnuFilterTools_Click does not run and the number and the check mark are set
    // separately.
    doc.BrushFilter = 2;
    doc.ToolMode = 0;
    doc.BrushShape = 0;
    doc.DotSize = 0;
    doc.FillMode = 0;
    mnuFilterTools[2]->setChecked(true);
    // e. Canvas border.
    picPaint->SetBorderWidth(2);
    // f. Canvas font: the text tool's font.
    picPaint->surface().State().font = txtText->font();
    // g. Canvas size.
    SetCanvasSizeTw(6400, 6000);
    // Comes after the canvas has its final size, because the handles are placed to match it.
    AdjustPaintResizeBox();
    UpdateStatusBar(0, 0, 0, 0, false);
    SelectToolCursor();
}

// Call it after construction. The command line is only tested for being blank, so one made of
// spaces counts as none. The calls from HandOffStart on are outside RunReported, so an exception
// there leaves this method.
void frmPaint::StartUp(const QString& commandLine, bool maximized) {
    // Each step is tried; a failing one is reported and the next runs.
    RunReported(0, [&] { ResetImageBuffer(); });
    RunReported(0, [&] { SelectTool(); });
    RunReported(0, [&] {
        Form_Resize();
        AdjustPaintResizeBox();
    });
    if (!commandLine.trimmed().isEmpty()) HandOffStart();
    if (maximized)
        showMaximized();
    else
        show();
    // Showing the window and restoring its geometry can both change its size, so the layout done
    // before showing is repeated afterwards for the size it really has.
    ApplyRestoredGeometry();
    Form_Resize();
    Activate();
}

void frmPaint::Activate() {
    // Gives the canvas the keyboard, so that key presses reach its onKeyPress and onKeyUp
    // callbacks.
    picPaint->setFocus();
    // The element editor's paste items follow only its clipboard watcher.
    if (!IsElementEditor()) RefreshPasteState();
}

// Opens at the mouse pointer and returns at once, without waiting for a choice. The main editor
// pops up the very menu that sits in its menu bar, so enabled states and captions are the same in
// both places.
void frmPaint::PopupEditMenu() { (IsElementEditor() ? mnuPoopup : mnuEdit)->popup(QCursor::pos()); }

// Rounds to whole twips, so that SetCanvasSizeTw compares integers and a tiny fraction does not
// count as a change of size.
int frmPaint::CanvasWidthTw() const { return CLng(picPaint->Width()); }
int frmPaint::CanvasHeightTw() const { return CLng(picPaint->Height()); }

// Keeps the top left corner and changes only the extent. Asking for the current size does nothing,
// so doc.CanvasResized is not set by it; going from the 6225 by 6030 placed in LoadSteps to 6400
// by 6000 does set it.
void frmPaint::SetCanvasSizeTw(int width, int height) {
    if (width == CanvasWidthTw() && height == CanvasHeightTw()) return;
    picPaint->Move(picPaint->Left(), picPaint->Top(), width, height);
    doc.CanvasResized = true;
    // The handles are siblings of the canvas, so they have to lie above it to stay visible and
    // reachable where they overlap.
    BringHandlesToFront();
}

}  // namespace qp
