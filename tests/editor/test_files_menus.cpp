// New, Open, Save, Save As and drops on the editor.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/mdlGeneral.h"
#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "support/file_size_limit.h"
#include "support/scripted_questions.h"

namespace qp {

namespace {

// The odd pixel in the corner shows orientation as well as color: a picture loaded upside down
// would have its marker in the bottom row instead of at (0, 0).
QImage Picture(int w, int h, QRgb color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    img.setPixel(0, 0, qRgb(1, 2, 3));
    return img;
}

// An unreadable file and an empty one both give an empty array, so a caller that compares contents
// cannot tell the two apart.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open ends this helper, not the test that called it. The QFile closes on return, so the
// bytes are on disk before the test opens the file by name.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Each test gets a new window, a temporary folder and a queue of scripted answers. A test fills
// q.answers and q.files before it triggers a menu action, then reads what was asked from
// q.messages, q.openRequests and q.saveRequests. These lists grow over the whole test unless it
// clears them.
class FilesMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        w = new frmPaint;
        w->StartUp(QString(), false);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes here, while q and dir still exist: members of the fixture are destroyed
        // after TearDown.
        w->doc.Modified = false;
        delete w;
    }
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    QString Fixture(const QString& name, const QImage& img) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(SaveBitmapFile(img, path).ok);
        return path;
    }
    // CopyPen stores the color as given. SetImageBuffer then records the dot as a history step,
    // which is what sets Modified and enables Undo; the tests that need an unsaved picture start
    // from this.
    void Draw() {
        w->picPaint->surface().State().drawMode = DrawMode::CopyPen;
        w->picPaint->surface().PSet(4, 4, 0x000000FF);
        w->SetImageBuffer();
    }
    // Colors read back with red in the low byte, the reverse of qRgb: qRgb(0, 0, 255) comes back
    // as 0x00FF0000 and qRgb(1, 2, 3) as 0x00030201.
    Color At(int x, int y) { return w->picPaint->surface().Point(x, y); }

    QTemporaryDir dir;
    // Not handed to the window anywhere; that the object exists is enough for the questions to
    // reach it.
    test::ScriptedQuestions q;
    frmPaint* w = nullptr;
};

TEST_F(FilesMenusTest, NewOnAChangedPictureAsksFirst) {
    w->SetCanvasSizeTw(3000, 2000);
    Draw();
    q.answers = {AnswerCancel};
    w->mnuNew->trigger();
    EXPECT_EQ(At(4, 4), 0x000000FF);
    EXPECT_TRUE(w->doc.Modified);
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, QStringLiteral("Do you want to save the changes?"));

    // The same action again, now with No: the dot gives way to the background color and the
    // history is empty, but the canvas keeps the 3000 x 2000 twips set above.
    q.answers = {AnswerNo};
    w->mnuNew->trigger();
    EXPECT_EQ(At(4, 4), 0x00C0C0C0);
    EXPECT_FALSE(w->doc.Modified);
    EXPECT_EQ(w->CanvasWidthTw(), 3000);
    EXPECT_EQ(w->CanvasHeightTw(), 2000);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
}

TEST_F(FilesMenusTest, OpenCancelledLeavesPictureAndModified) {
    Draw();
    // No answers the save question that comes before the dialog. It must not clear Modified by
    // itself, because the dialog can still be cancelled and the drawing is then still unsaved.
    q.answers = {AnswerNo};
    // An empty optional stands for a dialog closed without a choice.
    q.files = {std::nullopt};
    w->mnuOpen->trigger();
    EXPECT_EQ(At(4, 4), 0x000000FF);
    EXPECT_TRUE(w->doc.Modified);
    ASSERT_EQ(q.openRequests.size(), 1u);
    EXPECT_TRUE(q.openRequests[0].filter.startsWith(QStringLiteral("All Picture Files|*.bmp;*.dib;")));
}

