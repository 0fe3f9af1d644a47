/*
 * Sorts the arguments into one start command, then starts the editor by it. The tests go from the
 * most specific to the catch-all, so their order matters: help or version, blank, one existing
 * file, then the hand-off, which an argument naming a path without a file turns into an open. The
 * name to open stays in bytes throughout; its decoded text goes into the absolute path and the
 * joined command line.
 */
#include "app/commandline.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "editor/frmPaint.h"

namespace qp {

namespace {

// The picture extensions a name may end in (the open dialog's, its
// misspelt "wma" included, and those read besides).
bool HasPictureExtension(const QByteArray& arg) {
    static const char* const kExtensions[] = {".bmp", ".dib", ".gif", ".jpg", ".jpeg", ".jpe", ".wmf", ".wma",
                                              ".emf", ".ico", ".cur", ".png", ".webp", ".tif", ".tiff"};
    const QByteArray lower = arg.toLower();
    for (const char* ext : kExtensions)
        if (lower.endsWith(ext)) return true;
    return false;
}

// An argument meant as a picture file: it holds a folder separator or ends
// in a picture extension ("." and other words do not).
bool NamesAPath(const QByteArray& arg) { return arg.contains('/') || HasPictureExtension(arg); }

bool IsExistingFile(const QByteArray& arg) {
    struct stat st {};
    // stat follows symbolic links, so a link to a picture counts, while a folder, a device or a
    // dangling link does not.
    return !arg.isEmpty() && ::stat(arg.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

StartCommand ParseCommandLine(const QList<QByteArray>& args) {
    StartCommand c;
    QStringList shown;
    for (const QByteArray& a : args) shown << QFile::decodeName(a);
    c.commandLine = shown.join(QLatin1Char(' '));
    auto open = [&](const QByteArray& arg) {
        c.kind = StartCommand::Open;
        c.fileName = arg;
        c.file = QFileInfo(QFile::decodeName(arg)).absoluteFilePath();
    };
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        c.kind = StartCommand::Help;
    } else if (args.size() == 1 && args[0] == "--version") {
        c.kind = StartCommand::Version;
    } else if (c.commandLine.trimmed().isEmpty()) {
        // Blank arguments end here as well as none: a single " " gives Edit before a file of that
        // name is looked for.
        c.kind = StartCommand::Edit;
    } else if (args.size() == 1 && IsExistingFile(args[0])) {
        open(args[0]);
    } else {
        c.kind = StartCommand::HandOff;
        // A mistyped or vanished picture is said so, never replaced by the
        // exchange file (which Save would then overwrite).
        for (const QByteArray& a : args)
            if (NamesAPath(a) && !IsExistingFile(a)) {
                // The first match wins: with "foo" and a missing "art/x.png", the kind becomes
                // Open for art/x.png. A lone folder such as "/tmp" comes here too, having a "/"
                // but being no regular file. Two existing pictures match nothing, so the hand-off
                // stands.
                open(a);
                break;
            }
    }
    return c;
}

StartCommand ParseCommandLine(const QStringList& args) {
    QList<QByteArray> bytes;
    for (const QString& a : args) bytes << QFile::encodeName(a);
    return ParseCommandLine(bytes);
}

QString UsageText() {
    return QStringLiteral(
        "Usage: quillet-photo [FILE]\n"
        "       quillet-photo ARGUMENTS...\n"
        "\n"
        "Quillet Photo, a raster paint program.\n"
        "\n"
        "  FILE          a picture to open (BMP, DIB, GIF, JPEG, WMF, EMF, ICO, CUR);\n"
        "                a name with a \"/\" or a picture extension that is no\n"
        "                file is reported and the editor starts blank\n"
        "  ARGUMENTS...  anything else opens the exchange file \"Captured.bmp\" that\n"
        "                a sibling program left in the program's folder (or in the\n"
        "                per-user folder when the program's folder is read-only)\n"
        "  --help        print this help and end\n"
        "  --version     print the version and end\n");
}

QString VersionText() { return QStringLiteral("Quillet Photo " QP_VERSION "\n"); }

void StartEditor(frmPaint* editor, const StartCommand& command, bool maximized) {
    if (command.kind == StartCommand::Open) {
        editor->StartUp(QString(), maximized);
        // The bytes are passed, not the decoded text, which may not lead back to a name that is
        // invalid UTF-8.
        editor->OpenStartFile(command.fileName);
        editor->Form_Resize();
        editor->AdjustPaintResizeBox();
        return;
    }
    // A hand-off's text is never blank here, because ParseCommandLine turns blank lines into Edit.
    editor->StartUp(command.kind == StartCommand::HandOff ? command.commandLine : QString(), maximized);
}

}  // namespace qp
