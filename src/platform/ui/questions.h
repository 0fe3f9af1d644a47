// Every question and dialog the program puts to the user goes through this
// interface, so tests can answer by script. The real implementation uses
// Qt's dialogs; nothing else in the program calls QMessageBox, QFileDialog,
// QColorDialog or QFontDialog directly.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace qp {

using Color = int32_t;

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel };
// Answers as the program numbers them.
enum Answer { AnswerOK = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

struct FileDialogRequest {
    QString title;              // empty: the dialog's default
    QString filter;             // "Desc|*.a;*.b|Desc2|*.c" as the program writes it
    int filterIndex = 1;
    QString defaultExt;         // without the dot
    QString initialFile;
};

class Questions {
public:
    virtual ~Questions() = default;
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& title,
                           MsgIcon icon, MsgButtons buttons) = 0;
    // Empty optional: cancelled.
    virtual std::optional<QString> OpenFile(QWidget* parent, const FileDialogRequest& req) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, const FileDialogRequest& req) = 0;
    // Returns the color to use; the caller applies it also on cancel (the
    // dialog returns the last accepted color, black before the first).
    virtual Color ChooseColor(QWidget* parent) = 0;
    virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) = 0;
    // The scanner's source choice: one of sources (descriptions for people),
    // as its index; empty optional: cancelled. Without a dialog of its own a
    // Questions cancels.
    virtual std::optional<int> ChooseScanSource(QWidget* parent, const QStringList& sources) {
        (void)parent;
        (void)sources;
        return std::nullopt;
    }
};

// The program-wide instance (the real dialogs unless a test installs another).
Questions& Ask();
// Installs q (not owned) as the instance; nullptr restores the real dialogs.
void SetQuestions(Questions* q);

// Converts "Desc|*.a;*.b|Desc2|*.c" into Qt's ";;"-separated name filters.
QStringList QtNameFilters(const QString& filter);

}  // namespace qp
