// "&Print", "&About Quillet Photo..." and "System Tray" on the editor.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "app/mdlGeneral.h"
#include "editor/StatusBar.h"
#include "editor_fixture.h"
#include "platform/ui/printing.h"
#include "support/scripted_questions.h"
#include "support/scripted_tray.h"

namespace qp {

// These tests run the print, about and tray commands with scripted dialogs and a scripted tray, so
// no real dialog or desktop tray is needed. Print placement is checked first as plain arithmetic,
// then through a real PDF that is turned back into pixels and measured. The last test builds its
// own window instead of using this fixture, because the tray has to be absent before the window is
// created.
class DesktopMenusTest : public test::EditorFixture {
protected:
    test::ScriptedQuestions q;
};

// The picture counts as 96 pixels an inch and the result is in printer dots. In the first row 96 x
// 48 at 300 dpi becomes 300 x 150, leaving (600 - 300) / 2 = 150 at the left and (800 - 150) / 2 =
// 325 at the top.
TEST(PrintPlacement, AtScreenSizeCentredShrunkToFitNeverEnlarged) {
    const struct {
        const char* name;
        QSize picture, printable;
        int dpi;
        QRect want;
    } rows[] = {
        {"fits: screen size, centred", {96, 48}, {600, 800}, 300, {150, 325, 300, 150}},
        {"too wide: shrunk to the width", {960, 96}, {600, 800}, 300, {0, 370, 600, 60}},
        {"too high: shrunk to the height", {96, 960}, {600, 800}, 96, {260, 0, 80, 800}},
        {"small page, low dpi: never enlarged", {10, 10}, {600, 800}, 96, {295, 395, 10, 10}},
    };
    // The second row would be 3000 x 300 dots, so it shrinks by a fifth to 600 x 60 and starts at
    // 370 down. The third is limited by height: 960 becomes 800 and 96 becomes 80.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PrintPlacement(r.picture, r.printable, r.dpi), r.want);
    }
}

