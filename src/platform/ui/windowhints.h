// Requests to the window manager that Qt's window flags cannot express.
#pragma once

class QWidget;

namespace qp {

// A shown top-level window gets a plain fixed frame: a border without a
// caption, caption buttons or window menu, and no entry in the task bar or
// the pager. Under X11 this sets the Motif decoration hint and the EWMH
// skip-taskbar and skip-pager states; elsewhere the window's own flags
// (a tool window without title hints) are all there is.
void UseCaptionlessFixedFrame(QWidget* window);

// Whether the window system lets a program keep its window above the
// others, place its windows and grab the pointer. Wayland leaves all three
// to the compositor; X11 allows them.
bool WindowSystemHonoursPlacement();

// What a control of such a feature says where the window system does not
// honour it.
inline constexpr const char* kNoKeepOnTopHere =
    "This desktop (Wayland) does not let a program keep its window on top";

}  // namespace qp
