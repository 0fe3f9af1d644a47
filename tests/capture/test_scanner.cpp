// File > Import > Scanner with SANE's own "test" backend: its virtual pages
// really travel through SANE, the clipboard, "temp.bmp" and the questions.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "app/mdlGeneral.h"
#include "capture/ezTwain.h"
#include "editor/editor_fixture.h"
#include "editor/StatusBar.h"
#include "elements/TransPicBox.h"
#include "platform/clipboard.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "selection/clipboardpicture.h"
#include "support/scripted_questions.h"

#include <QPushButton>

namespace qp::test {
namespace {

// SANE reads its configuration folder once per process, so each test
// process has one folder of its own, and each test writes into it the
// backends and the test backend's settings it wants.
class SaneTestConfig {
public:
    // The one instance is made on the first call, which also sets the environment variable. A test
    // therefore has to call Get().Write before its first Scan.
    static SaneTestConfig& Get() {
        static SaneTestConfig config;
        return config;
    }
    // dll.conf with the "test" backend (or none), test.conf with lines.
    void Write(bool withTestBackend, const QStringList& testConf) {
        // dll.conf names the backends to load, one on a line. An empty file names none, so no
        // device is found.
        WriteText(QStringLiteral("dll.conf"), withTestBackend ? QStringLiteral("test\n") : QString());
        WriteText(QStringLiteral("test.conf"), testConf.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

private:
    // dir_ is already constructed when this body runs, so its path is valid here. The variable
    // then stays set for the rest of the process.
    SaneTestConfig() { qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir_.path())); }
    void WriteText(const QString& name, const QString& text) {
        QFile f(dir_.filePath(name));
        // Truncate matters because tests rewrite the same files: a shorter configuration must not
        // keep the tail of a longer one. ASSERT_TRUE returns from this function only; the calling
        // test goes on with the failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QTemporaryDir dir_;
};

// A page of 80 x 100 mm in the given mode, picture and resolution.
QStringList Page(const char* picture, int dpi = 50, const char* mode = "Color") {
    // The lines are returned as a list so that a test can append more settings.
    // EveryKindOfPageComesOutInItsColors appends a second depth line and counts on the later one
    // taking effect.
    return {QStringLiteral("number_of_devices 2"), QStringLiteral("mode %1").arg(mode),
            QStringLiteral("depth 8"), QStringLiteral("resolution %1").arg(dpi),
            QStringLiteral("test-picture \"%1\"").arg(picture), QStringLiteral("br_x 80.0"),
            QStringLiteral("br_y 100.0")};
}

// The size SANE's test backend gives 80 x 100 mm at dpi.
QSize PageSize(int dpi) {
    // The casts cut off the fraction and do not round: at 50 dpi, 157.48 x 196.85 becomes 157 x
    // 196, and at 25 dpi, 78.74 x 98.43 becomes 78 x 98.
    return QSize(static_cast<int>(80 / 25.4 * dpi), static_cast<int>(100 / 25.4 * dpi));
}

const QString kTitle = QStringLiteral("Quillet Photo");
// Shown when a scan fails or is cancelled midway. kUnpasted belongs to the opposite case: the scan
// worked, but the answers left it on the clipboard.
const QString kNoImage = QStringLiteral("No image was acquired or transfer to the clipboard failed.");
const QString kUnpasted = QStringLiteral("The Scanned Image is in the Clipboard, unpasted");

// A test writes the SANE settings, fills q with the answers in the order the questions will come,
// calls Scan, and then compares what was asked and what became of canvas, clipboard and temp.bmp.
class ScannerTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // The flag belongs to the program and not to the window, so it is reset on both sides of a
        // test to keep one test from affecting the next.
        Program().ScanAcquired = false;
        ClearLastError();
    }
    void TearDown() override {
        Program().ScanAcquired = false;
        EditorFixture::TearDown();
    }
    // Returns only when the whole import is over, questions included, so results can be checked
    // right after it.
    void Scan() { w->mnuScanner->trigger(); }
    QStringList Texts() const {
        QStringList out;
        for (const AskedMessage& m : q.messages) out << m.text;
        return out;
    }
    // Forces the alpha bits to opaque before comparing, so only the color counts. An image without
    // pixels passes, which is why the tests check the size as well.
    static bool AllOf(const QImage& img, QRgb color) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) | 0xff000000u) != color) return false;
        return true;
    }

    ScriptedQuestions q;
};

