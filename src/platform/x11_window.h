#pragma once
// What an X11 window needs beyond what SDL 2.26 does for it.
//
// Titles: SDL writes the title into WM_NAME only, as a STRING converted to
// the C library's locale, and in the "C" locale the program runs in the
// UTF-8 bytes pass through marked as Latin-1 (an em dash shows as "â").
// Window managers that follow EWMH show _NET_WM_NAME, which SDL then leaves
// unset. The title is set here as the X server and window managers expect it.
//
// Fullscreen: SDL asks the window manager for fullscreen through
// _NET_WM_STATE. With no window manager (a kiosk, a bare X server) nobody
// answers: the window stays as it was while SDL believes it covers the
// display, so the picture is laid out for a size the window does not have.
//
// `display` is an Xlib Display* (SDL's connection), `window` an X window id.
// The functions touch only the properties named; call them on the thread
// that owns the connection.

#include <string>

namespace halvex::platform {

// Sets _NET_WM_NAME and _NET_WM_ICON_NAME (UTF8_STRING) to `utf8` unchanged,
// and WM_NAME and WM_ICON_NAME (STRING, Latin-1) to its Latin-1 form for
// window managers that read only those. False without a display or window.
bool x11_set_window_title(void* display, unsigned long window, const char* utf8);

// The Latin-1 form of a UTF-8 text: characters up to U+00FF as their byte,
// the dashes U+2010 to U+2015 as "-", U+2026 as "...", anything else (and
// bytes that are no UTF-8) as "?".
std::string latin1_title(const char* utf8);

// True when a window manager runs that puts windows into fullscreen: the
// root window names a live _NET_SUPPORTING_WM_CHECK window and lists
// _NET_WM_STATE_FULLSCREEN in _NET_SUPPORTED.
bool x11_window_manager_does_fullscreen(void* display);

}  // namespace halvex::platform
