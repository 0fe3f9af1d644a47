// A main editor with the color picker opened for it, a scripted screen and
// a record of the see-through colors handed to the elements.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <vector>

#include "colorpicker/frmCapt.h"
#include "editor/editor_fixture.h"
#include "support/scripted_screen.h"

namespace qp::test {

class PickerFixture : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        MaskColorTarget() = [this](int element, Color c) { handed.push_back({element, c}); };
    }
    void TearDown() override {
        if (frmCapt* p = frmCapt::Loaded()) delete p;
        MaskColorTarget() = nullptr;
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

    struct HandOff {
        int element;
        Color color;
    };
    std::vector<HandOff> handed;
    frmCapt* picker = nullptr;
    int beeps = 0;
};

}  // namespace qp::test
