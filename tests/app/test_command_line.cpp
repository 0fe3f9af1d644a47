// The program's command line and where it keeps its exchange files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/commandline.h"
#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "support/program_folder.h"
#include "support/scripted_questions.h"

namespace qp {

namespace {

// A one-colour picture in Format_RGB32, where == ignores the unused top byte, so a saved and
// reloaded copy can be compared with it.
QImage Picture(int w, int h, QRgb color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // Members are initialised in declaration order, and all of them before the body runs, so the
    // old value is read before qputenv replaces it. had_ keeps an unset variable apart from an
    // empty one, since qgetenv gives an empty array for both.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace

// Runs a table of argument lists through ParseCommandLine and compares the kind of start. The rows
// draw the line for names that are no file: the bare word holiday hands off, while a path or a
// picture extension, even in capitals as in none.JPG, still means Open.
TEST(CommandLine, WhatEachCommandLineDoes) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("a picture.bmp"));
    ASSERT_TRUE(SaveBitmapFile(Picture(5, 5, qRgb(1, 2, 3)), picture).ok);
    const struct {
        const char* name;
        QStringList args;
        StartCommand::Kind kind;
    } rows[] = {
        {"nothing", {}, StartCommand::Edit},
        {"blanks", {QStringLiteral("  ")}, StartCommand::Edit},
        {"a picture", {picture}, StartCommand::Open},
        {"a dot", {QStringLiteral(".")}, StartCommand::HandOff},
        {"a word", {QStringLiteral("holiday")}, StartCommand::HandOff},
        {"a picture and more", {picture, QStringLiteral("x")}, StartCommand::HandOff},
        {"two pictures", {picture, picture}, StartCommand::HandOff},
        // Meant as a picture, but no file: opened, which says why it fails.
        {"a folder", {dir.path()}, StartCommand::Open},
        {"a missing path", {dir.filePath(QStringLiteral("none.bmp"))}, StartCommand::Open},
        {"a mistyped extension", {dir.filePath(QStringLiteral("holiday.bpm"))}, StartCommand::Open},
        {"a missing name with a picture extension", {QStringLiteral("none.JPG")}, StartCommand::Open},
        {"a missing path after a word", {QStringLiteral("x"), QStringLiteral("/no/such.gif")}, StartCommand::Open},
        {"help", {QStringLiteral("--help")}, StartCommand::Help},
        {"version", {QStringLiteral("--version")}, StartCommand::Version},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const StartCommand c = ParseCommandLine(r.args);
        EXPECT_EQ(c.kind, r.kind);
        // The file is compared only where the last argument exists as a file, which among the Open
        // rows is the one naming the saved picture; a folder or a missing path fails isFile().
        if (r.kind == StartCommand::Open && QFileInfo(r.args.last()).isFile()) {
            EXPECT_EQ(c.file, QFileInfo(picture).absoluteFilePath());
        }
    }
}

TEST(CommandLine, APicturePathOpensIt) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.bmp"));
    ASSERT_TRUE(SaveBitmapFile(Picture(30, 20, qRgb(0, 0, 255)), picture).ok);
    // The exchange file differs from the picture in size and colour, 50 x 40 green against 30 x 20
    // blue, so the checks below show which of the two was opened.
    ASSERT_TRUE(SaveBitmapFile(Picture(50, 40, qRgb(0, 128, 0)), CapturedFile()).ok);
    test::ScriptedQuestions q;
    frmPaint w;
    StartEditor(&w, ParseCommandLine({picture}), false);
    EXPECT_EQ(w.picPaint->surface().Width(), 30);
    // Point gives colours as 0x00BBGGRR, so the blue qRgb(0, 0, 255) reads 0x00FF0000.
    EXPECT_EQ(w.picPaint->surface().Point(3, 3), 0x00FF0000);
    EXPECT_EQ(w.doc.CurrentFile, QFileInfo(picture).absoluteFilePath());
    EXPECT_TRUE(q.messages.empty());
}

TEST(CommandLine, ABadPictureSaysSoAndKeepsTheBlankCanvas) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.bmp"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists, has a picture extension and begins with the bitmap signature BM, so the
    // refusal has to come from reading its content.
    f.write("BM not a picture");
    f.close();
    test::ScriptedQuestions q;
    // The reply must be in place before StartEditor, because the failure is reported during the
    // start.
    q.answers = {AnswerOK};
    frmPaint w;
    StartEditor(&w, ParseCommandLine({bad}), false);
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_TRUE(q.messages[0].text.startsWith(QStringLiteral("Cannot open the file.\n\n"))) << q.messages[0].text.toStdString();
    EXPECT_EQ(w.picPaint->surface().Point(3, 3), 0x00C0C0C0);
    EXPECT_TRUE(w.doc.CurrentFile.isEmpty());
}

