// The color picker: a small, always-on-top, captionless window shaped into
// a rounded rectangle that samples the color of any pixel of the screen and
// writes the current color in every code notation. Only the frame "Select"
// (swatch, eyedropper toggle, close image) lies inside the window; the code
// boxes, channel sliders and boxes, the QB color grid, the system color list
// and the shade slider sit beyond its client area, unseen but kept up to
// date: every change of a code box hands the color to the current element
// of the main editor as its see-through color.
//
// The implementation is split:
//   frmCapt.cpp        window, controls, loading, mouse, sampling, opening
//   frmCapt_codes.cpp  UpdateColorCodes, the QB grid, sliders, channel boxes
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <optional>
#include <QWidget>
#include <array>
#include <functional>

#include "platform/surface.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;
class QToolButton;

namespace qp {

class frmPaint;
class ocxFormShape;
class PictureBox;

// Marks a color value as a system color code (0x80000000 + index).
constexpr uint32_t kSysColorFlag = 0x80000000u;

// The QB color of cell n (0..15), 0x00BBGGRR.
Color QBColor(int n);

class frmCapt : public QWidget {
    Q_OBJECT

public:
    // `mainEditor` is the main editor: the picker is placed beside it.
    explicit frmCapt(frmPaint* mainEditor);
    ~frmCapt() override;

    // --- visible controls ---------------------------------------------------
    QGroupBox* fraColor = nullptr;
    QLabel* lblColorBox = nullptr;     // the swatch
    QToolButton* chkCapture = nullptr; // eyedropper toggle
    QLabel* Image2 = nullptr;          // close image
    ocxFormShape* ocxFormShape1 = nullptr;

    // --- controls beyond the client area --------------------------------------
    std::array<QLineEdit*, 8> txtColor{};   // the code boxes
    QComboBox* cboSysColors = nullptr;
    PictureBox* picQBColors = nullptr;
    std::array<QScrollBar*, 3> hsbRGB{};
    std::array<QLineEdit*, 3> txtRGB{};
    QCheckBox* chkHex = nullptr;
    QScrollBar* hsbShade = nullptr;
    QPushButton* cmdHide = nullptr;
    QGroupBox* fraQB = nullptr;
    QLabel* lblQBCode = nullptr;            // caption "QBColor Code:"

    // --- state ------------------------------------------------------------------
    Color CurrentColor = 0;
    bool Updating = false;
    bool Sampling = false;
    short SelectedQBCell = -1;
    std::array<QString, 25> SysColorConstNames;
    short LastShade = 0;
    std::array<QString, 3> LastRGBText;

    // The system beep (tests count it).
    std::function<void()> beep;

    // --- procedures ---------------------------------------------------------------
    void Form_Load();
    void Form_Activate();
    void UpdateColorCodes();
    // Plain color or system color code -> the code, or -1 for a plain color
    // that is no system color's present value.
    static Color FindSystemColor(Color color);
    Color DisplayColor() const;
    void DrawQBGrid();
    void DrawQBCell(int n);
    void DrawQBCellDown(int n);
    void FillSystemColors();

    // --- event handlers -------------------------------------------------------------
    // A press on the window's own surface; `global` is the pointer's screen
    // position, with the fraction a scaled display gives it (the sample is
    // the device pixel under the pointer).
    void Form_MouseDown(int button, QPointF global);
    void chkCapture_Click();
    void picQBColors_MouseDown(int button, double x, double y);
    void hsbRGB_Change(int index);
    void txtRGB_KeyPress(int index, int& keyAscii);
    void txtRGB_Change(int index);
    void chkHex_Click();
    void hsbShade_Change();
    void cboSysColors_Click();
    void txtColor_Change(int index);
    void cmdHide_Click();
    void Image2_MouseUp();

    // The swatch's back color.
    Color SwatchColor() const;

    // Opens the picker for the main editor: creates it when it is not
    // loaded, else shows the loaded one again, keeping its color.
    static frmCapt* Open(frmPaint* mainEditor);
    // The loaded picker, or nullptr.
    static frmCapt* Loaded();
    // Where a window wanted at `want` goes to lie wholly inside `area` (a
    // screen's available area): moved in by the least distance; a window
    // larger than the area keeps its top-left corner in it.
    static QPoint KeepOnScreen(const QRect& want, const QRect& area);

protected:
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CreateControls();
    void CreateHiddenControls();
    void StartWindowMove();
    void TakeCapture();
    void ReleaseCapture();
    void SetSwatch(Color c);
    // A left press on the picker's surface arms the window move; the move
    // starts once the pointer has moved with the button held.
    void ArmWindowMove(QPoint global);
    void FollowPointer(QMouseEvent* e);
    bool PressedOnItself() const;
    static constexpr int kActivationSettleMs = 250;
    QElapsedTimer pressClock_;          // the last press on the picker itself
    std::optional<QPoint> movePress_;   // an armed move: where it was pressed
    bool gestureMove_ = false;          // the window manager is moving the picker for the user
    QTimer* activation_ = nullptr;      // sampling after an activation, unless a press on the picker caused it

    QPointer<frmPaint> main_;
    bool painting_ = false;
    std::array<bool, 3> rgbChanging_{};
    bool captured_ = false;
};

// Sets the see-through color of the main editor's element `element` (1..10).
void SetElementMaskColor(frmPaint* mainEditor, int element, Color color);

}  // namespace qp
