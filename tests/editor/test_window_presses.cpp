// Presses belong to the control they land on: only the window's background
// and its panels pop up the Edit menu or start a drag.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <vector>

#include "editor/StatusBar.h"
#include "editor_fixture.h"
#include "support/scripted_questions.h"

namespace qp {
namespace {

// Counts the presses and releases that reach the watched widgets.
class PressRecorder : public QObject {
public:
    // The filters need no removal by hand: Qt drops a filter when the filtering object is
    // destroyed, so a recorder declared inside a loop body watches for that round alone.
    explicit PressRecorder(std::initializer_list<QWidget*> watched) {
        for (QWidget* w : watched) w->installEventFilter(this);
    }
    // Watches without interfering: returning false lets the event go on to the widget, so the
    // press keeps its normal effect. A press that a child control ignores is passed on by Qt to
    // its parent, and then shows up here under the parent's name.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)
            seen.push_back(o->objectName());
        return false;
    }
    // Object names in order of arrival; a press and its release add one entry each.
    std::vector<QString> seen;
};

class WindowPressesTest : public test::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        w->show();
        w->SetCanvasSizeTw(20000, 20000);  // both scroll bars and the corner show
        w->Form_Resize();
        QApplication::processEvents();
    }
    // The fourth argument is the button that changes, the last one the buttons held afterwards,
    // hence none for the release.
    void Click(QWidget* target, Qt::MouseButton b) {
        const QPoint at(target->width() / 2, target->height() / 2);
        SendMouse(target, QEvent::MouseButtonPress, at, b, b);
        SendMouse(target, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
    }
};

TEST_F(WindowPressesTest, RightAndLeftPressesOnAControlReachOnlyThatControl) {
    test::ScriptedQuestions q;
    ASSERT_TRUE(w->hscPaint->isVisible());
    ASSERT_TRUE(w->fraScroll->isVisible());
    struct Case {
        const char* name;
        QWidget* control;
    };
    const Case cases[] = {
        {"tool button (Text not pressed)", w->optTools[3]},
        {"tool button Select Area", w->optTools[0]},
        {"status bar", w->sta},
        {"status bar panel", w->sta->findChild<QLabel*>(QStringLiteral("staPanel2"))},
        {"Fit to Picture", w->Command2},
        {"Toggle Keep on Top", w->Check1},
        {"color swatch", w->lblColor[7]},
        {"foreground swatch", w->lblForeColor},
        {"fill swatch", w->lblFillColor},
        {"vertical scroll bar", w->vscPaint},
        {"horizontal scroll bar", w->hscPaint},
        {"scroll bar corner", w->fraScroll},
        {"resize handle", w->picPaintResize[2]},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.control, nullptr) << c.name;
        for (Qt::MouseButton b : {Qt::RightButton, Qt::LeftButton}) {
            // Built anew for each button, so no entry carries over and a failure names the button
            // that caused it.
            PressRecorder recorder{w, w->client, w->fraTools, w->fraColor, w->label3};
            Click(c.control, b);
            // The message is evaluated when the expectation fails, that is when seen holds a name,
            // so front() is not reached on an empty vector.
            EXPECT_TRUE(recorder.seen.empty())
                << c.name << (b == Qt::RightButton ? " right: " : " left: ") << recorder.seen.front().toStdString();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.name;
            ClosePopup();
        }
    }
    EXPECT_EQ(q.fontDialogs, 0);
    // Select Area comes after the Text button in the table, so its left click decides the final
    // tool.
    EXPECT_EQ(w->doc.ToolMode, 0);
}

TEST_F(WindowPressesTest, TheBackgroundAndThePanelsPopUpTheEditMenu) {
    // A canvas this small leaves part of the client area bare, which gives the search below a spot
    // to find.
    w->SetCanvasSizeTw(3000, 3000);
    w->Form_Resize();
    QApplication::processEvents();
    for (QWidget* area : {static_cast<QWidget*>(w->client), static_cast<QWidget*>(w->fraTools),
                          static_cast<QWidget*>(w->fraColor)}) {
        // A point of the area itself, clear of its controls.
        QPoint at;
        // Scans upwards from the bottom row. As x starts at 1, a found point can't be (0, 0), the
        // one value that isNull() reports as nothing found yet.
        for (int y = area->height() - 2; y > 0 && at.isNull(); --y)
            for (int x = 1; x < area->width() - 1; ++x)
                if (!area->childAt(x, y)) {
                    at = QPoint(x, y);
                    break;
                }
        ASSERT_FALSE(at.isNull()) << area->objectName().toStdString();
        SendMouse(area, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        SendMouse(area, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(QApplication::activePopupWidget(), w->mnuEdit) << area->objectName().toStdString();
        // A menu left open would satisfy the check for the next area without its press doing
        // anything.
        ClosePopup();
    }
}

}  // namespace
}  // namespace qp
