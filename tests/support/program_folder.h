// A program folder of the test's own: a fresh temporary folder holding a copy
// of the program's cursor files, made the program's folder for the lifetime
// of the object (the folder chosen before comes back afterwards). Every test
// gets one from the test runner; a test that needs a folder of a particular
// kind (read-only, holding given files) makes its own on top.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/folders.h"

namespace qp::test {

class TestProgramFolder {
public:
    TestProgramFolder() : previous_(ProgramFolder()) {
        const QDir cursors(QStringLiteral(QP_CURSORS_DIR));
        QDir(dir_.path()).mkdir(QStringLiteral("Cursors"));
        for (const QString& name : cursors.entryList({QStringLiteral("*.cur")}, QDir::Files))
            QFile::copy(cursors.filePath(name), Path(QStringLiteral("Cursors/") + name));
        SetProgramFolder(dir_.path());
    }
    ~TestProgramFolder() { SetProgramFolder(previous_); }
    TestProgramFolder(const TestProgramFolder&) = delete;
    TestProgramFolder& operator=(const TestProgramFolder&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QString previous_;
    QTemporaryDir dir_;
};

}  // namespace qp::test
