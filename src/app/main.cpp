// Quillet Photo: the splash window first; a key or a click on it shows the
// editor, and the program ends when its last window closes.
#include <QApplication>

#include "app/frmSplash.h"
#include "editor/frmPaint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet Photo"));
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const QString commandLine = args.join(QLatin1Char(' '));

    auto* splash = new qp::frmSplash;
    splash->onClosed = [commandLine] {
        auto* editor = new qp::frmPaint;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->StartUp(commandLine);
    };
    splash->show();
    splash->activateWindow();
    return app.exec();
}
