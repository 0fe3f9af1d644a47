// A shown main editor with the color picker opened for it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <vector>

#include "colorpicker/frmCapt.h"
#include "editor/editor_fixture.h"
#include "elements/TransPicBox.h"
#include "support/scripted_screen.h"

namespace qp::test {

class PickerFixture : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        if (frmCapt* p = frmCapt::Loaded()) delete p;
        EditorFixture::TearDown();
    }

    frmCapt* OpenPicker() {
        picker = frmCapt::Open(w);
        picker->beep = [this] { ++beeps; };
        return picker;
    }
    QString Code(int i) const { return picker->txtColor[i]->text(); }
    void SetColor(Color c) {
        picker->CurrentColor = c;
        picker->UpdateColorCodes();
    }

    // Element n shown with a picture that is red, with a white left half.
    TransPicBox* ShowElement(int n) {
        QImage img(10, 4, QImage::Format_RGB32);
        img.fill(qRgb(255, 0, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) img.setPixel(x, y, qRgb(255, 255, 255));
        w->ShowElement(n, img);
        return w->Element(n);
    }
    frmCapt* picker = nullptr;
    int beeps = 0;
};

}  // namespace qp::test
