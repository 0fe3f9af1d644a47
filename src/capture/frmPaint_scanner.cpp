// File > Import > Scanner on the editor: acquire one page through the
// scanner window, then take it as the new picture or, through the
// clipboard, as a new element.
#include <QAction>
#include <QApplication>
#include <QFileInfo>

#include "app/mdlGeneral.h"
#include "app/programtitle.h"
#include "capture/ezTwain.h"
#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "platform/ui/questions.h"

namespace qp {

namespace {
const QString kUnpasted = QStringLiteral("The Scanned Image is in the Clipboard, unpasted");
}  // namespace

void frmPaint::ConnectCaptureMenus() {
    connect(mnuScanner, &QAction::triggered, this, &frmPaint::mnuScanner_Click);
}

void frmPaint::mnuScanner_Click() {
    auto* scanner = new ezTwain(this, sta);
    scanner->Run();
    if (Program().ScanAcquired) {
        const int answer = Ask().MessageBox(this, QStringLiteral("Do you want to Add as New?"), kProgramTitle,
                                            MsgIcon::Warning, MsgButtons::YesNoCancel);
        if (answer == AnswerYes) {
            TakeScanAsNew();
        } else if (answer == AnswerNo) {
            if (Ask().MessageBox(this, QStringLiteral("Do you want to Add to Transparent Clipboard?"), kProgramTitle,
                                 MsgIcon::Warning, MsgButtons::YesNoCancel) == AnswerYes)
                mnuPasteTrans_Click();  // "Paste Clipboard": the clipboard's picture becomes an element
            else
                Ask().MessageBox(this, kUnpasted, kProgramTitle, MsgIcon::None, MsgButtons::OK);
        } else {
            Ask().MessageBox(this, kUnpasted, kProgramTitle, MsgIcon::None, MsgButtons::OK);
        }
        Program().ScanAcquired = false;
    }
    delete scanner;  // released: the next scan starts from a new window
}

void frmPaint::TakeScanAsNew() {
    // New asks its own save question. Its Cancel keeps the picture that is
    // there: the scan then stays on the clipboard, as after a Cancel here.
    if (!SavePrompt()) {
        Ask().MessageBox(this, kUnpasted, kProgramTitle, MsgIcon::None, MsgButtons::OK);
        return;
    }
    doc.Modified = false;
    mnuNew_Click();
    const LoadResult scan = LoadPictureFile(TempFile(), BackColor());
    if (!scan.ok()) {
        // The canvas stays as New left it.
        ReportError(3, scan.message);
        return;
    }
    picPaint->SetPicture(scan.image);
    doc.CanvasResized = false;
    doc.CurrentFile = QFileInfo(TempFile()).absoluteFilePath();
    ResetImageBufferTo(scan.image);
    SelectTool();
    AdjustPaintResizeBox();
    QApplication::processEvents();
    SizePrompt();
    Form_Resize();
    AdjustPaintResizeBox();
}

}  // namespace qp
