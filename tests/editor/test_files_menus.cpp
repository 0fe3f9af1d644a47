// New, Open, Save, Save As and drops on the editor.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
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
#include "files/file_fixtures.h"
#include "support/scripted_questions.h"

namespace qp {

namespace {

QImage Picture(int w, int h, QRgb color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    img.setPixel(0, 0, qRgb(1, 2, 3));
    return img;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class FilesMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        w = new frmPaint;
        w->StartUp(QString(), false);
        QApplication::processEvents();
    }
    void TearDown() override {
        w->doc.Modified = false;
        delete w;
    }
    QString Fixture(const QString& name, const QImage& img) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(SaveBitmapFile(img, path).ok);
        return path;
    }
    void Draw() {
        w->picPaint->surface().State().drawMode = DrawMode::CopyPen;
        w->picPaint->surface().PSet(4, 4, 0x000000FF);
        w->SetImageBuffer();
    }
    // A red square over one group of JPEG blocks, which JPEG keeps red
    // inside.
    void DrawBlock() {
        w->picPaint->surface().State().drawMode = DrawMode::CopyPen;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) w->picPaint->surface().PSet(x, y, 0x000000FF);
        w->SetImageBuffer();
    }
    Color At(int x, int y) { return w->picPaint->surface().Point(x, y); }
    // A file read back holds the canvas: exactly, or for JPEG as the JPEG
    // of the canvas at the default quality decodes, the red square inside
    // DrawBlock's square kept within a small error.
    void ExpectHoldsTheCanvas(const LoadResult& back, PictureFormat format) {
        const QImage canvas = w->picPaint->surface().Image();
        if (format != PictureFormat::Jpeg) {
            EXPECT_EQ(back.image, canvas);
            return;
        }
        EXPECT_EQ(back.image, LoadPictureData(EncodePicture(canvas, PictureFormat::Jpeg)).image);
        const QRgb inside = back.image.pixel(8, 8);
        EXPECT_GE(qRed(inside), 240);
        EXPECT_LE(qGreen(inside), 16);
        EXPECT_LE(qBlue(inside), 16);
    }

    QTemporaryDir dir;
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
    q.answers = {AnswerNo};
    q.files = {std::nullopt};
    w->mnuOpen->trigger();
    EXPECT_EQ(At(4, 4), 0x000000FF);
    EXPECT_TRUE(w->doc.Modified);
    ASSERT_EQ(q.openRequests.size(), 1u);
    const QString filter = q.openRequests[0].filter;
    EXPECT_TRUE(filter.startsWith(QStringLiteral("All Picture Files|*.bmp;*.dib;")));
    // The new formats join the first entry and have their own before "All Files".
    EXPECT_TRUE(filter.section(QLatin1Char('|'), 1, 1).endsWith(QStringLiteral(";*.png;*.webp;*.tif;*.tiff")))
        << filter.toStdString();
    EXPECT_TRUE(filter.endsWith(QStringLiteral("|Icons (*.ico;*.cur)|*.ico;*.cur|PNG Images (*.png)|*.png|"
                                               "WebP Images (*.webp)|*.webp|TIFF Images (*.tif;*.tiff)|*.tif;*.tiff|"
                                               "All Files (*.*)|*.*")))
        << filter.toStdString();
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
    const Case cases[] = {
        {"truncated.bmp", good.left(good.size() / 2)},
        {"corrupt.bmp", QByteArray("BM") + QByteArray(60, '\xff')},
        {"empty.bmp", QByteArray()},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteAll(path, c.bytes);
        q.messages.clear();
        q.answers = {AnswerNo, AnswerOK};
        q.files = {path};
        ClearLastError();
        w->mnuOpen->trigger();
        ASSERT_EQ(q.messages.size(), 2u) << c.name;
        EXPECT_EQ(q.messages[1].text, QStringLiteral("Cannot open the file.")) << c.name;
        EXPECT_EQ(LastError().code, 3) << c.name;
        EXPECT_EQ(At(4, 4), 0x000000FF) << c.name;
        EXPECT_TRUE(w->doc.Modified) << c.name;
        EXPECT_TRUE(w->mnuUndo->isEnabled()) << c.name;
    }
}

