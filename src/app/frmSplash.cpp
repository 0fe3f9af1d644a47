#include "app/frmSplash.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "app/programtitle.h"
#include "platform/ui/windowhints.h"
#include "platform/units.h"

namespace qp {

// A fixed dialog frame without caption, caption buttons or window menu, and
// no task bar entry: a tool window whose title hints are all turned off; the
// window manager is asked for the plain border when the window shows.
frmSplash::frmSplash(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(kProgramTitle);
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

void frmSplash::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // After the window is mapped, when the window manager has it.
    QTimer::singleShot(0, this, [this] { UseCaptionlessFixedFrame(this); });
}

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
