// Layout on resize, scrolling, the canvas resize handles, Fit to Picture,
// keep on top and dragging the window and its panels by their body.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <array>

#include "app/mdlGeneral.h"
#include "editor/StatusBar.h"
#include "editor/frmPaint.h"
#include "platform/ui/twips.h"

namespace qp {

namespace {
constexpr int kMinWidth = 7560;
constexpr int kMinHeight = 8205;
constexpr int kWheelStep = 100;  // scroll units (10 twips each) per wheel notch
}  // namespace

bool frmPaint::TextBoxShown() const { return txtText && txtText->isVisible(); }

int frmPaint::WindowWidthTw() const { return PixelsToTwips(frameGeometry().width()); }
int frmPaint::WindowHeightTw() const { return PixelsToTwips(frameGeometry().height()); }
int frmPaint::InnerHeightTw() const { return PixelsToTwips(client->height()); }

void frmPaint::SetWindowSizeTw(int width, int height) {
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    resize(std::max(1, TwipsToPixels(width) - frameExtra.width()),
           std::max(1, TwipsToPixels(height) - frameExtra.height()));
    if (!FrameKnown()) {
        // Applied again, as an outer size, once the window manager has
        // framed the restored window.
        restoredSizeTw_ = QSize(width, height);
        restoredSizeTries_ = 0;
    }
}

void frmPaint::SetWindowPosTw(int left, int top) {
    move(TwipsToPixels(left), TwipsToPixels(top));
    if (!FrameKnown()) restoredPosTw_ = QPoint(left, top);
}

bool frmPaint::FrameKnown() const {
    return isVisible() && !isMaximized() && !isMinimized() && frameGeometry() != geometry();
}

void frmPaint::ApplyRestoredGeometry() {
    if (!restoredSizeTw_ || !isVisible() || isMaximized() || isMinimized()) return;
    const QSize want(TwipsToPixels(restoredSizeTw_->width()), TwipsToPixels(restoredSizeTw_->height()));
    // The frame's size settles over a few configure events; a window manager
    // that will not give the size is not asked forever.
    if ((FrameKnown() && frameGeometry().size() == want) || ++restoredSizeTries_ > 4) {
        restoredSizeTw_.reset();
        restoredPosTw_.reset();
        return;
    }
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    resize(std::max(1, want.width() - frameExtra.width()), std::max(1, want.height() - frameExtra.height()));
    if (restoredPosTw_) move(TwipsToPixels(restoredPosTw_->x()), TwipsToPixels(restoredPosTw_->y()));
}

void frmPaint::ApplyRestoredGeometryLater() {
    if (restoredSizeTw_) QTimer::singleShot(0, this, [this] { ApplyRestoredGeometry(); });
}

int frmPaint::ScreenWidthTw() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? PixelsToTwips(s->geometry().width()) : 0;
}

int frmPaint::ScreenHeightTw() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? PixelsToTwips(s->geometry().height()) : 0;
}

void frmPaint::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // The status bar strip: bottom of the client area, full width, 300 twips.
    const int h = TwipsToPixels(300);
    sta->setGeometry(0, client->height() - h, client->width(), h);
    Form_Resize();
    ApplyRestoredGeometryLater();
}

void frmPaint::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    ApplyRestoredGeometryLater();
}

void frmPaint::wheelEvent(QWheelEvent* e) {
    // The wheel moves the scroll bars, so the scrolling rules apply as they
    // are: the wheel scrolls vertically, Shift+wheel (or a sideways wheel)
    // horizontally, 1000 twips a notch.
    const QPoint delta = e->angleDelta();
    const bool sideways = (e->modifiers() & Qt::ShiftModifier) || std::abs(delta.x()) > std::abs(delta.y());
    QScrollBar* bar = sideways ? hscPaint : vscPaint;
    wheelRemainder_ += delta.y() != 0 ? delta.y() : delta.x();
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (!bar->isVisibleTo(client)) {
        e->ignore();
        return;
    }
    if (notches != 0) bar->setValue(bar->value() - notches * kWheelStep);
    e->accept();
}

void frmPaint::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) Activate();
    // Restored from maximized: the restored size set before the window first
    // showed becomes its outer size once the frame is known.
    if (e->type() == QEvent::WindowStateChange) ApplyRestoredGeometryLater();
}

