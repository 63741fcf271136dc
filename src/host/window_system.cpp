// The window's title and its fullscreen where the windowing system needs
// more than SDL does (platform/x11_window.h says why).

#include <SDL.h>
#include <SDL_syswm.h>

#include "host/backend.h"
#include "platform/x11_window.h"

namespace halvex::host_detail {

namespace {

// SDL's X connection and the window's X id; false on any other system.
bool x11_of(SDL_Window* window, void** display, unsigned long* id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *id = info.info.x11.window;
    return true;
}

}  // namespace

void set_window_title(SDL_Window* window, const char* title) {
    if (window == nullptr) return;
    SDL_SetWindowTitle(window, title);
    void* display = nullptr;
    unsigned long id = 0;
    if (x11_of(window, &display, &id)) platform::x11_set_window_title(display, id, title);
}

bool system_does_fullscreen(SDL_Window* window) {
    void* display = nullptr;
    unsigned long id = 0;
    if (!x11_of(window, &display, &id)) return true;
    return platform::x11_window_manager_does_fullscreen(display);
}

}  // namespace halvex::host_detail
