// The element control on its own: defaults, the shape rule (shown and
// clickable exactly on the pixels that are not the mask color), auto-sizing,
// its mouse events and the saved property set.
#include <QApplication>
#include <QBitmap>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "elements/TransPicBox.h"
#include "platform/ui/picturebox.h"

namespace qp::test {
namespace {

constexpr Color kWhite = 0x00FFFFFF, kRed = 0x000000FF, kBlue = 0x00FF0000, kGreen = 0x0000FF00;

// A picture from rows of characters: '.' white, 'r' red, 'b' blue, 'g' green.
QImage Picture(const std::vector<std::string>& rows) {
    QImage img(int(rows[0].size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const char c = rows[y][x];
            const Color col = c == 'r' ? kRed : c == 'b' ? kBlue : c == 'g' ? kGreen : kWhite;
            img.setPixel(x, y, ToRgb32(col));
        }
    return img;
}

// Which pixels of the box take the mouse, as rows of 'x' (takes it) and '.'
// (passes it on), read through the container's own hit test.
std::vector<std::string> MouseArea(QWidget* container, const TransPicBox& box) {
    std::vector<std::string> rows;
    for (int y = 0; y < box.height(); ++y) {
        std::string row;
        for (int x = 0; x < box.width(); ++x)
            row += container->childAt(box.geometry().topLeft() + QPoint(x, y)) == &box ? 'x' : '.';
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

class TransPicBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        container.Move(0, 0, 3000, 3000);  // 200 x 200 pixels
        box = new TransPicBox(&container, QStringLiteral("TransPicBox1"));
        box->Move(10, 20);
        container.show();
    }

    PictureBox container{nullptr, ContainerScale::Twips, QStringLiteral("canvas")};
    TransPicBox* box = nullptr;
};

TEST_F(TransPicBoxTest, DefaultsAndDescriptions) {
    EXPECT_EQ(box->Appearance(), 1);
    EXPECT_EQ(box->BackStyle(), 0);
    EXPECT_EQ(box->BorderStyle(), 0);
    EXPECT_EQ(box->MaskColor(), kWhite);
    EXPECT_TRUE(box->Picture().isNull());
    EXPECT_TRUE(box->AutoSize());
    EXPECT_STREQ(kTransPicBoxProperties[3].name, "MaskColor");
    EXPECT_STREQ(kTransPicBoxProperties[3].description,
                 "Returns/sets the color that specifies transparent areas in the MaskPicture.");
    // Without a picture a transparent control shows nothing and takes no mouse.
    EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(TransPicBoxTest, ShownAndClickableExactlyOnThePixelsThatAreNotTheMaskColor) {
    box->SetPicture(Picture({"..r.",
                             ".rr.",
                             "bbbb",
                             "...."}));
    EXPECT_EQ(MouseArea(&container, *box), (std::vector<std::string>{"..x.",
                                                                       ".xx.",
                                                                       "xxxx",
                                                                       "...."}));
    EXPECT_TRUE(box->Opaque(2, 0));
    EXPECT_FALSE(box->Opaque(0, 0));

    // Another mask color changes the see-through pixels at once.
    box->SetMaskColor(kBlue);
    EXPECT_EQ(MouseArea(&container, *box), (std::vector<std::string>{"xxxx",
                                                                       "xxxx",
                                                                       "....",
                                                                       "xxxx"}));
    // Opaque back style: the whole rectangle.
    box->SetBackStyle(1);
    EXPECT_EQ(MouseArea(&container, *box), (std::vector<std::string>(4, "xxxx")));
    EXPECT_TRUE(box->Opaque(0, 2));
}

TEST_F(TransPicBoxTest, MouseAreaAndScreenFollowThePixelRuleOnARandomPicture) {
    // Runs of see-through pixels of every length, rows repeating now and then
    // (the shape merges equal neighbouring rows).
    std::mt19937 random(7);
    QImage pic(41, 33, QImage::Format_RGB32);
    for (int y = 0; y < pic.height(); ++y) {
        if (y % 5 == 3) {
            std::memcpy(pic.scanLine(y), pic.constScanLine(y - 1), size_t(pic.bytesPerLine()));
            continue;
        }
        for (int x = 0; x < pic.width(); ++x)
            pic.setPixel(x, y, random() % 3 == 0 ? ToRgb32(kWhite) : ToRgb32(Color(random() % 0xFFFFFF)));
    }
    container.surface().SetBackColor(0x00010203);
    box->SetPicture(pic);
    const QImage shot = container.grab().toImage();
    int differ = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const bool shown = (pic.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
            const QPoint at = box->geometry().topLeft() + QPoint(x, y);
            const bool takesMouse = container.childAt(at) == box;
            const Color seen = FromRgb32(shot.pixel(at));
            const Color expected = shown ? FromRgb32(pic.pixel(x, y)) : 0x00010203;
            if (takesMouse != shown || box->Opaque(x, y) != shown || seen != expected) {
                if (++differ <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): shown " << shown << ", takes mouse "
                                  << takesMouse << ", seen " << seen << " expected " << expected;
            }
        }
    EXPECT_EQ(differ, 0);
}

TEST_F(TransPicBoxTest, APictureAllOfTheMaskColorCannotBeSeenOrClicked) {
    container.surface().SetBackColor(0x00123456);
    box->SetPicture(Picture({"...", "..."}));
    EXPECT_EQ(MouseArea(&container, *box), (std::vector<std::string>{"...", "..."}));
    EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage shot = container.grab().toImage();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(FromRgb32(shot.pixel(box->geometry().topLeft() + QPoint(x, y))), 0x00123456) << x << "," << y;
}

TEST_F(TransPicBoxTest, APictureSizesTheControlAndKeepsItsCorner) {
    box->SetPicture(Picture({"rr", "rr", "rr"}));
    EXPECT_EQ(QSize(box->Width(), box->Height()), QSize(2, 3));
    box->SetPicture(Picture({"bbbbb"}));
    EXPECT_EQ(QSize(box->Width(), box->Height()), QSize(5, 1));
    EXPECT_EQ(QPoint(box->Left(), box->Top()), QPoint(10, 20));
    // Another size is undone at once, however it is given.
    box->Move(10, 20, 50, 50);
    EXPECT_EQ(box->size(), QSize(5, 1));
    box->resize(7, 9);
    EXPECT_EQ(box->size(), QSize(5, 1));
    // Without AutoSize it keeps the size it is given.
    box->SetAutoSize(false);
    box->Move(10, 20, 50, 50);
    EXPECT_EQ(box->size(), QSize(50, 50));
    box->SetAutoSize(true);
    EXPECT_EQ(box->size(), QSize(5, 1));
}

TEST_F(TransPicBoxTest, PlacedInTheContainersPixelsInsideItsBorder) {
    container.SetBorderWidth(2);
    box->SetPicture(Picture({"r"}));
    box->Move(-4, 7);
    EXPECT_EQ(box->geometry().topLeft(), QPoint(-2, 9));
    EXPECT_EQ(box->Left(), -4);
}

TEST_F(TransPicBoxTest, RaisesMouseDownAndMouseUpWithButtonShiftAndPosition) {
    box->SetPicture(Picture({"rrrr", "rrrr", "rrrr"}));
    std::vector<std::string> got;
    auto record = [&](const char* what) {
        return [&got, what](short b, short s, float x, float y) {
            got.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(s) + " " +
                          std::to_string(int(x)) + "," + std::to_string(int(y)));
        };
    };
    box->MouseDown = record("down");
    box->MouseUp = record("up");
    QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(1, 2));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(3, 1));
    QTest::mousePress(box, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, QPoint(2, 1));
    QTest::mouseRelease(box, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, QPoint(2, 1));
    EXPECT_EQ(got, (std::vector<std::string>{"down 1 1 1,2", "up 1 1 3,1", "down 2 6 2,1", "up 2 6 2,1"}));
}

TEST_F(TransPicBoxTest, BringToFront) {
    auto* other = new TransPicBox(&container, QStringLiteral("TransPicBox2"));
    other->SetPicture(Picture({"bb", "bb"}));
    other->Move(10, 20);
    box->SetPicture(Picture({"rr", "rr"}));
    other->show();
    EXPECT_EQ(container.childAt(box->geometry().topLeft()), other);  // created later
    box->ZOrder(0);
    EXPECT_EQ(container.childAt(box->geometry().topLeft()), box);
    other->ZOrder(0);
    EXPECT_EQ(container.childAt(box->geometry().topLeft()), other);
}

TEST_F(TransPicBoxTest, SetterNarrowsTo16BitsAndReportsTheProperty) {
    std::vector<QString> reported;
    box->PropertyChanged = [&](const QString& name) { reported.push_back(name); };
    box->SetAppearance(65536 + 0);
    EXPECT_EQ(box->Appearance(), 0);
    box->SetBorderStyle(65537);
    EXPECT_EQ(box->BorderStyle(), 1);
    box->SetMaskColor(kRed);
    box->SetPicture(Picture({"r"}));
    box->SetAutoSize(true);
    EXPECT_EQ(reported, (std::vector<QString>{"Appearance", "BorderStyle", "MaskColor", "Picture", "AutoSize"}));
}

TEST_F(TransPicBoxTest, SavedPropertiesSkipDefaultsAndKeepTheirOrder) {
    EXPECT_TRUE(box->WriteProperties().empty());
    const QImage pic = Picture({"rb", "gr"});
    box->SetAutoSize(false);
    box->SetMaskColor(kRed);
    box->SetBackStyle(1);
    box->SetPicture(pic);
    const PropertyList saved = box->WriteProperties();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0].first, "BackStyle");
    EXPECT_EQ(saved[0].second.toInt(), 1);
    EXPECT_EQ(saved[1].first, "MaskColor");
    EXPECT_EQ(saved[1].second.toInt(), kRed);
    EXPECT_EQ(saved[2].first, "Picture");
    EXPECT_EQ(saved[3].first, "AutoSize");
    EXPECT_FALSE(saved[3].second.toBool());

    // Loaded into an instance of another size: every value comes back, and
    // the stored picture does not resize it while loading.
    TransPicBox loaded(&container);
    loaded.SetAutoSize(false);
    loaded.Move(0, 0, 30, 40);
    loaded.SetAutoSize(true);  // no picture yet: nothing to size to
    loaded.ReadProperties(saved);
    EXPECT_EQ(loaded.BackStyle(), 1);
    EXPECT_EQ(loaded.MaskColor(), kRed);
    EXPECT_EQ(loaded.Picture(), pic);
    EXPECT_FALSE(loaded.AutoSize());
    EXPECT_EQ(loaded.size(), QSize(30, 40));
    EXPECT_EQ(loaded.Appearance(), 1);  // absent: the default

    // With AutoSize stored as true (the default, so not written) the picture
    // still does not resize while loading; the next resize does.
    TransPicBox other(&container);
    other.SetAutoSize(false);
    other.Move(0, 0, 30, 40);
    other.ReadProperties({{"Picture", QVariant(pic)}});
    EXPECT_TRUE(other.AutoSize());
    EXPECT_EQ(other.size(), QSize(30, 40));
    other.show();
    other.resize(31, 40);
    EXPECT_EQ(other.size(), pic.size());
}

}  // namespace qp::test
