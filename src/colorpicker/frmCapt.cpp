#include "colorpicker/frmCapt.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "app/programtitle.h"
#include "colorpicker/ocxFormShape.h"
#include "editor/frmPaint.h"
#include "platform/crispart.h"
#include "platform/screengrab.h"
#include "platform/ui/windowhints.h"
#include "platform/syscolors.h"
#include "platform/ui/picturebox.h"
#include "platform/ui/questions.h"
#include "platform/ui/twips.h"

namespace qp {

namespace {

QPointer<frmCapt> g_picker;

constexpr Color kRed = 0x000000FF;
constexpr Color kBlue = 0x00FF0000;
constexpr Color kGray = 0x00808080;
constexpr Color kPickerInk = 0x00305D91;  // fore and fill color of the window

QColor Qc(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

void SetBack(QWidget* w, Color c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qc(c));
    p.setColor(QPalette::Button, Qc(c));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A pixmap of w x h logical pixels drawn at the whole enlargement of a
// display scale, so that drawings made on it in logical pixels come out at
// the display's full resolution.
QPixmap DevicePixmap(int w, int h, qreal displayScale) {
    const int k = ArtFactor(displayScale);
    QPixmap pm(w * k, h * k);
    pm.setDevicePixelRatio(k);
    return pm;
}

// The eyedropper on the toggle: a slanted dropper with a dark bulb.
QPixmap EyedropperPicture(qreal displayScale) {
    QPixmap pm = DevicePixmap(28, 28, displayScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QRectF(17, 3, 8, 8));
    p.setBrush(QColor(0xE0, 0xE0, 0xFF));
    QPolygonF tube;
    tube << QPointF(19, 11) << QPointF(16, 8) << QPointF(5, 19) << QPointF(3, 25) << QPointF(8, 23);
    p.drawPolygon(tube);
    return pm;
}

// The close image: a red square with a white cross.
QPixmap CloseCrossPicture(qreal displayScale) {
    QPixmap pm = DevicePixmap(32, 32, displayScale);
    pm.fill(QColor(255, 0, 0));
    QPainter p(&pm);
    p.setPen(QPen(Qt::white, 4));
    p.drawLine(9, 9, 22, 22);
    p.drawLine(22, 9, 9, 22);
    return pm;
}

QLineEdit* CodeBox(QWidget* parent, TwRect r) {
    auto* t = new QLineEdit(parent);
    t->setReadOnly(true);
    t->setAlignment(Qt::AlignCenter);
    PlaceTwips(t, r);
    return t;
}

QLabel* Caption(QWidget* parent, const QString& text, TwRect r) {
    auto* l = new QLabel(text, parent);
    PlaceTwips(l, r);
    return l;
}

}  // namespace

std::function<void(int, Color)>& MaskColorTarget() {
    static std::function<void(int, Color)> target;
    return target;
}

void SetElementMaskColor(frmPaint* mainEditor, int element, Color color) {
    if (mainEditor) mainEditor->SetElementMaskColor(element, color);
    if (MaskColorTarget()) MaskColorTarget()(element, color);
}

frmCapt* frmCapt::Loaded() { return g_picker.data(); }

frmCapt* frmCapt::Open(frmPaint* mainEditor) {
    if (!g_picker) {
        g_picker = new frmCapt(mainEditor);
        g_picker->Form_Load();
    }
    g_picker->show();
    g_picker->raise();
    g_picker->activateWindow();
    return g_picker;
}

frmCapt::frmCapt(frmPaint* mainEditor)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), main_(mainEditor) {
    setObjectName(QStringLiteral("frmCapt"));
    setAttribute(Qt::WA_DeleteOnClose);
    beep = [] { QApplication::beep(); };
    SetBack(this, kRed);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qc(kPickerInk));
    setPalette(p);
    setCursor(Qt::IBeamCursor);
    // The client area is 1185 x 1665 twips; the hidden controls lie beyond it.
    setFixedSize(TwipsToPixels(1185), TwipsToPixels(1665));
    CreateControls();
    CreateHiddenControls();
    activation_ = new QTimer(this);
    activation_->setSingleShot(true);
    activation_->setInterval(kActivationSettleMs);
    connect(activation_, &QTimer::timeout, this, [this] {
        if (isActiveWindow() && !PressedOnItself()) Form_Activate();
    });
}

frmCapt::~frmCapt() {
    if (captured_) releaseMouse();
}

