// The program's command line: standard options, a picture to open, or the
// sibling program's hand-off.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qp {

class frmPaint;

struct StartCommand {
    enum Kind {
        Edit,     // no arguments: a new picture
        Open,     // a picture to open: the one argument naming an existing
                  // file, or an argument naming a path that is no existing
                  // file (it holds a "/" or ends in a picture extension),
                  // whose opening then fails and says why
        HandOff,  // anything else: the exchange file "Captured.bmp"
        Help,     // --help: print the usage and end
        Version,  // --version: print the version and end
    };
    Kind kind = Edit;
    QString file;          // Open: the file as shown (absolute)
    QByteArray fileName;   // Open: the file as the system names it (bytes)
    QString commandLine;   // the arguments joined by blanks
};

// args: the arguments without the program's name, as the system passed
// them (bytes: a file name need not be valid UTF-8).
StartCommand ParseCommandLine(const QList<QByteArray>& args);
// The same for arguments given as text (encoded as file names are).
StartCommand ParseCommandLine(const QStringList& args);
QString UsageText();
QString VersionText();

// Runs the editor's start-up for the command and shows it.
void StartEditor(frmPaint* editor, const StartCommand& command, bool maximized = true);

}  // namespace qp
