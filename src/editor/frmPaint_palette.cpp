// Tool palette, option frames and the color bar: choosing a tool, a dot size,
// a fill mode, a brush shape and the three colors.
#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include "app/mdlGeneral.h"
#include "editor/PaletteControls.h"
#include "editor/frmPaint.h"
#include "platform/crispart.h"
#include "platform/folders.h"
#include "platform/ui/questions.h"
#include "platform/ui/twips.h"

namespace qp {

namespace {

// Option frames a tool shows.
enum Frames { kNoFrame = 0, kDotFrame = 1, kFillFrame = 2, kBrushFrame = 4 };

struct ToolInfo {
    const char* tooltip;
    int column;          // 0 left, 1 right
    int row;             // 1..9
    int frames;
    const char* cursor;  // file under Cursors/ without ".cur"; nullptr: standard arrow
};

constexpr ToolInfo kTools[18] = {
    {"Select Area", 0, 1, kNoFrame, nullptr},
    {"Pick Color", 0, 2, kNoFrame, "pick"},
    {"Eraser", 1, 3, kDotFrame, "eraser"},
    {"Fill", 1, 2, kNoFrame, "fill"},
    {"Pencil", 0, 3, kDotFrame, "pencil"},
    {"Line", 0, 5, kDotFrame, "cross"},
    {"Rectangle", 0, 6, kDotFrame | kFillFrame, "cross"},
    {"Ellipse", 0, 7, kDotFrame | kFillFrame, "cross"},
    {"Text", 0, 8, kNoFrame, "text"},
    {"Arrow", 1, 5, kDotFrame, "cross"},
    {"Air Brush", 0, 4, kDotFrame, "airbrush"},
    {"Rounded Rectangle", 1, 6, kDotFrame | kFillFrame, "cross"},
    {"Polygon", 1, 7, kDotFrame | kFillFrame, "cross"},
    {"Curve", 1, 8, kDotFrame, nullptr},
    {"Filter Brush", 1, 4, kDotFrame, "filter"},
    {"Zoom", 1, 1, kNoFrame, "zoom"},
    {"Brush", 0, 9, kDotFrame | kBrushFrame, "brush"},
    {"Hand", 1, 9, kNoFrame, "handflat"},
};
constexpr int kFilterBrush = 14, kZoom = 15, kText = 8;

constexpr Color kSwatchColors[26] = {
    0x00000000, 0x00FFFFFF, 0x00808080, 0x00C0C0C0, 0x00000080, 0x000000FF, 0x00008080,
    0x0000FFFF, 0x00008000, 0x0000FF00, 0x00808000, 0x00FFFF00, 0x00800000, 0x00FF0000,
    0x00800080, 0x00FF00FF, 0x00004040, 0x00C0FFFF, 0x00004000, 0x0080FF80, 0x00FF8080,
    0x00FFFFC0, 0x00400040, 0x00FF80FF, 0x00004080, 0x000080FF};
constexpr int kSwatchLefts[13] = {850, 1125, 1400, 1660, 1935, 2200, 2475, 2745, 3015, 3285, 3555, 3825, 4080};

constexpr Color kBlack = 0x00000000, kWhite = 0x00FFFFFF, kSampleGray = 0x00808080;

// Dot-size cells (twips in fraOptDot): rows from 150 in steps of 250,
// columns at 75 and 325, each 250 wide.
constexpr int kDotRowTop = 150, kDotColLeft = 75, kDotCell = 250;
// Fill mode bands: y in [from, to) chooses the mode and puts the box at top.
struct FillBand {
    int from, to, boxTop;
};
constexpr FillBand kFillBands[3] = {{125, 425, 150}, {450, 750, 465}, {775, 1075, 780}};
constexpr int kSampleTops[3] = {210, 525, 840};

// Forwards a watched object's events to a handler.
class EventHook : public QObject {
public:
    EventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* e) override { return fn_(watched, e); }

private:
    std::function<bool(QObject*, QEvent*)> fn_;
};

QLabel* SelectionBox(QWidget* frame, const char* name, TwRect place) {
    auto* box = new QLabel(frame);
    box->setObjectName(QString::fromLatin1(name));
    box->setFrameShape(QFrame::Box);
    box->setLineWidth(1);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    PlaceTwips(box, place);
    box->raise();
    return box;
}

int Button(QEvent* e) { return PictureBox::ButtonCode(static_cast<QMouseEvent*>(e)->button()); }
QPoint TwipsPos(QEvent* e) {
    const QPointF p = static_cast<QMouseEvent*>(e)->position();
    return QPoint(CLng(p.x() * kTwipsPerPixel), CLng(p.y() * kTwipsPerPixel));
}

QImage BrushPicture(int shape) { return QImage(QStringLiteral(":/brushes/brush%1.png").arg(shape)); }

}  // namespace

