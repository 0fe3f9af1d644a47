/*
 * Keeps change listeners under ids and carries clipboard calls through to Qt's clipboard. Qt's
 * dataChanged signal runs NotifyChanged, which calls the listeners in id order. Clipboard()
 * returns the instance installed by SetClipboard, or else a desktop one built on first use; that
 * one connects to the signal only in its constructor, so the QGuiApplication has to exist before
 * the first such call.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <utility>

namespace qp {

int SystemClipboard::Subscribe(Listener listener) {
    const int id = nextId_++;
    listeners_[id] = std::move(listener);
    return id;
}

void SystemClipboard::Unsubscribe(int id) { listeners_.erase(id); }

void SystemClipboard::NotifyChanged() {
    // A listener may unsubscribe itself (or another) while being told.
    const auto copy = listeners_;
    // Looping over the copy keeps the iterators valid while listeners_ changes. The lookup in the
    // live map skips a listener removed earlier in this round, and one added meanwhile first hears
    // the next change.
    for (const auto& [id, fn] : copy)
        if (listeners_.count(id) && fn) fn();
}

namespace {

// Qt's clipboard (on X11 the CLIPBOARD selection, shared with every program
// of the desktop).
class QtClipboard : public SystemClipboard {
public:
    QtClipboard() {
        if (QClipboard* cb = Board())
            QObject::connect(cb, &QClipboard::dataChanged, cb, [this] { NotifyChanged(); });
    }

    QStringList Formats() const override {
        const QMimeData* m = Board() ? Board()->mimeData() : nullptr;
        return m ? m->formats() : QStringList();
    }

    QByteArray Data(const QString& mimeType) const override {
        const QMimeData* m = Board() ? Board()->mimeData() : nullptr;
        return m ? m->data(mimeType) : QByteArray();
    }

    void Clear() override {
        if (QClipboard* cb = Board()) cb->clear();
    }

    void Offer(const std::vector<std::pair<QString, QByteArray>>& data) override {
        QClipboard* cb = Board();
        if (!cb) return;
        auto* m = new QMimeData;
        for (const auto& [type, bytes] : data) m->setData(type, bytes);
        cb->setMimeData(m);  // the clipboard owns it
    }

private:
    static QClipboard* Board() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }
};

SystemClipboard*& Installed() {
    static SystemClipboard* installed = nullptr;
    return installed;
}

}  // namespace

SystemClipboard& Clipboard() {
    if (SystemClipboard* c = Installed()) return *c;
    static QtClipboard desktop;
    return desktop;
}

// Subscriptions stay with the instance they were made on; they don't move to c.
SystemClipboard* SetClipboard(SystemClipboard* c) { return std::exchange(Installed(), c); }

}  // namespace qp
