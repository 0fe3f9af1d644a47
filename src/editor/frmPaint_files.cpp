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
    req.filter = kOpenFilter;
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

void frmPaint::mnuSave_Click() {
    if (doc.CurrentFile.isEmpty()) {
        mnuSaveAs_Click();
        return;
    }
    LeaveZoom();
    const SaveResult saved = SaveBitmapFile(picPaint->surface().Image(), doc.CurrentFile);
    if (!saved.ok) {
        ReportError(1, saved.message);
        Ask().MessageBox(this, kCannotWrite, kProgramTitle, MsgIcon::Warning, MsgButtons::OK);
        return;
    }
    doc.Modified = false;
}

void frmPaint::mnuSaveAs_Click() {
    FileDialogRequest req;
    req.title = QStringLiteral("Save As");
    req.filter = kSaveFilter;
    // A name typed without an extension gets the filter's ".bmp".
    req.defaultExt = QStringLiteral("bmp");
    req.initialFile = doc.CurrentFile;
    req.directory = DialogFolder();
    const std::optional<QString> name = Ask().SaveFile(this, req);
    if (!name || name->isEmpty()) return;
    RememberDialogFolder(*name);
    doc.CurrentFile = *name;
    mnuSave_Click();
}

}  // namespace qp
