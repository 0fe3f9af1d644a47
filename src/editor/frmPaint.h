// The editor window: canvas, tool palette, color bar, scroll bars, resize
// handles, status bar and menus, and the document state they act on.
//
// The implementation is spread over files by concern:
//   frmPaint.cpp           controls, menus, start-up
//   frmPaint_layout.cpp    layout, scrolling, resize handles, Fit to Picture,
//                          keep on top, window and panel dragging
//   frmPaint_closing.cpp   Exit, the closing sequence, CloseAll, ResizeFit
//   frmPaint_status.cpp    the status bar
//   frmPaint_palette.cpp   tool buttons, option frames, color swatches
//   frmPaint_canvas.cpp    canvas press/move/release dispatch, freehand tools
//   frmPaint_shapes.cpp    shape tools, polygon, curve, finish step
//   frmPaint_history.cpp   undo and redo
//   frmPaint_files.cpp     New, Open, Save, drop, start-up picture
//   frmPaint_selection.cpp the floating selection
//   frmPaint_imageops.cpp  filters and effects on canvas or selection
//   frmPaint_tools.cpp     Pick Color, Fill, Zoom, Hand and the zoomed view
//   frmPaint_text.cpp      the Text tool's box and the font command
//   frmPaint_capture.cpp   the desktop capture commands
//
// The element editor is this class too, configured by an EditorVariant; its
// differences live in elements/frmPainted.cpp.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

#include "editor/EditorState.h"
#include "editor/EditorVariant.h"
#include "editor/Freehand.h"
#include "files/picturefile.h"
#include "platform/ui/picturebox.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolButton;
class QCheckBox;
class QMimeData;
class QPushButton;

namespace qp {

class ImageHistory;
struct HistorySnapshot;
struct ReversibleChange;
class ctlClipboard;
class TransPicBox;
struct FileDialogRequest;
class StatusBar;
class PaletteShape;

class frmPaint : public QMainWindow {
    Q_OBJECT

public:
    explicit frmPaint(QWidget* parent = nullptr) : frmPaint(EditorVariant(), parent) {}
    explicit frmPaint(const EditorVariant& variant, QWidget* parent = nullptr);
    ~frmPaint() override;

    const EditorVariant& Variant() const { return variant_; }
    bool IsElementEditor() const { return variant_.elementEditor; }
    // The main editor window: this one, or for the element editor the window
    // it edits an element of (itself while it has none).
    frmPaint* MainEditor() { return mainEditor_ ? mainEditor_.data() : this; }

    // Runs the start-up steps that follow creation (history reset, tool
    // selection, layout, command-line hand-off) and shows the window
    // maximized. `commandLine` is the program's arguments joined by blanks.
    void StartUp(const QString& commandLine, bool maximized = true);

    EditorState doc;

    // --- controls -----------------------------------------------------------
    QWidget* client = nullptr;          // client area (twips coordinates)
    PictureBox* picPaint = nullptr;     // the canvas
    std::array<PictureBox*, 3> picPaintResize{};
    QFrame* fraTools = nullptr;
    QFrame* fraOptDot = nullptr;
    QFrame* fraOptFill = nullptr;
    QFrame* fraBrush = nullptr;
    QFrame* fraColor = nullptr;
    QFrame* fraScroll = nullptr;
    QScrollBar* vscPaint = nullptr;
    QScrollBar* hscPaint = nullptr;
    QPushButton* Command2 = nullptr;
    QCheckBox* Check1 = nullptr;            // main editor only
    QPushButton* Command3a = nullptr;       // element editor only: "&Return with Changes"
    QLabel* label3 = nullptr;
    QLabel* lblForeColor = nullptr;
    QLabel* lblFillColor = nullptr;
    std::array<QLabel*, 26> lblColor{};
    std::array<QToolButton*, 18> optTools{};
    StatusBar* sta = nullptr;
    QTimer* tmrResize = nullptr;            // main editor only
    PictureBox* picZoom = nullptr;          // unzoomed copy of the picture
    PictureBox* picImageEffect = nullptr;   // scratch surface of effects
    PictureBox* picSelect = nullptr;        // the floating selection
    PictureBox* picClipboard = nullptr;     // the picture buffer
    std::array<PictureBox*, 4> imgBezier{}; // curve handles
    QLineEdit* txtText = nullptr;           // the text tool's in-place box
    QLabel* lblTextSize = nullptr;          // measures text for txtText
    QString txtTextTag;                     // "moving" between a press that moves the box and its focus change
    bool TextBoxShown() const;

