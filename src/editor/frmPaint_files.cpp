// New, Open, Save, Save As, dropped files and the start-up picture.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <iterator>

#include "app/mdlGeneral.h"
#include "app/programtitle.h"
#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "platform/ui/questions.h"

namespace qp {

namespace {

// The captions are the dialog's own; the patterns behind them also take the
// other names of the same formats (*.jpeg, *.jpe, *.wmf, *.dib), and the
// dialog matches them in any letter case.
const QString kOpenFilter = QStringLiteral(
    "All Picture Files|*.bmp;*.dib;*.gif;*.jpg;*.jpeg;*.jpe;*.wma;*.wmf;*.emf;*.ico;*.cur|"
    "Bitmaps (*.bmp;*.dib)|*.bmp;*.dib|GIF Images (*.gif)|*.gif|JPEG Images (*.jpg)|*.jpg;*.jpeg;*.jpe|"
    "MetaFiles (*.wma;*.emf)|*.wma;*.wmf;*.emf|Icons (*.ico;*.cur)|*.ico;*.cur|All Files (*.*)|*.*");
const QString kSaveFilter = QStringLiteral("Bitmap Files (*.bmp) |*.bmp");
const QString kCannotOpen = QStringLiteral("Cannot open the file.");
const QString kCannotWrite = QStringLiteral("Cannot write to the disk.");

// The formats opened besides those of the filter above: each has its own
// entry before "All Files", and its patterns join "All Picture Files".
constexpr struct {
    const char* caption;
    const char* patterns;
} kMoreOpenFormats[] = {
    {"PNG Images (*.png)", "*.png"},
    {"WebP Images (*.webp)", "*.webp"},
    {"TIFF Images (*.tif;*.tiff)", "*.tif;*.tiff"},
};

// The formats Save As writes, in the order of its filter: the bitmap of the
// filter above, then these.
constexpr struct {
    const char* caption;
    const char* patterns;
    PictureFormat format;
} kMoreSaveFormats[] = {
    {"PNG Files (*.png)", "*.png", PictureFormat::Png},
    {"JPEG Files (*.jpg;*.jpeg)", "*.jpg;*.jpeg", PictureFormat::Jpeg},
};

QString OpenFilter() {
    QStringList parts = kOpenFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (const auto& f : kMoreOpenFormats) {
        parts[1] += QLatin1Char(';') + QLatin1String(f.patterns);
        entries << QLatin1String(f.caption) << QLatin1String(f.patterns);
    }
    // Before the last entry, "All Files".
    for (int i = 0; i < entries.size(); ++i) parts.insert(parts.size() - 2, entries[i]);
    return parts.join(QLatin1Char('|'));
}

QString SaveFilter() {
    QString filter = kSaveFilter;
    for (const auto& f : kMoreSaveFormats)
        filter += QLatin1Char('|') + QLatin1String(f.caption) + QLatin1Char('|') + QLatin1String(f.patterns);
    return filter;
}

// The format Save As writes: the chosen name's extension when it names a
// format the program writes, otherwise the chosen filter's.
PictureFormat SaveAsFormat(const SaveChoice& choice) {
    const PictureFormat named = FormatOfName(choice.name);
    if (CanWritePictureFormat(named)) return named;
    const int more = choice.filterIndex - 2;
    if (more >= 0 && more < static_cast<int>(std::size(kMoreSaveFormats))) return kMoreSaveFormats[more].format;
    return PictureFormat::Bitmap;
}

// The format Save keeps: what the file holds; for a file that is gone or
// holds no picture, what its name says; the bitmap otherwise.
PictureFormat SaveFormat(const QString& path) {
    const PictureFormat held = DetectPictureFileFormat(path);
    if (held != PictureFormat::Unknown) return held;
    const PictureFormat named = FormatOfName(path);
    return named != PictureFormat::Unknown ? named : PictureFormat::Bitmap;
}

}  // namespace

bool frmPaint::SavePrompt() {
    if (!doc.Modified) return true;
    const int answer = Ask().MessageBox(this, QStringLiteral("Do you want to save the changes?"), kProgramTitle,
                                        MsgIcon::Warning, MsgButtons::YesNoCancel);
    if (answer == AnswerCancel) return false;
    if (answer == AnswerYes) {
        // A save that did not happen (Save As cancelled, the write failed)
        // stops the command as Cancel does: the picture is not discarded.
        mnuSave_Click();
        if (doc.Modified) return false;
    }
    return true;
}

void frmPaint::SizePrompt() {
    if (CanvasHeightTw() < ScreenHeightTw() && CanvasWidthTw() < ScreenWidthTw()) return;
    const QString text = QStringLiteral("This picture is larger than the Screen. ") + QStringLiteral("\r\n") +
                         QStringLiteral("Do you want") + QStringLiteral(" to Resize it?");
    if (Ask().MessageBox(this, text, kProgramTitle, MsgIcon::Warning, MsgButtons::YesNoCancel) == AnswerYes)
        ResizeFit();
}

void frmPaint::mnuNew_Click() {
    // The element editor's New replaces its picture without a question.
    if (!IsElementEditor() && !SavePrompt()) return;
    RunReported(0, [&] {
        picZoom->Move(0, 0, picPaint->Width(), picPaint->Height());
        picZoom->SetPicture(QImage());
        LeaveZoom();
        picPaint->SetPicture(QImage());
        doc.Modified = false;
        doc.CurrentFile.clear();
        doc.PolygonOpen = false;
        doc.PolygonPoints.clear();
        for (auto* h : imgBezier) h->hide();
        doc.ZoomFactor = 1.0f;
        AdjustPaintResizeBox();
        Form_Resize();
        ResetImageBuffer();
        picSelect->hide();
        EnableSelectionCommands(false);
    });
}

bool frmPaint::OpenFileOnCanvas(const QString& path, bool askSize, bool tellUser) {
    // The file is read and checked before anything on the canvas changes,
    // so an unreadable file leaves the picture, its history, CurrentFile and
    // Modified as they were.
    const LoadResult loaded = LoadPictureFile(path, BackColor());
    if (!loaded.ok()) {
        ReportError(3, loaded.message);
        if (tellUser) Ask().MessageBox(this, kCannotOpen, kProgramTitle, MsgIcon::Warning, MsgButtons::OK);
        return false;
    }
    TakeOpenedPicture(loaded.image, QFileInfo(path).absoluteFilePath(), askSize);
    return true;
}

void frmPaint::TakeOpenedPicture(const QImage& picture, const QString& file, bool askSize) {
    doc.Modified = false;
    mnuNew_Click();
    picPaint->SetPicture(picture);
    doc.CanvasResized = false;
    doc.CurrentFile = file;
    ResetImageBufferTo(picture);
    SelectTool();
    AdjustPaintResizeBox();
    QApplication::processEvents();
    // The element editor never offers to shrink a large picture.
    if (askSize && !IsElementEditor()) SizePrompt();
}

bool frmPaint::OpenStartFile(const QByteArray& systemPath) {
    const QString name = QFile::decodeName(systemPath);
    // A name that is not valid in the encoding of file names has no QString
    // that leads back to it: the file is read by its bytes, and, as the
    // program could not write to that name, Save asks for one.
    const bool namable = QFile::encodeName(name) == systemPath;
    const LoadResult loaded =
        namable ? LoadPictureFile(name, BackColor()) : LoadPictureFileAtSystemPath(systemPath, BackColor());
    if (!loaded.ok()) {
        ReportError(3, loaded.message);
        Ask().MessageBox(this, kCannotOpen + QStringLiteral("\n\n") + loaded.message, kProgramTitle, MsgIcon::Warning,
                         MsgButtons::OK);
        return false;
    }
    TakeOpenedPicture(loaded.image, namable ? QFileInfo(name).absoluteFilePath() : QString(), true);
    return true;
}

QString frmPaint::DialogFolder() const {
    if (!doc.CurrentFile.isEmpty()) {
        const QFileInfo current(doc.CurrentFile);
        if (current.absoluteDir().exists()) return current.absolutePath();
    }
    if (!Program().LastDialogFolder.isEmpty() && QDir(Program().LastDialogFolder).exists())
        return Program().LastDialogFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
    return QDir::homePath();
}

void frmPaint::RememberDialogFolder(const QString& chosen) {
    if (!chosen.isEmpty()) Program().LastDialogFolder = QFileInfo(chosen).absolutePath();
}

FileDialogRequest frmPaint::OpenPictureRequest() const {
    FileDialogRequest req;
    req.filter = OpenFilter();
    req.filterIndex = 1;
    req.directory = DialogFolder();
    return req;
}

void frmPaint::HandOffStart() {
    const QString exchange = CapturedFile();
    RunReported(3, [&] {
        const LoadResult loaded = LoadPictureFile(exchange, BackColor());
        if (!loaded.ok()) throw StepFailed(loaded.message);
        picPaint->SetPicture(loaded.image);
        doc.CanvasResized = false;
    });
    doc.CurrentFile = QFileInfo(exchange).absoluteFilePath();
    RunReported(0, [&] { ResetImageBuffer(); });
    RunReported(0, [&] { SelectTool(); });
    RunReported(0, [&] { AdjustPaintResizeBox(); });
    QApplication::processEvents();
    RunReported(0, [&] { SizePrompt(); });
}

void frmPaint::mnuOpen_Click() {
    if (SavePrompt()) {
        const std::optional<QString> name = Ask().OpenFile(this, OpenPictureRequest());
        if (name) RememberDialogFolder(*name);
        if (name && !name->isEmpty()) OpenFileOnCanvas(*name, true, true);
    }
    Form_Resize();
    AdjustPaintResizeBox();
}

void frmPaint::picPaint_OLEDragDrop(const QMimeData* data) {
    if (SavePrompt()) {
        const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
        const QString first = urls.isEmpty() ? QString() : urls.first().toLocalFile();
        if (urls.isEmpty()) {
            ReportError(3, QStringLiteral("The dropped data holds no file list."));
        } else if (!first.isEmpty()) {
            OpenFileOnCanvas(first, false, true);
        }
    }
    Form_Resize();
    AdjustPaintResizeBox();
}

bool frmPaint::mnuSave_Click() {
    if (doc.CurrentFile.isEmpty()) return mnuSaveAs_Click();
    const PictureFormat format = SaveFormat(doc.CurrentFile);
    if (!CanWritePictureFormat(format)) {
        // A GIF, icon, metafile, WebP or TIFF is never overwritten with
        // another format: the bitmap goes under a name of its own.
        const QFileInfo info(doc.CurrentFile);
        return SaveAsFrom(info.dir().filePath(info.completeBaseName() + QStringLiteral(".bmp")));
    }
    return WriteCurrentFile(format);
}

bool frmPaint::WriteCurrentFile(PictureFormat format) {
    int quality = kDefaultJpegQuality;
    if (format == PictureFormat::Jpeg) {
        // Asked once per file; cancelling the question cancels the save.
        if (jpegQualityFile_ != doc.CurrentFile) {
            const std::optional<int> chosen = Ask().ChooseJpegQuality(this, jpegQuality_);
            if (!chosen) return false;
            jpegQuality_ = std::clamp(*chosen, 1, 100);
            jpegQualityFile_ = doc.CurrentFile;
        }
        quality = jpegQuality_;
    }
    LeaveZoom();
    const SaveResult saved = SavePictureFile(picPaint->surface().Image(), doc.CurrentFile, format, quality);
    if (!saved.ok) {
        ReportError(1, saved.message);
        Ask().MessageBox(this, kCannotWrite, kProgramTitle, MsgIcon::Warning, MsgButtons::OK);
        return false;
    }
    doc.Modified = false;
    return true;
}

bool frmPaint::mnuSaveAs_Click() { return SaveAsFrom(doc.CurrentFile); }

bool frmPaint::SaveAsFrom(const QString& initial) {
    FileDialogRequest req;
    req.title = QStringLiteral("Save As");
    req.filter = SaveFilter();
    // A name typed without an extension gets the chosen filter's, ".bmp"
    // for the first.
    req.defaultExt = QStringLiteral("bmp");
    req.initialFile = initial;
    req.directory = DialogFolder();
    const std::optional<SaveChoice> choice = Ask().SaveFileWithFilter(this, req);
    if (!choice || choice->name.isEmpty()) return false;
    RememberDialogFolder(choice->name);
    doc.CurrentFile = choice->name;
    return WriteCurrentFile(SaveAsFormat(*choice));
}

}  // namespace qp
