// The Text tool's box on the canvas and the font command: typing, Enter,
// Escape, double click, moving the box, losing the focus, and the font
// dialog from "Fonts" and from the tool palette.
#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>

#include "editor_fixture.h"
#include "support/scripted_questions.h"

namespace qp {

namespace {

constexpr Color kGray = 0x00C0C0C0, kRed = 0x000000FF, kGreen = 0x0000FF00, kBlack = 0x00000000;
enum { kEraser = 2, kPencil = 4, kText = 8 };
constexpr int kRedSwatch = 5;

}  // namespace

class TextToolTest : public test::EditorFixture {
protected:
    void SetUp() override {
        test::EditorFixture::SetUp();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }
    QLineEdit* Box() { return w->txtText; }
    // A press on the canvas as the platform delivers it.
    void ClickCanvas(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(w->picPaint, b, {}, At(x, y));
        ClosePopup();
    }
    void Type(const QString& text) { QTest::keyClicks(Box(), text); }
    void Key(Qt::Key k) { QTest::keyClick(Box(), k); }
    // The canvas with `text` printed at (x, y) in the canvas font and the
    // foreground color, from a copy of the picture as it is now.
    QImage Printed(const QImage& before, int x, int y, const QString& text) {
        Surface s(before.width(), before.height());
        s.SetPicture(before);
        s.State().font = Canvas().State().font;
        s.State().foreColor = w->doc.ForeColor;
        s.State().currentX = x;
        s.State().currentY = y;
        s.Print(text);
        return s.Image();
    }
    // A green block under the text, to show that only the glyphs print.
    void PaintBlock() {
        Canvas().State().drawMode = DrawMode::CopyPen;
        Canvas().FilledBox(25, 25, 60, 40, kGreen);
        w->ResetImageBuffer();
    }
};

TEST_F(TextToolTest, EnterPrintsTheGlyphsInTheForegroundColorAndRecordsOneStep) {
    PaintBlock();
    QTest::mouseClick(w->lblColor[kRedSwatch], Qt::LeftButton);
    ChooseTool(kText);
    ClickCanvas(20, 22);
    ASSERT_TRUE(w->TextBoxShown());
    EXPECT_EQ(Box()->pos(), At(20, 22));
    EXPECT_EQ(Box()->palette().color(QPalette::Base), QColor::fromRgb(ToRgb32(kGray)));
    EXPECT_EQ(Box()->palette().color(QPalette::Text), QColor::fromRgb(ToRgb32(kRed)));
    const QImage before = Canvas().Snapshot();
    Type(QStringLiteral("Hello"));
    EXPECT_EQ(Box()->text(), QStringLiteral("Hello"));
    Key(Qt::Key_Return);

    EXPECT_FALSE(w->TextBoxShown());
    const QImage want = Printed(before, 20, 22, QStringLiteral("Hello"));
    EXPECT_EQ(Canvas().Image(), want);
    // Every changed pixel is a glyph pixel in the foreground color; the
    // green block and the gray around the glyphs stay.
    int glyph = 0, green = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const Color now = Canvas().Point(x, y);
            if (now != FromRgb32(before.pixel(x, y))) {
                ASSERT_EQ(now, kRed) << x << "," << y;
                ++glyph;
            } else if (now == kGreen) {
                ++green;
            }
        }
    EXPECT_GT(glyph, 20);
    EXPECT_GT(green, 100);

    // One step: one Undo returns to the picture before the text.
    ASSERT_TRUE(w->mnuUndo->isEnabled());
    w->mnuUndo->trigger();
    EXPECT_EQ(Canvas().Image(), before);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
}

TEST_F(TextToolTest, EscapeDropsTheTextWithoutAStep) {
    ChooseTool(kText);
    const QImage before = Canvas().Snapshot();
    ClickCanvas(30, 30);
    Type(QStringLiteral("gone"));
    Key(Qt::Key_Escape);
    EXPECT_FALSE(w->TextBoxShown());
    EXPECT_EQ(Canvas().Image(), before);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
    EXPECT_FALSE(w->doc.Modified);
    // The canvas has the focus again, and losing it prints nothing.
    EXPECT_TRUE(w->picPaint->hasFocus());
    ChooseTool(kPencil);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
}