void frmCapt::CreateControls() {
    fraColor = new QGroupBox(QStringLiteral("Select"), this);
    fraColor->setObjectName(QStringLiteral("fraColor"));
    SetBack(fraColor, kRed);
    QPalette fp = fraColor->palette();
    fp.setColor(QPalette::WindowText, Qc(kBlue));
    fraColor->setPalette(fp);
    PlaceTwips(fraColor, {60, 30, 1050, 1515});
    fraColor->installEventFilter(this);

    lblColorBox = new QLabel(fraColor);
    lblColorBox->setObjectName(QStringLiteral("lblColorBox"));
    lblColorBox->setFrameShape(QFrame::Box);
    lblColorBox->setLineWidth(1);
    lblColorBox->setCursor(Qt::SizeAllCursor);
    lblColorBox->setToolTip(QStringLiteral("Drag to test color match"));
    PlaceTwips(lblColorBox, {240, 360, 585, 570});
    SetSwatch(kGray);
    lblColorBox->installEventFilter(this);

    chkCapture = new QToolButton(fraColor);
    chkCapture->setObjectName(QStringLiteral("chkCapture"));
    chkCapture->setCheckable(true);
    chkCapture->setChecked(true);
    QIcon eyedropper;
    for (qreal scale : {1, 2, 3}) eyedropper.addPixmap(EyedropperPicture(scale));
    chkCapture->setIcon(eyedropper);
    chkCapture->setIconSize(QSize(28, 28));
    SetBack(chkCapture, kRed);
    PlaceTwips(chkCapture, {375, 1125, 330, 330});
    connect(chkCapture, &QToolButton::toggled, this, [this] { chkCapture_Click(); });
    if (!WindowSystemHonoursPlacement()) {
        // No pointer grab here, so a press elsewhere never reaches the
        // picker: the eyedropper itself asks the desktop for the color under
        // the user's next click.
        chkCapture->setToolTip(QStringLiteral("Click, then click any pixel of the screen"));
        connect(chkCapture, &QToolButton::clicked, this, [this] {
            chkCapture->setChecked(true);
            if (!Sampling) return;
            Form_MouseDown(0, QPointF(QCursor::pos()));
            // A desktop that would not share the screen says so once.
            const QString why = Screen().LastError();
            if (!why.isEmpty()) Ask().MessageBox(this, why, kProgramTitle, MsgIcon::None, MsgButtons::OK);
        });
    }

    Image2 = new QLabel(fraColor);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(CloseCrossPicture(Image2->devicePixelRatioF()));
    PlaceTwips(Image2, {660, -105, 480, 480});
    Image2->installEventFilter(this);

    ocxFormShape1 = new ocxFormShape(fraColor);
    ocxFormShape1->setObjectName(QStringLiteral("ocxFormShape1"));
    PropertyBag saved;
    saved.WriteProperty(QStringLiteral("shape"), 4, ocxFormShape::kDefaultShape);
    ocxFormShape1->ReadProperties(saved);
}

