// A scripted system tray: available or not as the test says; a test clicks
// the icon by calling Click().
#pragma once

#include "platform/ui/tray.h"

namespace qp::test {

class ScriptedTray : public Tray {
public:
    explicit ScriptedTray(bool available = true) : available_(available), previous_(&SystemTray()) {
        SetSystemTray(this);
    }
    ~ScriptedTray() override { SetSystemTray(previous_ == this ? nullptr : previous_); }

    bool Available() const override { return available_; }
    void Show(const QIcon& i, const QString& t, std::function<void()> restore) override {
        icon = i;
        tooltip = t;
        restore_ = std::move(restore);
        shown_ = true;
    }
    void Hide() override { shown_ = false; }
    bool Shown() const override { return shown_; }
    void Click() {
        if (shown_ && restore_) restore_();
    }

    QIcon icon;
    QString tooltip;

private:
    bool available_;
    Tray* previous_;
    bool shown_ = false;
    std::function<void()> restore_;
};

}  // namespace qp::test
