// The closing hand-off to the sibling program: the question only with the
// sibling's executable in the program's folder and unsaved changes; Yes
// writes "Captured.bmp" and sends one message to the local socket server
// "Razizur", then the editor closes without the save question.
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QDir>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app/mdlGeneral.h"
#include "editor/editor_fixture.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "platform/siblinglink.h"
#include "support/scripted_questions.h"

namespace qp::test {
namespace {

// A socket file bound once and never listened on, as a crashed server leaves it.
bool LeaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // Only a path shorter than the array is taken, so that the zeros of the initialised addr still
    // end the string after the copy.
    if (p.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return false;
    std::memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
    // Binding creates the socket file, and closing the descriptor does not remove it. What stays
    // is a file that exists but refuses connections.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The tests tell the two questions apart by their full text: this one offers the hand-off, kSave
// is the ordinary question on closing.
const QString kHandOff = QStringLiteral("Do you want to save the changes to Skerrow?");
const QString kSave = QStringLiteral("Do you want to save the changes?");

// Each test gets a socket folder, a server and a question script of its own. The server listens
// only when a test calls Listen, so a test decides for itself whether somebody is there to
// receive.
class HandOffTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ASSERT_TRUE(sockets.isValid());
        SetLocalSocketFolder(sockets.path());  // "Razizur" of this test alone
    }
    void TearDown() override {
        // The folder setting lies outside the fixture and would outlive it, so it is taken back
        // here, while the temporary folder still exists.
        SetLocalSocketFolder(QString());
        EditorFixture::TearDown();
    }
    // An empty file of the right name is enough: opening it for writing creates it, and the
    // destructor closes it. Nothing in these tests runs it.
    void SiblingPresent() {
        QFile exe(QDir(ProgramFolder()).filePath(QStringLiteral("SkerrowArt.exe")));
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    }
    // Draws one pixel and records it with SetImageBuffer. The assertion makes sure the document
    // counts as modified, since without that the hand-off question would not come up at all.
    void Change() {
        Canvas().PSet(5, 6, 0x0000FF);
        w->SetImageBuffer();
        ASSERT_TRUE(w->doc.Modified);
    }
    bool Listen() { return server.listen(LocalSocketPath(QStringLiteral("Razizur"))); }
    // Everything the sibling's server received, from every connection.
    QByteArray Received() {
        // Runs after the sender has finished: a connection waits in the server's queue until it is
        // taken here. The loop ends once 200 ms pass without a new connection, so an empty result
        // also means that nobody connected in that time.
        QByteArray all;
        while (server.waitForNewConnection(200)) {
            while (QLocalSocket* s = server.nextPendingConnection()) {
                while (s->state() == QLocalSocket::ConnectedState && s->waitForReadyRead(200)) all += s->readAll();
                // A sender that has already hung up leaves the loop above at once, or never lets
                // it start. Bytes that arrived before the hang-up are still buffered and are
                // picked up here.
                all += s->readAll();
                delete s;
            }
        }
        return all;
    }
    QStringList Texts() const {
        QStringList out;
        for (const AskedMessage& m : q.messages) out << m.text;
        return out;
    }

    QTemporaryDir sockets;
    QLocalServer server;
    ScriptedQuestions q;
};

TEST_F(HandOffTest, YesWritesCapturedBmpSendsTheMessageAndCloses) {
    SiblingPresent();
    Change();
    ASSERT_TRUE(Listen());
    q.answers = {AnswerYes};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Texts(), QStringList{kHandOff});
    EXPECT_EQ(q.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(q.messages[0].buttons, MsgButtons::YesNoCancel);
    // The length is given because the record contains zeros, at which a plain C string would end:
    // 8 bytes of header and 13 of text, that is 12 characters and the closing zero (0x0d). The
    // literal is split before "Captured" because C and a are hex digits and would be read as part
    // of the escape \x00.
    const QByteArray expected = QByteArray("\x03\x00\x00\x00\x0d\x00\x00\x00" "Captured.bmp\0", 8 + 13);
    EXPECT_EQ(Received(), expected);
    const LoadResult captured = LoadPictureFile(CapturedFile());
    ASSERT_TRUE(captured.ok());
    // Closing does not destroy the editor object here, so its canvas can still be compared with
    // the file.
    EXPECT_EQ(captured.image, Canvas().Image());
}

TEST_F(HandOffTest, NoQuestionWithoutTheSiblingOrWithoutChanges) {
    ASSERT_TRUE(Listen());
    {
        SCOPED_TRACE("changes, no sibling: only the save question");
        Change();
        q.answers = {AnswerCancel};
        EXPECT_FALSE(w->close());
        EXPECT_EQ(Texts(), QStringList{kSave});
    }
    {
        SCOPED_TRACE("sibling, no changes: no question at all");
        SiblingPresent();
        // Only the flag is reset, the drawn pixel stays. The close is thus decided by the flag and
        // not by comparing pictures.
        w->doc.Modified = false;
        q.messages.clear();
        EXPECT_TRUE(w->close());
        EXPECT_TRUE(q.messages.empty());
    }
    // Covers both closes above: neither the refused one nor the silent one may have connected to
    // the server.
    EXPECT_TRUE(Received().isEmpty());
    EXPECT_FALSE(QFile::exists(CapturedFile()));
}

TEST_F(HandOffTest, NoLeadsToTheSaveQuestionAndCancelKeepsTheWindow) {
    SiblingPresent();
    Change();
    ASSERT_TRUE(Listen());
    w->show();
    // Cancel on the first question stops the close at once. The save question does not follow, and
    // window, modified flag and undo history stay as they were.
    q.answers = {AnswerCancel};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(Texts(), QStringList{kHandOff});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->doc.Modified);
    EXPECT_TRUE(w->mnuUndo->isEnabled());

