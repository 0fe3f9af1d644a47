/*
 * Runs the program's dialogs with Qt and turns their results into the program's own codes, colors
 * and optionals. Callers reach a Questions through Ask, which follows a pointer that SetQuestions
 * can swap; at the start it points at the Qt implementation. Each call there builds its dialog,
 * blocks until the user ends it and returns the answer, so nothing is kept between calls. The file
 * dialogs share one preparation step that feeds them the converted filters, and the font dialog
 * compares its state before and after to find what the user changed.
 */
#include "platform/ui/questions.h"

#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/surface.h"

namespace qp {

namespace {

// "*.bmp" -> "*.[bB][mM][pP]": the pattern matches in any letter case, in
// Qt's own dialog and in the desktop's.
QString AnyCasePattern(const QString& pattern) {
    // Characters without two cases (digits, dots, stars) pass through as they are, so *.mp3
    // becomes *.[mM][pP]3.
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

}  // namespace

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Descriptions and patterns alternate, so the loop steps by two; a last description without
    // patterns is dropped, and an empty filter gives an empty list. "Images|*.bmp;*.gif" gives
    // "Images (*.[bB][mM][pP] *.[gG][iI][fF])".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString p : parts[i + 1].split(QLatin1Char(';'))) {
            p = p.trimmed();
            if (!p.isEmpty()) patterns << AnyCasePattern(p);
        }
        out << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return out;
}

namespace {

// The text colors the font dialog offers (0xRRGGBB).
struct NamedColor {
    const char* name;
    QRgb rgb;
};
// RunFontDialog loops over these entries with a literal 16, so a longer or shorter table needs
// that loop changed too.
constexpr NamedColor kFontColors[16] = {
    {"Black", 0x000000}, {"Maroon", 0x800000}, {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},  {"Purple", 0x800080}, {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},   {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"White", 0xFFFFFF},
};

QIcon ColorIcon(QRgb rgb) {
    QPixmap pm(24, 12);
    pm.fill(QColor(rgb));
    return QIcon(pm);
}

// A font dialog with a text color: Qt's font dialog (existing fonts only,
// with strikeout and underline) and a color list below it.
std::optional<FontChoice> RunFontDialog(QWidget* parent, const FontChoice& initial) {
    QDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("Font"));
    auto* layout = new QVBoxLayout(&dlg);
    auto* fonts = new QFontDialog(&dlg);
    // The outer dialog has its own OK and Cancel, and a native font dialog could not be embedded
    // in its layout.
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // A QDialog is a window of its own by default; this flag makes it a plain child that the
    // layout can hold.
    fonts->setWindowFlags(Qt::Widget);
    // The dialog finds a font by its family and style as installed.
    QFont startFont = initial.font;
    const QFontInfo installed(startFont);
    startFont.setFamily(installed.family());
    startFont.setStyleName(installed.styleName());
    fonts->setCurrentFont(startFont);
    // What the chooser shows for the start font: a value still equal to it
    // at the end was not changed by the user and comes back as it went in.
    const QFont shown = fonts->currentFont();
    layout->addWidget(fonts);
    // Enter and Escape typed in the chooser's own fields end the whole
    // dialog, not only the embedded chooser.
    QObject::connect(fonts, &QDialog::accepted, &dlg, &QDialog::accept);
    QObject::connect(fonts, &QDialog::rejected, &dlg, &QDialog::reject);

