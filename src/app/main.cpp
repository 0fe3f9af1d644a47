// Quillet Photo: the splash window first; a key or a click on it shows the
// editor, and the program ends when its last window closes.
#include <QApplication>

#include "app/frmSplash.h"
#include "editor/frmPaint.h"

int main(int argc, char** argv) {
    // Geometry is laid out in whole screen pixels (15 twips each); a
    // fractional scale from a low-DPI X server would shrink every control.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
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