    q.messages.clear();
    // The first No declines the hand-off, the second declines saving. The window then closes with
    // nothing sent and no file written.
    q.answers = {AnswerNo, AnswerNo};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Texts(), (QStringList{kHandOff, kSave}));
    EXPECT_TRUE(Received().isEmpty());
    EXPECT_FALSE(QFile::exists(CapturedFile()));
}

TEST_F(HandOffTest, WithNobodyListeningTheProgramStillEndsPromptly) {
    SiblingPresent();
    // A server that is gone, leaving its socket file behind, and none at all.
    for (const bool staleSocket : {true, false}) {
        SCOPED_TRACE(staleSocket ? "stale socket" : "no socket");
        if (staleSocket) {
            ASSERT_TRUE(LeaveStaleSocket(LocalSocketPath(QStringLiteral("Razizur"))));
        } else {
            w->doc.Modified = false;  // a fresh editor for the second try
            delete w;
            // The first round closed the old window. The new one is put in the fixture's own
            // pointer, because Change and the checks below work through w.
            w = new frmPaint;
            w->StartUp(QString(), false);
        }
        Change();
        q.messages.clear();
        q.answers = {AnswerYes};
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(w->close());
        // Not a measurement: a hang guard far above the link's timeouts.
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(Texts(), QStringList{kHandOff});
        EXPECT_TRUE(LoadPictureFile(CapturedFile()).ok());
        // Both files are removed so that the second round starts clean: a readable picture then
        // proves that this round wrote it, and the missing socket file is the case under test.
        QFile::remove(CapturedFile());
        QFile::remove(LocalSocketPath(QStringLiteral("Razizur")));
    }
}

TEST_F(HandOffTest, ALinkInPlaceOfTheSocketIsSentNothingAndTheReasonIsReported) {
    // Someone put a link named "Razizur" to a server of their choosing.
    QLocalServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QDir(sockets.path()).filePath(QStringLiteral("elsewhere"))));
    // QFile::link makes a symbolic link at the expected place that leads to a server which really
    // listens. A plain connect would follow it and succeed.
    ASSERT_TRUE(QFile::link(elsewhere.fullServerName(), LocalSocketPath(QStringLiteral("Razizur"))));
    SiblingPresent();
    Change();
    // Clears older reports, so that the text checked below can only come from this close.
    ClearLastError();
    q.answers = {AnswerYes};
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(elsewhere.waitForNewConnection(200));
    // The refusal is reported as a description without an error number.
    EXPECT_EQ(LastError().code, 0);
    EXPECT_TRUE(LastError().description.contains(QStringLiteral("is a link"))) << LastError().description.toStdString();
    EXPECT_TRUE(LoadPictureFile(CapturedFile()).ok());  // the picture is still handed over in the file
    QFile::remove(CapturedFile());
}