    auto* colors = new QComboBox(&dlg);
    // The table has no alpha, so just the low 24 bits are compared; the same value fills the
    // Custom entry.
    const QRgb start = ToRgb32(initial.color) & 0x00ffffffu;
    int chosen = -1;
    for (int i = 0; i < 16; ++i) {
        colors->addItem(ColorIcon(kFontColors[i].rgb), QString::fromLatin1(kFontColors[i].name),
                        QVariant::fromValue(uint(kFontColors[i].rgb)));
        if (kFontColors[i].rgb == start) chosen = i;
    }
    if (chosen < 0) {
        // A color not in the list stays offered as it is.
        colors->addItem(ColorIcon(start), QStringLiteral("Custom"), QVariant::fromValue(uint(start)));
        chosen = colors->count() - 1;
    }
    colors->setCurrentIndex(chosen);
    // Remembered so that a color the user leaves alone is not converted back and initial.color
    // returns bit for bit.
    const int startIndex = chosen;
    auto* row = new QFormLayout;
    row->addRow(QStringLiteral("&Color:"), colors);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);

    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // Begins as a copy of the input and takes over just the properties that differ from shown.
    // Comparing with initial instead would report a change whenever the chooser had put an
    // installed font in place of the requested one.
    FontChoice out = initial;
    const QFont now = fonts->currentFont();
    if (now.family() != shown.family()) out.font.setFamily(now.family());
    if (now.weight() != shown.weight() || now.styleName() != shown.styleName()) out.font.setWeight(now.weight());
    if (now.italic() != shown.italic() || now.styleName() != shown.styleName()) out.font.setItalic(now.italic());
    if (now.pointSizeF() != shown.pointSizeF()) out.font.setPointSizeF(now.pointSizeF());
    if (now.strikeOut() != shown.strikeOut()) out.font.setStrikeOut(now.strikeOut());
    if (now.underline() != shown.underline()) out.font.setUnderline(now.underline());
    if (colors->currentIndex() != startIndex) out.color = FromRgb32(colors->currentData().toUInt());
    return out;
}

// The Questions that shows real dialogs. It has no fields, so the one instance g_real is enough.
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
        // exec returns the standard button that ended the box; whatever is not Yes, No or Ok
        // counts as Cancel.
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
        // An accepted dialog without a file is treated like a cancelled one, which keeps first()
        // off an empty list.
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

    std::optional<Color> ChooseColor(QWidget* parent, Color initial) override {
        const QColor c = QColorDialog::getColor(QColor(FromBgr(initial)), parent);
        if (!c.isValid()) return std::nullopt;
        return ToBgr(c);
    }

    bool SetUpPrinter(QWidget* parent, QPrinter& printer) override {
        // The dialog works on the caller's printer itself, so the accepted settings are already in
        // it on return.
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    void About(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::about(parent, title, text);
    }
    std::optional<FontChoice> ChooseFont(QWidget* parent, const FontChoice& initial) override {
        return RunFontDialog(parent, initial);
    }

    std::optional<int> ChooseScanSource(QWidget* parent, const QStringList& sources) override {
        bool ok = false;
        // With no sources the list shows a placeholder; choosing it still returns an empty
        // optional, so its index never reaches the caller.
        const QStringList items = sources.isEmpty() ? QStringList{QStringLiteral("(no scanner found)")} : sources;
        const QString chosen = QInputDialog::getItem(parent, QStringLiteral("Select Source"),
                                                     QStringLiteral("Sources:"), items, 0, false, &ok);
        if (!ok || sources.isEmpty()) return std::nullopt;
        return static_cast<int>(sources.indexOf(chosen));
    }

private:
    // Applies the parts of a request that opening and saving share; empty fields leave Qt's
    // defaults in place.
    static void Prepare(QFileDialog& dlg, const FileDialogRequest& req) {
        const QStringList filters = QtNameFilters(req.filter);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // filterIndex counts from 1: 2 selects filters[1], while 0 or a number past the end
            // leaves the dialog's own selection.
            const int idx = req.filterIndex - 1;
            if (idx >= 0 && idx < filters.size()) dlg.selectNameFilter(filters[idx]);
        }
        // Only the descriptions show: the patterns behind them match every
        // letter case and would read twice where a description names them.
        dlg.setOption(QFileDialog::HideNameFilterDetails);
        // The folder goes in before the file, because a bare file name is resolved against the
        // folder the dialog has at that moment.
        if (!req.directory.isEmpty()) dlg.setDirectory(req.directory);
        if (!req.initialFile.isEmpty()) dlg.selectFile(req.initialFile);
    }
    static QRgb FromBgr(Color c) { return ToRgb32(c); }
    // Red goes in the low byte: red 255, green 128, blue 0 gives 0x0080FF.
    static Color ToBgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
};

QtQuestions g_real;
// Never null, as SetQuestions puts g_real back when given nullptr; Ask relies on that. An
// installed instance must outlive its use here, since the pointer does not own it.
Questions* g_current = &g_real;

}  // namespace

Questions& Ask() { return *g_current; }
void SetQuestions(Questions* q) { g_current = q ? q : &g_real; }
Questions& DesktopQuestions() { return g_real; }

}  // namespace qp
