// The editor's status bar: three plain text panels along the bottom edge.
// Panel 1 stretches; panels 2 and 3 are 1000 twips wide at least.
#pragma once

#include <QFrame>
#include <array>

class QLabel;

namespace qp {

class StatusBar : public QFrame {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent);
    // Panels are numbered 1 to 3.
    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::array<QLabel*, 3> panels_{};
};

}  // namespace qp
