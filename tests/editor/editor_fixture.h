// A shown editor window driven by real mouse events, with helpers to press
// palette controls and to read the canvas's pixels.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>
#include <utility>

#include "editor/frmPaint.h"
#include "platform/ui/twips.h"

namespace qp::test {

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        w = new frmPaint;
        w->StartUp(QString(), false);
        w->SetWindowSizeTw(7700, 8205);
        QApplication::processEvents();
    }
    void TearDown() override {
        ClosePopup();
        w->doc.Modified = false;
        Program().CurrentElement = 0;
        delete w;
    }

    Surface& Canvas() { return w->picPaint->surface(); }
    // Canvas pixel -> widget position (inside the canvas's border).
    QPoint At(int x, int y) const {
        const int b = w->picPaint->BorderWidth();
        return QPoint(x + b, y + b);
    }

    // Chooses a tool the way the user does: a click on its button.
    void ChooseTool(int tool) {
        QTest::mouseClick(w->optTools[tool], Qt::LeftButton);
        ClosePopup();
    }
    // A press on a frame at a point given in twips (whole pixels).
    static QPoint TwPoint(int xTw, int yTw) { return QPoint(xTw / kTwipsPerPixel, yTw / kTwipsPerPixel); }

    // Sends a mouse event with an exact set of held buttons.
    void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                   Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }

    static void ClosePopup() {
        while (QWidget* p = QApplication::activePopupWidget()) p->close();
    }

    // Canvas pixels that differ from the background color.
    std::set<std::pair<int, int>> Marked() {
        std::set<std::pair<int, int>> out;
        const Surface& s = Canvas();
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x)
                if (s.Point(x, y) != s.BackColor()) out.insert({x, y});
        return out;
    }
    static QRect Bounds(const std::set<std::pair<int, int>>& pts) {
        QRect r;
        for (auto [x, y] : pts) r |= QRect(x, y, 1, 1);
        return r;
    }

    frmPaint* w = nullptr;
};

}  // namespace qp::test
