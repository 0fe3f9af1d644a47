#include "capture/frmCapture.h"

#include <QBitmap>
#include <QGuiApplication>
#include <cmath>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/programtitle.h"
#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "platform/crispart.h"
#include "platform/folders.h"
#include "platform/screengrab.h"
#include "platform/ui/picturebox.h"
#include "platform/ui/questions.h"
#include "platform/units.h"

namespace qp {

namespace {

QPointer<frmCapture> g_overlay;

// The pointer while a first corner is placed: a thin black cross with a
// white outline and an open centre, hot spot (15, 14). On a scaled display
// it is enlarged by whole pixels, so it stays crisp.
QCursor CrosshairCursor(qreal displayScale) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    auto put = [&](int x, int y, QRgb c, bool onlyEmpty) {
        if (x < 0 || y < 0 || x > 31 || y > 31) return;
        if (onlyEmpty && qAlpha(img.pixel(x, y)) != 0) return;
        img.setPixel(x, y, c);
    };
    auto arm = [&](int x0, int y0, int x1, int y1) {  // inclusive, one pixel wide
        for (int y = y0 - (y0 == y1); y <= y1 + (y0 == y1); ++y)
            for (int x = x0 - (x0 == x1); x <= x1 + (x0 == x1); ++x) put(x, y, white, true);
    };
    const int cx = 15, cy = 14;
    const int arms[4][4] = {{cx, 0, cx, cy - 4}, {cx, cy + 4, cx, 31}, {0, cy, cx - 4, cy}, {cx + 4, cy, 31, cy}};
    for (auto& a : arms) arm(a[0], a[1], a[2], a[3]);
    for (auto& a : arms)
        for (int y = a[1]; y <= a[3]; ++y)
            for (int x = a[0]; x <= a[2]; ++x) put(x, y, black, false);
    return CrispCursor(img, QPoint(cx, cy), displayScale);
}

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

void HandOffCapture(frmPaint* mainEditor, bool merge) {
    if (mainEditor) mainEditor->Transister(merge);
}

frmCapture* frmCapture::Loaded() { return g_overlay.data(); }

frmCapture* frmCapture::Open(frmPaint* mainEditor, bool merge) {
    auto* overlay = new frmCapture(mainEditor);
    overlay->Merge = merge;
    if (!overlay->Form_Load()) {
        // Nothing was captured: the editor keeps what it shows.
        QString why = Screen().LastError();
        if (why.isEmpty()) why = QString::fromLatin1(kGrabFailed);
        Ask().MessageBox(mainEditor, why, kProgramTitle, MsgIcon::None, MsgButtons::OK);
        delete overlay;
        return nullptr;
    }
    g_overlay = overlay;
    // A Wayland client cannot place its windows: full screen is how the
    // overlay covers the screen there.
    if (OnWayland()) overlay->showFullScreen();
    else overlay->show();
    overlay->raise();
    overlay->activateWindow();
    return overlay;
}

frmCapture::frmCapture(frmPaint* mainEditor)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), main_(mainEditor) {
    setObjectName(QStringLiteral("frmCapture"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    font_ = QFont(QStringLiteral("Arial"));
    font_.setPointSizeF(9.75);
    font_.setBold(true);
    font_.setStyleStrategy(QFont::NoAntialias);
    image_.State().font = font_;
    picTemp = Surface(1, 1, 0x00000000);
}

bool frmCapture::Form_Load() {
    ScreenGrab& screen = Screen();
    const QImage shot = screen.GrabScreen();
    if (shot.isNull()) return false;
    // The snapshot holds the screen's device pixels, which on a scaled
    // display are more than the overlay's own (logical) pixels: every
    // coordinate of the overlay's state is a snapshot pixel, so the cut-out
    // and its size label come at the screen's full detail.
    const QRect area = screen.Geometry();
    origin_ = area.topLeft();
    scale_ = area.width() > 0 ? qreal(shot.width()) / area.width() : 1.0;
    image_ = Surface(shot.width(), shot.height(), 0x00000000);
    image_.SetPicture(shot);
    DrawState& st = image_.State();
    // The label measured in snapshot pixels: the window's font as large as
    // the screen shows it.
    st.font = font_;
    st.font.setPointSizeF(font_.pointSizeF() * scale_);
    st.drawMode = DrawMode::Invert;
    st.fillStyle = FillStyle::Transparent;
    st.drawWidth = 1;
    // Over the whole virtual screen, every monitor.
    setGeometry(area);
    return true;
}

QPointF frmCapture::SnapshotPoint(const QPointF& global) const { return QPointF(Screen().DevicePoint(global)); }

void frmCapture::ClearDrawings() {
    image_.Cls();
    labelText_.clear();
    update();
}

void frmCapture::mousePressEvent(QMouseEvent* e) {
    const QPointF p = SnapshotPoint(PreciseGlobal(e->globalPosition(), mapToGlobal(e->position())));
    Form_MouseDown(PictureBox::ButtonCode(e->button()), p.x(), p.y());
}

void frmCapture::mouseMoveEvent(QMouseEvent* e) {
    const QPointF p = SnapshotPoint(PreciseGlobal(e->globalPosition(), mapToGlobal(e->position())));
    Form_MouseMove(p.x(), p.y());
}

void frmCapture::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) Form_KeyDown(27);
}

