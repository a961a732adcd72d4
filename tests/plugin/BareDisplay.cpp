/*
 * On Linux, interns a fixed list of window manager atoms over an X connection of its own; on other
 * platforms the function is empty.
 */
#include "BareDisplay.h"

#if defined(__linux__)
#include <X11/Xlib.h>

#include <initializer_list>

// Later calls reuse the first connection, and a failed open is not tried again.
void provideWindowManagerAtoms()
{
    // Kept open for the whole run: a bare server forgets its atoms when its last client goes.
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    // Passing False creates an atom that is missing and merely looks up one that exists.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE",
                              "_NET_WM_ACTION_CLOSE" })
        XInternAtom (display, name, False);
    // Returns once the server has handled all requests on this connection.
    XSync (display, False);
}
#else
void provideWindowManagerAtoms()
{
}
#endif