// A hand-off start takes the exchange file: the width of 50 and the path in CurrentFile both have
// to come from CapturedFile().
TEST(CommandLine, ADotHandsOff) {
    ASSERT_TRUE(SaveBitmapFile(Picture(50, 40, qRgb(0, 128, 0)), CapturedFile()).ok);
    test::ScriptedQuestions q;
    frmPaint w;
    StartEditor(&w, ParseCommandLine({QStringLiteral(".")}), false);
    EXPECT_EQ(w.picPaint->surface().Width(), 50);
    EXPECT_EQ(w.doc.CurrentFile, QFileInfo(CapturedFile()).absoluteFilePath());
}

// A mistyped picture never opens the exchange file, which Save would then
// overwrite: the user is told why, and the editor starts blank with no file.
TEST(CommandLine, AMissingPictureSaysWhyAndStartsBlankWithoutAFile) {
    // Kept for two checks: its width of 50 must not turn up on the canvas, and the file must still
    // equal it after Save.
    const QImage exchange = Picture(50, 40, qRgb(0, 128, 0));
    ASSERT_TRUE(SaveBitmapFile(exchange, CapturedFile()).ok);
    QTemporaryDir dir;
    const struct {
        QString arg, reason;
    } rows[] = {
        {dir.filePath(QStringLiteral("holiday.bpm")), QStringLiteral("does not exist")},
        {QStringLiteral("/no/such/folder/picture.bmp"), QStringLiteral("does not exist")},
        {dir.path() + QStringLiteral("/"), QStringLiteral("is not a file")},
    };
    // Each pass gets its own question script and a new editor, so the one expected message cannot
    // be left over from the row before.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.arg.toStdString());
        test::ScriptedQuestions q;
        q.answers = {AnswerOK};
        frmPaint w;
        StartEditor(&w, ParseCommandLine({r.arg}), false);
        ASSERT_EQ(q.messages.size(), 1u);
        const QString text = q.messages[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open the file.\n\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(r.reason)) << text.toStdString();
        EXPECT_TRUE(text.contains(QFileInfo(r.arg).fileName())) << text.toStdString();
        EXPECT_EQ(q.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(w.picPaint->surface().Point(3, 3), 0x00C0C0C0);
        EXPECT_NE(w.picPaint->surface().Width(), 50);
        EXPECT_TRUE(w.doc.CurrentFile.isEmpty());
        // Save asks for a name; the exchange file is left alone.
        w.picPaint->surface().PSet(3, 3, 0x000000FF);
        w.SetImageBuffer();
        // The scripted file question gives back no name. What counts is that Save asked at all,
        // and that the exchange file still equals the picture written at the start.
        q.files = {std::nullopt};
        w.mnuSave->trigger();
        EXPECT_EQ(q.saveRequests.size(), 1u);
        EXPECT_EQ(LoadPictureFile(CapturedFile()).image, exchange);
        w.doc.Modified = false;
    }
}

// A name that is not valid UTF-8 is taken as the system's bytes: the picture
// opens; as no text leads back to that name, Save asks for one. A missing
// one says so.
TEST(CommandLine, ANameThatIsNotUtf8Opens) {
    QTemporaryDir dir;
    // 0xE9 opens a three-byte UTF-8 sequence but a space follows it, and 0xFF occurs in no UTF-8
    // text. The space and the dot also end the two hex escapes, as neither is a hex digit.
    const QByteArray name = QFile::encodeName(dir.path()) + QByteArray("/caf\xe9 \xff.bmp");
    // Stops the test where a round trip through QString keeps the bytes, since the name would then
    // be ordinary text and the checks below would not apply.
    ASSERT_NE(QFile::encodeName(QFile::decodeName(name)), name) << "the name must not survive as text";
    const QByteArray bytes = EncodeBitmap(Picture(30, 20, qRgb(0, 0, 255)));
    // Created with POSIX calls, because a QFile name passes through QString and would lose these
    // bytes. O_EXCL makes the call fail if the name already exists.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);

    // The overload for byte lists hands the raw name on in fileName, which must match byte for
    // byte.
    const StartCommand c = ParseCommandLine(QList<QByteArray>{name});
    ASSERT_EQ(c.kind, StartCommand::Open);
    EXPECT_EQ(c.fileName, name);
    {
        test::ScriptedQuestions q;
        frmPaint w;
        StartEditor(&w, c, false);
        EXPECT_TRUE(q.messages.empty());
        EXPECT_EQ(w.picPaint->surface().Width(), 30);
        EXPECT_EQ(w.picPaint->surface().Point(3, 3), 0x00FF0000);
        EXPECT_FALSE(w.doc.Modified);
        EXPECT_TRUE(w.doc.CurrentFile.isEmpty());
        EXPECT_FALSE(w.mnuUndo->isEnabled());
    }
    {
        // This file is never created, so the start must fail because the file is missing, not
        // because its name cannot be decoded.
        const QByteArray missing = QFile::encodeName(dir.path()) + QByteArray("/gon\xe9.bmp");
        test::ScriptedQuestions q;
        q.answers = {AnswerOK};
        frmPaint w;
        StartEditor(&w, ParseCommandLine(QList<QByteArray>{missing}), false);
        ASSERT_EQ(q.messages.size(), 1u);
        EXPECT_TRUE(q.messages[0].text.startsWith(QStringLiteral("Cannot open the file.\n\n")));
        EXPECT_TRUE(q.messages[0].text.contains(QStringLiteral("does not exist")));
        EXPECT_TRUE(w.doc.CurrentFile.isEmpty());
    }
}

