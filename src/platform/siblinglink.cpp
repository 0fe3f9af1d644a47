#include "platform/siblinglink.h"

#include <QDir>
#include <QLocalSocket>
#include <algorithm>

namespace qp {

namespace {

// Long enough for a busy sibling to accept, short enough that closing the
// program never seems to hang.
constexpr int kConnectMs = 1000;
constexpr int kWriteMs = 1000;

void Put32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

class LocalSocketLink final : public SiblingLink {
public:
    bool Send(const QString& serverName, const QByteArray& message) override {
        QLocalSocket socket;
        socket.connectToServer(LocalSocketPath(serverName), QIODevice::WriteOnly);
        if (!socket.waitForConnected(kConnectMs)) return false;
        socket.write(message);
        bool sent = true;
        while (sent && socket.bytesToWrite() > 0) sent = socket.waitForBytesWritten(kWriteMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteMs);
        return sent;
    }
};

SiblingLink* g_link = nullptr;
QString g_socketFolder;

}  // namespace

QByteArray SiblingMessage(uint32_t dwData, const QByteArray& text) {
    const QByteArray data = text.left(254) + QByteArray(1, '\0');
    QByteArray out;
    Put32(out, dwData);
    Put32(out, static_cast<uint32_t>(data.size()));
    return out + data;
}

SiblingLink& Sibling() {
    static LocalSocketLink real;
    return g_link ? *g_link : real;
}

void SetSibling(SiblingLink* s) { g_link = s; }

QString LocalSocketFolder() { return g_socketFolder; }
void SetLocalSocketFolder(const QString& folder) { g_socketFolder = folder; }

QString LocalSocketPath(const QString& serverName) {
    return g_socketFolder.isEmpty() ? serverName : QDir(g_socketFolder).filePath(serverName);
}

}  // namespace qp