TEST_F(ScannerTest, APageTakenAsNewBecomesTheCanvasWithAFreshHistory) {
    SaneTestConfig::Get().Write(true, Page("Solid black"));
    // Gives the old picture a change and an undo step. Without them, the empty history and the
    // cleared flag checked below would prove nothing, and the save question would not come.
    Canvas().PSet(3, 3, 0x0000FF);
    w->SetImageBuffer();
    ASSERT_TRUE(w->mnuUndo->isEnabled());
    q.scanSources = {std::nullopt};   // the source dialog cancelled: the default device scans
    q.answers = {AnswerYes, AnswerNo};  // Add as New; New's own save question: No
    Scan();

    ASSERT_EQ(q.scanSourceLists.size(), 1u);
    ASSERT_EQ(q.scanSourceLists[0].size(), 2);  // the backend's two virtual devices
    EXPECT_NE(q.scanSourceLists[0][0], q.scanSourceLists[0][1]);
    EXPECT_EQ(Texts(), (QStringList{"Do you want to Add as New?", "Do you want to save the changes?"}));
    EXPECT_EQ(q.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(q.messages[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(q.messages[0].title, kTitle);
    const QSize page = PageSize(50);
    EXPECT_EQ(QSize(Canvas().Width(), Canvas().Height()), page);
    EXPECT_TRUE(AllOf(Canvas().Image(), 0xff000000u));
    EXPECT_FALSE(w->mnuUndo->isEnabled());
    EXPECT_FALSE(w->doc.Modified);
    // The new document takes temp.bmp, which the scan was written to, as its current file.
    EXPECT_EQ(w->doc.CurrentFile, QFileInfo(TempFile()).absoluteFilePath());
    const LoadResult saved = LoadPictureFile(TempFile());
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.image.size(), page);
    // The clipboard keeps the scan.
    const LoadResult clip = ReadClipboardBitmap();
    ASSERT_TRUE(clip.ok());
    EXPECT_EQ(clip.image.size(), page);
    EXPECT_FALSE(Program().ScanAcquired);
}

TEST_F(ScannerTest, APageTakenAsAnElementThroughTheClipboard) {
    SaneTestConfig::Get().Write(true, Page("Solid white", 25));
    // Choices count from 0, so 1 is the second of the two devices.
    q.scanSources = {1};                // the second device
    q.answers = {AnswerNo, AnswerYes};  // not as new; to the transparent clipboard
    // A deep copy that shares no pixels with the canvas, to show later that the scan went into an
    // element and left the canvas alone.
    const QImage before = Canvas().Image().copy();
    Scan();
    EXPECT_EQ(Texts(), (QStringList{"Do you want to Add as New?", "Do you want to Add to Transparent Clipboard?"}));
    // 0 stands for no current element, so any other value shows that one was made.
    ASSERT_NE(Program().CurrentElement, 0);
    const TransPicBox* e = w->Element(Program().CurrentElement);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Picture().size(), PageSize(25));
    EXPECT_TRUE(AllOf(e->Picture(), 0xffffffffu));
    EXPECT_EQ(Canvas().Image(), before);
    EXPECT_TRUE(w->doc.CurrentFile.isEmpty());
}

TEST_F(ScannerTest, AnswersThatLeaveTheScanOnTheClipboard) {
    SaneTestConfig::Get().Write(true, Page("Solid white", 25));
    // Each list of answers ends with an OK for the closing kUnpasted message. The three cases are
    // the ways through the two questions that place the scan nowhere.
    const struct {
        const char* name;
        std::deque<int> answers;
        QStringList asked;
    } cases[] = {
        {"Cancel", {AnswerCancel, AnswerOK}, {"Do you want to Add as New?", kUnpasted}},
        {"No, then No", {AnswerNo, AnswerNo, AnswerOK},
         {"Do you want to Add as New?", "Do you want to Add to Transparent Clipboard?", kUnpasted}},
        {"No, then Cancel", {AnswerNo, AnswerCancel, AnswerOK},
         {"Do you want to Add as New?", "Do you want to Add to Transparent Clipboard?", kUnpasted}},
    };
    const QImage before = Canvas().Image().copy();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One window serves all the cases, so the recorded messages are cleared and the script is
        // refilled for each.
        q.messages.clear();
        q.scanSources = {std::nullopt};
        q.answers = c.answers;
        Scan();
        EXPECT_EQ(Texts(), c.asked);
        EXPECT_EQ(Program().CurrentElement, 0);
        EXPECT_EQ(Canvas().Image(), before);
        const LoadResult clip = ReadClipboardBitmap();
        ASSERT_TRUE(clip.ok());
        EXPECT_EQ(clip.image.size(), PageSize(25));
    }
}