TEST_F(TextToolTest, APressWhileTheBoxShowsMovesItAndKeepsItsText) {
    ChooseTool(kText);
    const QImage before = Canvas().Snapshot();
    ClickCanvas(10, 10);
    Type(QStringLiteral("abc"));
    ClickCanvas(70, 50);
    EXPECT_TRUE(w->TextBoxShown());
    EXPECT_EQ(Box()->pos(), At(70, 50));
    EXPECT_EQ(Box()->text(), QStringLiteral("abc"));
    EXPECT_EQ(Canvas().Image(), before);
    EXPECT_FALSE(w->mnuUndo->isEnabled());
    EXPECT_TRUE(w->txtTextTag.isEmpty());
    EXPECT_TRUE(Box()->hasFocus());

    Key(Qt::Key_Return);  // printed at the new place
    EXPECT_EQ(Canvas().Image(), Printed(before, 70, 50, QStringLiteral("abc")));
}

TEST_F(TextToolTest, AnEmptiedBoxPrintsNothingButRecords) {
    ChooseTool(kText);
    const QImage before = Canvas().Snapshot();
    ClickCanvas(30, 30);
    Type(QStringLiteral("ab"));
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Return);
    EXPECT_FALSE(w->TextBoxShown());
    EXPECT_EQ(Canvas().Image(), before);
    EXPECT_TRUE(w->mnuUndo->isEnabled());
    EXPECT_TRUE(w->doc.Modified);
}

TEST_F(TextToolTest, DoubleClickInTheBoxPrints) {
    ChooseTool(kText);
    const QImage before = Canvas().Snapshot();
    ClickCanvas(30, 30);
    Type(QStringLiteral("Wx"));
    QTest::mouseDClick(Box(), Qt::LeftButton);
    EXPECT_FALSE(w->TextBoxShown());
    EXPECT_EQ(Canvas().Image(), Printed(before, 30, 30, QStringLiteral("Wx")));
    EXPECT_TRUE(w->mnuUndo->isEnabled());
}

TEST_F(TextToolTest, ChoosingAnotherToolPrintsTheText) {
    ChooseTool(kText);
    const QImage before = Canvas().Snapshot();
    ClickCanvas(15, 40);
    Type(QStringLiteral("kept"));
    ChooseTool(kPencil);
    EXPECT_FALSE(w->TextBoxShown());
    EXPECT_EQ(Canvas().Image(), Printed(before, 15, 40, QStringLiteral("kept")));
    EXPECT_TRUE(w->mnuUndo->isEnabled());
}

TEST_F(TextToolTest, ARightPressOnTheCanvasPrintsTheText) {
    ChooseTool(kText);
    const QImage before = Canvas().Snapshot();
    ClickCanvas(15, 40);
    Type(QStringLiteral("ok"));
    ClickCanvas(80, 80, Qt::RightButton);
    EXPECT_FALSE(w->TextBoxShown());
    EXPECT_EQ(Canvas().Image(), Printed(before, 15, 40, QStringLiteral("ok")));
}

// Each key press leaves room for a wide character ("M"); each release
// measures with "O".
TEST_F(TextToolTest, TheBoxGrowsWithItsText) {
    ChooseTool(kText);
    ClickCanvas(10, 10);
    const QFontMetrics fm(Box()->font());
    QTest::keyPress(Box(), Qt::Key_A, {}, -1);
    EXPECT_EQ(w->lblTextSize->text(), QStringLiteral("M"));  // measured before the key's character
    QTest::keyRelease(Box(), Qt::Key_A);
    EXPECT_EQ(w->lblTextSize->text(), QStringLiteral("aO"));
    EXPECT_EQ(Box()->size(), w->lblTextSize->size());
    Type(QStringLiteral("bcdefgh"));
    EXPECT_EQ(w->lblTextSize->text(), QStringLiteral("abcdefghO"));
    EXPECT_EQ(Box()->size(), w->lblTextSize->size());
    EXPECT_GE(Box()->width(), fm.horizontalAdvance(QStringLiteral("abcdefghO")));
    EXPECT_FALSE(w->lblTextSize->isVisible());
}