    // --- menus (object names are the item names) -----------------------------
    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuWindow = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* mnuCut = nullptr;
    QMenu* mnuCopy = nullptr;
    QMenu* mnuPPaste = nullptr;
    QMenu* mnuCrops = nullptr;
    QMenu* mnuResize = nullptr;
    QMenu* mnuRotate = nullptr;
    QMenu* mnuFilter = nullptr;
    QMenu* mnuTFilter = nullptr;            // the Filter Brush's pop-up
    QMenu* mnuPoopup = nullptr;             // element editor: the "Options" pop-up, its whole menu
    QAction* mnuReturn = nullptr;           // element editor: "&Return with Changes"
    QMenu* mnuOpenElement = nullptr;
    QMenu* mnuImport = nullptr;
    QAction *mnuNew{}, *mnuOpen{}, *mnuMrgge{}, *mnuScanner{}, *mnuSave{}, *mnuSaveAs{}, *mnuPrint{},
        *mnuExit{};
    QAction *mnuUndo{}, *mnuRedo{}, *mnuCutPicBuf{}, *mnuCutClip{}, *mnuCutBoth{}, *mnuCopyPicBuf{},
        *mnuCopyToClipbrd{}, *mnuCopyToBoth{}, *mnuPaste{}, *mnuPasteClip{}, *mnuPasteTrans{}, *mnuCrop{},
        *mnuCropSkerrow{}, *mnuCropTrans{}, *mnuClear{}, *mnuDelete{}, *mnuMrge1{}, *mnuFonts{},
        *mnuBackColor{};
    QAction *mnuTopMost{}, *mnuNormal{}, *mnuMinimize{}, *mnuMaximize{}, *mnuSystemTray{}, *mnuAbout{};
    std::array<QAction*, 12> mnuResizeItems{};  // "10%" .. "200%"
    QAction *mnuResizeBoth{}, *mnuResizeWidth{}, *mnuResizeHeight{};
    QAction *mnuFlipHorizontal{}, *mnuFlipVertical{}, *mnuRotate45{}, *mnuRotate90{}, *mnuRotate135{},
        *mnuRotate180{}, *mnuRotate225{}, *mnuRotate270{}, *mnuRotate315{}, *mnuRotateClockwise{},
        *mnuRotateAntiClockwise{};
    std::array<QAction*, 14> mnuFilters{};     // "&Filter" items by filter number (9: "&Invert Colors")
    std::array<QAction*, 14> mnuFilterTools{}; // "&TFilter" entries
    std::array<QAction*, 10> mnuElements{};    // "Element 1" .. "Element 10"

