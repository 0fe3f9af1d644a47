// Pictures through the desktop's real clipboard, with xclip playing the other
// program. Needs a shared X display: tests/interop/x11_tests.sh runs these on
// a private Xvfb server; elsewhere they are skipped.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/editor_fixture.h"
#include "platform/clipboard.h"
#include "selection/ctlClipboard.h"

namespace qp::test {

class ClipboardX11Test : public EditorFixture {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QP_X11_TESTS") || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X display of tests/interop/x11_tests.sh";
        // The desktop's own clipboard, not the test runner's scripted one.
        scripted_ = SetClipboard(nullptr);
        EditorFixture::SetUp();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QImage& img = Canvas().Image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 7 & 0xff, y * 13 & 0xff, (x ^ y) & 0xff));
        Canvas().MarkAllDirty();
        w->picPaint->Refresh();
        w->ResetImageBuffer();
    }
    void TearDown() override {
        if (w) EditorFixture::TearDown();
        if (scripted_) SetClipboard(scripted_);
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(2000);
        }
    }

    // Runs xclip to the end while this program keeps answering the X server
    // (it owns the clipboard, so xclip's request comes back to us).
    QByteArray RunXclip(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("xclip"), args);
        EXPECT_TRUE(p.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < 10000) {
            QApplication::processEvents();
            p.waitForFinished(10);
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }

    // Waits until the clipboard offers mimeType.
    bool WaitForOffer(const QString& mimeType) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QApplication::processEvents();
            if (Clipboard().Formats().contains(mimeType)) return true;
            QTest::qWait(20);
        }
        return false;
    }

    QProcess server;  // xclip serving a picture of its own
    SystemClipboard* scripted_ = nullptr;
};

TEST_F(ClipboardX11Test, WhatToClipboardCopiesOtherProgramsPasteAsPngAndBitmap) {
    QTest::mousePress(w->picPaint, Qt::LeftButton, {}, At(10, 10));
    QTest::mouseMove(w->picPaint, At(50, 40));
    QTest::mouseRelease(w->picPaint, Qt::LeftButton, {}, At(50, 40));
    ASSERT_TRUE(w->SelectionShown());
    const QImage selected = w->picSelect->surface().Snapshot();
    w->mnuCopyToClipbrd->trigger();

    const QByteArray targets = RunXclip({"-selection", "clipboard", "-t", "TARGETS", "-o"});
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/bmp")) << targets.toStdString();

    for (const char* type : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(type);
        const QByteArray bytes = RunXclip({"-selection", "clipboard", "-t", type, "-o"});
        QImage got;
        ASSERT_TRUE(got.loadFromData(bytes)) << bytes.size() << " bytes";
        got = got.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), selected.size());
        EXPECT_EQ(got, selected);
    }
}

TEST_F(ClipboardX11Test, APictureCopiedByAnotherProgramPastesWithCtrlV) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage pic(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) pic.setPixel(x, y, qRgb(200 - x, 3 * y, 60 + x + y));
    const QString file = dir.filePath(QStringLiteral("copied.png"));
    ASSERT_TRUE(pic.save(file, "PNG"));

    int changes = 0;
    w->ctlClipboard1->ClipboardChanged = [&] { ++changes; };
    w->ctlClipboard1->StartClipboardViewer();
    // -quiet keeps xclip in the foreground, serving until it is ended.
    server.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", file});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(WaitForOffer(QStringLiteral("image/png")));
    // A started watcher hears of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 1; }, 5000));

    w->activateWindow();
    w->picPaint->setFocus();
    QTest::keyClick(w->picPaint, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(w->SelectionShown());
    EXPECT_TRUE(w->doc.ClipboardPasteFloating);
    EXPECT_EQ(w->SelectionRect(), QRect(0, 0, 37, 23));
    EXPECT_EQ(w->picSelect->surface().Snapshot(), pic);
}

}  // namespace qp::test
