#include "app/frmSplash.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "platform/units.h"

namespace qp {

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::Tool) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Quillet Photo"));
    setFixedSize(TwipsToPixels(5190), TwipsToPixels(1500));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("picSplash"));
    picture_->setScaledContents(true);
    picture_->setPixmap(QPixmap(QStringLiteral(":/splash.png")));
    picture_->installEventFilter(this);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

void frmSplash::resizeEvent(QResizeEvent*) { picture_->setGeometry(rect()); }

void frmSplash::keyPressEvent(QKeyEvent*) { Finish(); }

bool frmSplash::eventFilter(QObject* watched, QEvent* e) {
    if (watched == picture_ && e->type() == QEvent::MouseButtonPress) {
        Finish();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void frmSplash::Finish() {
    if (finished_) return;
    finished_ = true;
    hide();
    if (onClosed) onClosed();
    deleteLater();
}

}  // namespace qp