    // --- public procedures ----------------------------------------------------
    void AdjustPaintResizeBox();
    void CloseAll();
    void ResizeFit();
    void Form_Resize();  // the layout
    void UpdateStatusBar(int info, float x, float y, short percent, bool clear);
    void SetImageBuffer();
    void ResetImageBuffer();
    // ResetImageBuffer for a canvas that has just taken picture as it is:
    // the history shares the picture's pixels instead of copying the canvas.
    void ResetImageBufferTo(const QImage& picture);
    // After a step whose picture the history shares with the canvas: has
    // the buffer for the canvas's next change prepared meanwhile.
    void PrepareCanvasChange();
    void SelectTool();          // the tool selection step
    void SelectToolCursor();
    void FinishStep();          // the canvas's double-click handler
    void TogglePreview();
    void ConstrainEndPoint(double x, double y, int shift, bool axis);
    void DropSelection();
    void DrawSelectionRect();
    // Shows the canvas at ZoomFactor centred near (x, y), twips of the
    // zoomed picture; with reset, back to the unzoomed picture.
    void SetZoom(int x, int y, bool reset);
    void LeaveZoom() { SetZoom(0, 0, true); }
    bool Zoomed() const { return doc.ZoomFactor != 1.0f; }
    void ApplyFilter(int filter, int x = -1, int y = -1);
    void ApplyEffect(int effect, float factor = 0, float angle = 0);
    // Runs an effect on a target surface box and lays the window out again
    // when the size changed.
    void EffectPicture(int effect, PictureBox* target);
    // One 90 % shrink of the canvas picture and its outer size.
    void ShrinkCanvasStep();

    // Canvas geometry in twips (outer size, border included).
    int CanvasWidthTw() const;
    int CanvasHeightTw() const;
    void SetCanvasSizeTw(int width, int height);
    // Window geometry in twips (whole window, frame included).
    int WindowWidthTw() const;
    int WindowHeightTw() const;
    int InnerHeightTw() const;
    // An outer size (frame included). Before the window shows its frame is
    // unknown: the size is applied again once it is.
    void SetWindowSizeTw(int width, int height);
    void SetWindowPosTw(int left, int top);
    int ScreenWidthTw() const;
    int ScreenHeightTw() const;
    void SetTopMost(bool on);
    bool IsTopMost() const { return topMost_; }

    // Colors.
    Color BackColor() const { return picPaint->surface().BackColor(); }

    // --- commands ---------------------------------------------------------------
    void mnuNew_Click();
    void mnuOpen_Click();
    // Save and Save As: true when the picture was written. Save writes the
    // current file's format when the program writes it (bitmap, PNG, JPEG)
    // and otherwise asks Save As for the same name with ".bmp"; Save As
    // writes the format the chosen name's extension or, failing that, the
    // chosen filter says.
    bool mnuSave_Click();
    bool mnuSaveAs_Click();
    void mnuExit_Click();
    // Print, About and System Tray (frmPaint_desktop.cpp).
    void mnuPrint_Click();
    void mnuAbout_Click();
    void mnuSystemTray_Click();
    void RestoreFromTray();
    static QString AboutText();
    void mnuUndo_Click();
    void mnuRedo_Click();
    void mnuTopMost_Click();
    void mnuBackColor_Click();
    void mnuCrop_Click();
    void mnuDelete_Click();
    void mnuClear_Click();
    void mnuFilterTools_Click(int index);
    // "Crop From Desktop" and "Crop From Desktop w/ Transparency": the
    // capture overlay, its picture becoming the canvas or a new element.
    void mnuCropSkerrow_Click();
    void mnuCropTrans_Click();
    // "Crop From Desktop" for the canvas; merge: for the merge of elements.
    void OpenDesktopCapture(bool merge);
    void Command2_Click();   // Fit to Picture
    void Check1_MouseUp();
    void tmrResize_Timer();
    void hscPaint_Change();
    void vscPaint_Change();
    // Reads the file first; only a readable picture replaces the canvas
    // (New, the picture, CurrentFile, an emptied history, the tool step and,
    // with askSize, the size question). A failure leaves everything as it
    // was; with tellUser it says "Cannot open the file.". Returns success.
    bool OpenFileOnCanvas(const QString& path, bool askSize, bool tellUser);
    // The picture named on the command line, by the system's bytes (the name
    // need not be valid UTF-8), opened as OpenFileOnCanvas does with the size
    // question. A failure says "Cannot open the file." with the reason and
    // leaves the canvas and CurrentFile as they were.
    bool OpenStartFile(const QByteArray& systemPath);
    // The common end of opening: New, then picture as the canvas picture,
    // file as CurrentFile, a fresh history, the tool step and, with askSize,
    // the size question.
    void TakeOpenedPicture(const QImage& picture, const QString& file, bool askSize);
    // Start-up with a command line: the exchange file "Captured.bmp" becomes
    // the picture and CurrentFile, so Save writes back to it. Each step is
    // tried on its own; a missing or unreadable file leaves the blank canvas
    // and still sets CurrentFile.
    void HandOffStart();
    // The save prompt before a new picture replaces a changed one; false
    // when the user cancels, or answers Yes and the picture is not saved.
    bool SavePrompt();
    // The size question for a canvas at least as large as the screen.
    void SizePrompt();
    // The Save dialog starting at initial, then the write of the chosen name.
    bool SaveAsFrom(const QString& initial);
    // Writes the canvas to CurrentFile in format (JPEG asks its quality once
    // per file); reports a failure. True when written.
    bool WriteCurrentFile(PictureFormat format);
    QString jpegQualityFile_;  // the file whose JPEG quality was chosen
    int jpegQuality_ = kDefaultJpegQuality;
    // Files or other data dropped on the canvas.
    void picPaint_OLEDragDrop(const QMimeData* data);