TEST_F(FilesMenusTest, OpenPutsThePictureOnTheCanvas) {
    const QString path = Fixture(QStringLiteral("small.bmp"), Picture(40, 30, qRgb(0, 0, 255)));
    q.files = {path};
    w->mnuOpen->trigger();
    EXPECT_TRUE(q.messages.empty());  // small: no size question
    EXPECT_EQ(w->picPaint->surface().Width(), 40);
    EXPECT_EQ(w->picPaint->surface().Height(), 30);
    EXPECT_EQ(At(5, 5), 0x00FF0000);
    EXPECT_EQ(At(0, 0), 0x00030201);
    EXPECT_EQ(w->doc.CurrentFile, path);
    EXPECT_FALSE(w->doc.Modified);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
}

TEST_F(FilesMenusTest, OpeningAPictureLargerThanTheScreenAsksTheSizeQuestion) {
    // Sizes come from the real screen, so the test holds at any resolution. On a screen 1920
    // pixels wide the picture is 1920 wide too, and the canvas must end below 1920 * 15 = 28800
    // twips.
    const QSize screen = QApplication::primaryScreen()->geometry().size();
    const QString path = Fixture(QStringLiteral("big.bmp"), Picture(screen.width(), 50, qRgb(9, 9, 9)));
    q.files = {path};
    q.answers = {AnswerYes};
    w->mnuOpen->trigger();
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text,
              QStringLiteral("This picture is larger than the Screen. \r\nDo you want to Resize it?"));
    // Shrunk until it is narrower than the screen; the shrink marks it changed.
    EXPECT_LT(w->CanvasWidthTw(), screen.width() * 15);
    EXPECT_TRUE(w->doc.Modified);
}

TEST_F(FilesMenusTest, UnreadableFilesLeaveTheCanvasAsItWas) {
    Draw();
    const QByteArray good = EncodeBitmap(Picture(20, 20, qRgb(0, 255, 0)));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Three ways to fail: the first half of a valid file, the "BM" signature followed by bytes
    // that make no header, and no bytes at all.
    const Case cases[] = {
        {"truncated.bmp", good.left(good.size() / 2)},
        {"corrupt.bmp", QByteArray("BM") + QByteArray(60, '\xff')},
        {"empty.bmp", QByteArray()},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteAll(path, c.bytes);
        // Modified stays true after each failure, so every round asks the save question first and
        // shows the error second. Clearing the messages keeps the error at index 1.
        q.messages.clear();
        q.answers = {AnswerNo, AnswerOK};
        q.files = {path};
        // Without this, the code left by the previous round would satisfy the check below.
        ClearLastError();
        w->mnuOpen->trigger();
        ASSERT_EQ(q.messages.size(), 2u) << c.name;
        EXPECT_EQ(q.messages[1].text, QStringLiteral("Cannot open the file.")) << c.name;
        EXPECT_EQ(LastError().code, 3) << c.name;
        EXPECT_EQ(At(4, 4), 0x000000FF) << c.name;
        EXPECT_TRUE(w->doc.Modified) << c.name;
        // The step recorded by Draw survives, so the failed open has not reset the history either.
        EXPECT_TRUE(w->mnuUndo->isEnabled()) << c.name;
    }
}

TEST_F(FilesMenusTest, SaveOfANeverSavedPictureAsksForANameThenClosingAsksNothing) {
    Draw();
    const QString path = dir.filePath(QStringLiteral("out.bmp"));
    q.files = {path};
    // No current file is set yet, so Save has to go through the Save As dialog.
    w->mnuSave->trigger();
    ASSERT_EQ(q.saveRequests.size(), 1u);
    EXPECT_EQ(q.saveRequests[0].title, QStringLiteral("Save As"));
    EXPECT_EQ(q.saveRequests[0].filter, QStringLiteral("Bitmap Files (*.bmp) |*.bmp"));
    EXPECT_FALSE(w->doc.Modified);
    EXPECT_EQ(w->doc.CurrentFile, path);
    // Round trip: the file holds the canvas pixels.
    const LoadResult back = LoadPictureFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.image, w->picPaint->surface().Image());
    // The save cleared Modified, so closing needs no answer; none is queued.
    w->show();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(q.messages.empty());
}