// Runs the program as a child process, so that exit code and standard output are the ones a shell
// would see. Qt aborts when a GUI application is created with an unknown platform plugin, so exit
// code 0 shows that both options are handled before that point.
TEST(CommandLine, VersionAndHelpPrintWithoutAWindow) {
    for (const char* option : {"--version", "--help"}) {
        SCOPED_TRACE(option);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));  // a window would fail
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QP_PROGRAM), {QString::fromLatin1(option)});
        // Bounds the wait to ten seconds; a child that hangs or fails to start gives false and
        // ends the test here.
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        // The version line is compared whole, newline included; of the help only the beginning is
        // fixed, so its text can grow.
        if (QLatin1String(option) == QLatin1String("--version"))
            EXPECT_EQ(out, QStringLiteral("Quillet Photo " QP_VERSION "\n"));
        else
            EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: quillet-photo"))) << out.toStdString();
    }
}

// The per-user location points to an empty temporary folder, so the last check can show that
// asking for the paths did not create quillet-photo there.
TEST(ExchangeFolder, AWritableProgramFolderHoldsTheExchangeFiles) {
    QTemporaryDir data;
    // Declared after data, so the variable is restored before the folder it points to is deleted.
    ScopedEnv xdg("XDG_DATA_HOME", data.path().toLocal8Bit());
    EXPECT_EQ(ExchangeFolder(), ProgramFolder());
    EXPECT_EQ(CapturedFile(), ProgramFolder() + QStringLiteral("/Captured.bmp"));
    EXPECT_EQ(TempFile(), ProgramFolder() + QStringLiteral("/temp.bmp"));
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("quillet-photo"))));
}

TEST(ExchangeFolder, AReadOnlyProgramFolderSendsThemToThePerUserFolder) {
    QTemporaryDir data, program;
    ScopedEnv xdg("XDG_DATA_HOME", data.path().toLocal8Bit());
    QString readOnly = program.path();
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // The administrator writes anywhere: then a folder no one can write to.
    if (access(readOnly.toLocal8Bit().constData(), W_OK) == 0) readOnly = QStringLiteral("/proc");
    test::TestProgramFolder keep;  // restores the test's folder afterwards
    SetProgramFolder(readOnly);
    const QString user = data.filePath(QStringLiteral("quillet-photo"));
    EXPECT_EQ(ExchangeFolder(), user);
    EXPECT_TRUE(QFileInfo(user).isDir()) << "made on first use";
    EXPECT_EQ(CapturedFile(), user + QStringLiteral("/Captured.bmp"));
    EXPECT_EQ(TempFile(), user + QStringLiteral("/temp.bmp"));
    // The sibling's executable and the shape picture: program folder first,
    // then the per-user folder.
    EXPECT_TRUE(SiblingProgramFile().isEmpty());
    // An empty file is enough, as the lookup finds it by name and place and not by content.
    QFile sibling(user + QStringLiteral("/SkerrowArt.exe"));
    ASSERT_TRUE(sibling.open(QIODevice::WriteOnly));
    sibling.close();
    EXPECT_EQ(SiblingProgramFile(), user + QStringLiteral("/SkerrowArt.exe"));
    // A picture handed over there is what a hand-off start opens.
    ASSERT_TRUE(SaveBitmapFile(Picture(12, 9, qRgb(255, 0, 0)), CapturedFile()).ok);
    test::ScriptedQuestions q;
    frmPaint w;
    // The dot asks for a hand-off. The 12 x 9 picture was saved under the per-user folder, so its
    // width and path show that the start follows the changed exchange folder.
    w.StartUp(QStringLiteral("."), false);
    EXPECT_EQ(w.picPaint->surface().Width(), 12);
    EXPECT_EQ(w.doc.CurrentFile, user + QStringLiteral("/Captured.bmp"));
    // Gives the owner write access back before program goes out of scope and QTemporaryDir removes
    // the folder.
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ExchangeFolder, SiblingAndShapePictureInTheProgramFolderComeFirst) {
    QTemporaryDir data;
    ScopedEnv xdg("XDG_DATA_HOME", data.path().toLocal8Bit());
    // Opening a QFile for writing creates the file but not its folder, so the per-user folder has
    // to be made first. The loop then puts the same name in both places, which leaves the search
    // order alone to decide the result.
    QDir().mkpath(data.filePath(QStringLiteral("quillet-photo")));
    for (const QString& folder : {ProgramFolder(), data.filePath(QStringLiteral("quillet-photo"))}) {
        QFile f(folder + QStringLiteral("/Form.ico"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FormIconFile(), ProgramFolder() + QStringLiteral("/Form.ico"));
}

}  // namespace qp