void frmCapt::CreateHiddenControls() {
    fraQB = new QGroupBox(QStringLiteral("QB Colors"), this);
    PlaceTwips(fraQB, {1320, 0, 1320, 3600});
    picQBColors = new PictureBox(fraQB, ContainerScale::Twips, QStringLiteral("picQBColors"));
    picQBColors->SetBorderWidth(2);
    picQBColors->Move(90, 240, 1140, 2940);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8.25);
    arial.setBold(true);
    picQBColors->surface().State().font = arial;
    picQBColors->onMouseDown = [this](int button, int, double x, double y) { picQBColors_MouseDown(button, x, y); };
    txtColor[0] = CodeBox(fraQB, {90, 3240, 1140, 285});

    lblQBCode = Caption(this, QStringLiteral("QBColor Code:"), {1320, 3840, 2400, 255});
    txtColor[1] = CodeBox(this, {1320, 4095, 2400, 285});
    Caption(this, QStringLiteral("RGB Color Code:"), {1320, 4440, 2400, 255});
    txtColor[2] = CodeBox(this, {1320, 4695, 2400, 285});
    Caption(this, QStringLiteral("Decimal Color Code:"), {1320, 5040, 2400, 255});
    txtColor[3] = CodeBox(this, {1320, 5295, 2400, 285});
    Caption(this, QStringLiteral("HTML Color Code:"), {1320, 5640, 2400, 255});
    txtColor[4] = CodeBox(this, {1320, 5895, 2400, 285});
    Caption(this, QStringLiteral("VB Hex Color Code:"), {1320, 6240, 2400, 255});
    txtColor[5] = CodeBox(this, {1320, 6495, 2400, 285});

    auto* fraSys = new QGroupBox(QStringLiteral("System Colors"), this);
    PlaceTwips(fraSys, {3840, 0, 2400, 1500});
    cboSysColors = new QComboBox(fraSys);
    cboSysColors->setObjectName(QStringLiteral("cboSysColors"));
    PlaceTwips(cboSysColors, {90, 240, 2200, 315});
    connect(cboSysColors, &QComboBox::activated, this, [this] { cboSysColors_Click(); });
    txtColor[6] = CodeBox(fraSys, {90, 660, 2200, 285});
    txtColor[7] = CodeBox(fraSys, {90, 1020, 2200, 285});

    // Design texts, replaced by the first update.
    txtColor[0]->setText(QStringLiteral("vbConst"));
    txtColor[4]->setText(QStringLiteral("#FFFF00"));
    txtColor[5]->setText(QStringLiteral("&H00FFFF&"));
    txtColor[6]->setText(QStringLiteral("vbButtonFace"));
    txtColor[7]->setText(QStringLiteral("&H8000000F&"));
    for (int i = 0; i < 8; ++i) {
        txtColor[i]->setObjectName(QStringLiteral("txtColor%1").arg(i));
        txtColor[i]->installEventFilter(this);
        connect(txtColor[i], &QLineEdit::textChanged, this, [this, i] { txtColor_Change(i); });
    }

    auto* fraRGB = new QGroupBox(QStringLiteral("RGB Colors"), this);
    PlaceTwips(fraRGB, {3840, 1620, 2400, 1900});
    const QString names[3] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
    for (int i = 0; i < 3; ++i) {
        Caption(fraRGB, names[i], {90, 240 + i * 420, 600, 255});
        hsbRGB[i] = new QScrollBar(Qt::Horizontal, fraRGB);
        hsbRGB[i]->setObjectName(QStringLiteral("hsbRGB%1").arg(i));
        hsbRGB[i]->setRange(0, 255);
        hsbRGB[i]->setPageStep(16);
        PlaceTwips(hsbRGB[i], {720, 240 + i * 420, 1200, 255});
        connect(hsbRGB[i], &QScrollBar::valueChanged, this, [this, i] { hsbRGB_Change(i); });
        txtRGB[i] = new QLineEdit(fraRGB);
        txtRGB[i]->setObjectName(QStringLiteral("txtRGB%1").arg(i));
        txtRGB[i]->setFrame(false);
        txtRGB[i]->setAlignment(Qt::AlignCenter);
        txtRGB[i]->setMaxLength(3);
        PlaceTwips(txtRGB[i], {1980, 240 + i * 420, 360, 255});
        txtRGB[i]->installEventFilter(this);
        connect(txtRGB[i], &QLineEdit::textChanged, this, [this, i] { txtRGB_Change(i); });
    }
    chkHex = new QCheckBox(QStringLiteral("Hex"), fraRGB);
    chkHex->setObjectName(QStringLiteral("chkHex"));
    PlaceTwips(chkHex, {90, 1500, 900, 255});
    connect(chkHex, &QCheckBox::toggled, this, [this] { chkHex_Click(); });

    auto* fraShade = new QGroupBox(QStringLiteral("Darker"), this);
    PlaceTwips(fraShade, {3840, 3600, 2400, 600});
    hsbShade = new QScrollBar(Qt::Horizontal, fraShade);
    hsbShade->setObjectName(QStringLiteral("hsbShade"));
    hsbShade->setRange(0, 255);
    hsbShade->setPageStep(16);
    PlaceTwips(hsbShade, {90, 240, 1700, 255});
    connect(hsbShade, &QScrollBar::valueChanged, this, [this] { hsbShade_Change(); });
    Caption(fraShade, QStringLiteral("Lighter"), {1830, 240, 500, 255});

    cmdHide = new QPushButton(QStringLiteral("&Hide"), this);
    cmdHide->setObjectName(QStringLiteral("cmdHide"));
    PlaceTwips(cmdHide, {3840, 4320, 1000, 375});
    connect(cmdHide, &QPushButton::clicked, this, [this] { cmdHide_Click(); });
}

void frmCapt::Form_Load() {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (main_) {
        // Left of the main editor by the picker's width and 250 twips more,
        // kept wholly on the editor's screen (a maximized editor leaves no
        // room at its left).
        const QRect m = main_->frameGeometry();
        const int leftTw = PixelsToTwips(m.left()) - PixelsToTwips(width()) - 250;
        const QScreen* s = main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
        const QRect want(TwipsToPixels(leftTw), m.top(), width(), height());
        move(s ? KeepOnScreen(want, s->availableGeometry()) : want.topLeft());
    }
    DrawQBGrid();
    SelectedQBCell = -1;
    FillSystemColors();
    for (QLineEdit* t : txtColor) t->setToolTip(QStringLiteral("Right-click to copy this color code"));
    const Surface& grid = picQBColors->surface();
    picQBColors_MouseDown(1, grid.Width() - 5, grid.Height() - 5);
}