TEST_F(FilesMenusTest, AFailedSaveTellsTheUserAndKeepsTheOldFile) {
    const QString path = Fixture(QStringLiteral("old.bmp"), Picture(8, 8, qRgb(5, 5, 5)));
    const QByteArray before = ReadAll(path);
    Draw();
    // Set directly, so that Save writes over this file without a dialog.
    w->doc.CurrentFile = path;
    q.answers = {AnswerOK};
    ClearLastError();
    {
        // The limit lasts as long as this block and is gone before the file is read back.
        test::FileSizeLimit limit(4096);  // the canvas needs far more
        ASSERT_TRUE(limit.ok());
        w->mnuSave->trigger();
    }
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, QStringLiteral("Cannot write to the disk."));
    EXPECT_EQ(q.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(LastError().code, 1);
    EXPECT_TRUE(w->doc.Modified);
    // Byte for byte the same: a save that emptied the target before writing would fail here.
    EXPECT_EQ(ReadAll(path), before);
    // Closing then still asks, and a cancelled answer keeps the window.
    w->show();
    q.answers = {AnswerCancel};
    EXPECT_FALSE(w->close());
}

// The extension does not choose the format: the file starts with the bitmap signature although its
// name ends in .jpg.
TEST_F(FilesMenusTest, AJpgNameReceivesBitmapData) {
    Draw();
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    q.files = {path};
    w->mnuSaveAs->trigger();
    EXPECT_TRUE(ReadAll(path).startsWith("BM"));
}

// Each picture has its own size and color, so the canvas tells which of the files was opened.
TEST_F(FilesMenusTest, DroppingThreeFilesOpensOnlyTheFirst) {
    const QString a = Fixture(QStringLiteral("a.bmp"), Picture(11, 12, qRgb(255, 0, 0)));
    const QString b = Fixture(QStringLiteral("b.bmp"), Picture(21, 22, qRgb(0, 255, 0)));
    const QString c = Fixture(QStringLiteral("c.bmp"), Picture(31, 32, qRgb(0, 0, 255)));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
    w->picPaint_OLEDragDrop(&data);
    EXPECT_EQ(w->picPaint->surface().Width(), 11);
    EXPECT_EQ(At(3, 3), 0x000000FF);
    EXPECT_EQ(w->doc.CurrentFile, a);
    EXPECT_TRUE(q.messages.empty());  // no size question for drops
}

TEST_F(FilesMenusTest, DroppingTextChangesNothing) {
    Draw();
    QMimeData data;
    data.setText(QStringLiteral("not a file list"));
    q.answers = {AnswerNo};
    ClearLastError();
    w->picPaint_OLEDragDrop(&data);
    EXPECT_EQ(At(4, 4), 0x000000FF);
    EXPECT_TRUE(w->doc.Modified);
    // The same code as for a file that cannot be opened.
    EXPECT_EQ(LastError().code, 3);
}

}  // namespace qp

