// Helpers for the checks that need a real X server (tests/interop/x11_tests.sh
// runs them on a private Xvfb server; elsewhere they are skipped).
#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#define QP_REQUIRE_X11()                                                            \
    do {                                                                            \
        if (!qEnvironmentVariableIsSet("QP_X11_TESTS") ||                           \
            QGuiApplication::platformName() != QLatin1String("xcb"))                \
            GTEST_SKIP() << "needs the X display of tests/interop/x11_tests.sh";    \
    } while (0)

namespace qp::test {

// A captionless window showing a picture at a fixed place of the screen,
// standing in for whatever the desktop shows.
class Backdrop : public QWidget {
public:
    Backdrop(const QImage& picture, QPoint at) : QWidget(nullptr, Qt::FramelessWindowHint), picture_(picture) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(at, picture.size()));
        setFixedSize(picture.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

// Processes events until done() or the time is up; returns done().
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(20);
    return done();
}

// Runs an X tool (xdotool, xwininfo) to its end; its standard output.
inline QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

inline void Click(QPoint global, int button) {
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                        QString::number(global.y()), QStringLiteral("click"),
                                        QString::number(button)});
}

}  // namespace qp::test