void frmPaint::BuildPalette() {
    paletteEvents_ = new EventHook(this, [this](QObject* o, QEvent* e) { return PaletteEvent(o, e); });

    // Tool buttons: two columns, nine rows; Select Area pressed.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < 18; ++i) {
        const ToolInfo& t = kTools[i];
        auto* b = new QToolButton(fraTools);
        b->setObjectName(QStringLiteral("optTools%1").arg(i));
        b->setCheckable(true);
        b->setToolTip(QString::fromLatin1(t.tooltip));
        const QImage picture(QStringLiteral(":/tools/tool%1.png").arg(i, 2, 10, QLatin1Char('0')));
        b->setIcon(CrispIcon(picture));
        b->setIconSize(picture.size());
        PlaceTwips(b, {t.column == 0 ? 50 : 435, 120 + 375 * (t.row - 1), 390, 375});
        group->addButton(b, i);
        connect(b, &QToolButton::clicked, this, [this, i] { optTools_Click(i); });
        b->installEventFilter(paletteEvents_);
        optTools[i] = b;
    }
    optTools[0]->setChecked(true);
    // The pressed button must be told apart at a glance: a sunken, tinted
    // face with a dark edge, where the others stay flat and light.
    // The element editor's buttons are white.
    fraTools->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #a0a0a0; border-radius: 2px; background-color: %1; }"
                       "QToolButton:hover { border-color: #5a8ac6; }"
                       "QToolButton:checked { border: 2px inset #1f4f8f; background-color: #a9c8ec; }")
            .arg(variant_.whitePanels ? QStringLiteral("white") : QStringLiteral("#f4f4f4")));

    // Option frames. The dot-size and brush frames drag the palette (the
    // window's panel filter moves it); their own presses are handled here.
    auto frame = [&](QFrame*& f, const char* name, TwRect place) {
        f = new QFrame(fraTools);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(QFrame::Sunken);
        f->setAttribute(Qt::WA_NoMousePropagation);
        PlaceTwips(f, place);
        f->hide();
    };
    frame(fraOptDot, "fraOptDot", {90, 3600, 660, 1215});
    frame(fraOptFill, "fraOptFill", {75, 4815, 705, 1110});
    frame(fraBrush, "fraBrush", {75, 4815, 660, 1545});
    // A mid-gray ground: the chosen white dot and the black ones both show.
    fraOptDot->setAutoFillBackground(true);
    QPalette dotGround = fraOptDot->palette();
    dotGround.setColor(QPalette::Window, QColor(128, 128, 128));
    fraOptDot->setPalette(dotGround);
    fraOptDot->installEventFilter(this);
    fraBrush->installEventFilter(this);
    for (QFrame* f : {fraOptDot, fraOptFill, fraBrush}) f->installEventFilter(paletteEvents_);

    for (int i = 0; i < 8; ++i) {
        const int d = 30 + 15 * i;  // diameter in twips, 2 to 9 pixels
        const int cx = kDotColLeft + kDotCell / 2 + kDotCell * (i % 2);
        const int cy = kDotRowTop + kDotCell / 2 + kDotCell * (i / 2);
        shpDot[i] = new PaletteShape(fraOptDot, PaletteShape::Kind::Circle, QStringLiteral("shpDot%1").arg(i));
        PlaceTwips(shpDot[i], {cx - d / 2, cy - d / 2, d, d});
        const Color c = i == doc.DotSize ? kWhite : kBlack;
        shpDot[i]->SetFill(true, c);
        shpDot[i]->SetBorder(true, c);
    }
    lblDot = SelectionBox(fraOptDot, "lblDot",
                          {kDotColLeft + kDotCell * (doc.DotSize % 2), kDotRowTop + kDotCell * (doc.DotSize / 2), 255, 255});

    for (int i = 0; i < 3; ++i) {
        shpRect[i] = new PaletteShape(fraOptFill, PaletteShape::Kind::Rectangle, QStringLiteral("shpRect%1").arg(i));
        PlaceTwips(shpRect[i], {142, kSampleTops[i], 420, 150});
        shpRect[i]->SetFill(i > 0, kSampleGray);
        shpRect[i]->SetBorder(i < 2, i == doc.FillMode ? kWhite : kBlack);
    }
    lblFill = SelectionBox(fraOptFill, "lblFill", {67, kFillBands[doc.FillMode].boxTop, 570, 275});

    for (int i = 0; i < 10; ++i) {
        auto* img = new QLabel(fraBrush);
        img->setObjectName(QStringLiteral("imgBrush%1").arg(i));
        img->setPixmap(CrispPixmap(BrushPicture(i), img->devicePixelRatioF()));
        img->setAttribute(Qt::WA_NoMousePropagation);
        PlaceTwips(img, {i % 2 == 0 ? 120 : 405, 210 + 270 * (i / 2), 135, 135});
        img->installEventFilter(paletteEvents_);
        imgBrush[i] = img;
    }
    const TwRect chosen = TwipsOf(imgBrush[doc.BrushShape]);
    lblBrush = SelectionBox(fraBrush, "lblBrush",
                            {chosen.left - 4 * kTwipsPerPixel, chosen.top - 4 * kTwipsPerPixel, 255, 255});

    // Color bar: 26 swatches in two rows, then the two current colors in
    // front of label3, the foreground one overlapping at the upper left.
    for (int i = 0; i < 26; ++i) {
        const Color c = kSwatchColors[i];
        lblColor[i] = new ColorSwatch(fraColor, QStringLiteral("lblColor%1").arg(i), [c] { return c; });
        PlaceTwips(lblColor[i], {kSwatchLefts[i / 2], i % 2 == 0 ? 225 : 495, 255, 255});
        lblColor[i]->installEventFilter(paletteEvents_);
    }
    lblFillColor = new ColorSwatch(fraColor, QStringLiteral("lblFillColor"), [this] { return doc.FillColor; });
    PlaceTwips(lblFillColor, {375, 420, 255, 255});
    lblForeColor = new ColorSwatch(fraColor, QStringLiteral("lblForeColor"), [this] { return doc.ForeColor; });
    PlaceTwips(lblForeColor, {255, 300, 255, 255});
    lblFillColor->raise();
    lblForeColor->raise();
    lblFillColor->installEventFilter(paletteEvents_);
    lblForeColor->installEventFilter(paletteEvents_);
}

