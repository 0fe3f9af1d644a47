// The desktop's system tray (notification area): an icon with a tooltip and
// a small menu, where the editor can hide itself. The real tray is Qt's;
// tests install a scripted one.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>

namespace qp {

class Tray {
public:
    virtual ~Tray() = default;
    // Whether the desktop offers a tray at all.
    virtual bool Available() const = 0;
    // Shows the icon; restore runs on a click on it or on its menu's
    // "Restore".
    virtual void Show(const QIcon& icon, const QString& tooltip, std::function<void()> restore) = 0;
    virtual void Hide() = 0;
    virtual bool Shown() const = 0;
};

// The program-wide tray (the desktop's unless a test installs another).
Tray& SystemTray();
// Installs t (not owned); nullptr restores the desktop's tray.
void SetSystemTray(Tray* t);

}  // namespace qp
