// The color picker: notations, QB grid, channel boxes and sliders, sampling
// and the see-through color handed to the current element.
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>

#include "colorpicker/picker_fixture.h"
#include "colorpicker/ocxFormShape.h"
#include "platform/syscolors.h"

namespace qp::test {
namespace {

using PickerTest = PickerFixture;

TEST_F(PickerTest, OpensWhiteShapedAndOnTopBesideTheEditor) {
    w->move(400, 50);
    OpenPicker();
    EXPECT_EQ(picker->CurrentColor, 0x00FFFFFF);
    EXPECT_EQ(picker->SwatchColor(), 0x00FFFFFF);
    EXPECT_EQ(picker->size(), QSize(79, 111));
    EXPECT_TRUE(picker->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(picker->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(picker->ocxFormShape1->shape(), 4);
    EXPECT_EQ(picker->mask().boundingRect(), QRect(0, 0, 79, 111));
    EXPECT_FALSE(picker->mask().contains(QPoint(0, 0)));
    // Left = editor's left - picker width - 250 twips, top = editor's top.
    EXPECT_EQ(picker->x(), TwipsToPixels(PixelsToTwips(w->frameGeometry().x()) - 1185 - 250));
    EXPECT_EQ(picker->y(), w->frameGeometry().y());
    EXPECT_EQ(picker->SelectedQBCell, 15);
    EXPECT_EQ(picker->cboSysColors->count(), 25);
    EXPECT_EQ(picker->cboSysColors->itemText(21), QStringLiteral("Button Dark Shadow"));
    EXPECT_EQ(picker->SysColorConstNames[17], QStringLiteral("vbGrayText"));
    for (QLineEdit* t : picker->txtColor)
        EXPECT_EQ(t->toolTip(), QStringLiteral("Right-click to copy this color code"));
}

TEST_F(PickerTest, NotationTable) {
    OpenPicker();
    struct Case {
        Color color;
        const char* codes[6];  // boxes 0..5
        bool enabled[6];
    };
    const Case cases[] = {
        {0xFFFFFF,
         {"vbWhite", "QBColor(15)", "RGB(255, 255, 255)", "16777215", "#FFFFFF", "&HFFFFFF&"},
         {true, true, true, true, true, true}},
        {0x00FFFF,
         {"vbYellow", "QBColor(14)", "RGB(255, 255, 0)", "65535", "#FFFF00", "&H00FFFF&"},
         {true, true, true, true, true, true}},
        {0x000001,
         {"N/A", "QBColor(N/A)", "RGB(1, 0, 0)", "1", "#010000", "&H000001&"},
         {false, false, true, true, true, true}},
        {0x808000,
         {"N/A", "QBColor(3)", "RGB(0, 128, 128)", "8421376", "#008080", "&H808000&"},
         {false, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SetColor(c.color);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Code(i), QString::fromLatin1(c.codes[i])) << c.color << " box " << i;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(picker->txtColor[i]->isEnabled(), c.enabled[i]) << c.color << " box " << i;
        EXPECT_EQ(picker->SwatchColor(), c.color);
        // Boxes 6 and 7 name a system color only where the theme has one of that value.
        const bool system = frmCapt::FindSystemColor(c.color) != -1;
        EXPECT_EQ(Code(6) == QStringLiteral("N/A"), !system) << c.color;
        EXPECT_EQ(Code(7) == QStringLiteral("N/A"), !system) << c.color;
        EXPECT_EQ(picker->txtColor[6]->isEnabled(), system);
        EXPECT_EQ(picker->txtColor[7]->isEnabled(), system);
        EXPECT_EQ(picker->cboSysColors->currentIndex() >= 0, system);
    }
    // 0x000001 is no system color of any sensible theme: 6 and 7 disabled.
    SetColor(0x000001);
    ASSERT_EQ(frmCapt::FindSystemColor(0x000001), -1);
    EXPECT_FALSE(picker->txtColor[6]->isEnabled());
    EXPECT_FALSE(picker->txtColor[7]->isEnabled());
}

TEST_F(PickerTest, SystemColorShowsItsNameConstantAndCode) {
    OpenPicker();
    const Color face = GetSysColor(COLOR_BTNFACE);
    int first = 0;
    while (GetSysColor(first) != face) ++first;  // the first matching index wins
    SetColor(face);
    EXPECT_EQ(picker->cboSysColors->currentIndex(), first);
    EXPECT_EQ(Code(6), picker->SysColorConstNames[first]);
    EXPECT_EQ(Code(7), QStringLiteral("&H800000%1&").arg(first, 2, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(Code(3), QString::number(face));
    EXPECT_TRUE(picker->txtColor[6]->isEnabled());

    // Choosing a list entry makes the current color that system color's code.
    picker->cboSysColors->setCurrentIndex(21);
    picker->cboSysColors_Click();
    const Color dark = GetSysColor(21);
    EXPECT_EQ(picker->SwatchColor(), dark);
    EXPECT_EQ(Code(3), QString::number(dark));
}

TEST_F(PickerTest, QBGridPressesTheCellAndSetsItsColor) {
    OpenPicker();
    Surface& grid = picker->picQBColors->surface();
    ASSERT_EQ(QSize(grid.Width(), grid.Height()), QSize(72, 192));
    // Cell 12: column 1, row 4 -> (36, 96), 36 x 24.
    picker->picQBColors_MouseDown(1, 40, 100);
    EXPECT_EQ(picker->CurrentColor, 0x0000FF);
    EXPECT_EQ(picker->SelectedQBCell, 12);
    EXPECT_EQ(Code(0), QStringLiteral("vbRed"));
    // Pressed: the color box runs from (x + 5, y + 5) to (x + w - 5, y + h - 5).
    EXPECT_EQ(grid.Point(36 + 5, 96 + 5), 0);           // its black outline
    EXPECT_EQ(grid.Point(36 + 6, 96 + 6), 0x0000FF);
    EXPECT_EQ(grid.Point(36 + 31, 96 + 19), 0);
    // The white cell 15 is raised again: its color box from (x + 4, y + 4).
    EXPECT_EQ(grid.Point(36 + 4, 168 + 4), 0);
    EXPECT_EQ(grid.Point(36 + 5, 168 + 5), 0xFFFFFF);
    EXPECT_EQ(grid.Point(36 + 30, 168 + 18), 0);
    EXPECT_EQ(grid.Point(36, 168), GetSysColor(COLOR_3DHIGHLIGHT));
    EXPECT_EQ(grid.Point(36 + 35, 168 + 23), GetSysColor(COLOR_3DDKSHADOW));
    // A right press does nothing.
    picker->picQBColors_MouseDown(2, 2, 2);
    EXPECT_EQ(picker->CurrentColor, 0x0000FF);
    // A color that is no QB color raises every cell.
    SetColor(0x123456);
    EXPECT_EQ(picker->SelectedQBCell, -1);
    EXPECT_EQ(grid.Point(36 + 5, 96 + 5), 0x0000FF);
}

TEST_F(PickerTest, SlidersFollowAndDriveTheColor) {
    OpenPicker();
    SetColor(0x204080);  // red 0x80, green 0x40, blue 0x20
    EXPECT_EQ(picker->hsbRGB[0]->value(), 0x80);
    EXPECT_EQ(picker->hsbRGB[1]->value(), 0x40);
    EXPECT_EQ(picker->hsbRGB[2]->value(), 0x20);
    EXPECT_EQ(picker->hsbShade->value(), 75);  // (128 + 64 + 32) / 3 = 74.67
    EXPECT_EQ(picker->txtRGB[0]->text(), QStringLiteral("128"));
    picker->hsbRGB[2]->setValue(255);
    EXPECT_EQ(picker->CurrentColor, 0xFF4080);
    EXPECT_EQ(Code(5), QStringLiteral("&HFF4080&"));
    EXPECT_EQ(picker->txtRGB[2]->text(), QStringLiteral("255"));
    picker->chkHex->setChecked(true);
    EXPECT_EQ(picker->txtRGB[0]->text(), QStringLiteral("80"));
    EXPECT_EQ(picker->txtRGB[2]->text(), QStringLiteral("FF"));
    EXPECT_EQ(picker->txtRGB[0]->maxLength(), 2);
    picker->hsbRGB[1]->setValue(5);
    EXPECT_EQ(picker->txtRGB[1]->text(), QStringLiteral("5"));
}

TEST_F(PickerTest, ShadeMovesEveryChannelAndClamps) {
    OpenPicker();
    SetColor(0x10F8C8);  // red 200, green 248, blue 16: average 154.67 -> 155
    ASSERT_EQ(picker->hsbShade->value(), 155);
    ASSERT_EQ(picker->LastShade, 155);
    picker->hsbShade->setValue(165);
    EXPECT_EQ(picker->CurrentColor, 0x1AFFD2);  // 210, 255 (clamped), 26
    EXPECT_EQ(picker->hsbShade->value(), 164);  // the new average
    EXPECT_EQ(picker->LastShade, 164);
    SetColor(0x050505);
    picker->hsbShade->setValue(0);
    EXPECT_EQ(picker->CurrentColor, 0);
}

TEST_F(PickerTest, HexTypingRules) {
    OpenPicker();
    SetColor(0x000000);
    picker->chkHex->setChecked(true);
    QLineEdit* red = picker->txtRGB[0];
    red->setFocus();
    red->selectAll();
    QTest::keyClicks(red, QStringLiteral("1"));
    EXPECT_EQ(red->text(), QStringLiteral("1"));
    EXPECT_EQ(picker->hsbRGB[0]->value(), 1);
    EXPECT_EQ(beeps, 0);
    QTest::keyClicks(red, QStringLiteral("G"));
    EXPECT_EQ(red->text(), QStringLiteral("1"));
    EXPECT_EQ(beeps, 1);
    QTest::keyClicks(red, QStringLiteral("b"));  // hex letters in either case
    EXPECT_EQ(red->text(), QStringLiteral("1B"));
    EXPECT_EQ(picker->hsbRGB[0]->value(), 0x1B);
    EXPECT_EQ(picker->CurrentColor, 0x00001B);
    EXPECT_EQ(beeps, 1);
    // Backspace is a control key and passes.
    QTest::keyClick(red, Qt::Key_Backspace);
    EXPECT_EQ(red->text(), QStringLiteral("1"));
    EXPECT_EQ(picker->CurrentColor, 0x000001);

    // Without Hex a letter is refused.
    picker->chkHex->setChecked(false);
    QLineEdit* green = picker->txtRGB[1];
    QTest::keyClicks(green, QStringLiteral("A"));
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(green->text(), QStringLiteral("0"));
}

TEST_F(PickerTest, PastedTextFollowsTheTextRules) {
    OpenPicker();
    SetColor(0x000005);
    QLineEdit* red = picker->txtRGB[0];
    red->setText(QStringLiteral("300"));  // what a paste does
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(red->text(), QStringLiteral("5"));
    EXPECT_EQ(picker->hsbRGB[0]->value(), 5);
    // After the slider moved, a refused text brings back the present value.
    picker->hsbRGB[0]->setValue(200);
    red->setText(QStringLiteral("999"));
    EXPECT_EQ(red->text(), QStringLiteral("200"));
    EXPECT_EQ(picker->hsbRGB[0]->value(), 200);
    // Letters among digits are dropped with a beep; the digits count.
    red->setText(QStringLiteral("1x2"));
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(red->text(), QStringLiteral("12"));
    EXPECT_EQ(picker->hsbRGB[0]->value(), 12);
    EXPECT_EQ(picker->CurrentColor, 0x00000C);
    EXPECT_EQ(Code(3), QStringLiteral("12"));
}

TEST_F(PickerTest, OpeningFromAnElementsPopupMakesItWhiteAndASampleGivesTheSampledColor) {
    QImage screen(40, 30, QImage::Format_RGB32);
    screen.fill(QColor(0x11, 0x22, 0x33));
    screen.setPixel(7, 9, qRgb(0x12, 0x34, 0x56));
    ScriptedScreen scripted(screen, QPoint(100, 200));
    TransPicBox* three = ShowElement(3);
    TransPicBox* two = ShowElement(2);
    two->SetMaskColor(0x0000FF);
    three->SetMaskColor(0x0000FF);
    // A right click on element 3 makes it current and pops up its menu.
    QTest::mouseClick(three, Qt::RightButton, {}, QPoint(8, 1));
    ClosePopup();
    ASSERT_EQ(Program().CurrentElement, 3);
    w->mnuTransElement->trigger();
    picker = frmCapt::Loaded();
    ASSERT_NE(picker, nullptr);
    picker->beep = [this] { ++beeps; };
    EXPECT_EQ(three->MaskColor(), 0x00FFFFFF);
    EXPECT_EQ(two->MaskColor(), 0x0000FF);
    EXPECT_TRUE(three->Opaque(8, 1));
    EXPECT_FALSE(three->Opaque(1, 1));

    picker->Form_Activate();
    EXPECT_TRUE(picker->Sampling);
    picker->Form_MouseDown(2, QPoint(107, 209));
    EXPECT_FALSE(picker->Sampling);
    EXPECT_FALSE(picker->chkCapture->isChecked());
    EXPECT_EQ(picker->CurrentColor, 0x563412);
    EXPECT_EQ(Code(2), QStringLiteral("RGB(18, 52, 86)"));
    EXPECT_EQ(three->MaskColor(), 0x563412);
    EXPECT_TRUE(three->Opaque(1, 1));  // white is no longer see-through
    EXPECT_EQ(two->MaskColor(), 0x0000FF);

    // Once sampled, a press only moves the window.
    picker->Form_MouseDown(1, QPoint(101, 201));
    EXPECT_EQ(picker->CurrentColor, 0x563412);

    // A pixel that cannot be read keeps the color and ends sampling.
    picker->chkCapture->setChecked(true);
    EXPECT_TRUE(picker->Sampling);
    picker->Form_MouseDown(2, QPoint(5000, 5000));
    EXPECT_FALSE(picker->Sampling);
    EXPECT_EQ(picker->CurrentColor, 0x563412);

    // The element made current later receives the next color.
    Program().CurrentElement = 2;
    SetColor(0x00FF00);
    EXPECT_EQ(two->MaskColor(), 0x00FF00);
    EXPECT_EQ(three->MaskColor(), 0x563412);
}

// One press samples once: afterwards the picker holds no capture, so the
// next press anywhere reaches what is under it; its own move gesture does
// not turn sampling on again.
TEST_F(PickerTest, AfterOneSampleTheNextPressReachesWhatIsUnderIt) {
    QImage screen(40, 30, QImage::Format_RGB32);
    screen.fill(qRgb(0x11, 0x22, 0x33));
    ScriptedScreen scripted(screen);
    OpenPicker();
    picker->Form_Activate();
    ASSERT_TRUE(picker->Sampling);
    ASSERT_EQ(QWidget::mouseGrabber(), picker);
    picker->Form_MouseDown(1, QPoint(5, 5));
    EXPECT_FALSE(picker->Sampling);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(picker->CurrentColor, 0x332211);

    // A click on the canvas with the Pencil draws there; the picker does
    // not read the screen again.
    ChooseTool(4);
    QTest::mouseClick(w->picPaint, Qt::LeftButton, {}, At(10, 10));
    EXPECT_EQ(Canvas().Point(10, 10), 0x000000);
    EXPECT_EQ(scripted.pixelReads, 1);

    // Moving the idle picker by its margin, and the activation that comes
    // with the move, leave it idle.
    picker->Form_MouseDown(1, picker->mapToGlobal(QPoint(2, 50)));
    w->activateWindow();
    QApplication::processEvents();
    picker->activateWindow();
    QApplication::processEvents();
    EXPECT_FALSE(picker->Sampling);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Ticking the eyedropper samples again.
    picker->chkCapture->setChecked(true);
    EXPECT_TRUE(picker->Sampling);
    picker->Form_MouseDown(2, QPoint(6, 6));
    ASSERT_FALSE(picker->Sampling);
    // So does activating it again, later, by other means than a press on it.
    QTest::qWait(600);
    w->activateWindow();
    QApplication::processEvents();
    picker->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->Sampling; }, 3000));
}

// The picker lies wholly on the screen's available area: beside the editor
// where there is room, moved in by the least distance where there is not.
TEST_F(PickerTest, KeepOnScreenTable) {
    const QSize picker(79, 111);
    struct Case {
        const char* what;
        QRect area;
        QPoint want, got;
    };
    const QRect screen(0, 0, 1024, 768), small(0, 0, 200, 150), second(1024, 0, 800, 600);
    const Case cases[] = {
        {"inside", screen, {300, 40}, {300, 40}},
        {"off the left edge (maximized editor)", screen, {-96, 0}, {0, 0}},
        {"off the right edge", screen, {1000, 40}, {1024 - 79, 40}},
        {"off the top edge", screen, {300, -30}, {300, 0}},
        {"off the bottom edge", screen, {300, 700}, {300, 768 - 111}},
        {"off a corner", screen, {-500, 5000}, {0, 768 - 111}},
        {"small screen", small, {150, 100}, {200 - 79, 150 - 111}},
        {"below a panel at the top", QRect(0, 24, 1024, 744), {10, 0}, {10, 24}},
        {"second screen, off its left edge", second, {1000, 10}, {1024, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmCapt::KeepOnScreen(QRect(c.want, picker), c.area), c.got) << c.what;
}

TEST_F(PickerTest, StaysOnTheScreenBesideAMaximizedEditorAndWhenMoved) {
    w->showMaximized();
    QApplication::processEvents();
    const QRect area = w->screen()->availableGeometry();
    OpenPicker();
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(picker->frameGeometry())) << picker->frameGeometry().x();
    for (const QPoint to : {QPoint(-300, 20), QPoint(area.right() + 50, 20), QPoint(20, -200),
                            QPoint(20, area.bottom() + 40)}) {
        picker->move(to);
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(picker->frameGeometry())) << to.x() << "," << to.y();
    }
}

TEST_F(PickerTest, NoCurrentElementGetsNothing) {
    TransPicBox* one = ShowElement(1);
    one->SetMaskColor(0x0000FF);
    Program().CurrentElement = 0;
    OpenPicker();
    SetColor(0x00FF00);
    EXPECT_EQ(one->MaskColor(), 0x0000FF);
}

TEST_F(PickerTest, AWindowPressWhileSamplingTakesThePixelUnderThePointer) {
    QImage screen(20, 20, QImage::Format_RGB32);
    screen.fill(qRgb(0, 0x80, 0));
    ScriptedScreen scripted(screen);
    OpenPicker();
    picker->Form_Activate();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(12, 12), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(picker, &press);
    EXPECT_EQ(picker->CurrentColor, 0x008000);
    EXPECT_EQ(Code(1), QStringLiteral("QBColor(2)"));
    EXPECT_EQ(scripted.pixelReads, 1);
}

TEST_F(PickerTest, ClosingUnloadsAndTheNextOpeningStartsWhite) {
    OpenPicker();
    SetColor(0x123456);
    frmCapt* again = frmCapt::Open(w);
    EXPECT_EQ(again, picker);
    EXPECT_EQ(again->CurrentColor, 0x123456);  // kept while loaded
    SendMouse(picker->Image2, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmCapt::Loaded(), nullptr);
    OpenPicker();
    EXPECT_EQ(picker->CurrentColor, 0xFFFFFF);
}

TEST_F(PickerTest, PressingACodeBoxSelectsTheWholeCode) {
    OpenPicker();
    SetColor(0x00FFFF);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        QLineEdit* box = picker->txtColor[2];
        box->deselect();
        SendMouse(box, QEvent::MouseButtonPress, QPoint(3, 3), b, b);
        SendMouse(box, QEvent::MouseButtonRelease, QPoint(3, 3), b, Qt::NoButton);
        ClosePopup();
        EXPECT_EQ(box->selectedText(), QStringLiteral("RGB(255, 255, 0)"));
        EXPECT_TRUE(box->isReadOnly());
    }
}

TEST_F(PickerTest, HideMinimisesIntoHidden) {
    OpenPicker();
    ASSERT_TRUE(picker->isVisible());
    picker->cmdHide_Click();
    QApplication::processEvents();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_FALSE(picker->windowState() & Qt::WindowMinimized);
    frmCapt::Open(w);
    EXPECT_TRUE(picker->isVisible());
}

}  // namespace
}  // namespace qp::test