void frmCapt::FillSystemColors() {
    static const char* const kNames[25][2] = {
        {"Scroll Bars", "vbScrollBars"},
        {"Desktop", "vbDesktop"},
        {"Active Title Bar", "vbActiveTitleBar"},
        {"Inactive Title Bar", "vbInactiveTitleBar"},
        {"Menu Bar", "vbMenuBar"},
        {"Window Background", "vbWindowBackground"},
        {"Window Frame", "vbWindowFrame"},
        {"Menu Text", "vbMenuText"},
        {"Window Text", "vbWindowText"},
        {"Active Title Bar Text", "vbActiveTitleBarText"},
        {"Active Border", "vbActiveBorder"},
        {"Inactive Border", "vbInactiveBorder"},
        {"Application Workspace", "vbApplicationWorkspace"},
        {"Highlight", "vbHighlight"},
        {"Highlight Text", "vbHighlightText"},
        {"Button Face", "vbButtonFace"},
        {"Button Shadow", "vbButtonShadow"},
        {"Disabled Text", "vbGrayText"},
        {"Button Text", "vbButtonText"},
        {"Inactive Title Bar Text", "vbInactiveTitleBarText"},
        {"Button Highlight", "vb3DHighlight"},
        {"Button Dark Shadow", "vb3DDKShadow"},
        {"Button Light Shadow", "vb3DLight"},
        {"ToolTip Text", "vbInfoText"},
        {"ToolTip Background", "vbInfoBackground"},
    };
    const bool was = Updating;
    Updating = true;  // filling the list is no choice of the user
    for (int i = 0; i < 25; ++i) {
        cboSysColors->addItem(QString::fromLatin1(kNames[i][0]));
        SysColorConstNames[i] = QString::fromLatin1(kNames[i][1]);
    }
    cboSysColors->setCurrentIndex(-1);
    Updating = was;
}

// --- activation, capture and sampling ---------------------------------------------

QPoint frmCapt::KeepOnScreen(const QRect& want, const QRect& area) {
    const int x = std::max(area.left(), std::min(want.left(), area.right() + 1 - want.width()));
    const int y = std::max(area.top(), std::min(want.top(), area.bottom() + 1 - want.height()));
    return QPoint(x, y);
}

void frmCapt::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // While the window manager moves the picker for the user, the press
    // goes on: an activation at the end of the move is part of it.
    if (gestureMove_) pressClock_.start();
    // However it was moved (by its swatch, its margin, the window manager),
    // the picker stays wholly on the screen it is on.
    const QRect now = frameGeometry();
    const QScreen* s = QGuiApplication::screenAt(now.center());
    if (!s) s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QPoint inside = KeepOnScreen(now, s->availableGeometry());
    if (inside != now.topLeft()) move(inside);
}

bool frmCapt::PressedOnItself() const {
    // A press on the picker itself (its margin, its swatch): the user is
    // handling the window, not asking for a new sample.
    return QGuiApplication::mouseButtons() != Qt::NoButton ||
           (pressClock_.isValid() && pressClock_.elapsed() < 2 * kActivationSettleMs);
}

void frmCapt::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Activation turns sampling on, unless a press on the picker itself
    // activated it: the window manager may tell of the activation before or
    // after that press, so the step waits a moment for it.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !PressedOnItself()) activation_->start();
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // A minimised picker hides itself and comes back in the normal state.
        hide();
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
}

void frmCapt::Form_Activate() {
    activation_->stop();
    chkCapture_Click();
    chkCapture->setChecked(true);  // runs the handler again when it was unticked
}

void frmCapt::chkCapture_Click() {
    if (!chkCapture->isChecked()) return;
    gestureMove_ = false;
    Sampling = true;
    setCursor(Qt::IBeamCursor);
    ReleaseCapture();
    TakeCapture();
}

void frmCapt::TakeCapture() {
    if (!isVisible()) return;
    grabMouse();
    captured_ = true;
}

void frmCapt::ReleaseCapture() {
    if (captured_) releaseMouse();
    captured_ = false;
}

void frmCapt::StartWindowMove() {
    ReleaseCapture();
    gestureMove_ = true;
    if (QWindow* w = windowHandle()) w->startSystemMove();
}

void frmCapt::ArmWindowMove(QPoint global) {
    pressClock_.start();
    gestureMove_ = false;
    activation_->stop();
    movePress_ = global;
}

