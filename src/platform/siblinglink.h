// Telling the sibling program that a picture is waiting for it. The sibling
// listens on a local socket server named "Razizur" (QLocalServer); the
// message is one record, read by nobody in return:
//
//   dwData  32-bit little-endian integer   3
//   cbData  32-bit little-endian integer   number of bytes that follow (13)
//   data    cbData bytes                   "Captured.bmp" and a zero byte
//
// Nobody listening is no error: nothing happens, and the sender never waits
// longer than a short timeout.
//
// The socket lies in the shared temporary folder, where any local user may
// create a file of that name first. A message goes only to a socket that is
// a socket (not a link, not a plain file) owned by this user, served by a
// process of this user; otherwise nothing is sent and the link says why.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qp {

// The record above for dwData and text (cbData = the text's bytes plus the
// zero; text longer than 254 bytes is cut, as the sibling's buffer is 255).
QByteArray SiblingMessage(uint32_t dwData, const QByteArray& text);

class SiblingLink {
public:
    virtual ~SiblingLink() = default;
    // Sends message to the server named serverName; false when nobody took it.
    virtual bool Send(const QString& serverName, const QByteArray& message) = 0;
    // Why the last Send sent nothing when that was not just nobody
    // listening (a socket of another user, a link); empty otherwise.
    virtual QString Problem() const { return QString(); }
};

// The program-wide link (local sockets unless a test installs another).
SiblingLink& Sibling();
// Installs s (not owned) as the link; nullptr restores local sockets.
void SetSibling(SiblingLink* s);

// Where local socket names are looked up: empty (the system's usual place)
// unless a test chose a folder of its own, so that parallel tests never
// meet on one name.
QString LocalSocketFolder();
void SetLocalSocketFolder(const QString& folder);
// serverName as QLocalSocket and QLocalServer should be given it.
QString LocalSocketPath(const QString& serverName);
// The socket file of serverName (a name alone lies in the temporary folder).
QString LocalSocketFile(const QString& serverName);

// Why a message must not go to the socket file at path, empty when it may:
// it must be a socket, not a link, owned by this user. A path where nothing
// lies is no problem (nobody listens there).
QString SiblingSocketProblem(const QString& path);

}  // namespace qp
