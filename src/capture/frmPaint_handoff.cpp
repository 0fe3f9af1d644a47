// The closing question for the sibling program: with "SkerrowArt.exe" in
// the program's folder and unsaved changes, the picture can go back to the
// sibling through "Captured.bmp" and a message, and the program ends.
#include "app/mdlGeneral.h"
#include "app/programtitle.h"
#include "capture/Sender.h"
#include "editor/frmPaint.h"
#include "files/picturefile.h"
#include "platform/folders.h"
#include "platform/ui/questions.h"

namespace qp {

frmPaint::HandOffOutcome frmPaint::HandOffQuestion() {
    if (SiblingProgramFile().isEmpty() || !doc.Modified) return HandOffOutcome::GoOn;
    const int answer = Ask().MessageBox(this, QStringLiteral("Do you want to save the changes to Skerrow?"),
                                        kProgramTitle, MsgIcon::Warning, MsgButtons::YesNoCancel);
    if (answer == AnswerNo) return HandOffOutcome::GoOn;
    if (answer != AnswerYes) return HandOffOutcome::Cancelled;

    LeaveZoom();
    const SaveResult saved = SaveBitmapFile(picPaint->surface().Image(), CapturedFile());
    if (!saved.ok) {
        // Ending now would lose the changes the sibling never received.
        ReportError(1, saved.message);
        Ask().MessageBox(this, QStringLiteral("Cannot write to the disk."),
                         kProgramTitle, MsgIcon::Warning, MsgButtons::OK);
        return HandOffOutcome::Cancelled;
    }
    Sender sender(this);
    sender.Command1_Click();
    return HandOffOutcome::Ended;
}

}  // namespace qp
