/*
 * A fixed-size square widget that turns two sources, a left double-click and a clipboard
 * subscription, into one callback through Raise. The subscription id doubles as the started flag,
 * so starting or ending twice does nothing. The destructor ends the subscription because the
 * subscribed lambda captures this.
 */
#include "selection/ctlClipboard.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/clipboard.h"
#include "platform/ui/twips.h"

namespace qp {

namespace {
constexpr int kSideTw = 480;
}

ctlClipboard::ctlClipboard(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    const int side = TwipsToPixels(kSideTw);
    resize(side, side);
}

ctlClipboard::~ctlClipboard() { EndClipboardViewer(); }

void ctlClipboard::StartClipboardViewer() {
    if (Started()) return;
    board_ = &Clipboard();
    subscription_ = board_->Subscribe([this] { Raise(); });
}

void ctlClipboard::EndClipboardViewer() {
    if (!Started()) return;
    board_->Unsubscribe(subscription_);
    subscription_ = 0;
    board_ = nullptr;
}

void ctlClipboard::Raise() {
    // Calling an empty std::function throws, so an unset callback is skipped.
    if (ClipboardChanged) ClipboardChanged();
}

void ctlClipboard::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Raise();
}

void ctlClipboard::resizeEvent(QResizeEvent*) {
    const int side = TwipsToPixels(kSideTw);
    if (property("twWidth").isValid()) {
        setProperty("twWidth", kSideTw);
        setProperty("twHeight", kSideTw);
    }
    // resize() leads to another resizeEvent; the size test ends the recursion once both sides are
    // 480 / 15 = 32 pixels.
    if (width() != side || height() != side) resize(side, side);
}

void ctlClipboard::paintEvent(QPaintEvent*) {
    // A plain raised square: the control has no picture of its own.
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, palette().button());
    p.setPen(palette().light().color());
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().dark().color());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace qp
