#include "platform/ui/questions.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/surface.h"

namespace qp {

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
    }
    return out;
}

namespace {

class QtQuestions final : public Questions {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& title, MsgIcon icon,
                   MsgButtons buttons) override {
        QMessageBox box(parent);
        box.setText(text);
        box.setWindowTitle(title);
        switch (icon) {
            case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
            case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
            case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
            case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
            case MsgIcon::None: break;
        }
        switch (buttons) {
            case MsgButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
            case MsgButtons::OKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
            case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
            case MsgButtons::YesNoCancel:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
        }
        switch (box.exec()) {
            case QMessageBox::Yes: return AnswerYes;
            case QMessageBox::No: return AnswerNo;
            case QMessageBox::Ok: return AnswerOK;
            default: return AnswerCancel;
        }
    }

    std::optional<QString> OpenFile(QWidget* parent, const FileDialogRequest& req) override {
        QFileDialog dlg(parent, req.title.isEmpty() ? QStringLiteral("Open") : req.title);
        Prepare(dlg, req);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return dlg.selectedFiles().first();
    }

    std::optional<QString> SaveFile(QWidget* parent, const FileDialogRequest& req) override {
        QFileDialog dlg(parent, req.title.isEmpty() ? QStringLiteral("Save As") : req.title);
        Prepare(dlg, req);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!req.defaultExt.isEmpty()) dlg.setDefaultSuffix(req.defaultExt);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return dlg.selectedFiles().first();
    }

    Color ChooseColor(QWidget* parent) override {
        const QColor initial(FromBgr(lastColor_));
        const QColor c = QColorDialog::getColor(initial, parent);
        if (c.isValid()) lastColor_ = ToBgr(c);
        return lastColor_;
    }

    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, parent);
        if (!ok) return std::nullopt;
        return f;
    }

    std::optional<int> ChooseScanSource(QWidget* parent, const QStringList& sources) override {
        bool ok = false;
        const QStringList items = sources.isEmpty() ? QStringList{QStringLiteral("(no scanner found)")} : sources;
        const QString chosen = QInputDialog::getItem(parent, QStringLiteral("Select Source"),
                                                     QStringLiteral("Sources:"), items, 0, false, &ok);
        if (!ok || sources.isEmpty()) return std::nullopt;
        return static_cast<int>(sources.indexOf(chosen));
    }

private:
    static void Prepare(QFileDialog& dlg, const FileDialogRequest& req) {
        const QStringList filters = QtNameFilters(req.filter);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            const int idx = req.filterIndex - 1;
            if (idx >= 0 && idx < filters.size()) dlg.selectNameFilter(filters[idx]);
        }
        if (!req.initialFile.isEmpty()) dlg.selectFile(req.initialFile);
    }
    static QRgb FromBgr(Color c) { return ToRgb32(c); }
    static Color ToBgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

    Color lastColor_ = 0;
};

QtQuestions g_real;
Questions* g_current = &g_real;

}  // namespace

Questions& Ask() { return *g_current; }
void SetQuestions(Questions* q) { g_current = q ? q : &g_real; }

}  // namespace qp