bool frmPaint::event(QEvent* e) {
    // Sent when the window moved to another screen, whose scale may differ.
    if (e->type() == QEvent::ScreenChangeInternal) RescalePictures();
    return QMainWindow::event(e);
}

void frmPaint::Form_Resize() {
    if (isMinimized()) return;
    const int winW = WindowWidthTw();
    if (variant_.minimumHeight > 0) {
        // No timer here: a window too low takes the floor height at once and
        // the layout goes on.
        if (WindowHeightTw() < variant_.minimumHeight) SetWindowSizeTw(winW, variant_.minimumHeight);
    } else if (winW < kMinWidth || WindowHeightTw() < kMinHeight) {
        tmrResize->stop();
        QCoreApplication::processEvents();
        tmrResize->start();
        return;
    }
    const int winH = WindowHeightTw();
    const int inner = InnerHeightTw();
    SetTwHeight(fraTools, inner - variant_.paletteHeightGap);
    SetTwTop(fraColor, inner - 1110);
    SetTwWidth(fraColor, winW - 90);

    const TwRect colorBar = TwipsOf(fraColor);
    const int canvasW = CanvasWidthTw();
    const int canvasH = CanvasHeightTw();

    // Vertical bar.
    const int hBarH = TwipsOf(hscPaint).height;
    const int H = hscPaint->isVisibleTo(client) ? hBarH : 0;
    int vMax = CInt((canvasH - (winH - H - 1950)) / 10.0);
    const bool vVisible = vMax > 0;
    vscPaint->setMaximum(std::max(0, vMax));
    vscPaint->setVisible(vVisible);
    const int vBarW = TwipsOf(vscPaint).width;
    if (vVisible) {
        SetTwLeft(vscPaint, winW - vBarW - 110);
        SetTwHeight(vscPaint, inner - colorBar.height - H - 150);
    }

    // Horizontal bar.
    const int V = vVisible ? vBarW : 0;
    const int hMax = CInt((canvasW - (winW - V - 1050)) / 10.0);
    const bool hVisible = hMax > 0;
    hscPaint->setMaximum(std::max(0, hMax));
    hscPaint->setVisible(hVisible);
    if (hVisible) {
        SetTwTop(hscPaint, colorBar.top - hBarH + 110);
        SetTwWidth(hscPaint, winW - TwipsOf(fraTools).width - V - 90);
        // The vertical bar again, now that the horizontal one shows.
        vMax = CInt((canvasH - (winH - hBarH - 1850)) / 10.0);
        vscPaint->setMaximum(std::max(0, vMax));
        SetTwHeight(vscPaint, inner - colorBar.height - hBarH + variant_.vBarHeightWithHBar);
        if (variant_.vBarTopWithHBar >= 0) SetTwTop(vscPaint, variant_.vBarTopWithHBar);
    }

    if (vscPaint->isVisibleTo(client) && hscPaint->isVisibleTo(client)) {
        SetTwLeft(fraScroll, TwipsOf(vscPaint).left);
        SetTwTop(fraScroll, TwipsOf(hscPaint).top);
        fraScroll->show();
    } else {
        fraScroll->hide();
    }
    ClipCanvasToView();
}

void frmPaint::tmrResize_Timer() {
    if (!tmrResize) return;
    tmrResize->stop();
    if (isMinimized()) return;
    const int w = std::max(WindowWidthTw(), kMinWidth);
    const int h = std::max(WindowHeightTw(), kMinHeight);
    SetWindowSizeTw(w, h);
}

void frmPaint::vscPaint_Change() {
    picPaint->SetTop(-10.0 * vscPaint->value());
    AdjustPaintResizeBox();
}


void frmPaint::hscPaint_Change() {
    picPaint->SetLeft(TwipsOf(fraTools).width - 10.0 * hscPaint->value());
    AdjustPaintResizeBox();
}

void frmPaint::AdjustPaintResizeBox() {
    const double l = picPaint->Left(), t = picPaint->Top();
    const double w = picPaint->Width(), h = picPaint->Height();
    picPaintResize[0]->Move(l + w, t + h / 2);
    picPaintResize[1]->Move(l + w / 2, t + h);
    picPaintResize[2]->Move(picPaintResize[0]->Left(), picPaintResize[1]->Top());
    BringHandlesToFront();
    ClipCanvasToView();
}