TEST_F(FilesMenusTest, SaveOfANeverSavedPictureAsksForANameThenClosingAsksNothing) {
    Draw();
    const QString path = dir.filePath(QStringLiteral("out.bmp"));
    q.files = {path};
    w->mnuSave->trigger();
    ASSERT_EQ(q.saveRequests.size(), 1u);
    EXPECT_EQ(q.saveRequests[0].title, QStringLiteral("Save As"));
    EXPECT_EQ(q.saveRequests[0].filter, QStringLiteral("Bitmap Files (*.bmp) |*.bmp|PNG Files (*.png)|*.png|"
                                                       "JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg"));
    EXPECT_EQ(q.saveRequests[0].filterIndex, 1);
    EXPECT_EQ(q.saveRequests[0].defaultExt, QStringLiteral("bmp"));
    EXPECT_FALSE(w->doc.Modified);
    EXPECT_EQ(w->doc.CurrentFile, path);
    // Round trip: the file holds the canvas pixels.
    const LoadResult back = LoadPictureFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.image, w->picPaint->surface().Image());
    w->show();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(q.messages.empty());
}

TEST_F(FilesMenusTest, AFailedSaveTellsTheUserAndKeepsTheOldFile) {
    const QString path = Fixture(QStringLiteral("old.bmp"), Picture(8, 8, qRgb(5, 5, 5)));
    const QByteArray before = ReadAll(path);
    Draw();
    w->doc.CurrentFile = path;
    q.answers = {AnswerOK};
    ClearLastError();
    {
        test::FileSizeLimit limit(4096);  // the canvas needs far more
        ASSERT_TRUE(limit.ok());
        w->mnuSave->trigger();
    }
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, QStringLiteral("Cannot write to the disk."));
    EXPECT_EQ(q.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(LastError().code, 1);
    EXPECT_TRUE(w->doc.Modified);
    EXPECT_EQ(ReadAll(path), before);
    // Closing then still asks, and a cancelled answer keeps the window.
    w->show();
    q.answers = {AnswerCancel};
    EXPECT_FALSE(w->close());
}

