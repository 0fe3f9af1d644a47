#include "platform/syscolors.h"

#include <QGuiApplication>
#include <QPalette>

namespace qp {

namespace {

struct Role {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// System color index -> palette role.
constexpr Role kRoles[kSysColorCount] = {
    {QPalette::Active, QPalette::Midlight},         //  0 scroll bars
    {QPalette::Active, QPalette::Dark},             //  1 desktop
    {QPalette::Active, QPalette::Highlight},        //  2 active title bar
    {QPalette::Inactive, QPalette::Mid},            //  3 inactive title bar
    {QPalette::Active, QPalette::Window},           //  4 menu bar
    {QPalette::Active, QPalette::Base},             //  5 window background
    {QPalette::Active, QPalette::Shadow},           //  6 window frame
    {QPalette::Active, QPalette::WindowText},       //  7 menu text
    {QPalette::Active, QPalette::Text},             //  8 window text
    {QPalette::Active, QPalette::HighlightedText},  //  9 active title bar text
    {QPalette::Active, QPalette::Window},           // 10 active border
    {QPalette::Inactive, QPalette::Window},         // 11 inactive border
    {QPalette::Active, QPalette::Mid},              // 12 application workspace
    {QPalette::Active, QPalette::Highlight},        // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},  // 14 highlight text
    {QPalette::Active, QPalette::Button},           // 15 button face
    {QPalette::Active, QPalette::Dark},             // 16 button shadow
    {QPalette::Disabled, QPalette::Text},           // 17 disabled text
    {QPalette::Active, QPalette::ButtonText},       // 18 button text
    {QPalette::Inactive, QPalette::WindowText},     // 19 inactive title bar text
    {QPalette::Active, QPalette::Light},            // 20 button highlight
    {QPalette::Active, QPalette::Shadow},           // 21 button dark shadow
    {QPalette::Active, QPalette::Midlight},         // 22 button light shadow
    {QPalette::Active, QPalette::ToolTipText},      // 23 tool tip text
    {QPalette::Active, QPalette::ToolTipBase},      // 24 tool tip background
};

}  // namespace

Color GetSysColor(int index) {
    if (index < 0 || index >= kSysColorCount) return 0;
    const QColor c = QGuiApplication::palette().color(kRoles[index].group, kRoles[index].role);
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

}  // namespace qp
