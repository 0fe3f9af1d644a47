// The sender window "Sending app": made for one message to the sibling
// program and released after it, never shown. Its text box holds the file
// name that is sent; its hidden "Send" button is the send step.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qp {

class Sender : public QDialog {
public:
    explicit Sender(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;

    // The send step: Text1's text, as message 3, to the sibling's server
    // "Razizur". Nothing is read back and no failure is reported.
    void Command1_Click();
};

}  // namespace qp