TEST_F(FilesMenusTest, SaveAsWritesTheFormatTheNameOrTheFilterSays) {
    const struct {
        const char* name;
        int filter;  // chosen in the dialog, 1-based
        PictureFormat written;
    } cases[] = {
        {"a.jpg", 1, PictureFormat::Jpeg},   {"b.png", 1, PictureFormat::Png},
        {"c.BMP", 3, PictureFormat::Bitmap}, {"d.JPEG", 2, PictureFormat::Jpeg},
        {"e.brg", 2, PictureFormat::Png},    {"f", 3, PictureFormat::Jpeg},
        {"g.brg", 1, PictureFormat::Bitmap}, {"h.gif", 2, PictureFormat::Png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawBlock();
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        q.files = {path};
        q.saveFilters = {c.filter};
        EXPECT_TRUE(w->mnuSaveAs_Click());
        EXPECT_FALSE(w->doc.Modified);
        EXPECT_EQ(w->doc.CurrentFile, path);
        EXPECT_EQ(DetectPictureFileFormat(path), c.written);
        const LoadResult back = LoadPictureFile(path);
        ASSERT_TRUE(back.ok()) << back.message.toStdString();
        ExpectHoldsTheCanvas(back, c.written);
    }
}

TEST_F(FilesMenusTest, JpegQualityIsAskedOncePerFile) {
    Draw();
    const QString a = dir.filePath(QStringLiteral("a.jpg")), b = dir.filePath(QStringLiteral("b.jpg"));
    q.files = {a};
    q.jpegQualities = {30};
    ASSERT_TRUE(w->mnuSaveAs_Click());
    ASSERT_EQ(q.jpegQualityShown, std::vector<int>{90});
    const qint64 low = QFileInfo(a).size();
    Draw();
    ASSERT_TRUE(w->mnuSave_Click());  // the same file: no question
    EXPECT_EQ(q.jpegQualityShown.size(), 1u);
    EXPECT_EQ(QFileInfo(a).size(), low);
    // Another file asks again, starting from the last answer; cancelling the
    // question writes nothing and keeps the picture changed.
    Draw();
    q.files = {b};
    q.jpegQualities = {std::nullopt};
    EXPECT_FALSE(w->mnuSaveAs_Click());
    EXPECT_EQ(q.jpegQualityShown, (std::vector<int>{90, 30}));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(w->doc.Modified);
    q.files = {b};
    q.jpegQualities = {100};
    ASSERT_TRUE(w->mnuSaveAs_Click());
    EXPECT_GT(QFileInfo(b).size(), low);
}

// Opening a file of each format, drawing and saving: a format the program
// writes is written again (the file decodes to the saved pixels); any other
// is left alone and Save As offers the same name with ".bmp".
TEST_F(FilesMenusTest, SaveKeepsTheFormatOfTheOpenedFile) {
    const QImage picture = Picture(24, 16, qRgb(40, 160, 90));
    auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(QImageWriter(&buffer, format).write(picture)) << format;
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        PictureFormat kept;  // Unknown: Save As is asked
    } cases[] = {
        {"p.bmp", EncodeBitmap(picture), PictureFormat::Bitmap},
        {"p.png", encoded("png"), PictureFormat::Png},
        {"p.jpg", encoded("jpeg"), PictureFormat::Jpeg},
        {"png named.bmp", encoded("png"), PictureFormat::Png},
        {"bitmap named.png", EncodeBitmap(picture), PictureFormat::Bitmap},
        {"jpeg named.gif", encoded("jpeg"), PictureFormat::Jpeg},
        {"p.gif", test::MakeGif(24, 16, {0xff0000, 0x00ff00}, std::vector<uint8_t>(24 * 16, 1)), PictureFormat::Unknown},
        {"p.ico", encoded("ico"), PictureFormat::Unknown},
        {"p.webp", encoded("webp"), PictureFormat::Unknown},
        {"p.tif", encoded("tiff"), PictureFormat::Unknown},
        {"tiff named.png", encoded("tiff"), PictureFormat::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteAll(path, c.bytes);
        ASSERT_TRUE(w->OpenFileOnCanvas(path, false, true));
        const PictureFormat opened = DetectPictureFileFormat(path);
        DrawBlock();
        ASSERT_EQ(At(8, 8), 0x000000FF);  // far from the file's color, even for JPEG's error
        q.saveRequests.clear();
        q.files = {std::nullopt};  // a Save As is cancelled
        const bool saved = w->mnuSave_Click();
        if (c.kept != PictureFormat::Unknown) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(q.saveRequests.empty());
            EXPECT_EQ(DetectPictureFileFormat(path), c.kept);
            const LoadResult back = LoadPictureFile(path);
            ASSERT_TRUE(back.ok()) << back.message.toStdString();
            ExpectHoldsTheCanvas(back, c.kept);
            continue;
        }
        // Not written: the file keeps its bytes, and Save As offers a bitmap.
        EXPECT_FALSE(saved);
        EXPECT_TRUE(w->doc.Modified);
        EXPECT_EQ(ReadAll(path), c.bytes);
        EXPECT_EQ(DetectPictureFileFormat(path), opened);
        ASSERT_EQ(q.saveRequests.size(), 1u);
        const QString offered = QFileInfo(path).dir().filePath(QFileInfo(path).completeBaseName() + ".bmp");
        EXPECT_EQ(q.saveRequests[0].initialFile, offered);
        EXPECT_EQ(q.saveRequests[0].filterIndex, 1);
        // Taking the offer writes the bitmap beside the file.
        q.files = {offered};
        EXPECT_TRUE(w->mnuSave_Click());
        EXPECT_EQ(ReadAll(path), c.bytes);
        EXPECT_EQ(w->doc.CurrentFile, offered);
        EXPECT_FALSE(w->doc.Modified);
        const LoadResult back = LoadPictureFile(offered);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.format, PictureFormat::Bitmap);
        EXPECT_EQ(back.image, w->picPaint->surface().Image());
        QFile::remove(offered);
    }
}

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
    EXPECT_EQ(LastError().code, 3);
}

}  // namespace qp

namespace qp {
namespace {

// Where Open, Save As and the element picture dialog start: the current
// file's folder, else the last folder used in this run, else the user's
// Pictures folder (home when there is none).
TEST_F(FilesMenusTest, FileDialogsStartInTheCurrentFilesFolderElseTheLastUsedElsePictures) {
    Program().LastDialogFolder.clear();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString fallback = QDir(pictures).exists() ? pictures : QDir::homePath();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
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
    EXPECT_EQ(q.openRequests[2].directory, a);
    // Saved into B: the current file's folder wins over the last used.
    q.files = {QDir(b).filePath(QStringLiteral("b.bmp"))};
    w->mnuSaveAs->trigger();
    EXPECT_EQ(q.saveRequests[0].directory, a);
    q.files = {std::nullopt};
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
    auto caption = [](const QString& f) { return split.match(f).captured(1).trimmed(); };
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
    EXPECT_FALSE(matches(open[0], QStringLiteral("notes.txt")));
    EXPECT_TRUE(matches(save[0], QStringLiteral("PICTURE.BMP")));
}

}  // namespace
}  // namespace qp
