// Print, About and the system tray: what the window offers beside editing.
#include <QAction>
#include <QMenu>
#include <QPrinter>

#include "app/mdlGeneral.h"
#include "app/programtitle.h"
#include "editor/StatusBar.h"
#include "editor/frmPaint.h"
#include "platform/ui/printing.h"
#include "platform/ui/questions.h"
#include "platform/ui/tray.h"

namespace qp {

namespace {
const QString kNoTray = QStringLiteral("System Tray is unavailable: this desktop has no system tray");
}  // namespace

void frmPaint::mnuPrint_Click() {
    // The picture itself: never the elements over it, never a zoomed view.
    LeaveZoom();
    const QImage picture = picPaint->surface().Image();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(kProgramTitle);
    if (!Ask().SetUpPrinter(this, printer)) return;
    if (!PrintPicture(printer, picture)) {
        ReportError(0, QStringLiteral("The printer could not print the picture."));
        Ask().MessageBox(this, QStringLiteral("Cannot print the picture."),
                         kProgramTitle, MsgIcon::Warning, MsgButtons::OK);
    }
}

QString frmPaint::AboutText() {
    return QStringLiteral("Quillet Photo %1\n\n"
                          "A raster paint program: draw, select, filter, rotate and merge pictures.\n\n"
                          "License: %2\n"
                          "Runs on Qt %3")
        .arg(QStringLiteral(QP_VERSION), QStringLiteral(QP_LICENSE), QString::fromLatin1(qVersion()));
}

void frmPaint::mnuAbout_Click() { Ask().About(this, QStringLiteral("About Quillet Photo"), AboutText()); }

void frmPaint::mnuSystemTray_Click() {
    Tray& tray = SystemTray();
    if (!tray.Available()) return;  // the item is disabled then
    trayState_ = windowState();
    trayGeometry_ = geometry();
    tray.Show(windowIcon(), kProgramTitle, [this] { RestoreFromTray(); });
    hide();
}

void frmPaint::RestoreFromTray() {
    SystemTray().Hide();
    if (trayState_ & Qt::WindowMaximized) {
        showMaximized();
    } else {
        setGeometry(trayGeometry_);
        showNormal();
    }
    raise();
    activateWindow();
}

void frmPaint::ConnectDesktopMenus() {
    connect(mnuPrint, &QAction::triggered, this, &frmPaint::mnuPrint_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmPaint::mnuAbout_Click);
    connect(mnuSystemTray, &QAction::triggered, this, &frmPaint::mnuSystemTray_Click);
    // Without a tray the item is disabled and its tip says why; the status
    // bar keeps its own texts.
    const bool tray = SystemTray().Available();
    mnuSystemTray->setEnabled(tray);
    if (!tray) {
        mnuSystemTray->setToolTip(kNoTray);
        mnuSystemTray->setStatusTip(kNoTray);
        mnuWindow->setToolTipsVisible(true);
    }
}

}  // namespace qp
