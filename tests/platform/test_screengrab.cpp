// The real screen grab on a platform without a readable screen fails
// clearly instead of handing back a black picture.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "platform/screengrab.h"

namespace qp {
namespace {

TEST(ScreenGrabTest, HeadlessPlatformRefusesTheGrab) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "a real X server";
    EXPECT_TRUE(Screen().GrabScreen().isNull());
    EXPECT_EQ(Screen().PixelAt(QPoint(0, 0)), -1);
    EXPECT_EQ(Screen().PixelAt(QPoint(5, 5)), -1);
}

}  // namespace
}  // namespace qp
