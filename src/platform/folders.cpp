#include "platform/folders.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qp {

namespace {

QString& ChosenFolder() {
    static QString folder;
    return folder;
}

// A file of the program's folder when it exists, else an empty string.
QString ExistingInProgramFolder(const QString& name) {
    const QString path = ProgramFolder() + QLatin1Char('/') + name;
    return QFileInfo(path).isFile() ? path : QString();
}

}  // namespace

QString ProgramFolder() {
    const QString& chosen = ChosenFolder();
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() : chosen;
}

void SetProgramFolder(const QString& folder) { ChosenFolder() = folder; }

QString ExchangeFolder() { return ProgramFolder(); }

QString CapturedFile() { return ExchangeFolder() + QStringLiteral("/Captured.bmp"); }

QString TempFile() { return ExchangeFolder() + QStringLiteral("/temp.bmp"); }

QString CursorFile(const QString& name) { return ProgramFolder() + QStringLiteral("/Cursors/") + name; }

QString SiblingProgramFile() { return ExistingInProgramFolder(QStringLiteral("SkerrowArt.exe")); }

QString FormIconFile() { return ExistingInProgramFolder(QStringLiteral("Form.ico")); }

}  // namespace qp