// "Add as New" over a changed picture: a Yes to the save question whose save
// does not happen keeps the picture and its history, as Cancel does; the
// scan stays on the clipboard.
TEST_F(ScannerTest, AddAsNewKeepsAChangedPictureThatWasNotSaved) {
    SaneTestConfig::Get().Write(true, Page("Solid black", 25));
    QTemporaryDir dir;
    // The first Yes is for Add as New, the next answer for the save question. The failing save
    // needs one OK more than the others, for its disk error message.
    const struct {
        const char* name;
        QString currentFile;
        std::deque<int> answers;
        QStringList asked;
    } cases[] = {
        {"Yes, Save As cancelled", QString(), {AnswerYes, AnswerYes, AnswerOK},
         {"Do you want to Add as New?", "Do you want to save the changes?", kUnpasted}},
        {"Yes, the save fails", dir.filePath(QStringLiteral("no such folder/p.bmp")),
         {AnswerYes, AnswerYes, AnswerOK, AnswerOK},
         {"Do you want to Add as New?", "Do you want to save the changes?", "Cannot write to the disk.", kUnpasted}},
        {"Cancel", dir.filePath(QStringLiteral("p.bmp")), {AnswerYes, AnswerCancel, AnswerOK},
         {"Do you want to Add as New?", "Do you want to save the changes?", kUnpasted}},
    };
    Canvas().PSet(3, 3, 0x0000FF);
    w->SetImageBuffer();
    // One picture serves all three cases. Since none of them may change it, it is drawn once and
    // compared after each scan.
    const QImage drawn = Canvas().Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The current file decides how the save goes: an empty name leads to Save As, which is
        // cancelled, while a path in a folder that does not exist makes the writing fail.
        w->doc.CurrentFile = c.currentFile;
        q.messages.clear();
        q.scanSources = {std::nullopt};
        q.answers = c.answers;
        q.files = {std::nullopt};  // Save As, when asked, is cancelled
        Scan();
        EXPECT_EQ(Texts(), c.asked);
        EXPECT_EQ(Canvas().Snapshot(), drawn);
        EXPECT_TRUE(w->mnuUndo->isEnabled());
        EXPECT_TRUE(w->doc.Modified);
        EXPECT_EQ(w->doc.CurrentFile, c.currentFile);
        const LoadResult clip = ReadClipboardBitmap();
        ASSERT_TRUE(clip.ok());
        EXPECT_EQ(clip.image.size(), PageSize(25));
    }
}

TEST_F(ScannerTest, NoDeviceSaysSoOnceAndScansNothing) {
    SaneTestConfig::Get().Write(false, {});
    Canvas().PSet(2, 2, 0x00FF00);
    const QImage before = Canvas().Image().copy();
    // A small picture put on the clipboard beforehand. Its formats must be the same after the
    // failed import, which would not show if the clipboard had been empty.
    QImage held(3, 2, QImage::Format_RGB32);
    held.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(PlaceBitmapOnClipboard(held, nullptr));
    const QStringList formats = Clipboard().Formats();
    q.answers = {AnswerOK};
    Scan();
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, QStringLiteral("No scanner was found."));
    EXPECT_EQ(q.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(q.messages[0].buttons, MsgButtons::OK);
    EXPECT_TRUE(q.scanSourceLists.empty()) << "no source to choose";
    EXPECT_EQ(Canvas().Image(), before);
    EXPECT_FALSE(QFileInfo::exists(TempFile()));
    EXPECT_EQ(Clipboard().Formats(), formats) << "the clipboard keeps what it held";
    EXPECT_EQ(w->sta->PanelText(1).contains(QStringLiteral("Scanning")), false);
    EXPECT_FALSE(Program().ScanAcquired);
}

