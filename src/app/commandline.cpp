#include "app/commandline.h"

#include <QFileInfo>

#include "editor/frmPaint.h"

namespace qp {

StartCommand ParseCommandLine(const QStringList& args) {
    StartCommand c;
    c.commandLine = args.join(QLatin1Char(' '));
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        c.kind = StartCommand::Help;
    } else if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        c.kind = StartCommand::Version;
    } else if (c.commandLine.trimmed().isEmpty()) {
        c.kind = StartCommand::Edit;
    } else if (args.size() == 1 && QFileInfo(args[0]).isFile()) {
        c.kind = StartCommand::Open;
        c.file = QFileInfo(args[0]).absoluteFilePath();
    } else {
        c.kind = StartCommand::HandOff;
    }
    return c;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: quillet-photo [FILE]\n"
        "       quillet-photo ARGUMENTS...\n"
        "\n"
        "Quillet Photo, a raster paint program.\n"
        "\n"
        "  FILE          a picture to open (BMP, DIB, GIF, JPEG, WMF, EMF, ICO, CUR)\n"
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
        editor->OpenFileOnCanvas(command.file, true, true);
        editor->Form_Resize();
        editor->AdjustPaintResizeBox();
        return;
    }
    editor->StartUp(command.kind == StartCommand::HandOff ? command.commandLine : QString(), maximized);
}

}  // namespace qp