bool frmPaint::PaletteEvent(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    const bool press = type == QEvent::MouseButtonPress;
    const bool release = type == QEvent::MouseButtonRelease;

    for (int i = 0; i < 18; ++i) {
        if (watched != optTools[i] || !press) continue;
        const int button = Button(e);
        optTools_MouseDown(i, button);
        if (i == kFilterBrush && button == 1) {
            // The filter pop-up now owns the mouse, so the button's own click
            // never arrives: press the button and run the selection step here.
            optTools[i]->setChecked(true);
            optTools_Click(i);
            return true;
        }
        return false;
    }
    if (watched == fraOptDot) {
        if (press && Button(e) == 1) {
            // The palette follows the pointer until the release; the dot
            // size is chosen then, from the press point.
            StartPanelDrag(fraTools, static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            dotPressTw_ = TwipsPos(e);
        } else if (press) {
            const QPoint p = TwipsPos(e);
            fraOptDot_MouseDown(Button(e), p.x(), p.y());
        } else if (release && Button(e) == 1 && dotPressTw_) {
            const QPoint p = *dotPressTw_;
            dotPressTw_.reset();
            fraOptDot_MouseDown(1, p.x(), p.y());
        }
        return false;
    }
    if (watched == fraOptFill && press) {
        const QPoint p = TwipsPos(e);
        fraOptFill_MouseDown(Button(e), p.x(), p.y());
        return false;
    }
    if (watched == fraBrush && press && Button(e) == 1) {
        StartPanelDrag(fraTools, static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        return false;
    }
    for (int i = 0; i < 10; ++i)
        if (watched == imgBrush[i] && press) imgBrush_MouseDown(i, Button(e));
    for (int i = 0; i < 26; ++i) {
        if (watched != lblColor[i]) continue;
        if (press) lblColor_MouseDown(i, Button(e));
        if (type == QEvent::MouseMove) UpdateStatusBar(1, 0, 0, 0, false);
    }
    if (watched == lblForeColor || watched == lblFillColor) {
        const bool fore = watched == lblForeColor;
        if (type == QEvent::MouseMove) UpdateStatusBar(fore ? 2 : 3, 0, 0, 0, false);
        if (type == QEvent::MouseButtonDblClick && Button(e) == 1) {
            if (fore)
                lblForeColor_DblClick();
            else
                lblFillColor_DblClick();
        }
    }
    return false;
}

// --- tools ----------------------------------------------------------------------

void frmPaint::optTools_MouseDown(int index, int button) {
    RunReported(0, [&] {
        if (button == 1) {
            FinishStep();  // for the tool that was current
            doc.ToolMode = index;
            if (index == kFilterBrush) mnuTFilter->popup(QCursor::pos());
        } else if (button == 2 && optTools[kText]->isChecked()) {
            mnuFonts_Click();
        }
    });
}

void frmPaint::optTools_Click(int) { RunReported(0, [&] { SelectTool(); }); }

void frmPaint::SelectTool() {
    const int tool = doc.ToolMode;
    const int frames = kTools[std::clamp(tool, 0, 17)].frames;
    fraOptDot->setVisible(frames & kDotFrame);
    fraOptFill->setVisible(frames & kFillFrame);
    fraBrush->setVisible(frames & kBrushFrame);
    if (tool == kFilterBrush) mnuTFilter->popup(QCursor::pos());
    // A selection lands before the Zoom tool keeps the unzoomed picture, so
    // that copy never holds its band.
    if (tool != 0) DropSelection();
    if (tool == kZoom) {
        // The unzoomed picture of the Zoom tool. Chosen again while zoomed,
        // the tool starts from the unzoomed picture, not from the
        // resampled copy on show.
        LeaveZoom();
        KeepUnzoomedPicture();
    }
    if (tool != 1 && tool != 17) LeaveZoom();
    UpdateStatusBar(0, 0, 0, 0, false);
    SelectToolCursor();
    picPaint->setFocus();
}

void frmPaint::SelectToolCursor() {
    picPaint->SetCustomCursor(toolCursor_);
    const char* name = kTools[std::clamp(doc.ToolMode, 0, 17)].cursor;
    if (!name) {
        picPaint->setCursor(Qt::ArrowCursor);
        return;
    }
    const QString file = CursorFile(QString::fromLatin1(name) + QStringLiteral(".cur"));
    const auto cursor = LoadToolCursor(file, picPaint->devicePixelRatioF());
    if (!cursor) return;  // the canvas keeps the custom pointer it had
    toolCursor_ = *cursor;
    toolCursorFile_ = file;
    picPaint->SetCustomCursor(toolCursor_);
}

void frmPaint::RescalePictures() {
    for (int i = 0; i < 10; ++i)
        if (imgBrush[i]) imgBrush[i]->setPixmap(CrispPixmap(BrushPicture(i), imgBrush[i]->devicePixelRatioF()));
    if (toolCursorFile_.isEmpty()) return;
    const QCursor shown = picPaint->cursor();
    const bool showsToolCursor =
        shown.shape() == Qt::BitmapCursor && shown.pixmap().cacheKey() == toolCursor_.pixmap().cacheKey();
    const auto cursor = LoadToolCursor(toolCursorFile_, picPaint->devicePixelRatioF());
    if (!cursor) return;
    toolCursor_ = *cursor;
    if (showsToolCursor) picPaint->SetCustomCursor(toolCursor_);
}

// --- option frames ----------------------------------------------------------------

void frmPaint::fraOptDot_MouseDown(int button, int x, int y) {
    RunReported(0, [&] {
        for (PaletteShape* dot : shpDot) {
            dot->SetFill(true, kBlack);
            dot->SetBorder(true, kBlack);
        }
        if (button != 1) return;
        if (y >= kDotRowTop && y < kDotRowTop + 4 * kDotCell) {
            const int row = (y - kDotRowTop) / kDotCell;
            SetTwTop(lblDot, kDotRowTop + kDotCell * row);
            // Outside the two columns only the box's top follows the row.
            if (x >= kDotColLeft && x < kDotColLeft + 2 * kDotCell) {
                const int column = (x - kDotColLeft) / kDotCell;
                SetTwLeft(lblDot, kDotColLeft + kDotCell * column);
                doc.DotSize = 2 * row + column;
            }
        }
        shpDot[doc.DotSize]->SetFill(true, kWhite);
        shpDot[doc.DotSize]->SetBorder(true, kWhite);
        TogglePreview();
        picPaint->surface().State().drawWidth = doc.DotSize + 1;
        TogglePreview();
    });
}

void frmPaint::fraOptFill_MouseDown(int button, int, int y) {
    if (button != 1) return;
    for (int mode = 0; mode < 3; ++mode) {
        const FillBand& band = kFillBands[mode];
        if (y < band.from || y >= band.to) continue;
        doc.FillMode = mode;
        SetTwTop(lblFill, band.boxTop);
        for (int i = 0; i < 3; ++i) shpRect[i]->SetBorder(shpRect[i]->BorderShown(), i == mode ? kWhite : kBlack);
        return;
    }
}

void frmPaint::imgBrush_MouseDown(int index, int) {
    doc.BrushShape = index;
    const TwRect img = TwipsOf(imgBrush[index]);
    SetTwTop(lblBrush, img.top - 4 * kTwipsPerPixel);
    SetTwLeft(lblBrush, img.left - 4 * kTwipsPerPixel);
}

// --- colors -------------------------------------------------------------------------

void frmPaint::SetForeColor(Color c) {
    doc.ForeColor = c & 0x00FFFFFF;
    if (lblForeColor) lblForeColor->update();
}

void frmPaint::SetFillColor(Color c) {
    doc.FillColor = c & 0x00FFFFFF;
    if (lblFillColor) lblFillColor->update();
}

namespace {

// The canvas pen of a preview in progress: XOR with background ^ foreground,
// so that on background pixels the preview shows the foreground itself.
void SetPreviewPen(frmPaint& w) {
    DrawState& st = w.picPaint->surface().State();
    st.drawMode = DrawMode::XorPen;
    st.foreColor = (w.BackColor() ^ w.doc.ForeColor) & 0x00FFFFFF;
}

}  // namespace

void frmPaint::lblColor_MouseDown(int index, int button) {
    RunReported(0, [&] {
        const Color c = kSwatchColors[index];
        if (button == 1) {
            // A polygon or curve in progress is redrawn in the new color.
            TogglePreview();
            SetForeColor(c);
            SetPreviewPen(*this);
            TogglePreview();
        } else if (button == 2) {
            SetFillColor(c);
        }
    });
}

// The color dialog starts at the color it edits; a cancel changes nothing.
void frmPaint::lblForeColor_DblClick() {
    RunReported(0, [&] {
        const std::optional<Color> c = Ask().ChooseColor(this, doc.ForeColor);
        if (!c) return;
        TogglePreview();
        SetForeColor(*c);
        SetPreviewPen(*this);
        TogglePreview();
    });
}

void frmPaint::lblFillColor_DblClick() {
    RunReported(0, [&] {
        if (const std::optional<Color> c = Ask().ChooseColor(this, doc.FillColor)) SetFillColor(*c);
    });
}

void frmPaint::mnuBackColor_Click() {
    RunReported(0, [&] {
        const std::optional<Color> c = Ask().ChooseColor(this, BackColor());
        if (!c) return;
        SetFillColor(*c);
        // The drawing stays: only the color changes that the Eraser, Clear,
        // Invert, holes and new canvas area use. Figures drawn in XOR with
        // the old color (the selection band, a polygon or curve in progress)
        // come off first and go back with the new one, so none is left in
        // the picture. Not a history step.
        const bool band = SelectionShown();
        if (band) ToggleSelectionBand();
        TogglePreview();
        picPaint->surface().SetBackColorKeepImage(*c);
        constexpr int kPolygon = 12, kCurve = 13;
        if ((doc.ToolMode == kPolygon && doc.PolygonOpen) || (doc.ToolMode == kCurve && CurveInProgress()))
            SetPreviewPen(*this);
        TogglePreview();
        if (band) ToggleSelectionBand();
        picPaint->Refresh();
    });
}

void frmPaint::mnuFilterTools_Click(int index) {
    for (auto* a : mnuFilterTools) a->setChecked(false);
    mnuFilterTools[index]->setChecked(true);
    doc.BrushFilter = index;
    picPaint->setFocus();
}

}  // namespace qp
