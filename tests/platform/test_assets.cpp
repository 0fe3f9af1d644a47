// The pictures compiled into the program: present in every program that
// links the widget library, of the sizes their controls have, and the brush
// pictures showing the brush shapes in their order.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace {

QImage Load(const QString& name) { return QImage(QStringLiteral(":/") + name); }

int Visible(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

}  // namespace

TEST(Assets, ToolButtonPicturesFitTheButtons) {
    for (int i = 0; i < 18; ++i) {
        const QString name = QStringLiteral("tools/tool%1.png").arg(i, 2, 10, QChar('0'));
        SCOPED_TRACE(name.toStdString());
        const QImage img = Load(name);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(26, 25));
        EXPECT_GT(Visible(img), 25);
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "the button's bevel stays visible";
    }
}

TEST(Assets, SplashIconAndFitButton) {
    EXPECT_EQ(Load("splash.png").size(), QSize(346, 100));
    EXPECT_EQ(Load("icon.png").size(), QSize(32, 32));
    EXPECT_EQ(Load("fit.png").size(), QSize(32, 24));
}

TEST(Assets, BrushPicturesShowTheShapesInOrder) {
    // Shape number, pixels that are ink, pixels that are clear (9 x 9, the
    // shape reaching 3 pixels from the centre (4, 4)).
    struct Case {
        int shape;
        std::vector<QPoint> ink, clear;
    };
    const Case cases[] = {
        {0, {{1, 1}, {4, 4}, {7, 7}}, {{0, 0}, {8, 8}}},               // filled box
        {1, {{4, 4}, {1, 4}, {4, 7}}, {{1, 1}, {7, 7}}},               // disc
        {2, {{1, 1}, {7, 1}, {1, 7}, {7, 7}}, {{4, 4}, {3, 3}}},       // box outline
        {3, {{1, 4}, {4, 1}, {7, 4}}, {{4, 4}, {1, 1}}},               // circle outline
        {4, {{4, 1}, {1, 4}, {7, 4}, {4, 7}}, {{1, 1}, {7, 7}}},       // plus
        {5, {{1, 1}, {7, 7}, {1, 7}, {7, 1}}, {{4, 1}, {1, 4}}},       // X
        {6, {{1, 7}, {7, 1}, {4, 4}}, {{1, 1}, {7, 7}}},               // rising diagonal
        {7, {{1, 1}, {7, 7}, {4, 4}}, {{1, 7}, {7, 1}}},               // falling diagonal
        {8, {{1, 4}, {7, 4}}, {{4, 1}, {4, 7}}},                       // horizontal
        {9, {{4, 1}, {4, 7}}, {{1, 4}, {7, 4}}},                       // vertical
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "brush " << c.shape);
        const QImage img = Load(QStringLiteral("brushes/brush%1.png").arg(c.shape));
        ASSERT_EQ(img.size(), QSize(9, 9));
        for (QPoint p : c.ink)
            EXPECT_EQ(img.pixel(p), 0xff000000u) << "(" << p.x() << ", " << p.y() << ") not ink";
        for (QPoint p : c.clear)
            EXPECT_EQ(qAlpha(img.pixel(p)), 0) << "(" << p.x() << ", " << p.y() << ") not clear";
    }
}