QRect frmPaint::CanvasView() const {
    // Right of the palette, left of the vertical bar (else the client's
    // edge), above the horizontal bar, the color bar and the status bar.
    const int left = TwipsToPixels(TwipsOf(fraTools).width);
    const int right = vscPaint->isVisibleTo(client) ? vscPaint->geometry().left() : client->width();
    int bottom = std::min(fraColor->geometry().top(), sta->geometry().top());
    if (hscPaint->isVisibleTo(client)) bottom = std::min(bottom, hscPaint->geometry().top());
    return QRect(QPoint(left, 0), QPoint(right - 1, bottom - 1));
}

void frmPaint::ClipCanvasToView() {
    // The canvas and its handles show only inside the view: a picture larger
    // than the window never shows beside the scroll bars or below the bars.
    const QRect view = CanvasView();
    for (QWidget* part : {static_cast<QWidget*>(picPaint), static_cast<QWidget*>(picPaintResize[0]),
                          static_cast<QWidget*>(picPaintResize[1]), static_cast<QWidget*>(picPaintResize[2])}) {
        const QRect shown = view.translated(-part->pos()) & part->rect();
        if (shown == part->rect()) {
            if (!part->mask().isEmpty()) part->clearMask();
        } else {
            // An empty mask would show everything: a point outside does not.
            const QRegion mask = shown.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(shown);
            if (part->mask() != mask) part->setMask(mask);
        }
    }
}

void frmPaint::BringHandlesToFront() {
    // The handles go in front of the canvas only: the window's own panels stay
    // in front of both, so a handle never shows over them and a canvas
    // scrolled under the palette never takes the palette's clicks. The corner
    // frame lies behind the scroll bars so that both arrows of both bars show.
    const std::array<QWidget*, 9> front{picPaintResize[0], picPaintResize[1], picPaintResize[2],
                                        fraColor, fraScroll, vscPaint, hscPaint, sta, fraTools};
    // Raising a widget repaints it, and raising the nine in turn moves every
    // one of them: they are restacked only when they are not already the
    // topmost widgets in this order, so an undo or a scroll repaints what
    // changed alone.
    const QObjectList& stack = client->children();
    auto it = stack.crbegin();
    bool inOrder = true;
    for (auto want = front.crbegin(); want != front.crend() && inOrder; ++want) {
        while (it != stack.crend() && !(*it)->isWidgetType()) ++it;
        inOrder = it != stack.crend() && *it == *want;
        if (inOrder) ++it;
    }
    if (inOrder) return;
    for (QWidget* w : front) w->raise();
}

// --- canvas resize handles -----------------------------------------------------

void frmPaint::picPaintResize_MouseDown(int, int, int, double x, double y) {
    // Handle coordinates are reported in its pixels; the drag works in twips.
    doc.DragStartX = CLng(x * kTwipsPerPixel);
    doc.DragStartY = CLng(y * kTwipsPerPixel);
    doc.DragActive = true;
    doc.CanvasResized = false;
}

void frmPaint::picPaintResize_MouseMove(int index, int, int, double x, double y) {
    if (!doc.DragActive) return;
    RunReported(0, [&] {
        const int dx = CLng(x * kTwipsPerPixel) - doc.DragStartX;
        const int dy = CLng(y * kTwipsPerPixel) - doc.DragStartY;
        PictureBox* handle = picPaintResize[index];
        int w = CanvasWidthTw(), h = CanvasHeightTw();
        if ((index == 0 || index == 2) && w + dx > 0) {
            handle->SetLeft(handle->Left() + dx);
            w += dx;
        }
        if ((index == 1 || index == 2) && h + dy > 0) {
            handle->SetTop(handle->Top() + dy);
            h += dy;
        }
        // The band of a floating selection is taken off while the canvas
        // changes size: a smaller canvas would cut off part of it, which a
        // later erase would then draw as a new band.
        const bool band = SelectionShown();
        if (band) ToggleSelectionBand();
        SetCanvasSizeTw(w, h);
        if (band) ToggleSelectionBand();
        AdjustPaintResizeBox();
        Form_Resize();
    });
}