// --- font ---------------------------------------------------------------------------------

TEST_F(TextToolTest, TheStartFontIsAnInstalledSansAt9Point75) {
    const QFont f = Box()->font();
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.75);
    // The family drawn is the one asked for ("Family [foundry]" when several
    // foundries have it).
    const QString family = QFontInfo(f).family();
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
    EXPECT_EQ(family.section(QStringLiteral(" ["), 0, 0), f.family());
    EXPECT_EQ(Canvas().State().font, f);
    EXPECT_EQ(w->lblTextSize->font(), f);
}

TEST_F(TextToolTest, FontsMenuAppliesTheChosenFontAndColorEverywhere) {
    test::ScriptedQuestions q;
    QFont chosen = Box()->font();
    chosen.setPointSizeF(18);
    chosen.setBold(true);
    chosen.setUnderline(true);
    q.fonts.push_back(FontChoice{chosen, 0x00804020});
    ChooseTool(kText);
    w->mnuFonts->trigger();
    ASSERT_EQ(q.fontDialogs, 1);
    ASSERT_TRUE(q.fontShown.has_value());
    EXPECT_EQ(q.fontShown->font.pointSizeF(), 9.75);

    EXPECT_EQ(Canvas().State().font, chosen);
    EXPECT_EQ(Canvas().State().foreColor, 0x00804020);
    EXPECT_EQ(Box()->font(), chosen);
    EXPECT_EQ(w->lblTextSize->font(), chosen);
    EXPECT_EQ(Box()->palette().color(QPalette::Text), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(w->doc.ForeColor, 0x00804020);
    EXPECT_EQ(w->lblTextSize->text(), QStringLiteral("M"));
    EXPECT_EQ(Box()->size(), w->lblTextSize->size());

    // The text prints in the chosen font.
    const QImage before = Canvas().Snapshot();
    ClickCanvas(20, 20);
    Type(QStringLiteral("Big"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Canvas().Image(), Printed(before, 20, 20, QStringLiteral("Big")));
}

TEST_F(TextToolTest, FontDialogShowsTheForegroundAndACancelChangesNothing) {
    test::ScriptedQuestions q;
    // The Eraser leaves the canvas pen at the background color; a swatch
    // leaves the preview's XOR pen. Neither is the color the user chose.
    ChooseTool(kEraser);
    ClickCanvas(40, 40);
    QTest::mouseClick(w->lblColor[5], Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(w->doc.ForeColor, kRed);
    ChooseTool(kText);
    const DrawState pen = Canvas().State();
    q.fonts.push_back(std::nullopt);
    // A right click on any tool button while Text is pressed.
    QTest::mouseClick(w->optTools[3], Qt::RightButton);
    ASSERT_EQ(q.fontDialogs, 1);
    EXPECT_EQ(q.fontShown->color, kRed);
    EXPECT_EQ(w->doc.ForeColor, kRed);
    EXPECT_EQ(Canvas().State().foreColor, pen.foreColor);
    EXPECT_EQ(Canvas().State().font, pen.font);
    EXPECT_EQ(w->doc.ToolMode, kText);
}

TEST_F(TextToolTest, FontDialogAcceptedUntouchedKeepsEveryValue) {
    test::ScriptedQuestions q;
    QTest::mouseClick(w->lblColor[5], Qt::LeftButton, {}, QPoint(5, 5));
    const QFont font = Canvas().State().font;
    // OK without a change hands back what the dialog was given.
    w->mnuFonts->trigger();
    ASSERT_TRUE(q.fontShown.has_value());
    q.fonts.push_back(*q.fontShown);
    w->mnuFonts->trigger();
    EXPECT_EQ(w->doc.ForeColor, kRed);
    EXPECT_EQ(Canvas().State().font, font);
    EXPECT_EQ(Box()->font(), font);
}

TEST_F(TextToolTest, CancellingKeepsTheFont) {
    test::ScriptedQuestions q;
    const QFont start = Canvas().State().font;
    q.fonts.push_back(std::nullopt);
    w->mnuFonts->trigger();
    EXPECT_EQ(Canvas().State().font, start);
    EXPECT_EQ(w->doc.ForeColor, kBlack);
}

}  // namespace qp
