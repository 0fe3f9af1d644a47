#include "capture/Sender.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/mdlGeneral.h"
#include "platform/siblinglink.h"

namespace qp {

namespace {
constexpr uint32_t kPictureWaiting = 3;  // dwData: the named file holds the picture
}

Sender::Sender(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Sending app"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Enter text to send:"), this);
    Text1 = new QLineEdit(QStringLiteral("Captured.bmp"), this);
    Command1 = new QPushButton(QStringLiteral("Send"), this);
    Command1->hide();
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    layout->addWidget(Command1);
    connect(Command1, &QPushButton::clicked, this, &Sender::Command1_Click);
}

void Sender::Command1_Click() {
    const QString text = Text1->text();
    if (text.isEmpty()) return;
    // The sibling reads the name in its ANSI code page; the names sent are ASCII.
    if (!Sibling().Send(QStringLiteral("Razizur"), SiblingMessage(kPictureWaiting, text.toLocal8Bit()))) {
        const QString why = Sibling().Problem();
        if (!why.isEmpty()) ReportError(0, why);
    }
}

}  // namespace qp