void frmPaint::picPaintResize_MouseUp(int, int, int, double, double) {
    doc.DragActive = false;
    if (doc.CanvasResized)
        RunReported(0, [&] {
            // The step records the picture, never the band of a selection
            // floating over it.
            const bool band = SelectionShown();
            if (band) ToggleSelectionBand();
            SetImageBuffer();
            if (band) ToggleSelectionBand();
        });
    doc.CanvasResized = false;
}

// --- Fit to Picture, keep on top ---------------------------------------------------

void frmPaint::Command2_Click() {
    RunReported(0, [&] {
        const int canvasH = CanvasHeightTw(), canvasW = CanvasWidthTw();
        const int screenH = ScreenHeightTw(), screenW = ScreenWidthTw();
        if (isMaximized() || isMinimized()) setWindowState(Qt::WindowNoState);
        int winH = WindowHeightTw(), winW = WindowWidthTw();
        bool heightFitted = false, widthFitted = false;
        if (canvasH > 5970) {
            winH = canvasH > screenH - 1000 ? screenH - 2000 : canvasH + 2000;
            heightFitted = true;
        }
        if (canvasW > 6330) {
            winW = canvasW > screenW - 600 ? screenW - 600 : canvasW + 1500;
            widthFitted = true;
        }
        if (!heightFitted && winH >= canvasH) winH = kMinHeight;
        if (!widthFitted && winW >= canvasW) winW = kMinWidth;
        SetWindowSizeTw(winW, winH);
        SetWindowPosTw((screenW - winW) / 2, (screenH - winH) / 2);
    });
}

void frmPaint::SetTopMost(bool on) {
    topMost_ = on;
    if (QWindow* w = windowHandle()) {
        w->setFlag(Qt::WindowStaysOnTopHint, on);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

void frmPaint::Check1_MouseUp() {
    if (!Check1) return;
    const bool on = Check1->isChecked();
    SetTopMost(on);
    mnuTopMost->setChecked(on);
}

void frmPaint::mnuTopMost_Click() {
    // The action has already toggled its check mark: that is the new state.
    const bool on = mnuTopMost->isChecked();
    SetTopMost(on);
    if (Check1) Check1->setChecked(on);
}

// --- dragging the window and its panels ----------------------------------------------

void frmPaint::StartWindowDrag(QWidget*) {
    if (QWindow* w = windowHandle()) w->startSystemMove();
}

void frmPaint::StartPanelDrag(QWidget* panel, QPoint globalPress) {
    panelDragged_ = panel;
    panelDragOffset_ = globalPress - panel->mapToGlobal(QPoint(0, 0));
}

void frmPaint::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) StartWindowDrag(this);
    QMainWindow::mousePressEvent(e);
}

void frmPaint::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) PopupEditMenu();
    QMainWindow::mouseReleaseEvent(e);
}

bool frmPaint::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return QMainWindow::eventFilter(watched, e);
    if (Check1 && watched == Check1 && e->type() == QEvent::MouseButtonRelease) {
        // The check box toggles on the release; apply after it has.
        QTimer::singleShot(0, this, [this] { Check1_MouseUp(); });
        return false;
    }
    QWidget* panel = nullptr;
    if (watched == fraTools || watched == fraOptDot || watched == fraBrush) panel = fraTools;
    if (watched == fraColor || watched == label3) panel = fraColor;
    const bool background = watched == client;
    if (!panel && !background) return QMainWindow::eventFilter(watched, e);

    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) break;
            if (background)
                StartWindowDrag(this);
            else if (watched == fraTools || watched == fraColor || watched == label3)
                StartPanelDrag(panel, me->globalPosition().toPoint());
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (panelDragged_ && (me->buttons() & Qt::LeftButton)) {
                const QPoint topLeft =
                    client->mapFromGlobal(me->globalPosition().toPoint() - panelDragOffset_);
                auto r = TwipsOf(panelDragged_);
                r.left = PixelsToTwips(topLeft.x());
                r.top = PixelsToTwips(topLeft.y());
                PlaceTwips(panelDragged_, r);
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) panelDragged_ = nullptr;
            if (me->button() == Qt::RightButton && watched != label3) PopupEditMenu();
            break;
        }
        default: break;
    }
    return QMainWindow::eventFilter(watched, e);
}

}  // namespace qp