TEST_F(ScannerTest, ADeviceThatFailsMidScanChangesNothing) {
    // The backend's read then reports an input/output error, as a scanner
    // unplugged while its page comes in.
    QStringList conf = Page("Solid black");
    // Appended to a page that is otherwise valid, so the device is found and can be chosen, and
    // the failure comes only while reading.
    conf << QStringLiteral("read-status-code \"SANE_STATUS_IO_ERROR\"");
    SaneTestConfig::Get().Write(true, conf);
    const QImage before = Canvas().Image().copy();
    q.scanSources = {std::nullopt};
    q.answers = {AnswerOK};
    Scan();
    // A single message means that Add as New was not asked: a page that broke off is not offered
    // at all.
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, kNoImage);
    EXPECT_EQ(Canvas().Image(), before);
    EXPECT_FALSE(QFileInfo::exists(TempFile()));
    // As with the hand-off, the reason is kept as a description with no error number.
    EXPECT_EQ(LastError().code, 0);
    EXPECT_FALSE(LastError().description.isEmpty());
}

TEST_F(ScannerTest, TwoScansInARowOverwriteTempBmp) {
    SaneTestConfig::Get().Write(true, Page("Solid black", 50));
    // One cancelled source choice for each of the two scans. The answers below serve the first
    // scan only: Cancel for Add as New, then OK for kUnpasted.
    q.scanSources = {std::nullopt, std::nullopt};
    q.answers = {AnswerCancel, AnswerOK};
    Scan();
    ASSERT_TRUE(LoadPictureFile(TempFile()).ok());
    EXPECT_EQ(LoadPictureFile(TempFile()).image.size(), PageSize(50));

    // The second page is smaller and of the other color, 78 x 98 white after 157 x 196 black, so
    // anything left of the first would show in the size or the pixels.
    SaneTestConfig::Get().Write(true, Page("Solid white", 25));
    // One answer is enough: the first scan was not taken, so the canvas is unchanged and no save
    // question comes.
    q.answers = {AnswerYes};
    Scan();
    const LoadResult second = LoadPictureFile(TempFile());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.image.size(), PageSize(25));
    EXPECT_TRUE(AllOf(second.image, 0xffffffffu));
    EXPECT_EQ(QSize(Canvas().Width(), Canvas().Height()), PageSize(25));
    EXPECT_TRUE(AllOf(Canvas().Image(), 0xffffffffu));
}

TEST_F(ScannerTest, AScanLargerThanTheScreenAsksTheResizeQuestion) {
    SaneTestConfig::Get().Write(true, Page("Solid black", 300, "Gray"));
    const QSize page = PageSize(300);
    // Makes sure the page really is too large for the screen of this run, at 15 units to a pixel:
    // 944 x 1181 pixels give 14160 x 17715. If neither side reached the screen's, the question
    // would not be due.
    ASSERT_TRUE(page.width() * 15 >= w->ScreenWidthTw() || page.height() * 15 >= w->ScreenHeightTw());
    q.scanSources = {std::nullopt};
    q.answers = {AnswerYes, AnswerYes};  // Add as New; resize it
    Scan();
    ASSERT_EQ(q.messages.size(), 2u);
    EXPECT_EQ(q.messages[1].text, QStringLiteral("This picture is larger than the Screen. \r\nDo you want to Resize it?"));
    EXPECT_LT(w->CanvasHeightTw(), w->ScreenHeightTw());
    EXPECT_LT(w->CanvasWidthTw(), w->ScreenWidthTw());
}