void frmCapture::Form_MouseDown(int button, double x, double y) {
    if (!AnchorSet) {
        setCursor(CrosshairCursor(devicePixelRatioF()));
        AnchorX = float(x);
        AnchorY = float(y);
        AnchorSet = true;
        return;
    }
    if (button == 2) {
        AnchorSet = false;
        setCursor(Qt::ArrowCursor);
        ClearDrawings();
    } else if (button == 1) {
        CaptureArea(AnchorX, AnchorY, x, y);
        Unload();
    }
}

void frmCapture::Form_MouseMove(double x, double y) {
    if (!AnchorSet) return;
    image_.Cls();
    labelText_.clear();
    image_.Box(AnchorX, AnchorY, x, y);
    const int left = CLng(std::min<double>(AnchorX, x)), right = CLng(std::max<double>(AnchorX, x));
    const int top = CLng(std::min<double>(AnchorY, y)), bottom = CLng(std::max<double>(AnchorY, y));
    const int width = right - left, height = bottom - top;
    const QString label = QStringLiteral("%1x%2").arg(width).arg(height);
    const QSize ts = image_.TextSize(label);
    if (width > ts.width() && height > ts.height()) {
        const double cx = right - width / 2.0, cy = bottom - height / 2.0;
        const Color under = image_.Point(CLng(cx), CLng(cy));
        labelColor_ = under < 31127.5 ? 0x00FFFFFF : 0x00000000;
        labelText_ = label;
        labelPos_ = QPoint(CLng(cx - ts.width() / 2.0), CLng(cy - ts.height() / 2.0));
    }
    update();
}

void frmCapture::Form_KeyDown(int keyCode) {
    if (keyCode == 27) Unload();
}

bool frmCapture::CaptureArea(double x1, double y1, double x2, double y2) {
    AnchorSet = false;
    const int left = CLng(std::min(x1, x2)), right = CLng(std::max(x1, x2));
    const int top = CLng(std::min(y1, y2)), bottom = CLng(std::max(y1, y2));
    const int width = right - left, height = bottom - top;  // the far edge is not included
    if (width == 0 || height == 0) return false;
    picTemp = Surface(width, height, 0x00000000);
    ClearDrawings();  // neither outline nor label goes into the cut-out
    picTemp.PaintPicture(image_.Image(), 0, 0, width, height, left, top, width, height);
    // A failed save is not reported; the overlay closes as usual, and the
    // editor, which would find only an older exchange file, takes nothing.
    Captured = SaveBitmapFile(picTemp.Image(), CapturedFile()).ok;
    return Captured;
}

void frmCapture::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    hide();
    // Escape, or a rectangle of no width or height: the exchange file holds
    // whatever an earlier capture or the sibling left, which must not
    // replace the picture.
    if (Captured) HandOffCapture(main_, Merge);
    deleteLater();
}

void frmCapture::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    if (!unloaded_) {
        unloaded_ = true;
        // Out of the way of the editor's questions.
        hide();
        if (Captured) HandOffCapture(main_, Merge);
    }
}

void frmCapture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The snapshot where it was taken, whatever place the window got, one
    // snapshot pixel on each device pixel of a scaled display.
    const QPoint at = OnWayland() ? QPoint() : origin_ - mapToGlobal(QPoint(0, 0));
    p.fillRect(rect(), Qt::black);
    QImage shown = image_.Image();
    shown.setDevicePixelRatio(scale_);
    p.drawImage(at, shown);
    if (!labelText_.isEmpty()) {
        p.setFont(font_);
        p.setPen(QColor(labelColor_ & 0xFF, (labelColor_ >> 8) & 0xFF, (labelColor_ >> 16) & 0xFF));
        p.drawText(QRectF(QPointF(at) + QPointF(labelPos_) / scale_, QSizeF(10000, 10000)),
                   Qt::AlignLeft | Qt::AlignTop, labelText_);
    }
}

}  // namespace qp
