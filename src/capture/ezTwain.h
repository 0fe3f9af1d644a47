// The scanner window "Scan Image": created for one Scanner command and
// released at its end. It offers the scanner's sources, empties the
// clipboard, acquires one page off the user-interface thread and puts it on
// the clipboard, then takes the clipboard's picture into Picture1 and saves
// it as "temp.bmp". While the page arrives it shows itself with the
// progress and a Cancel button, and the editor's status bar shows the same
// progress; the editor's window stays responsive.
#pragma once

#include <QDialog>
#include <QImage>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qp {

class StatusBar;

class ezTwain : public QDialog {
public:
    explicit ezTwain(QWidget* owner, StatusBar* status = nullptr);
    ~ezTwain() override;

    // The whole acquisition; sets Program().ScanAcquired as it turns out.
    void Run();

    QImage Picture1;               // the acquired picture, as taken from the clipboard
    QPushButton* cmdCancel = nullptr;

protected:
    void reject() override;  // Esc, the window's close box and Cancel: cancel the scan

private:
    template <typename Work>
    void RunOffThread(Work&& work);  // runs work on a thread while this window's events go on
    void ShowProgress(int percent);

    StatusBar* status_;
    QLabel* lblState_ = nullptr;
    QProgressBar* bar_ = nullptr;
    std::atomic<bool> cancel_{false};
    bool working_ = false;
};

}  // namespace qp