TEST_F(ScannerTest, ASlowScanCanBeCancelledFromItsWindow) {
    // Every read of the backend waits 20 ms and returns at most 64 bytes:
    // the page takes minutes unless cancelled.
    QStringList conf = Page("Solid black", 100);
    // At 100 dpi the page has 314 x 393 pixels of 3 bytes, or 370206 bytes. In pieces of 64 that
    // makes 5785 reads of 20 ms each, nearly two minutes.
    conf << QStringLiteral("read-limit true") << QStringLiteral("read-limit-size 64")
         << QStringLiteral("read-delay true") << QStringLiteral("read-delay-duration 20000");
    SaneTestConfig::Get().Write(true, conf);
    q.scanSources = {std::nullopt};
    q.answers = {AnswerOK};
    bool sawProgress = false;
    // Scan does not return before the scan ends, so the cancelling has to come from a timer that
    // fires while the scan lets events through.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Looked up anew at each tick, because the window may not be there or not be visible yet;
        // the next tick then tries again.
        auto* scanner = w->findChild<ezTwain*>();
        if (!scanner || !scanner->isVisible()) return;
        if (w->sta->PanelText(1).startsWith(QStringLiteral("Scanning..."))) sawProgress = true;
        // Clicks only once the progress text has been seen, so the cancel falls into a running
        // scan and not before its start.
        if (sawProgress) scanner->cmdCancel->click();
    });
    poll.start();
    Scan();
    poll.stop();
    EXPECT_TRUE(sawProgress);
    ASSERT_EQ(q.messages.size(), 1u);
    EXPECT_EQ(q.messages[0].text, kNoImage);
    EXPECT_FALSE(QFileInfo::exists(TempFile()));
    // The progress text must be gone from the status bar after a cancel too.
    EXPECT_TRUE(w->sta->PanelText(1).isEmpty());
}

TEST_F(ScannerTest, EveryKindOfPageComesOutInItsColors) {
    // Gray at 1, 8 and 16 bits, color at 8 and 16 bits, and a three-pass
    // color scanner sending red, green and blue frames.
    struct Case {
        const char* mode;
        const char* depth;
        const char* picture;
        bool threePass;
        QRgb color;
    };
    // Solid pages have one known color at every depth. Both ends are tried at 1 bit gray and 16
    // bit color, so swapped black and white or badly reduced samples would show.
    const Case cases[] = {
        {"Gray", "1", "Solid black", false, 0xff000000u},  {"Gray", "1", "Solid white", false, 0xffffffffu},
        {"Gray", "8", "Solid white", false, 0xffffffffu},  {"Gray", "16", "Solid white", false, 0xffffffffu},
        {"Color", "16", "Solid white", false, 0xffffffffu}, {"Color", "16", "Solid black", false, 0xff000000u},
        {"Color", "8", "Solid white", true, 0xffffffffu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.depth << " bits, " << c.picture
                                        << (c.threePass ? ", three passes" : ""));
        QStringList conf = Page(c.picture, 50, c.mode);
        // This depth comes after the "depth 8" that Page has already put in the list.
        conf << QStringLiteral("depth %1").arg(QLatin1String(c.depth))
             << QStringLiteral("three-pass %1").arg(c.threePass ? "true" : "false");
        SaneTestConfig::Get().Write(true, conf);
        q.messages.clear();
        q.scanSources = {std::nullopt};
        q.answers = {AnswerYes};
        // Without this, a document left modified could bring up the save question, for which the
        // script has no answer. The check of the texts below allows Add as New alone.
        w->doc.Modified = false;
        Scan();
        ASSERT_EQ(Texts(), QStringList{"Do you want to Add as New?"});
        EXPECT_EQ(QSize(Canvas().Width(), Canvas().Height()), PageSize(50));
        EXPECT_TRUE(AllOf(Canvas().Image(), c.color));
    }
}

TEST_F(ScannerTest, AColorPatternKeepsItsPrimaries) {
    SaneTestConfig::Get().Write(true, Page("Color pattern"));
    q.scanSources = {std::nullopt};
    q.answers = {AnswerYes};
    Scan();
    const QImage img = Canvas().Image();
    ASSERT_EQ(img.size(), PageSize(50));
    // Each flag is set by a single pixel of the exact primary somewhere on the page. The place of
    // the colors in the pattern is not checked.
    bool red = false, green = false, blue = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // The alpha bits are set so that the comparison with opaque constants depends on the
            // color alone.
            const QRgb p = img.pixel(x, y) | 0xff000000u;
            red |= p == 0xffff0000u;
            green |= p == 0xff00ff00u;
            blue |= p == 0xff0000ffu;
        }
    EXPECT_TRUE(red && green && blue);
    const LoadResult saved = LoadPictureFile(TempFile());
    ASSERT_TRUE(saved.ok());
    // Both sides are brought to one format first, since QImage's comparison also looks at the
    // format and the loaded file may use another than the canvas.
    EXPECT_EQ(saved.image.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace qp::test