TEST_F(DesktopMenusTest, PrintWritesOnePdfPageShowingThePicture) {
    // Red on the left half, blue on the right, of the canvas picture.
    Surface& s = Canvas();
    // CopyPen makes the fills replace what is on the canvas instead of combining with it.
    s.State().drawMode = DrawMode::CopyPen;
    // Colors here keep red in the lowest byte and blue in the third, the reverse of QRgb.
    s.FilledBox(0, 0, s.Width() / 2 - 1, s.Height() - 1, 0x000000FF);
    s.FilledBox(s.Width() / 2, 0, s.Width() - 1, s.Height() - 1, 0x00FF0000);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("picture.pdf"));
    q.printers = {pdf};
    QApplication::processEvents();
    w->mnuPrint->trigger();
    ASSERT_EQ(q.printDialogs, 1);
    ASSERT_TRUE(QFile::exists(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The newline in the pattern keeps the "/Type /Pages" tree node from being counted as a page.
    EXPECT_EQ(f.readAll().count("/Type /Page\n") + 0, 1) << "one page";

    QProcess render;
    // With -singlefile the output is named page.png, without a page number added to the name.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    // This is also false when the program could not be started, hence the hint about installing
    // it.
    ASSERT_TRUE(render.waitForFinished(30000)) << "pdftoppm (poppler-utils) is installed by scripts/setup.sh";
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // The picture's bounds: everything that is not the white paper.
    QRect ink;
    // Pure red has a gray value of 87 and pure blue 39, so a limit of 200 catches both halves and
    // leaves out the white paper.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // Centred on the page, red on its left and blue on its right.
    EXPECT_NEAR(ink.center().x(), page.width() / 2, 4);
    EXPECT_NEAR(ink.center().y(), page.height() / 2, 4);
    // Each sample lies a quarter of the width in from its edge, in the middle of its half, away
    // from pixels blended at the border or the seam.
    const QColor left = page.pixelColor(ink.left() + ink.width() / 4, ink.center().y());
    const QColor right = page.pixelColor(ink.right() - ink.width() / 4, ink.center().y());
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    // At screen size: 423 pixels at 96 an inch, rendered at 30 an inch.
    EXPECT_NEAR(ink.width(), 423 * 30 / 96, 3);
}

TEST_F(DesktopMenusTest, CancellingThePrintDialogWritesNothing) {
    QTemporaryDir dir;
    // An empty optional stands for a cancelled dialog, which is no failure and so must show no
    // message.
    q.printers = {std::nullopt};
    w->mnuPrint_Click();
    EXPECT_EQ(q.printDialogs, 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(q.messages.empty());
}

TEST_F(DesktopMenusTest, APrinterThatFailsIsReportedAndShown) {
    q.printers = {QStringLiteral("/no/such/folder/picture.pdf")};
    q.answers = {AnswerOK};
    // Starting from a cleared error lets the count of 1 below prove that the failure was reported
    // exactly once.
    ClearLastError();
    w->mnuPrint_Click();
    EXPECT_EQ(LastError().count, 1);
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, QStringLiteral("Cannot print the picture."));
}

TEST_F(DesktopMenusTest, AboutNamesTheProgramAndItsVersion) {
    w->mnuAbout->trigger();
    ASSERT_EQ(q.abouts.size(), 1u);
    const QString text = q.abouts[0].second;
    EXPECT_TRUE(text.contains(QStringLiteral("Quillet Photo")));
    EXPECT_TRUE(text.contains(QStringLiteral(QP_VERSION)));
    // qVersion() gives the Qt version in use at run time, which can differ from the one compiled
    // against.
    EXPECT_TRUE(text.contains(QString::fromLatin1(qVersion())));
    EXPECT_EQ(w->mnuAbout->text(), QStringLiteral("&About Quillet Photo..."));
}

TEST_F(DesktopMenusTest, SystemTrayHidesAndAClickRestoresAsItWas) {
    test::ScriptedTray tray(true);
    // A size other than the fixture's own, so that a restore to the starting size would be
    // noticed.
    w->SetWindowSizeTw(9000, 9000);
    QApplication::processEvents();
    const QRect before = w->geometry();
    const Qt::WindowStates state = w->windowState();
    // One marked pixel shows after the restore whether the picture survived being hidden.
    Canvas().PSet(5, 5, 0x000000FF);
    w->mnuSystemTray_Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(tray.Shown());
    EXPECT_EQ(tray.tooltip, QStringLiteral("Quillet Photo"));
    EXPECT_FALSE(tray.icon.isNull());
    tray.Click();
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(tray.Shown());
    EXPECT_EQ(w->geometry(), before);
    EXPECT_EQ(w->windowState(), state);
    EXPECT_EQ(Canvas().Point(5, 5), 0x000000FF) << "nothing lost while hidden";
}

TEST(SystemTray, WithoutATrayTheItemIsDisabledAndItsTipSaysWhy) {
    test::ScriptedQuestions q;
    // Declared before the window, so that the window already finds no tray while it is built and
    // started.
    test::ScriptedTray tray(false);
    frmPaint w;
    w.StartUp(QString(), false);
    EXPECT_FALSE(w.mnuSystemTray->isEnabled());
    EXPECT_TRUE(w.mnuSystemTray->toolTip().contains(QStringLiteral("no system tray")));
    EXPECT_TRUE(w.mnuSystemTray->statusTip().contains(QStringLiteral("no system tray")));
    // Opening and closing the Window menu leaves the status bar as it was.
    const QString hint = w.sta->PanelText(1);
    // An empty hint would make the later comparisons pass even if the panel had been cleared.
    ASSERT_FALSE(hint.isEmpty());
    // popup() returns at once, unlike exec(), so the test can process events and close the menu
    // itself.
    w.mnuWindow->popup(QPoint(10, 10));
    QApplication::processEvents();
    w.mnuWindow->hide();
    QApplication::processEvents();
    for (int p = 1; p <= 3; ++p) EXPECT_FALSE(w.sta->PanelText(p).contains(QStringLiteral("tray"))) << p;
    EXPECT_EQ(w.sta->PanelText(1), hint);
    // Calling the handler directly gets past the disabled menu item, so the handler itself must
    // refuse to hide a window that no tray icon could bring back.
    w.mnuSystemTray_Click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.sta->PanelText(1), hint);
}

}  // namespace qp
