// Test entry point: one QApplication on the offscreen platform for every test.
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

#include "support/program_folder.h"
#include "support/scripted_clipboard.h"
#include "support/scripted_questions.h"

namespace {

// Gives every test the same starting point whatever ran before it in this
// process (tests run shuffled and repeated): a program folder of its own, so
// no two tests share a file, the pointer parked off the screen, so the first
// pointer move of a test is never swallowed as "no move", and no mouse button
// left held by an earlier test's unmatched press.
class FreshStartPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        folder_.emplace();
        clipboard_.emplace();
        if (!folder_->isValid()) ADD_FAILURE() << "cannot make a temporary program folder";
        ReleaseHeldButtons();
        QCursor::setPos(-1000, -1000);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        clipboard_.reset();
        folder_.reset();
    }

private:
    // A press whose release never came (a pop-up menu opened by the press
    // takes it) leaves the button down for the application as well as for
    // QTest; a later pointer move would then be a drag. Each held button is
    // released on a window of its own before the next test starts.
    static void ReleaseHeldButtons() {
        const Qt::MouseButtons held = QGuiApplication::mouseButtons() | QTestPrivate::qtestMouseButtons;
        if (held != Qt::NoButton) {
            QWidget sink;
            sink.setGeometry(-2000, -2000, 8, 8);
            sink.show();
            QTestPrivate::qtestMouseButtons = held;
            for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
                if (held.testFlag(b)) QTest::mouseRelease(&sink, b, {}, QPoint(1, 1));
        }
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
    }

    std::optional<qp::test::TestProgramFolder> folder_;
    // An empty clipboard of the test's own: nothing copied by one test is
    // seen by the next, and the desktop's clipboard is never touched.
    std::optional<qp::test::ScriptedClipboard> clipboard_;
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Leak-checked runs: libdbus (xcb sessions) and the Wayland client library
// (the wayland session's run) keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libwayland-client.so\n"; }
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStartPerTest);
    // A test that does not script its questions gets a failure, never a
    // dialog waiting forever for an answer.
    qp::test::ScriptedQuestions unscripted;
    return RUN_ALL_TESTS();
}
