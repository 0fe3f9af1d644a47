// Opening the crafted files (tests/data/crafted) on the editor: a refused
// file tells the user "Cannot open the file.", hands the reason to the error
// reporter and leaves the canvas, its file name and its history as they were.
#include <QAction>
#include <QTemporaryDir>

#include "app/mdlGeneral.h"
#include "editor/editor_fixture.h"
#include "files/picturefile.h"
#include "support/scripted_questions.h"

namespace qp::test {
namespace {

// Each test drives the editor's Open menu item with file paths queued in q, then compares the
// window, the recorded messages and the last reported error with what the row expects. A small
// generated bitmap is opened first, so that a refusal has a known picture, file name and history
// to leave alone. One window serves all rows of a test, so a refused row that changed the canvas
// would also fail the rows after it.
QString Crafted(const char* name) { return QStringLiteral(QP_TEST_DATA_DIR "/crafted/") + QString::fromLatin1(name); }

class CraftedOpenTest : public EditorFixture {
protected:
    // The base SetUp must run first, because it creates the window whose menu is used below. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        EditorFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        QImage start(40, 30, QImage::Format_RGB32);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) start.setPixel(x, y, qRgb(x * 6, y * 8, 99));
        startFile = dir.filePath("start.bmp");
        ASSERT_TRUE(SaveBitmapFile(start, startFile).ok);
        q.files = {startFile};
        w->mnuOpen->trigger();
        // The width shows that the start file really opened, since triggering the menu item
        // returns no result.
        ASSERT_EQ(Canvas().Width(), 40);
    }
    void Open(const QString& path) {
        q.files = {path};
        w->mnuOpen->trigger();
    }

    // The count is widened before the shift because 8 << 30 is 8589934592, too large for a 32-bit
    // int.
    ScopedPhysicalMemory model{int64_t{8} << 30};
    QTemporaryDir dir;
    QString startFile;
    ScriptedQuestions q;
};

TEST_F(CraftedOpenTest, RefusedFilesLeaveTheCanvasAsItWas) {
    const struct {
        const char* file;
        const char* reason;  // part of what the reporter receives
    } refused[] = {
        {"emf-truncated.emf", "ends before"},
        {"wmf-size-bomb.wmf", "too large for this computer's memory"},
        {"wmf-far-outside.wmf", "draws far outside its picture"},
        {"bmp-rle8-huge.bmp", "too large for this computer's memory"},
        {"bmp-rle-truncated.bmp", "ends before"},
        {"jpeg-huge-claim.jpg", "ends before"},
        {"jpeg-cut-scan.jpg", "damaged"},
        {"ico-png-huge.ico", "larger than its directory"},
        {"ico-png-over-entry.ico", "larger than its directory"},
        {"emf-polygon-flood.emf", "far more than its picture"},
        {"wmf-savedc-flood.wmf", "saved states or objects"},
        {"wmf-brush-flood.wmf", "saved states or objects"},
        {"jpeg-scan-flood.jpg", "scans"},
        {"gif-screen-huge.gif", "far larger than its frames"},
        {"gif-screen-zero.gif", "no size"},
        {"gif-frame-outside.gif", "outside its picture"},
        {"gif-lzw-end-early.gif", "ends before the picture is complete"},
        {"gif-lzw-cut.gif", "ends before the picture is complete"},
    };
    // A deep copy, so that later drawing on the canvas cannot alter the picture compared with.
    const QImage before = Canvas().Image().copy();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file);
        // Error and messages are cleared for each row, otherwise a file that reported nothing
        // could pass on the previous row's result.
        ClearLastError();
        q.messages.clear();
        q.answers = {AnswerOK};
        Open(Crafted(c.file));
        // Fatal on purpose: the next line reads element 0, which an empty list does not have.
        ASSERT_EQ(q.messages.size(), 1u);
        EXPECT_EQ(q.messages[0].text, QStringLiteral("Cannot open the file."));
        EXPECT_EQ(LastError().code, 3);
        EXPECT_TRUE(LastError().description.contains(QString::fromLatin1(c.reason)))
            << LastError().description.toStdString();
        EXPECT_EQ(Canvas().Image(), before);
        EXPECT_EQ(w->doc.CurrentFile, QFileInfo(startFile).absoluteFilePath());
        EXPECT_FALSE(w->doc.Modified);
        EXPECT_FALSE(w->mnuUndo->isEnabled());
    }
}

TEST_F(CraftedOpenTest, FilesThatHoldTheirPictureOpen) {
    const struct {
        const char* file;
        QSize size;
    } opened[] = {
        {"emf-xor-regions.emf", {256, 256}},
        {"jpeg-whole.jpg", {64, 48}},
        {"gif-whole.gif", {4, 4}},
    };
    for (const auto& c : opened) {
        SCOPED_TRACE(c.file);
        // No answer is queued here, because a file that opens should ask nothing.
        q.messages.clear();
        Open(Crafted(c.file));
        EXPECT_TRUE(q.messages.empty());
        EXPECT_EQ(QSize(Canvas().Width(), Canvas().Height()), c.size);
        EXPECT_EQ(w->doc.CurrentFile, Crafted(c.file));
    }
}

}  // namespace
}  // namespace qp::test