void frmCapt::FollowPointer(QMouseEvent* e) {
    // The window manager moves the window only once the pointer moves with
    // the button held: a mere click leaves it where it is (a move started
    // at a press that is already released follows the pointer until the
    // next click).
    if (!movePress_ || !(e->buttons() & Qt::LeftButton)) return;
    if ((e->globalPosition().toPoint() - *movePress_).manhattanLength() < QApplication::startDragDistance()) return;
    movePress_.reset();
    StartWindowMove();
}

void frmCapt::mousePressEvent(QMouseEvent* e) {
    Form_MouseDown(PictureBox::ButtonCode(e->button()), PreciseGlobal(e->globalPosition(), mapToGlobal(e->position())));
}

void frmCapt::mouseMoveEvent(QMouseEvent* e) { FollowPointer(e); }

void frmCapt::mouseReleaseEvent(QMouseEvent*) { movePress_.reset(); }

void frmCapt::Form_MouseDown(int button, QPointF global) {
    // A sampling press only samples: it is a click somewhere on the screen,
    // not a request to move the picker (a move started here would follow
    // the pointer after the click, and the window manager's activation of
    // the moved window would start sampling again).
    if (!Sampling) {
        if (button == 1) ArmWindowMove(global.toPoint());
        return;
    }
    activation_->stop();
    ReleaseCapture();
    const Color c = Screen().PixelAt(global);
    if (c != -1) {
        CurrentColor = c;
        UpdateColorCodes();
    }
    setCursor(Qt::ArrowCursor);
    chkCapture->setChecked(false);
    Sampling = false;
}

void frmCapt::Image2_MouseUp() {
    ReleaseCapture();
    close();
}

void frmCapt::cmdHide_Click() { setWindowState(windowState() | Qt::WindowMinimized); }

bool frmCapt::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if ((watched == fraColor || watched == lblColorBox) && me->button() == Qt::LeftButton) {
            ArmWindowMove(me->globalPosition().toPoint());
            return true;
        }
        for (QLineEdit* t : txtColor)
            if (watched == t) {
                // The whole code is selected, so the box's own menu copies it all.
                t->selectAll();
                if (me->button() == Qt::RightButton) return false;
                return true;
            }
    }
    if (e->type() == QEvent::MouseMove && (watched == fraColor || watched == lblColorBox))
        FollowPointer(static_cast<QMouseEvent*>(e));
    if (e->type() == QEvent::MouseButtonRelease && (watched == fraColor || watched == lblColorBox)) movePress_.reset();
    if (e->type() == QEvent::MouseButtonRelease && watched == Image2) {
        Image2_MouseUp();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        for (int i = 0; i < 3; ++i)
            if (watched == txtRGB[i]) {
                const QString text = static_cast<QKeyEvent*>(e)->text();
                if (text.isEmpty()) return false;  // cursor keys and the like type nothing
                int key = text.at(0).unicode();
                txtRGB_KeyPress(i, key);
                return key == 0;
            }
    }
    if (e->type() == QEvent::FocusIn) {
        for (QLineEdit* t : txtRGB)
            if (watched == t) QMetaObject::invokeMethod(t, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

// --- painting --------------------------------------------------------------------------

void frmCapt::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (painting_) return;
    painting_ = true;
    // An etched line between the QB grid's frame and the code captions.
    const QRect qb = fraQB->geometry();
    const int y = (qb.bottom() + 1 + lblQBCode->geometry().top()) / 2;
    const int x1 = qb.left() - 1, x2 = txtColor[3]->geometry().right() + 2;
    QPainter p(this);
    p.setPen(Qc(GetSysColor(COLOR_BTNSHADOW)));
    p.drawLine(x1, y, x2, y);
    p.setPen(Qc(GetSysColor(COLOR_3DHIGHLIGHT)));
    p.drawLine(x1, y + 1, x2, y + 1);
    // The cells again, the chosen one pressed; the current color stays.
    const short selected = SelectedQBCell;
    const Color current = CurrentColor;
    DrawQBGrid();
    if (selected >= 0) DrawQBCellDown(selected);
    CurrentColor = current;
    painting_ = false;
}

void frmCapt::SetSwatch(Color c) {
    lblColorBox->setProperty("backColor", c);
    QPalette p = lblColorBox->palette();
    p.setColor(QPalette::Window, Qc(c));
    p.setColor(QPalette::WindowText, Qt::black);  // the single border
    lblColorBox->setPalette(p);
    lblColorBox->setAutoFillBackground(true);
}

Color frmCapt::SwatchColor() const { return lblColorBox->property("backColor").toInt(); }

}  // namespace qp
