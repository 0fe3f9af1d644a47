// The Text tool: a one-line box typed in place on the canvas and printed
// onto it, and the font command shared by "Fonts" and the tool palette.
//
// The box `txtText` is a child of the canvas; the hidden label `lblTextSize`
// measures its text. A press on the canvas while the box shows moves it
// (the tag "moving" marks that press until the focus change it causes);
// anything else that takes the focus away prints the text.
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "app/mdlGeneral.h"
#include "editor/frmPaint.h"
#include "platform/fonts.h"
#include "platform/ui/questions.h"
#include "platform/units.h"

namespace qp {

namespace {

const QString kMoving = QStringLiteral("moving");

void SetTextColors(QLineEdit* box, Color back, Color text) {
    QPalette pal = box->palette();
    if (back != -1) {
        pal.setColor(QPalette::Base, QColor::fromRgb(ToRgb32(back)));
        pal.setColor(QPalette::Window, QColor::fromRgb(ToRgb32(back)));
    }
    pal.setColor(QPalette::Text, QColor::fromRgb(ToRgb32(text)));
    box->setPalette(pal);
}

int KeyCode(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        default: return e->key();
    }
}

// Forwards the text box's events to the window.
class TextBoxHook : public QObject {
public:
    TextBoxHook(QObject* parent, std::function<bool(QEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override { return fn_(e); }

private:
    std::function<bool(QEvent*)> fn_;
};

}  // namespace

void frmPaint::CreateTextBox() {
    const QFont font = InstalledFont(QStringLiteral("MS Sans Serif"), 9.75);
    txtText = new QLineEdit(picPaint);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setFrame(false);
    // The text shows where it will be printed: at the box's top-left, without
    // the box's inner margin.
    txtText->setTextMargins(-2, -1, 0, 1);
    txtText->setFont(font);
    txtText->setAutoFillBackground(true);
    txtText->hide();
    lblTextSize = new QLabel(picPaint);
    lblTextSize->setObjectName(QStringLiteral("lblTextSize"));
    lblTextSize->setFont(font);
    lblTextSize->setMargin(0);
    lblTextSize->setTextFormat(Qt::PlainText);
    lblTextSize->hide();
    SizeTextBox(QStringLiteral("M"));
    textBoxEvents_ = new TextBoxHook(txtText, [this](QEvent* e) { return TextBoxEvent(e); });
    txtText->installEventFilter(textBoxEvents_);
}

bool frmPaint::TextBoxEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress: {
            const auto* k = static_cast<QKeyEvent*>(e);
            RunReported(0, [&] { txtText_KeyDown(KeyCode(k), PictureBox::ShiftCode(k->modifiers())); });
            return false;  // the box then takes the character
        }
        case QEvent::KeyRelease: {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->isAutoRepeat()) return false;
            RunReported(0, [&] { txtText_KeyUp(KeyCode(k), PictureBox::ShiftCode(k->modifiers())); });
            return true;
        }
        case QEvent::FocusOut: {
            const auto* f = static_cast<QFocusEvent*>(e);
            // A press on the canvas takes the focus before the canvas hears
            // of the press; the focus change is handled after the press,
            // which may be one that moves the box.
            if (f->reason() == Qt::MouseFocusReason && QApplication::focusWidget() == picPaint) {
                textFocusOutPending_ = true;
                return false;
            }
            RunReported(0, [&] { txtText_LostFocus(); });
            return false;
        }
        case QEvent::MouseButtonDblClick:
            RunReported(0, [&] { txtText_DblClick(); });
            return true;
        default: return false;
    }
}

void frmPaint::SizeTextBox(const QString& sample) {
    lblTextSize->setText(txtText->text() + sample);
    lblTextSize->adjustSize();
    txtText->resize(lblTextSize->size());
}

void frmPaint::TextTool_MouseDown(double x, double y) {
    if (TextBoxShown()) {
        txtTextTag = kMoving;
    } else {
        SetTextColors(txtText, BackColor(), doc.ForeColor);
        txtText->setText(QString());
    }
    // Placed in canvas pixels, inside the canvas's border.
    const int b = picPaint->BorderWidth();
    txtText->move(CLng(x) + b, CLng(y) + b);
    txtText->show();
    txtText->raise();
    txtText->setFocus();
}

void frmPaint::txtText_KeyDown(int, int) {
    // Room for one more wide character.
    SizeTextBox(QStringLiteral("M"));
}

void frmPaint::txtText_KeyUp(int keyCode, int) {
    if (keyCode == 13) {
        StampText();
    } else if (keyCode == 27) {
        txtText->hide();  // the text is dropped
    } else {
        SizeTextBox(QStringLiteral("O"));
    }
    if (!TextBoxShown()) picPaint->setFocus();
}

void frmPaint::txtText_LostFocus() {
    const bool moving = txtTextTag == kMoving;
    txtTextTag.clear();
    if (TextBoxShown() && !moving) StampText();
}

void frmPaint::txtText_DblClick() { StampText(); }

void frmPaint::StampText() {
    Surface& canvas = picPaint->surface();
    DrawState& st = canvas.State();
    const int b = picPaint->BorderWidth();
    st.currentX = txtText->x() - b;
    st.currentY = txtText->y() - b;
    st.foreColor = doc.ForeColor;
    canvas.Print(txtText->text());
    picPaint->Refresh();
    txtText->hide();
    SetImageBuffer();
}

// --- the font command -------------------------------------------------------------------

void frmPaint::mnuFonts_Click() {
    RunReported(0, [&] {
        DrawState& st = picPaint->surface().State();
        // The dialog shows the canvas font and the foreground color (the
        // canvas pen holds a preview's XOR color between strokes). A cancel
        // changes nothing.
        const FontChoice start{st.font, doc.ForeColor};
        const std::optional<FontChoice> chosen = Ask().ChooseFont(this, start);
        if (!chosen) return;
        st.font = chosen->font;
        st.foreColor = chosen->color & 0x00FFFFFF;
        txtText->setFont(chosen->font);
        SetTextColors(txtText, -1, chosen->color);
        lblTextSize->setFont(chosen->font);
        SetForeColor(chosen->color);
        SizeTextBox(QStringLiteral("M"));
    });
}

}  // namespace qp
