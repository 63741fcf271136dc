/*
 * Writes window titles as X11 properties and asks the root window whether a window manager offers
 * fullscreen. A title goes out twice, once as the UTF-8 given and once reduced to Latin-1 by way
 * of the UTF-8 decoder. The fullscreen test first proves that a manager is alive, then searches
 * its list of supported features.
 */
#include "platform/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace halvex::platform {

namespace {

// One UTF-8 sequence at `p` (`n` bytes left): its code point and length, or
// false for a malformed or cut sequence.
bool decode(const unsigned char* p, std::size_t n, unsigned* cp, std::size_t* len) {
    const unsigned c = p[0];
    std::size_t k = 0;
    unsigned v = 0;
    if (c < 0x80) {
        *cp = c;
        *len = 1;
        return true;
    }
    // C0 and C1 are left out because they could only begin overlong forms of characters below
    // 0x80.
    if (c >= 0xC2 && c <= 0xDF) {
        k = 1;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        k = 2;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        k = 3;
        v = c & 0x07;
    } else {
        return false;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // is never read past.
    if (n < k + 1) return false;
    for (std::size_t i = 1; i <= k; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 80 94 goes from 0x2 to 0x80 to 0x2014, the em
        // dash.
        v = (v << 6) | (p[i] & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    if ((k == 2 && v < 0x800) || (k == 3 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
        return false;
    *cp = v;
    *len = k + 1;
    return true;
}

void set_text(Display* d, Window w, const char* property, Atom type, const std::string& text) {
    const Atom name = XInternAtom(d, property, False);
    // Format 8 makes the length a count of bytes and spares the text any byte swapping; the
    // terminating zero is not sent.
    XChangeProperty(d, w, name, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

// The first value of a WINDOW property of `w`, or 0.
Window window_property(Display* d, Window w, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    // Asks for one 32-bit unit from offset 0. Xlib hands format 32 items back as longs, whatever
    // their width on the host, which is why the result can be read as a Window.
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
        found = *reinterpret_cast<Window*>(data);
    // Xlib can return a buffer even when the type or count is not the one wanted, so it is freed
    // apart from the checks above.
    if (data != nullptr) XFree(data);
    return found;
}

}  // namespace

std::string latin1_title(const char* utf8) {
    std::string out;
    if (utf8 == nullptr) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    std::size_t n = std::strlen(utf8);
    while (n > 0) {
        unsigned cp = 0;
        std::size_t len = 1;
        if (!decode(p, n, &cp, &len)) {
            out += '?';
        } else if (cp <= 0xFF) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x2010 && cp <= 0x2015) {
            out += '-';
        } else if (cp == 0x2026) {
            out += "...";
        } else {
            out += '?';
        }
        p += len;
        n -= len;
    }
    return out;
}

bool x11_set_window_title(void* display, unsigned long window, const char* utf8) {
    auto* d = static_cast<Display*>(display);
    if (d == nullptr || window == 0) return false;
    // A null title is treated as empty, so the four properties are still replaced rather than left
    // with their old text.
    const std::string text = utf8 != nullptr ? utf8 : "";
    const Atom utf8_string = XInternAtom(d, "UTF8_STRING", False);
    set_text(d, window, "_NET_WM_NAME", utf8_string, text);
    set_text(d, window, "_NET_WM_ICON_NAME", utf8_string, text);
    const std::string latin1 = latin1_title(text.c_str());
    set_text(d, window, "WM_NAME", XA_STRING, latin1);
    set_text(d, window, "WM_ICON_NAME", XA_STRING, latin1);
    // Xlib buffers requests; without the flush the new title could wait until some later call
    // sends them.
    XFlush(d);
    return true;
}

bool x11_window_manager_does_fullscreen(void* display) {
    auto* d = static_cast<Display*>(display);
    if (d == nullptr) return false;
    const Window root = DefaultRootWindow(d);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const Window wm = window_property(d, root, check);
    // The check window names itself while the manager lives; a stale id left
    // behind by a manager that exited does not.
    if (wm == 0 || window_property(d, wm, check) != wm) return false;

    const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
    const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The length counts 32-bit units, so at most the first 4096 atoms of the list are searched.
    if (XGetWindowProperty(d, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == fullscreen;
    }
    if (data != nullptr) XFree(data);
    return found;
}

}  // namespace halvex::platform
