/*
 * Asks an X11 window manager to give a window a border without a caption and to leave it out of
 * taskbar and pager, and tells whether the window system lets a program place its windows. The
 * hints go over Qt's own xcb connection; in a build without QP_HAVE_XCB that function does
 * nothing.
 */
#include "platform/ui/windowhints.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(QP_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstring>
#endif

namespace qp {

#if defined(QP_HAVE_XCB)
namespace {

// Waits for the X server's reply. The 0 lets the server create a name it does not know; a failed
// request gives XCB_ATOM_NONE. The caller owns the reply, hence the free.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

}  // namespace
#endif

void UseCaptionlessFixedFrame(QWidget* window) {
#if defined(QP_HAVE_XCB)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // x11 is null when Qt runs on another platform, and a child widget has no frame to change.
    if (!x11 || !window || !window->isWindow()) return;
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());

    // Motif hints: flags = decorations given; decorations = border only.
    constexpr uint32_t kDecorationsGiven = 1u << 1, kBorder = 1u << 1;
    const uint32_t motif[5] = {kDecorationsGiven, 0, kBorder, 0, 0};
    const xcb_atom_t motifAtom = Atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motifAtom, motifAtom, 32, 5, motif);

    // EWMH states: set on the window for a window manager that has not
    // taken it yet, and asked for by a message to the root for one that has.
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = Atom(c, "_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t skip[2] = {skipTaskbar, skipPager};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 2, skip);
    xcb_client_message_event_t msg;
    std::memset(&msg, 0, sizeof msg);
    msg.response_type = XCB_CLIENT_MESSAGE;
    msg.format = 32;
    msg.window = id;
    msg.type = state;
    msg.data.data32[0] = 1;  // add
    msg.data.data32[1] = skipTaskbar;
    msg.data.data32[2] = skipPager;
    msg.data.data32[3] = 1;  // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The two substructure masks direct the event to the window manager, which listens on the root
    // with them.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&msg));
    // xcb buffers requests; without the flush they could wait there.
    xcb_flush(c);
#else
    (void)window;
#endif
}

// Wayland does not let a client choose where its top-level windows go. The prefix test also covers
// names such as wayland-egl.
bool WindowSystemHonoursPlacement() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace qp
