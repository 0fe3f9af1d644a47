// The splash window: one stretched picture in a fixed frame without caption
// buttons. A key typed while it is active, or a click on the picture, closes
// it; the caller then shows the editor.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;

namespace qp {

class frmSplash : public QDialog {
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);
    std::function<void()> onClosed;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Finish();
    QLabel* picture_ = nullptr;
    bool finished_ = false;
};

}  // namespace qp
