// The desktop's shared clipboard, as the program needs it: which data types
// are offered now, the bytes of one of them, emptying it, offering our own
// data, and a notice whenever its content changes (by this program or any
// other). The real implementation sits on Qt's clipboard; tests install a
// scripted one.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace qp {

class SystemClipboard {
public:
    using Listener = std::function<void()>;

    virtual ~SystemClipboard() = default;

    // MIME types the clipboard offers now.
    virtual QStringList Formats() const = 0;
    // The bytes offered under mimeType (empty when not offered).
    virtual QByteArray Data(const QString& mimeType) const = 0;
    // Empties the clipboard.
    virtual void Clear() = 0;
    // Replaces the clipboard's content by the given types and their bytes.
    virtual void Offer(const std::vector<std::pair<QString, QByteArray>>& data) = 0;

    // Calls listener after every change of the clipboard's content until
    // Unsubscribe with the returned id.
    int Subscribe(Listener listener);
    void Unsubscribe(int id);

protected:
    // Implementations call this when the content changed.
    void NotifyChanged();

private:
    std::map<int, Listener> listeners_;
    int nextId_ = 1;
};

// The program-wide clipboard (the desktop's unless a test installs another).
SystemClipboard& Clipboard();
// Installs c (not owned) as the clipboard; nullptr restores the desktop's.
// Returns the one installed before (nullptr: the desktop's).
SystemClipboard* SetClipboard(SystemClipboard* c);

}  // namespace qp