    // --- scanner import and the sibling program (src/capture/) ---------------------
    // File > Import > Scanner: one page from a scanner, taken as the new
    // picture or as an element through the clipboard.
    void mnuScanner_Click();
    // The closing question for the sibling program "SkerrowArt.exe".
    enum class HandOffOutcome { Ended, GoOn, Cancelled };
    HandOffOutcome HandOffQuestion();

    // --- canvas events (dispatch to the current tool) ---------------------------
    void picPaint_MouseDown(int button, int shift, double x, double y);
    void picPaint_MouseMove(int button, int shift, double x, double y);
    void picPaint_MouseUp(int button, int shift, double x, double y);
    void picPaint_DblClick();
    void picPaint_KeyPress(int keyAscii);
    void picPaint_KeyUp(int keyCode, int shift);
    void picPaintResize_MouseDown(int index, int button, int shift, double x, double y);
    void picPaintResize_MouseMove(int index, int button, int shift, double x, double y);
    void picPaintResize_MouseUp(int index, int button, int shift, double x, double y);

    // Per-family steps of the canvas dispatch; x, y are unrounded canvas
    // pixels, shift the modifier state. Line, Arrow, Rectangle, Ellipse and
    // Rounded Rectangle share the band steps.
    void BandTool_MouseDown(int shift, double x, double y);
    void BandTool_MouseMove(int shift, double x, double y);
    void BandTool_MouseUp(int shift, double x, double y);
    void Polygon_MouseDown(double x, double y);
    void Polygon_MouseMove(double x, double y);
    void Curve_MouseDown(double x, double y);
    void Curve_MouseMove(double x, double y);
    void SelectArea_MouseDown(int shift, double x, double y);
    void SelectArea_MouseMove(int shift, double x, double y);
    void SelectArea_MouseUp(int shift, double x, double y);

    // The floating selection (frmPaint_selection.cpp): press, move and
    // release on `picSelect` drag it, a right release pops up the Edit
    // menu, the canvas's Ctrl keys act on it too. SelectionRect is its place and
    // size in canvas pixels; the band lies one pixel outside it.
    void SetUpSelection();
    void picSelect_MouseDown(int button, int shift, double x, double y);
    void picSelect_MouseMove(int button, int shift, double x, double y);
    void picSelect_MouseUp(int button, int shift, double x, double y);
    void picSelect_KeyPress(int keyAscii);
    bool SelectionShown() const;
    QRect SelectionRect() const;
    // Pick Color, Fill, Zoom, Hand and Text.
    void UtilityTool_MouseDown(int button, int shift, double x, double y);
    void UtilityTool_MouseMove(int shift, double x, double y);
    void UtilityTool_MouseUp(int shift, double x, double y);
    // The canvas's inner scale: pixels, or twips while the Hand drags. Mouse
    // positions on the canvas are reported in it.
    bool CanvasScaleTwips() const { return canvasTwips_; }

