/*
 * Turns fixed file names into full paths by trying a short list of folders in order. Everything
 * starts from ProgramFolder(), which one shared setting can redirect. Exchange files go to the
 * first folder where creating a file succeeds, while lookups return the first folder that already
 * holds the file. No result is cached, so a changed program folder takes effect on the next call.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace qp {

namespace {

// The static is built on first use, and the returned reference lets SetProgramFolder assign to it
// directly.
QString& ChosenFolder() {
    static QString folder;
    return folder;
}

// A folder the program can create files in: tried, not guessed from the
// permission bits (a read-only file system, an administrator's folder).
bool CanWriteIn(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    // The random name keeps the probe from meeting an existing file, and NewOnly makes open fail
    // rather than truncate one.
    QFile probe(folder + QStringLiteral("/.quillet-photo-") + QUuid::createUuid().toString(QUuid::Id128));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    probe.close();
    probe.remove();
    return true;
}

// The first of the folders holding the file, else an empty string.
QString FindIn(std::initializer_list<QString> folders, const QString& name) {
    // The order of the list is the priority; a directory with the wanted name does not count as a
    // hit.
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

}  // namespace

QString ProgramFolder() {
    const QString& chosen = ChosenFolder();
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() : chosen;
}

void SetProgramFolder(const QString& folder) { ChosenFolder() = folder; }

QString UserFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quillet-photo");
}

// Each call creates and removes a probe file when the folder is writable, so CapturedFile() and
// TempFile() touch the disk too.
QString ExchangeFolder() {
    const QString program = ProgramFolder();
    if (CanWriteIn(program)) return program;
    const QString user = UserFolder();
    QDir().mkpath(user);
    return user;
}

QString CapturedFile() { return ExchangeFolder() + QStringLiteral("/Captured.bmp"); }

QString TempFile() { return ExchangeFolder() + QStringLiteral("/temp.bmp"); }

QString DataFolder() {
    // Starts from the real executable's folder, so SetProgramFolder does not move it.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" QP_DATA_FROM_BIN));
}

QString CursorFile(const QString& name) {
    const QString file = QStringLiteral("Cursors/") + name;
    const QString found = FindIn({ProgramFolder(), DataFolder()}, file);
    // With no file found, the caller still gets the path in the program's folder, not an empty
    // string.
    return found.isEmpty() ? ProgramFolder() + QLatin1Char('/') + file : found;
}

QString SiblingProgramFile() { return FindIn({ProgramFolder(), UserFolder()}, QStringLiteral("SkerrowArt.exe")); }

QString FormIconFile() { return FindIn({ProgramFolder(), UserFolder()}, QStringLiteral("Form.ico")); }

}  // namespace qp
