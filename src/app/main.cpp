// Quillet Photo: the splash window first; a key or a click on it shows the
// editor, and the program ends when its last window closes.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/commandline.h"
#include "app/frmSplash.h"
#include "editor/frmPaint.h"
#include "platform/folders.h"

int main(int argc, char** argv) {
    // --help and --version answer without a window (and without a display).
    QStringList raw;
    for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    const qp::StartCommand early = qp::ParseCommandLine(raw);
    if (early.kind == qp::StartCommand::Help || early.kind == qp::StartCommand::Version) {
        const QString text = early.kind == qp::StartCommand::Help ? qp::UsageText() : qp::VersionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // Geometry is laid out in whole screen pixels (15 twips each); a
    // fractional scale from a low-DPI X server would shrink every control.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet Photo"));
    QApplication::setApplicationVersion(QStringLiteral(QP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(QP_APP_ID));
    if (!QFileInfo(qp::CursorFile(QStringLiteral("pencil.cur"))).isFile())
        std::fprintf(stderr, "quillet-photo: the tool pointers' cursor files are in neither %s/Cursors nor %s/Cursors\n",
                     qPrintable(qp::ProgramFolder()), qPrintable(qp::DataFolder()));
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const qp::StartCommand command = qp::ParseCommandLine(args);

    auto* splash = new qp::frmSplash;
    splash->onClosed = [command] {
        auto* editor = new qp::frmPaint;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        qp::StartEditor(editor, command);
    };
    splash->show();
    splash->activateWindow();
    return app.exec();
}