    // The size of the picture zoomed by factor: the resize effect scales the
    // canvas's outer size.
    QSize ZoomedPictureSize(QSize picture, float factor) const;
    // picZoom takes the canvas's outer size and a copy of its image.
    void KeepUnzoomedPicture();
    // Stretches the canvas picture by factor with the resize effect.
    void ResizeCanvas(float factor);

    // The text box (frmPaint_text.cpp). Key codes: 13 Enter, 27 Escape.
    void TextTool_MouseDown(double x, double y);
    void txtText_KeyDown(int keyCode, int shift);
    void txtText_KeyUp(int keyCode, int shift);
    void txtText_LostFocus();
    void txtText_DblClick();
    // Prints the text box's text onto the canvas at the box's place and
    // records it.
    void StampText();

    // The undo ring and the menu states that show it.
    ImageHistory& History();
    void UpdateHistoryMenus();
    // Enables or disables "Cu&t", "&Copy", "&Delete" and "C&rop Picture Selection".
    void EnableSelectionCommands(bool on);

    // Shape figures drawn with the canvas's current pen and raster mode, and
    // the curve handles `imgBezier` (their centres are the curve's points).
    void DrawArrow(QPoint s, QPoint e);
    void DrawPolygonPath(bool finishing, bool lastOnly);
    void DrawCurve(bool place, bool final, double x, double y);
    bool CurveInProgress() const;  // handle 0 shows
    void imgBezier_MouseDown(int index, int button, int shift, double x, double y);
    void imgBezier_MouseMove(int index, int button, int shift, double x, double y);
    void imgBezier_MouseUp(int index, int button, int shift, double x, double y);

    // --- picture buffer and system clipboard (selection/frmPaint_clipboard.cpp) ---
    // Copy and cut do nothing while no selection floats; the pastes float
    // their picture at (0, 0) like a moved selection.
    ctlClipboard* ctlClipboard1 = nullptr;  // the clipboard watcher (not started)
    void mnuCopyPicBuf_Click();     // "To Picture Buffer"
    void mnuCopyToClipbrd_Click();  // "To Clipboard" (Ctrl+C)
    void mnuCopyToBoth_Click();     // "To Both"
    void mnuCutPicBuf_Click();      // "Cut to Picture Buffer"
    void mnuCutClip_Click();        // "Cut to Clipboard" (Ctrl+X)
    void mnuCutBoth_Click();        // "Cut to Both"
    void mnuPaste_Click();          // "&Paste From Picture"
    void mnuPasteClip_Click();      // "Paste From Clipboard" (Ctrl+V)
    void ctlClipboard1_ClipboardChanged();
    // "Paste From Clipboard" and "Paste Clipboard" follow the clipboard
    // (at every activation of the window).
    void RefreshPasteState();

