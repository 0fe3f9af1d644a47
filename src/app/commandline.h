// The program's command line: standard options, a picture to open, or the
// sibling program's hand-off.
#pragma once

#include <QString>
#include <QStringList>

namespace qp {

class frmPaint;

struct StartCommand {
    enum Kind {
        Edit,     // no arguments: a new picture
        Open,     // one argument naming an existing file: open it as Open does
        HandOff,  // anything else: the exchange file "Captured.bmp"
        Help,     // --help: print the usage and end
        Version,  // --version: print the version and end
    };
    Kind kind = Edit;
    QString file;         // Open: the file
    QString commandLine;  // the arguments joined by blanks
};

// args: the arguments without the program's name.
StartCommand ParseCommandLine(const QStringList& args);
QString UsageText();
QString VersionText();

// Runs the editor's start-up for the command and shows it.
void StartEditor(frmPaint* editor, const StartCommand& command, bool maximized = true);

}  // namespace qp