TEST(SiblingSocket, OnlyASocketOfThisUserIsSentTo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetLocalSocketFolder(dir.path());
    const QString name = QStringLiteral("Razizur"), path = LocalSocketFile(name);
    EXPECT_EQ(path, QDir(dir.path()).filePath(name));
    const QByteArray message = SiblingMessage(3, "Captured.bmp");
    // What a server at path received from one Send, and what Send said.
    auto sendTo = [&](QLocalServer& server, bool* sent) {
        *sent = Sibling().Send(name, message);
        // Send has already returned when the server first looks. The connection waits in the
        // listen queue and the short message in the socket's buffer, so one thread can play both
        // sides.
        QByteArray got;
        while (server.waitForNewConnection(100))
            while (QLocalSocket* s = server.nextPendingConnection()) {
                while (s->waitForReadyRead(100)) got += s->readAll();
                got += s->readAll();
                delete s;
            }
        return got;
    };
    bool sent = false;
    {
        SCOPED_TRACE("nothing there: nobody listens, no problem");
        // A missing socket is the ordinary case of a sibling that is not running: Send returns
        // false, but Problem stays empty. A text in Problem is kept for a socket that was refused.
        EXPECT_TRUE(SiblingSocketProblem(path).isEmpty());
        EXPECT_FALSE(Sibling().Send(name, message));
        EXPECT_TRUE(Sibling().Problem().isEmpty());
    }
    {
        SCOPED_TRACE("a socket of this user");
        // The server lives only in this block. Its destructor removes the socket file, which frees
        // the path for the link made in the next block.
        QLocalServer server;
        ASSERT_TRUE(server.listen(path));
        EXPECT_TRUE(SiblingSocketProblem(path).isEmpty());
        EXPECT_EQ(sendTo(server, &sent), message);
        EXPECT_TRUE(sent);
        EXPECT_TRUE(Sibling().Problem().isEmpty());
        // Giving a file to another user takes root, so this part runs only then. The server keeps
        // listening; only the owner of its file changes.
        if (::geteuid() == 0) {
            SCOPED_TRACE("the same socket given to another user");
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            EXPECT_TRUE(SiblingSocketProblem(path).contains(QStringLiteral("another user")));
            EXPECT_EQ(sendTo(server, &sent), QByteArray());
            EXPECT_FALSE(sent);
            EXPECT_TRUE(Sibling().Problem().contains(QStringLiteral("another user")));
        }
    }
    {
        SCOPED_TRACE("a link to a socket of this user");
        QLocalServer server;
        const QString target = QDir(dir.path()).filePath(QStringLiteral("target"));
        ASSERT_TRUE(server.listen(target));
        ASSERT_TRUE(QFile::link(target, path));
        EXPECT_TRUE(SiblingSocketProblem(path).contains(QStringLiteral("is a link")));
        EXPECT_EQ(sendTo(server, &sent), QByteArray());
        EXPECT_FALSE(sent);
        EXPECT_TRUE(Sibling().Problem().contains(QStringLiteral("is a link")));
        // The link has to go before the next block, or opening path for writing would follow it
        // instead of making a plain file there.
        QFile::remove(path);
    }
    {
        SCOPED_TRACE("a plain file");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_TRUE(SiblingSocketProblem(path).contains(QStringLiteral("not a socket")));
        EXPECT_FALSE(Sibling().Send(name, message));
        EXPECT_FALSE(Sibling().Problem().isEmpty());
    }
    SetLocalSocketFolder(QString());
}

TEST(SiblingSocket, ASocketOfThisUserServedByAnotherUserIsSentNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "serving a socket as another user needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir makes a folder that only its owner can enter. The child must create its socket
    // in it after giving up root.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    SetLocalSocketFolder(dir.path());
    const QString name = QStringLiteral("Razizur");
    const QByteArray path = QFile::encodeName(LocalSocketFile(name));
    // Another user listens at the place and reports, through a pipe, how
    // many bytes it received.
    int ready[2], got[2];
    // The pipe ready tells the parent that the child is listening; got brings back the number of
    // bytes the child read.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(got), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path, so it never runs the parent's remaining test
    // code or its exit handlers.
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) ::_exit(5);
        (void)!::write(ready[1], "r", 1);
        long total = 0;
        // The read loop ends when the parent's side closes the connection. A connection that is
        // opened and closed without data therefore gives a total of 0.
        if (const int c = ::accept(fd, nullptr, nullptr); c >= 0) {
            char buf[512];
            for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) total += n;
        }
        (void)!::write(got[1], &total, sizeof total);
        ::_exit(0);
    }
    char r = 0;
    // Waits for the byte written after listen, so the socket file exists before its owner is
    // changed and before Send tries to connect.
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    // The socket file is made to look like this user's own.
    ASSERT_EQ(::chown(path.constData(), 0, 0), 0);
    // With the owner changed, the check of the file alone finds nothing wrong. Only a look at the
    // process behind the connection can tell the difference, and that is what Send has to do
    // below.
    EXPECT_TRUE(SiblingSocketProblem(QFile::decodeName(path)).isEmpty());
    EXPECT_FALSE(Sibling().Send(name, SiblingMessage(3, "Captured.bmp")));
    EXPECT_TRUE(Sibling().Problem().contains(QStringLiteral("served by another user"))) << Sibling().Problem().toStdString();
    long total = -1;
    // Starting from -1 and demanding a full read keeps a missing report from passing as 0 bytes.
    ASSERT_EQ(::read(got[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    EXPECT_EQ(total, 0) << "the other user received the message";
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], got[0], got[1]}) ::close(fd);
    SetLocalSocketFolder(QString());
}

TEST(SiblingMessage, RecordLayout) {
    EXPECT_EQ(SiblingMessage(3, "Captured.bmp"), QByteArray("\x03\0\0\0\x0d\0\0\0Captured.bmp\0", 21));
    const QByteArray longText(300, 'a');
    const QByteArray m = SiblingMessage(3, longText);
    // The text of 300 characters is cut so that text and closing zero together fill 255 bytes, the
    // most that the length byte checked below can hold.
    EXPECT_EQ(m.size(), 8 + 255);  // 254 characters and the zero
    // Byte 4 is the lowest byte of the length. The cast is needed because char may be signed, and
    // 255 would then compare as -1.
    EXPECT_EQ(static_cast<uint8_t>(m[4]), 255);
}

}  // namespace
}  // namespace qp::test
