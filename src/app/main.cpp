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
    // Arguments are kept as the system's bytes: a file name need not be
    // valid UTF-8, and no QString could lead back to it.
    auto arguments = [&] {
        QList<QByteArray> args;
        for (int i = 1; i < argc; ++i) args << QByteArray(argv[i]);
        return args;
    };
    const qp::StartCommand early = qp::ParseCommandLine(arguments());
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
    // What QApplication left of argv: its own options are taken out.
    const qp::StartCommand command = qp::ParseCommandLine(arguments());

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
