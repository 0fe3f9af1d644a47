/*
 * Keeps one icon in the desktop's notification area and runs a stored callback when the user
 * clicks it or picks Restore. SystemTray hands out the Qt tray unless SetSystemTray has installed
 * another, which it does not own.
 */
#include "platform/ui/tray.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

namespace qp {

namespace {

class QtTray final : public Tray {
public:
    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    void Show(const QIcon& icon, const QString& tooltip, std::function<void()> restore) override {
        restore_ = std::move(restore);
        // Icon and menu are built once, on the first Show, so the signals are connected once. The
        // handlers read restore_ when they run, so a later Show changes what an existing
        // connection does.
        if (!icon_) {
            icon_ = std::make_unique<QSystemTrayIcon>();
            menu_ = std::make_unique<QMenu>();
            QObject::connect(menu_->addAction(QStringLiteral("Restore")), &QAction::triggered, [this] { Restore(); });
            icon_->setContextMenu(menu_.get());
            QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
                // Other activations, such as the right click that opens the menu, do not restore.
                if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) Restore();
            });
        }
        icon_->setIcon(icon);
        icon_->setToolTip(tooltip);
        icon_->show();
    }
    void Hide() override {
        if (icon_) icon_->hide();
    }
    bool Shown() const override { return icon_ && icon_->isVisible(); }

private:
    void Restore() {
        if (restore_) restore_();
    }
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    std::function<void()> restore_;
};

Tray* g_tray = nullptr;

}  // namespace

Tray& SystemTray() {
    static QtTray desktop;
    return g_tray ? *g_tray : desktop;
}

void SetSystemTray(Tray* t) { g_tray = t; }

}  // namespace qp
