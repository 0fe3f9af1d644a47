// The clipboard watcher: a small control that raises ClipboardChanged when
// it is double-clicked, and, once started, whenever the desktop's clipboard
// changes. It keeps itself 480 x 480 twips.
#pragma once

#include <QWidget>
#include <functional>

namespace qp {

class SystemClipboard;

class ctlClipboard : public QWidget {
    Q_OBJECT

public:
    explicit ctlClipboard(QWidget* parent, const QString& name = {});
    ~ctlClipboard() override;

    // Starts reporting clipboard changes; nothing when already started.
    void StartClipboardViewer();
    // Stops reporting them; nothing when not started. Runs at destruction.
    void EndClipboardViewer();
    bool Started() const { return subscription_ != 0; }

    // The event ClipboardChanged (no arguments).
    std::function<void()> ClipboardChanged;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Raise();
    int subscription_ = 0;  // the clipboard's listener id while started
    SystemClipboard* board_ = nullptr;  // the clipboard listened to
};

}  // namespace qp
