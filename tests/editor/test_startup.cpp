// Start-up of the editor: the picture handed over in "Captured.bmp" when the
// program gets a command line.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "support/scripted_questions.h"

namespace qp {

namespace {

// One even color, so that a single probed pixel tells this picture from the gray blank canvas.
QImage Picture(int w, int h, QRgb color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

}  // namespace

TEST(StartUpHandOff, ACommandLineOpensTheExchangeFile) {
    const QString exchange = CapturedFile();
    // The file has to be in place before StartUp, which reads it.
    ASSERT_TRUE(SaveBitmapFile(Picture(50, 40, qRgb(0, 128, 0)), exchange).ok);
    test::ScriptedQuestions q;
    frmPaint w;
    // Any text that is not blank should do as a command line here, and the path opened is still
    // that of CapturedFile(), not the text.
    w.StartUp(QStringLiteral("."), false);
    EXPECT_EQ(w.picPaint->surface().Width(), 50);
    EXPECT_EQ(w.picPaint->surface().Point(9, 9), 0x00008000);
    EXPECT_EQ(w.doc.CurrentFile, QFileInfo(exchange).absoluteFilePath());
    // The picture handed over is the starting state: there is no step to undo and nothing to save
    // yet.
    EXPECT_FALSE(w.mnuUndo->isEnabled());
    EXPECT_FALSE(w.doc.Modified);
    EXPECT_TRUE(q.messages.empty());
}

TEST(StartUpHandOff, WithoutACommandLineTheExchangeFileIsLeftAlone) {
    ASSERT_TRUE(SaveBitmapFile(Picture(50, 40, qRgb(0, 128, 0)), CapturedFile()).ok);
    test::ScriptedQuestions q;
    frmPaint w;
    // Two spaces count as no command line, so the text is judged without its blanks.
    w.StartUp(QStringLiteral("  "), false);
    EXPECT_EQ(w.picPaint->surface().Point(9, 9), 0x00C0C0C0);
    EXPECT_TRUE(w.doc.CurrentFile.isEmpty());
}

// A missing or unreadable exchange file is silent: the blank canvas stays,
// CurrentFile still names the exchange file, and Save writes it back there
// without asking for a name.
TEST(StartUpHandOff, AnUnreadableExchangeFileLeavesTheBlankCanvasAndStillSavesThere) {
    const struct {
        const char* name;
        std::optional<QByteArray> content;  // nullopt: no file
    } cases[] = {
        {"missing", std::nullopt},
        {"corrupt", QByteArray("BM garbage")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exchange = CapturedFile();
        // Removes what an earlier case or test left, so that "missing" starts without a file.
        QFile::remove(exchange);
        if (c.content) {
            // The block closes the file, and so writes out its bytes, before StartUp reads it.
            QFile f(exchange);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.content);
        }
        test::ScriptedQuestions q;
        frmPaint w;
        w.StartUp(QStringLiteral("."), false);
        EXPECT_EQ(w.picPaint->surface().Width(), 423);  // 6400 twips less the border
        EXPECT_EQ(w.picPaint->surface().Point(9, 9), 0x00C0C0C0);
        EXPECT_EQ(w.doc.CurrentFile, QFileInfo(exchange).absoluteFilePath());
        EXPECT_TRUE(w.isVisible());

        // A plain pen, so that the box lands in its own color instead of being combined with the
        // gray below.
        w.picPaint->surface().State().drawMode = DrawMode::CopyPen;
        w.picPaint->surface().FilledBox(3, 4, 6, 8, 0x000000FF);
        w.mnuSave_Click();
        EXPECT_TRUE(q.saveRequests.empty()) << "no Save As dialog";
        EXPECT_TRUE(q.messages.empty());
        // Reading the file back shows that Save wrote a whole picture over the bad content. The
        // Color 0x000000FF returns as qRgb(255, 0, 0), and the size is that of the canvas.
        const LoadResult back = LoadPictureFile(exchange, 0);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.image.size(), QSize(423, w.picPaint->surface().Height()));
        EXPECT_EQ(back.image.pixel(5, 6), qRgb(255, 0, 0));
        EXPECT_EQ(back.image.pixel(9, 9), qRgb(192, 192, 192));
    }
}

}  // namespace qp
