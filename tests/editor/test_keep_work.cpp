// Commands that put another picture on the canvas (New, Open, a dropped file,
// a desktop capture) over a changed picture: the save question comes first,
// and a save that did not happen stops the command as Cancel does.
#include <QAction>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

#include "capture/frmCapture.h"
#include "editor/editor_fixture.h"
#include "files/picturefile.h"
#include "history/ImageHistory.h"
#include "support/scripted_questions.h"
#include "support/scripted_screen.h"

namespace qp::test {
namespace {

QImage Filled(int w, int h, QRgb color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

const QString kSaveQuestion = QStringLiteral("Do you want to save the changes?");

}  // namespace

// The members below live for the whole test body, while Renew swaps the editor under them. The
// scripted answers and recorded requests in q therefore carry over from one round to the next and
// have to be reset by hand.
class KeepWorkTest : public EditorFixture {
protected:
    void TearDown() override {
        // A capture form that a failed round left loaded is deleted before the editor goes, so the
        // next round cannot find it through Loaded().
        if (frmCapture* o = frmCapture::Loaded()) delete o;
        EditorFixture::TearDown();
    }
    // Gives each round a fresh editor inside one test body. The pair stays balanced, because gtest
    // ran SetUp before the body and runs TearDown after it.
    void Renew() {
        TearDown();
        SetUp();
    }

    QTemporaryDir dir;
    ScriptedQuestions q;
    ScriptedScreen screen{Filled(200, 150, qRgb(0, 200, 0))};
};

TEST_F(KeepWorkTest, AChangedPictureIsReplacedOnlyAfterItWasSaved) {
    const QString other = dir.filePath(QStringLiteral("other.bmp"));
    // A blue picture of 20 by 10 pixels, unlike the drawn canvas in size and color, so the final
    // inequality check can tell a replacement from the old drawing.
    ASSERT_TRUE(SaveBitmapFile(Filled(20, 10, qRgb(0, 0, 255)), other).ok);
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(other)});

    const struct {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"New", [this] { w->mnuNew->trigger(); }},
        {"Open", [this] { w->mnuOpen->trigger(); }},
        {"a dropped file", [&] { w->picPaint_OLEDragDrop(&dropped); }},
        {"Crop From Desktop",
         [this] {
             // The form must be loaded even in the rounds that end as Kept, so the save question
             // may not stop this command before the capture starts. The two presses give opposite
             // corners of the area, and the posted deletions are delivered by hand because no
             // event loop runs here.
             w->mnuCropSkerrow->trigger();
             frmCapture* o = frmCapture::Loaded();
             ASSERT_NE(o, nullptr);
             o->Form_MouseDown(1, 10, 10);
             o->Form_MouseDown(1, 60, 40);
             QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
    };
    enum class Ending { Kept, Replaced };
    const struct {
        const char* name;
        QString currentFile;           // where Save writes; empty: Save As asks
        // One answer per message box, in order. The failing save needs two: Yes to the question,
        // then OK to the error message.
        std::deque<int> answers;
        std::optional<QString> saveAs;  // the Save As dialog's answer
        Ending ending;
    } answers[] = {
        {"Yes, Save As cancelled", QString(), {AnswerYes}, std::nullopt, Ending::Kept},
        {"Yes, the save fails", dir.filePath(QStringLiteral("no such folder/kept.bmp")), {AnswerYes, AnswerOK},
         std::nullopt, Ending::Kept},
        {"Cancel", dir.filePath(QStringLiteral("kept.bmp")), {AnswerCancel}, std::nullopt, Ending::Kept},
        {"Yes, saved by Save As", QString(), {AnswerYes}, dir.filePath(QStringLiteral("saved.bmp")),
         Ending::Replaced},
    };
    for (const auto& command : commands) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(command.name) + ", " + answer.name);
            Renew();
            ChooseTool(4);
            QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(5, 5));
            QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(9, 7));
            const QImage drawn = Canvas().Snapshot();
            // Two pencil clicks make two recordings, so a kept picture can be told by its history
            // position as well as its pixels.
            ASSERT_EQ(w->History().BufferPos(), 2);
            w->doc.CurrentFile = answer.currentFile;
            q.messages.clear();
            q.saveRequests.clear();
            q.openRequests.clear();
            q.answers = answer.answers;
            // Save As first when it is asked, then the Open dialog.
            q.files.clear();
            if (answer.currentFile.isEmpty()) q.files.push_back(answer.saveAs);
            q.files.push_back(other);

            command.run();

            ASSERT_FALSE(q.messages.empty());
            EXPECT_EQ(q.messages[0].text, kSaveQuestion);
            // An answer left over would mean that an expected message box never came up.
            EXPECT_TRUE(q.answers.empty());
            if (answer.ending == Ending::Kept) {
                EXPECT_EQ(Canvas().Snapshot(), drawn);
                EXPECT_EQ(w->History().BufferPos(), 2);
                EXPECT_TRUE(w->mnuUndo->isEnabled());
                EXPECT_TRUE(w->doc.Modified);
                EXPECT_EQ(w->doc.CurrentFile, answer.currentFile);
                EXPECT_EQ(w->doc.ToolMode, 4);
                EXPECT_TRUE(q.openRequests.empty()) << "no file dialog after the question";
                // Only the row with the failing save has two answers, so the error text is checked
                // there alone.
                if (answer.answers.size() == 2) {
                    EXPECT_EQ(q.messages.back().text, QStringLiteral("Cannot write to the disk."));
                }
            } else {
                // Saved first, then replaced.
                EXPECT_EQ(LoadPictureFile(*answer.saveAs).image, drawn);
                EXPECT_NE(Canvas().Snapshot(), drawn);
                EXPECT_FALSE(w->mnuUndo->isEnabled());
                // Each round draws the same picture, so a file left from an earlier command would
                // satisfy the load check even if the next command saved nothing.
                QFile::remove(*answer.saveAs);
            }
        }
    }
}

}  // namespace qp::test
