// The desktop's own dialogs behind the questions interface, driven by keys
// as a user drives them: Enter accepts, Escape cancels, nothing untouched
// changes, and each starts where the caller asked.
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/ui/questions.h"

namespace qp {
namespace {

// Runs `act` on the modal dialog once it shows; a dialog still open two
// seconds later is rejected, so a key that fails to end it fails the test
// instead of hanging it.
void WhenModal(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 200) return;
        poll->stop();
        poll->deleteLater();
        if (modal) act(modal);
        QTimer::singleShot(2000, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
    });
    poll->start();
}

TEST(DesktopDialogs, EnterInTheFontChooserAcceptsAndKeepsEveryValue) {
    FontChoice start;
    start.font = QFont(QStringLiteral("MS Sans Serif"));
    start.font.setPointSizeF(9.75);
    start.font.setItalic(true);
    start.color = 0x00123456;  // not one of the listed colors
    struct Case {
        const char* where;
        int list;  // the chooser's list that has the focus (family, style)
    };
    for (const Case c : {Case{"family list", 0}, Case{"style list", 1}}) {
        SCOPED_TRACE(c.where);
        WhenModal([&](QWidget* dlg) {
            auto* chooser = dlg->findChild<QFontDialog*>();
            ASSERT_NE(chooser, nullptr);
            const QList<QListView*> lists = chooser->findChildren<QListView*>();
            ASSERT_GT(lists.size(), c.list);
            lists[c.list]->setFocus();
            QTest::keyClick(lists[c.list], Qt::Key_Return);
        });
        const std::optional<FontChoice> got = DesktopQuestions().ChooseFont(nullptr, start);
        ASSERT_TRUE(got.has_value()) << "Enter did not accept the dialog";
        EXPECT_EQ(got->font, start.font);
        EXPECT_EQ(got->color, start.color);
    }
}

TEST(DesktopDialogs, FontDialogCancelledByEscape) {
    WhenModal([](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    EXPECT_FALSE(DesktopQuestions().ChooseFont(nullptr, FontChoice{QFont(), 0}).has_value());
}

TEST(DesktopDialogs, ColorDialogStartsAtTheColorEnterAcceptsEscapeCancels) {
    QColor shown;
    WhenModal([&](QWidget* dlg) {
        auto* colors = qobject_cast<QColorDialog*>(dlg);
        ASSERT_NE(colors, nullptr);
        shown = colors->currentColor();
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    const std::optional<Color> accepted = DesktopQuestions().ChooseColor(nullptr, 0x00123456);
    EXPECT_EQ(shown, QColor(0x56, 0x34, 0x12));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(*accepted, 0x00123456);

    WhenModal([](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    EXPECT_FALSE(DesktopQuestions().ChooseColor(nullptr, 0x00FF0000).has_value());
}

TEST(DesktopDialogs, FileDialogStartsInTheFolderAndShowsEachCaptionOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileDialogRequest req;
    req.filter = QStringLiteral("Bitmap Files (*.bmp) |*.bmp|MetaFiles (*.wma;*.emf)|*.wma;*.wmf;*.emf");
    req.directory = dir.path();
    QString folder;
    QStringList captions;
    WhenModal([&](QWidget* dlg) {
        auto* files = qobject_cast<QFileDialog*>(dlg);
        ASSERT_NE(files, nullptr);
        folder = files->directory().absolutePath();
        if (auto* combo = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < combo->count(); ++i) captions << combo->itemText(i);
        files->reject();
    });
    EXPECT_FALSE(DesktopQuestions().OpenFile(nullptr, req).has_value());
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Bitmap Files (*.bmp)"), QStringLiteral("MetaFiles (*.wma;*.emf)")}));
}

}  // namespace
}  // namespace qp