    // --- elements (elements/frmPaint_elements.cpp) ---------------------------------
    // The ten element slots TransPicBox1..TransPicBox10 (index 0..9), children
    // of the canvas and never part of its picture. Program().CurrentElement
    // names the slot the element commands act on and is the base for adding.
    std::array<TransPicBox*, 10> TransPicBoxes{};
    TransPicBox* Element(int n) const;  // slot n (1..10), nullptr otherwise
    QMenu* mnuSchnibble = nullptr;      // the element pop-up
    QAction *mnuEEdit{}, *mnuTransElement{}, *mnuDDelete{}, *mnuNewElement{}, *mnuTopElement{}, *mnuSecure{};
    QImage Image1;  // the last captured picture
    QImage Image2;  // the last picture loaded for a slot
    // Shows picture in slot n (1..10): the slot takes it, shows and comes to
    // the front; its place is kept.
    void ShowElement(int n, const QImage& picture);
    // Adds picture in slot CurrentElement + 1; at 10 it tells the limit
    // instead and returns false.
    bool AddElement(const QImage& picture);
    void SetElementMaskColor(int n, Color color);
    void mnu1_Click(int n);          // "Element n" of "Open Element"
    void mnuNewElement_Click();      // "Add New Element"
    void mnuPasteTrans_Click();      // "Paste Clipboard"
    void mnuDDelete_Click();         // "Delete Element"
    void mnuTopElement_Click();      // "Top Most Element"
    void mnuTransElement_Click();    // "Select Transparent Color"
    void mnuEEdit_Click();           // "Edit Element"
    // "Merge All Elements" of the File menu, the Edit menu and the pop-up:
    // asks for the area and opens the desktop capture ("Crop From Desktop"),
    // whose end calls Transister.
    void mnuMrgge_Click();
    // Takes the exchange file "Captured.bmp": as a new element when
    // CaptureAsElement is set, otherwise as the canvas picture. Every step is
    // tried; a failing one is skipped. A capture that cannot be read leaves
    // the canvas as it is, and a changed picture is offered for saving first
    // (Cancel, or a save that did not happen, keeps it) unless the capture is
    // the merge of elements (merged), which holds the picture.
    void Transister(bool merged = false);
    void TransPicBox_MouseDown(int n, short button, short shift, float x, float y);
    void TransPicBox_MouseMove(int n, short button, short shift, float x, float y);
    void TransPicBox_MouseUp(int n, short button, short shift, float x, float y);
    // The open dialog of pictures (Open, and loading elements).
    FileDialogRequest OpenPictureRequest() const;
    // The folder the file dialogs start in: the current file's, else the
    // last folder a file was chosen in during this run, else the user's
    // Pictures folder, else home.
    QString DialogFolder() const;
    static void RememberDialogFolder(const QString& chosen);

    // Pops up the window's menu at the pointer: "&Edit" in the main editor,
    // "Options" in the element editor.
    void PopupEditMenu();

    // --- tool palette, color bar and freehand tools -------------------------------
    // (frmPaint_palette.cpp, frmPaint_canvas.cpp)
    std::array<PaletteShape*, 8> shpDot{};   // dot sizes, white = chosen
    std::array<PaletteShape*, 3> shpRect{};  // fill mode samples
    std::array<QLabel*, 10> imgBrush{};      // brush shapes
    QLabel* lblDot = nullptr;                // selection boxes
    QLabel* lblFill = nullptr;
    QLabel* lblBrush = nullptr;
    // The Air Brush's random source; tests pin it.
    std::shared_ptr<SprayRandom> sprayRandom = std::make_shared<SprayRandom>();

    // Foreground and fill colors (0x00BBGGRR); the swatches follow.
    void SetForeColor(Color c);
    void SetFillColor(Color c);

    // Palette events. Positions in the frames are twips relative to the frame.
    void optTools_MouseDown(int index, int button);
    void optTools_Click(int index);
    void fraOptDot_MouseDown(int button, int x, int y);  // after the palette drag
    void fraOptFill_MouseDown(int button, int x, int y);
    void imgBrush_MouseDown(int index, int button);
    void lblColor_MouseDown(int index, int button);
    void lblForeColor_DblClick();
    void lblFillColor_DblClick();
    void mnuFonts_Click();    // the font command

