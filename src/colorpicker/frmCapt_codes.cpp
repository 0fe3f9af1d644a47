// The color codes: UpdateColorCodes, the QB color grid, the channel sliders
// and boxes, the shade slider and the system color list.
#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>

#include "colorpicker/frmCapt.h"
#include "editor/frmPaint.h"
#include "platform/syscolors.h"
#include "platform/ui/picturebox.h"
#include "platform/units.h"

namespace qp {

namespace {

// Entries are in 0x00BBGGRR order with red in the low byte, so entry 12 (0x0000FF) is pure red and
// entry 1 (0x800000) is a dark blue.
constexpr Color kQBColors[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

struct NamedColor {
    Color color;
    const char* name;
    int qb;
};
// Each qb number must be the index in kQBColors that holds the same color, because
// UpdateColorCodes prints it as QBColor(n) and later reads it back to pick the grid cell.
constexpr NamedColor kNamed[8] = {
    {0x000000, "vbBlack", 0},   {0x0000FF, "vbRed", 12},     {0x00FF00, "vbGreen", 10},
    {0x00FFFF, "vbYellow", 14}, {0xFF0000, "vbBlue", 9},     {0xFF00FF, "vbMagenta", 13},
    {0xFFFF00, "vbCyan", 11},   {0xFFFFFF, "vbWhite", 15},
};

bool IsSysCode(Color c) { return (static_cast<uint32_t>(c) & kSysColorFlag) != 0; }
int SysIndex(Color c) { return static_cast<int>(static_cast<uint32_t>(c) & 0xFF); }

Color FromChannels(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// The value of a channel box's text: digits (and A-F with hex) read in the
// box's base; `dropped` tells whether anything else was in it.
int ChannelValue(const QString& text, bool hex, bool& dropped) {
    dropped = false;
    int64_t value = 0;
    for (QChar ch : text) {
        const char16_t u = ch.toUpper().unicode();
        int digit = -1;
        if (u >= '0' && u <= '9') digit = u - '0';
        else if (hex && u >= 'A' && u <= 'F') digit = u - 'A' + 10;
        if (digit < 0) {
            dropped = true;
            continue;
        }
        // The cap keeps a long text from overflowing, and a capped value is still far above 255,
        // so the caller refuses it. In hex, "1F" gives 1 * 16 + 15 = 31.
        value = std::min<int64_t>(value * (hex ? 16 : 10) + digit, 1 << 20);
    }
    return static_cast<int>(value);
}

}  // namespace

// Numbers outside 0..15 give black.
Color QBColor(int n) { return (n >= 0 && n < 16) ? kQBColors[n] : 0; }

// Three kinds of result: a negative input comes back unchanged, since it is already a system code;
// a plain color gives the code of the first system color with that value; -1 means no match.
// Callers therefore test for a system code with `< -1`.
Color frmCapt::FindSystemColor(Color color) {
    if (color < 0) return color;
    for (int i = 0; i < kSysColorCount; ++i)
        if (GetSysColor(i) == color) return static_cast<Color>(kSysColorFlag | uint32_t(i));
    return -1;
}

Color frmCapt::DisplayColor() const {
    return IsSysCode(CurrentColor) ? GetSysColor(SysIndex(CurrentColor)) : CurrentColor;
}

// Brings every control in line with CurrentColor. Updating stays set throughout, so the slider,
// channel box and list handlers that these writes set off don't take half-updated controls for
// user input.
void frmCapt::UpdateColorCodes() {
    Updating = true;
    const Color code = FindSystemColor(CurrentColor);
    // In both branches this ends up as a plain RGB value, which the rest of the method needs;
    // CurrentColor itself may still be a system code.
    Color color;
    if (code < -1) {
        const int i = SysIndex(code);
        cboSysColors->setCurrentIndex(i);
        txtColor[6]->setText(SysColorConstNames[i]);
        txtColor[7]->setText(QStringLiteral("&H%1&").arg(static_cast<uint32_t>(code), 8, 16, QLatin1Char('0')).toUpper());
        color = GetSysColor(i);
    } else {
        color = CurrentColor;
        txtColor[6]->setText(QStringLiteral("N/A"));
        txtColor[7]->setText(QStringLiteral("N/A"));
        cboSysColors->setCurrentIndex(-1);
    }
    SetSwatch(color);

    const NamedColor* named = nullptr;
    for (const NamedColor& nc : kNamed)
        if (nc.color == color) named = &nc;
    if (named) {
        txtColor[0]->setText(QString::fromLatin1(named->name));
        txtColor[1]->setText(QStringLiteral("QBColor(%1)").arg(named->qb));
    } else {
        txtColor[0]->setText(QStringLiteral("N/A"));
        int qb = -1;
        // Only 1..8 need a search: 0 and 9..15 are the eight colors in kNamed and were dealt with
        // above.
        for (int n = 1; n <= 8 && qb < 0; ++n)
            if (kQBColors[n] == color) qb = n;
        txtColor[1]->setText(qb < 0 ? QStringLiteral("QBColor(N/A)") : QStringLiteral("QBColor(%1)").arg(qb));
    }

    const int red = color & 0xFF, green = (color & 0xFF00) / 256, blue = (color & 0xFF0000) / 65536;
    txtColor[2]->setText(QStringLiteral("RGB(%1, %2, %3)").arg(red).arg(green).arg(blue));
    txtColor[3]->setText(QString::number(color));
    // Six digits are needed for the cuts below. 0xC08040 gives "C08040", whose pairs stand for
    // blue, green, red; swapping the outer two gives "#4080C0".
    const QString h = QString::number(static_cast<uint32_t>(color), 16).toUpper().rightJustified(6, QLatin1Char('0'));
    txtColor[5]->setText(QStringLiteral("&H") + h + QStringLiteral("&"));
    txtColor[4]->setText(QStringLiteral("#") + h.right(2) + h.mid(h.size() - 4, 2) + h.left(h.size() - 4));

    for (QLineEdit* t : txtColor) t->setEnabled(!t->text().contains(QStringLiteral("N/A")));

    // No grid color matches, so the cell that was pressed, if there is one, is raised again.
    if (txtColor[1]->text().contains(QStringLiteral("N/A"))) {
        DrawQBCell(SelectedQBCell);
    } else {
        // Removes the 8 characters of "QBColor(" and the closing bracket, so "QBColor(12)" gives
        // 12.
        const int n = txtColor[1]->text().mid(8).chopped(1).toInt();
        if (n != SelectedQBCell) {
            // The old cell must be raised first: DrawQBCell resets SelectedQBCell to -1, and
            // DrawQBCellDown then sets it to the new cell.
            DrawQBCell(SelectedQBCell);
            DrawQBCellDown(n);
        }
    }

    const bool hex = chkHex->isChecked();
    const int channels[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        hsbRGB[i]->setValue(channels[i]);
    }
    // With Updating set, hsbShade_Change makes no color change from this and just records the
    // average in LastShade.
    hsbShade->setValue(CLng((red + green + blue) / 3.0));
    for (int i = 0; i < 3; ++i) {
        const QString s = QString::number(channels[i], hex ? 16 : 10).toUpper();
        // Writing equal text again would move the cursor to the end while the user is typing in
        // the middle of the box.
        if (txtRGB[i]->text() != s) {
            txtRGB[i]->setText(s);
            txtRGB[i]->setCursorPosition(int(s.size()));
        }
        // The box's last accepted text follows what it shows, so a refused
        // text brings back the channel's present value, never an older one.
        LastRGBText[i] = s;
    }
    Updating = false;
}

// --- the QB grid -------------------------------------------------------------------

namespace {

struct Cell {
    int x, y, w, h;
};

// Cells run down the left column (0..7), then down the right one (8..15); cell 10 is column 1, row
// 2.
Cell CellOf(const Surface& grid, int n) {
    const int w = CLng(grid.Width() / 2.0), h = CLng(grid.Height() / 8.0);
    return {(n / 8) * w, (n % 8) * h, w, h};
}

void Outline(Surface& s, int x1, int y1, int x2, int y2, Color c) {
    DrawState& st = s.State();
    st.foreColor = c;
    st.drawWidth = 1;
    st.drawStyle = DrawStyle::Solid;
    st.drawMode = DrawMode::CopyPen;
    st.fillStyle = FillStyle::Transparent;
    s.Box(x1, y1, x2, y2);
}

void CellNumber(Surface& s, const Cell& c, int n, int shift) {
    const QString text = QString::number(n);
    const QSize ts = s.TextSize(text);
    s.State().foreColor = n < 10 ? 0x00FFFFFF : 0x00000000;
    // Centers the number in the cell. `shift` moves it right and down, so that it follows the
    // color patch of a pressed cell.
    s.State().currentX = std::floor((2.0 * c.x + c.w - 1) / 2 - ts.width() / 2.0) + shift;
    s.State().currentY = std::floor((2.0 * c.y + c.h - 1) / 2 - ts.height() / 2.0) + shift;
    s.Print(text);
}

}  // namespace

// Draws the cell raised. It also clears the selection whichever cell is drawn, so DrawQBGrid
// leaves no cell selected.
void frmCapt::DrawQBCell(int n) {
    if (n < 0) return;
    Surface& s = picQBColors->surface();
    const Cell c = CellOf(s, n);
    const int x = c.x, y = c.y, w = c.w, h = c.h;
    s.FilledBox(x, y, x + w - 1, y + h - 1, GetSysColor(COLOR_BTNFACE));
    // The order of these rectangles makes the bevel: each one covers part of the one before, until
    // light lines are left at the left and top and dark ones at the right and bottom.
    Outline(s, x, y, x + w - 1, y + h - 1, GetSysColor(COLOR_3DDKSHADOW));
    Outline(s, x, y, x + w - 2, y + h - 2, GetSysColor(COLOR_3DHIGHLIGHT));
    Outline(s, x + 1, y + 1, x + w - 2, y + h - 2, GetSysColor(COLOR_BTNSHADOW));
    s.FilledBox(x + 1, y + 1, x + w - 3, y + h - 3, GetSysColor(COLOR_BTNFACE));
    s.FilledBox(x + 4, y + 4, x + w - 6, y + h - 6, QBColor(n));
    Outline(s, x + 4, y + 4, x + w - 6, y + h - 6, 0);
    CellNumber(s, c, n, 0);
    picQBColors->Refresh();
    SelectedQBCell = -1;
}

// Draws the cell pressed: the inner light and shadow lines change sides, and the patch and number
// sit one pixel further right and down. The cell becomes the selected one and its color the
// current one.
void frmCapt::DrawQBCellDown(int n) {
    if (n < 0) return;
    Surface& s = picQBColors->surface();
    const Cell c = CellOf(s, n);
    const int x = c.x, y = c.y, w = c.w, h = c.h;
    s.FilledBox(x, y, x + w - 1, y + h - 1, GetSysColor(COLOR_BTNFACE));
    Outline(s, x, y, x + w - 1, y + h - 1, GetSysColor(COLOR_3DDKSHADOW));
    Outline(s, x + 1, y + 1, x + w - 2, y + h - 2, GetSysColor(COLOR_3DHIGHLIGHT));
    Outline(s, x + 1, y + 1, x + w - 3, y + h - 3, GetSysColor(COLOR_BTNSHADOW));
    Outline(s, x + 2, y + 2, x + w - 3, y + h - 3, GetSysColor(COLOR_BTNFACE));
    s.FilledBox(x + 5, y + 5, x + w - 5, y + h - 5, QBColor(n));
    Outline(s, x + 5, y + 5, x + w - 5, y + h - 5, 0);
    CellNumber(s, c, n, 1);
    picQBColors->Refresh();
    SelectedQBCell = static_cast<short>(n);
    CurrentColor = QBColor(n);
}

void frmCapt::DrawQBGrid() {
    for (int n = 0; n < 16; ++n) DrawQBCell(n);
}

void frmCapt::picQBColors_MouseDown(int button, double x, double y) {
    if (button != 1) return;
    const Surface& s = picQBColors->surface();
    // Turns the position into a cell number: on a grid of 60 x 160, the point (35, 50) is column
    // 1, row 2, so cell 10. The pressed look is not drawn here; it comes from UpdateColorCodes.
    const int column = static_cast<int>(x / (s.Width() / 2.0));
    const int row = static_cast<int>(y / (s.Height() / 8.0));
    const int n = column * 8 + row;
    if (n < 0 || n > 15) return;  // the grid's border
    if (CurrentColor != QBColor(n)) {
        CurrentColor = QBColor(n);
        UpdateColorCodes();
    }
}

// --- sliders and channel boxes --------------------------------------------------------

void frmCapt::hsbRGB_Change(int) {
    // Without this check, the first slider moved by an update would rebuild CurrentColor from one
    // new and two old channels.
    if (Updating) return;
    CurrentColor = FromChannels(hsbRGB[0]->value(), hsbRGB[1]->value(), hsbRGB[2]->value());
    UpdateColorCodes();
}

void frmCapt::txtRGB_KeyPress(int, int& keyAscii) {
    const QChar ch = QChar(char16_t(keyAscii)).toUpper();
    const int code = ch.unicode();
    // Codes below 9 let backspace (8) through. Accepted letters are handed back in upper case;
    // setting keyAscii to 0 drops the key.
    const bool ok = code < 9 || (code >= '0' && code <= '9') ||
                    (chkHex->isChecked() && code >= 'A' && code <= 'F');
    if (ok) {
        keyAscii = code;
        return;
    }
    if (beep) beep();
    keyAscii = 0;
}

void frmCapt::txtRGB_Change(int index) {
    // rgbChanging_ stops the nested call that putting back the last accepted text below would
    // cause.
    if (Updating || rgbChanging_[index]) return;
    rgbChanging_[index] = true;
    QLineEdit* box = txtRGB[index];
    bool dropped = false;
    const int value = ChannelValue(box->text(), chkHex->isChecked(), dropped);
    // In decimal, "300" is refused and the last accepted text returns. An empty box counts as 0.
    if (dropped || value >= 256) {
        if (beep) beep();
        box->setText(LastRGBText[index]);
        box->setCursorPosition(int(box->text().size()));
    }
    LastRGBText[index] = box->text();
    rgbChanging_[index] = false;
    // If this moves the slider, hsbRGB_Change carries the new channel into CurrentColor and the
    // other controls.
    if (value < 256) hsbRGB[index]->setValue(value);
}

void frmCapt::chkHex_Click() {
    // A shorter limit cuts the box's text; that cut is no typing, and the
    // update below writes the channels in the new base.
    Updating = true;
    // Two hex digits reach FF, which is 255; decimal needs three.
    for (QLineEdit* t : txtRGB) t->setMaxLength(chkHex->isChecked() ? 2 : 3);
    Updating = false;
    UpdateColorCodes();
}

void frmCapt::hsbShade_Change() {
    const int v = hsbShade->value();
    if (!Updating) {
        // The slider's movement is added to all three channels, each held within 0..255. With
        // channels 10, 100, 250 (average 120), moving to 130 gives 20, 110, 255; their average is
        // 128, so the update puts the slider at 128, not 130.
        const int delta = v - LastShade;
        auto move = [delta](int c) { return std::clamp(c + delta, 0, 255); };
        CurrentColor = FromChannels(move(hsbRGB[0]->value()), move(hsbRGB[1]->value()), move(hsbRGB[2]->value()));
        UpdateColorCodes();
    }
    // After an update this is the average the update set.
    LastShade = static_cast<short>(hsbShade->value());
}

void frmCapt::cboSysColors_Click() {
    if (Updating) return;
    const int i = cboSysColors->currentIndex();
    // Stored as a system code, not as its RGB value, so FindSystemColor keeps the chosen entry
    // even when an earlier one has the same color.
    if (i >= 0) CurrentColor = static_cast<Color>(kSysColorFlag | uint32_t(i));
    UpdateColorCodes();
}

// --- the hand-off ------------------------------------------------------------------------

void frmCapt::txtColor_Change(int) {
    // This handler does not test Updating, so text written by UpdateColorCodes can reach the
    // element as well. The color comes from the swatch, not from the text.
    const int element = Program().CurrentElement;
    if (element >= 1 && element <= 10) SetElementMaskColor(main_, element, SwatchColor());
}

}  // namespace qp
