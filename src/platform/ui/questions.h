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

class QPrinter;
class QWidget;

namespace qp {

using Color = int32_t;

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel };
// Answers as the program numbers them.
enum Answer { AnswerOK = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

// What the font dialog shows and returns: a font with its effects
// (strikeout, underline) and a text color.
struct FontChoice {
    QFont font;
    Color color = 0;  // 0x00BBGGRR
};

struct FileDialogRequest {
    QString title;              // empty: the dialog's default
    QString filter;             // "Desc|*.a;*.b|Desc2|*.c" as the program writes it
    int filterIndex = 1;
    QString defaultExt;         // without the dot
    QString initialFile;
    QString directory;          // the folder the dialog starts in
};

class Questions {
public:
    virtual ~Questions() = default;
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& title,
                           MsgIcon icon, MsgButtons buttons) = 0;
    // Empty optional: cancelled.
    virtual std::optional<QString> OpenFile(QWidget* parent, const FileDialogRequest& req) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, const FileDialogRequest& req) = 0;
    // Starts at initial, the color being edited; empty optional: cancelled.
    virtual std::optional<Color> ChooseColor(QWidget* parent, Color initial) = 0;
    // Starts with initial; Enter accepts; what the user did not change comes
    // back as it went in; empty optional: cancelled.
    virtual std::optional<FontChoice> ChooseFont(QWidget* parent, const FontChoice& initial) = 0;
    // The print dialog: sets the printer up (a printer, or a PDF file).
    // False: cancelled.
    virtual bool SetUpPrinter(QWidget* parent, QPrinter& printer) = 0;
    // A small box telling what the program is.
    virtual void About(QWidget* parent, const QString& title, const QString& text) = 0;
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
// The real dialogs, whichever instance is installed.
Questions& DesktopQuestions();

// Converts "Desc|*.a;*.b|Desc2|*.c" into Qt's name filters "Desc (patterns)".
// Each extension matches in any letter case; the dialog shows only the
// description, so a description that names its patterns shows them once.
QStringList QtNameFilters(const QString& filter);

}  // namespace qp
