/*
 * Sends one small record to another program of the same user over a local socket. A server name is
 * first turned into a socket file path, that file is checked, and after connecting the serving
 * process is checked too, before a byte is written. A refusal leaves its reason in the link until
 * the next send, while a failed connection or write only returns false. The replaceable link and
 * the socket folder are plain globals without a lock.
 */
#include "platform/siblinglink.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <algorithm>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qp {

namespace {

// Long enough for a busy sibling to accept, short enough that closing the
// program never seems to hang.
constexpr int kConnectMs = 1000;
constexpr int kWriteMs = 1000;

// Low byte first whatever the machine's own order: 13 goes out as 0d 00 00 00.
void Put32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The user of the process serving the connected socket fd, or -1.
long PeerUser(qintptr fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return -1;
    return static_cast<long>(peer.uid);
}

class LocalSocketLink final : public SiblingLink {
public:
    bool Send(const QString& serverName, const QByteArray& message) override {
        problem_.clear();
        const QString file = LocalSocketFile(serverName);
        problem_ = SiblingSocketProblem(file);
        if (!problem_.isEmpty()) return false;
        QLocalSocket socket;
        socket.connectToServer(file, QIODevice::WriteOnly);
        if (!socket.waitForConnected(kConnectMs)) return false;
        // The earlier check looked at a path, this one at the live connection. PeerUser's -1 for a
        // failed query counts as a mismatch, so nothing is sent then either.
        if (PeerUser(socket.socketDescriptor()) != static_cast<long>(::geteuid())) {
            problem_ = QStringLiteral("The socket \"%1\" is served by another user; nothing was sent to it.").arg(file);
            socket.abort();
            return false;
        }
        socket.write(message);
        // The timeout applies to each wait, not to the whole message; a wait that fails or times
        // out ends the loop and makes Send return false.
        bool sent = true;
        while (sent && socket.bytesToWrite() > 0) sent = socket.waitForBytesWritten(kWriteMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteMs);
        return sent;
    }
    QString Problem() const override { return problem_; }

private:
    QString problem_;
};

SiblingLink* g_link = nullptr;
QString g_socketFolder;

}  // namespace

QByteArray SiblingMessage(uint32_t dwData, const QByteArray& text) {
    // The cut comes before the zero is added, so a 300-byte text gives cbData 255 and stays
    // terminated.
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

QString LocalSocketFile(const QString& serverName) {
    const QString path = LocalSocketPath(serverName);
    // As QLocalSocket places a bare name.
    return QDir::isAbsolutePath(path) ? path : QDir(QDir::tempPath()).filePath(path);
}

QString SiblingSocketProblem(const QString& path) {
    struct stat st {};
    // lstat describes a link itself; stat would follow it and the link test below could not match.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QString();  // nobody listens
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("\"%1\" is a link, not the sibling's socket; nothing was sent to it.").arg(path);
    if (!S_ISSOCK(st.st_mode))
        return QStringLiteral("\"%1\" is not a socket; nothing was sent to it.").arg(path);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("The socket \"%1\" belongs to another user; nothing was sent to it.").arg(path);
    return QString();
}

}  // namespace qp