    // Freehand drawing on the canvas with its current pen.
    void SprayAt(short x, short y, short size);
    void StampBrush(int shape, double x, double y);

private:
    QObject* paletteEvents_ = nullptr;    // routes the palette widgets' events here
    QObject* textBoxEvents_ = nullptr;    // routes the text box's events here
    bool PaletteEvent(QObject* watched, QEvent* e);
    std::optional<QPoint> dotPressTw_;    // left press on the dot frame, run at its release
    QCursor toolCursor_;                  // the canvas's custom pointer
    QString toolCursorFile_;              // the cursor file it was made of
    // The brush shapes and the canvas's pointer again at the display scale
    // of the screen the window is on now (pictures that are not icons do not
    // follow a move to a screen of another scale by themselves).
    void RescalePictures();
    bool canvasTwips_ = false;            // the canvas's inner scale is twips (Hand drag)
    bool textFocusOutPending_ = false;    // the text box lost the focus to a canvas press
    void CreateTextBox();
    bool TextBoxEvent(QEvent* e);
    // Sizes the text box to its text followed by a sample character.
    void SizeTextBox(const QString& sample);
    // Loads a cursor file of the program's folder as the canvas's pointer;
    // fails the step when it cannot be read.
    void SetCanvasCursorFile(const char* name);

public:

signals:
    void closed();

protected:
    QPointer<frmPaint> mainEditor_;  // set by the element editor
    void Activate();                 // the window became active
    void ApplyRestoredGeometry();

    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    const EditorVariant variant_;
    void CreateControls();
    void KeepPressesInControls();
    void CreateMenus();
    void GiveAccessKeys();  // the main editor's menu bar
    // The element editor's menu: the shared items rearranged under "Options"
    // (elements/frmPainted.cpp).
    void CreateOptionsMenu();
    // White panels, and Command3a in the color bar (elements/frmPainted.cpp).
    void ApplyElementEditorLooks();
    void BuildPalette();      // tool buttons, option frames, swatches
    void ConnectImageMenus(); // "Re&size" and "&Rotate"
    void ConnectDesktopMenus(); // "&Print", "&About Quillet Photo...", "System Tray"
    Qt::WindowStates trayState_;  // the window as it was when it went to the tray
    QRect trayGeometry_;
    void LoadSteps();
    void StartWindowDrag(QWidget* w);
    void StartPanelDrag(QWidget* panel, QPoint globalPress);
    bool RunClosingSequence();  // false: closing cancelled
    int AskMergeLayers();       // the closing merge question, answered
    void ConnectCaptureMenus();
    void TakeScanAsNew();       // the Yes of "Do you want to Add as New?"
    void ShowSnapshot(const HistorySnapshot& s);
    // SetImageBuffer for a canvas that is `change` applied to the recorded
    // picture (nothing drawn since the last record).
    void SetImageBuffer(const ReversibleChange& change);

    // The restored geometry set before the window first showed, kept until
    // the window manager's frame is known and the outer size is right.
    bool FrameKnown() const;
    void ApplyRestoredGeometryLater();
    std::optional<QSize> restoredSizeTw_;
    std::optional<QPoint> restoredPosTw_;
    int restoredSizeTries_ = 0;
    void BringHandlesToFront();
public:
    // Where the canvas may show, in client pixels: between the palette, the
    // scroll bars, the color bar and the status bar.
    QRect CanvasView() const;
    void ClipCanvasToView();
private:
    int wheelRemainder_ = 0;              // wheel turn short of a notch

    bool topMost_ = false;
    bool closingApproved_ = false;
    QPoint panelDragOffset_;
    QPointer<QWidget> panelDragged_;
    std::unique_ptr<ImageHistory> history_;
    void ToggleSelectionBand();  // draws or erases the band around picSelect
    QPoint grabPoint_;           // where picSelect was pressed, its own pixels
    QPoint bandEnd_;             // end of the band drawn by a Select Area drag
    void SetUpClipboard();
    void CopyToBuffer();                  // floating image -> picClipboard
    bool CopyToClipboard();               // picClipboard -> system clipboard
    void UpdatePasteTrans();              // "Paste Clipboard" follows the clipboard
    void CopySelectionToClipboard(bool emptyFirst);  // floating image -> system clipboard
    void FloatPicture(const QImage& picture);  // the common end of both pastes
    void SetUpElements();
    std::optional<QImage> ChooseElementPicture();  // asked, read and checked; none: nothing changes
    bool ElementLimitReached();  // tells the limit message when 10 is current
    int elementDragged_ = 0;     // slot being dragged with the left button, 0 none
    QPointF elementGrab_;        // where it was grabbed, its own pixels

    friend class frmPaintTest;
};

}  // namespace qp