namespace qp {
namespace {

// Where Open, Save As and the element picture dialog start: the current
// file's folder, else the last folder used in this run, else the user's
// Pictures folder (home when there is none).
TEST_F(FilesMenusTest, FileDialogsStartInTheCurrentFilesFolderElseTheLastUsedElsePictures) {
    // Program() is shared by the tests of this process, so the folder is cleared here and again at
    // the end; otherwise the result would depend on which tests ran before.
    Program().LastDialogFolder.clear();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString fallback = QDir(pictures).exists() ? pictures : QDir::homePath();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    // Both in absolute form, so that the comparisons are not upset by a different spelling of the
    // same folder.
    const QString a = QDir(dir.path()).absolutePath(), b = QDir(other.path()).absolutePath();
    const QString inA = Fixture(QStringLiteral("a.bmp"), Picture(8, 8, qRgb(0, 0, 255)));

    // Nothing chosen yet: Pictures.
    q.files = {std::nullopt};
    w->mnuOpen->trigger();
    ASSERT_EQ(q.openRequests.size(), 1u);
    EXPECT_EQ(q.openRequests[0].directory, fallback);
    // A file opened from A: A.
    q.files = {inA};
    w->mnuOpen->trigger();
    ASSERT_EQ(w->doc.CurrentFile, inA);
    q.files = {std::nullopt};
    w->mnuOpen->trigger();
    // Requests are counted from the start of the test: 0 was the cancelled dialog, 1 opened a.bmp,
    // 2 is this one.
    EXPECT_EQ(q.openRequests[2].directory, a);
    // Saved into B: the current file's folder wins over the last used.
    q.files = {QDir(b).filePath(QStringLiteral("b.bmp"))};
    w->mnuSaveAs->trigger();
    EXPECT_EQ(q.saveRequests[0].directory, a);
    q.files = {std::nullopt};
    // The element dialog adds to the same open requests, as number 3. It starts in B because the
    // save made b.bmp the current file.
    w->mnuElements[0]->trigger();
    EXPECT_EQ(q.openRequests[3].directory, b);
    // A new picture has no file: the last folder used, B.
    w->mnuNew->trigger();
    q.files = {std::nullopt, std::nullopt};
    w->mnuSaveAs->trigger();
    w->mnuOpen->trigger();
    EXPECT_EQ(q.saveRequests[1].directory, b);
    EXPECT_EQ(q.openRequests[4].directory, b);
    Program().LastDialogFolder.clear();
}

// The dialog shows each caption once, as written; the patterns behind
// "All Picture Files" and "MetaFiles" take every name of their formats in
// any letter case.
TEST_F(FilesMenusTest, OpenFilterCaptionsShowOnceAndMatchInAnyCase) {
    q.files = {std::nullopt, std::nullopt};
    w->mnuOpen->trigger();
    w->mnuSaveAs->trigger();
    const QStringList open = QtNameFilters(q.openRequests[0].filter);
    const QStringList save = QtNameFilters(q.saveRequests[0].filter);
    // Qt's dialog shows what comes before the last parenthesised patterns.
    static const QRegularExpression split(QStringLiteral("^(.*)\\(([^()]*)\\)$"));
    // The first group is greedy, so just the last pair of parentheses is cut off: "Bitmap Files
    // (*.bmp) (*.bmp)" gives "Bitmap Files (*.bmp)".
    auto caption = [](const QString& f) { return split.match(f).captured(1).trimmed(); };
    // The match is case-sensitive and covers the whole name, so "B.DIB" passes only when the
    // patterns themselves allow capitals.
    auto matches = [](const QString& f, const QString& name) {
        for (const QString& p : split.match(f).captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(name).hasMatch())
                return true;
        return false;
    };
    ASSERT_GE(open.size(), 7);
    EXPECT_EQ(caption(save[0]), QStringLiteral("Bitmap Files (*.bmp)"));
    EXPECT_EQ(caption(open[0]), QStringLiteral("All Picture Files"));
    EXPECT_EQ(caption(open[1]), QStringLiteral("Bitmaps (*.bmp;*.dib)"));
    EXPECT_EQ(caption(open[4]), QStringLiteral("MetaFiles (*.wma;*.emf)"));
    for (const char* name : {"a.bmp", "B.DIB", "c.Gif", "d.JPG", "e.jpeg", "f.JPE", "g.wmf", "h.WMF", "i.Emf",
                             "j.ICO", "k.cur"})
        EXPECT_TRUE(matches(open[0], QString::fromLatin1(name))) << name;
    for (const char* name : {"a.wmf", "b.WMF", "c.emf", "d.EMF", "e.wma"})
        EXPECT_TRUE(matches(open[4], QString::fromLatin1(name))) << name;
    // Guards against a pattern that accepts everything, which would pass the checks above.
    EXPECT_FALSE(matches(open[0], QStringLiteral("notes.txt")));
    EXPECT_TRUE(matches(save[0], QStringLiteral("PICTURE.BMP")));
}

}  // namespace
}  // namespace qp
