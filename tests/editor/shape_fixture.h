// An editor window with helpers that drive its canvas (and the curve
// handles) with real mouse and key events, positions in canvas pixels.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "editor/frmPaint.h"

namespace qp::test {

class ShapesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        w = new frmPaint;
        w->StartUp(QString(), false);
        w->SetWindowSizeTw(7700, 8205);
        QApplication::processEvents();
    }
    void TearDown() override {
        w->doc.Modified = false;
        delete w;
    }

    Surface& Canvas() { return w->picPaint->surface(); }

    // Widget position of a point of a picture box's surface.
    static QPointF At(PictureBox* box, double x, double y) {
        return QPointF(x + box->BorderWidth(), y + box->BorderWidth());
    }
    static void Send(PictureBox* box, QEvent::Type type, double x, double y, Qt::MouseButton button,
                     Qt::MouseButtons held, Qt::KeyboardModifiers mods) {
        const QPointF local = At(box, x, y);
        QMouseEvent e(type, local, box->mapToGlobal(local), button, held, mods);
        QApplication::sendEvent(box, &e);
    }
    void Press(double x, double y, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
        Send(w->picPaint, QEvent::MouseButtonPress, x, y, b, b, mods);
    }
    void MoveTo(double x, double y, Qt::KeyboardModifiers mods = {}, Qt::MouseButtons held = Qt::LeftButton) {
        Send(w->picPaint, QEvent::MouseMove, x, y, Qt::NoButton, held, mods);
    }
    void Release(double x, double y, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
        Send(w->picPaint, QEvent::MouseButtonRelease, x, y, b, Qt::NoButton, mods);
    }
    void Click(double x, double y) {
        Press(x, y);
        Release(x, y);
    }
    // A press, moves along the way and the release where the last move was.
    void Drag(QPoint from, std::initializer_list<QPoint> through, Qt::KeyboardModifiers mods = {}) {
        Press(from.x(), from.y(), mods);
        QPoint last = from;
        for (QPoint p : through) {
            MoveTo(p.x(), p.y(), mods);
            last = p;
        }
        Release(last.x(), last.y(), mods);
    }
    // What the platform sends for a double click: press, release, double
    // click (in place of the second press), release.
    void DoubleClick(double x, double y) {
        Press(x, y);
        Release(x, y);
        Send(w->picPaint, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton, Qt::LeftButton, {});
        Release(x, y);
    }
    void EnterReleased() {
        QKeyEvent e(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w->picPaint, &e);
    }

    frmPaint* w = nullptr;
};

}  // namespace qp::test
