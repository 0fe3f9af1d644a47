/*
 * Takes one page from a scanner to the clipboard and from there into Picture1 and the temporary
 * file. Run goes through the steps in order and stops at the first that fails. The two slow ones,
 * finding devices and acquiring, go through RunOffThread, which waits in a nested event loop so
 * that the windows keep working. Cancelling only raises a flag shared with the worker, and the
 * window hides once the work has ended.
 */
#include "capture/ezTwain.h"

#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

#include "app/mdlGeneral.h"
#include "editor/EditorState.h"
#include "editor/StatusBar.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "platform/clipboard.h"
#include "platform/scanner.h"
#include "platform/ui/questions.h"
#include "selection/clipboardpicture.h"

namespace qp {

ezTwain::ezTwain(QWidget* owner, StatusBar* status) : QDialog(owner), status_(status) {
    setWindowTitle(QStringLiteral("Scan Image"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    lblState_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(lblState_);
    layout->addWidget(bar_);
    layout->addWidget(cmdCancel);
    connect(cmdCancel, &QPushButton::clicked, this, &ezTwain::reject);
}

ezTwain::~ezTwain() {
    if (status_) status_->SetPanelText(1, QString());
}

void ezTwain::reject() {
    // The window stays until the scanner has stopped; the work then ends it.
    if (working_) cancel_ = true;
    else QDialog::reject();
}

template <typename Work>
void ezTwain::RunOffThread(Work&& work) {
    // The worker uses this loop and the caller's variables by reference, so join must come before
    // they go out of scope. The work must not touch widgets, and an exception leaving it would end
    // the process.
    QEventLoop loop;
    working_ = true;
    std::thread worker([&] {
        work();
        // Queued, so that work finishing before exec starts is not missed: the quit waits in the
        // event queue, whereas a direct call would be lost and the loop would never end.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    show();
    loop.exec();
    worker.join();
    working_ = false;
}

void ezTwain::ShowProgress(int percent) {
    bar_->setValue(percent);
    if (status_) status_->SetPanelText(1, QStringLiteral("Scanning... (%1% complete)").arg(percent));
}

void ezTwain::Run() {
    // The source choice; cancelling it still acquires, from the first device.
    lblState_->setText(QStringLiteral("Looking for scanners..."));
    std::vector<ScanDevice> devices;
    RunOffThread([&] { devices = Scanners().Devices(); });
    hide();
    if (devices.empty()) {
        // Nothing to choose from and nothing to scan with: one message, no
        // scan, and the clipboard keeps what it holds.
        Ask().MessageBox(parentWidget(), QStringLiteral("No scanner was found."), QString(), MsgIcon::Information,
                         MsgButtons::OK);
        Program().ScanAcquired = false;
        return;
    }
    QStringList sources;
    for (const ScanDevice& d : devices) sources << d.description;
    QString device;
    const std::optional<int> chosen = Ask().ChooseScanSource(parentWidget(), sources);
    // With two devices only 0 and 1 are taken; no choice or another index leaves the name empty.
    if (chosen && *chosen >= 0 && *chosen < static_cast<int>(devices.size())) device = devices[*chosen].name;

    Clipboard().Clear();
    lblState_->setText(QStringLiteral("Scanning..."));
    ShowProgress(0);
    ScanOutcome scan;
    RunOffThread([&] {
        scan = Scanners().Acquire(
            device,
            [this](int percent) {
                // Acquire runs on the worker, so the widgets are updated by a call posted to their
                // own thread. Calls posted before Acquire returns are handled ahead of the loop's
                // quit, and so cannot rewrite the status text cleared below.
                QMetaObject::invokeMethod(this, [this, percent] { ShowProgress(percent); }, Qt::QueuedConnection);
            },
            cancel_);
    });
    hide();
    if (status_) status_->SetPanelText(1, QString());

    QString placeError;
    // A failed scan skips the placing, so placeError is then empty and the scan's own error is
    // reported. If neither gives a text, the user still gets the message but nothing is reported.
    if (!scan.ok() || !PlaceBitmapOnClipboard(scan.image, &placeError)) {
        if (!scan.error.isEmpty() || !placeError.isEmpty())
            ReportError(0, scan.error.isEmpty() ? placeError : scan.error);
        Ask().MessageBox(parentWidget(), QStringLiteral("No image was acquired or transfer to the clipboard failed."),
                         QString(), MsgIcon::Information, MsgButtons::OK);
        Program().ScanAcquired = false;
        return;
    }
    // Lets go of this copy of the page before the clipboard's picture is read.
    scan.image = QImage();
    // From here a failure ends the acquisition silently.
    const LoadResult fromClipboard = ReadClipboardBitmap();
    if (!fromClipboard.ok()) {
        ReportError(0, fromClipboard.message);
        return;
    }
    Picture1 = fromClipboard.image;
    const SaveResult saved = SaveBitmapFile(Picture1, TempFile());
    if (!saved.ok) {
        ReportError(0, saved.message);
        return;
    }
    Program().ScanAcquired = true;
}

}  // namespace qp
