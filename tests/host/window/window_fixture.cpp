/*
 * Drives a real window on a private X server and reads its pixels back for the tests. Two
 * connections to that server are in play: SDL's own and the one from xvfb_display(), which sends
 * keys, sets the focus and fetches images. What one does reaches the other with a delay, so focus,
 * key and resize poll until SDL has caught up and return false when it does not. They need an open
 * window, as x11_window() links the two sides through it.
 */
#include "window/window_fixture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/xvfb.h"

namespace halvex::testing {

namespace {
// Xlib's default handler ends the process on an error. With this one a failed XGetImage just
// returns null, which read_once turns into an empty result.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

void WindowTest::SetUp() {
    ASSERT_TRUE(ensure_xvfb());
    XSetErrorHandler(ignore_x_errors);
}

void WindowTest::TearDown() {
    // Works on a copy because key() changes held_keys_ while it releases.
    const auto held = held_keys_;
    for (const auto& [sym, sc] : held) key(sym, sc, false);
    window.close();
    // Drop whatever the test left queued so the next test starts clean.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

unsigned long WindowTest::x11_window() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(backend().window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

std::vector<std::uint8_t> WindowTest::read_once(int w, int h) {
    Display* d = xvfb_display();
    XSync(d, False);
    // The result is null if part of the area is off screen, hence resize() moving the window to
    // the corner.
    XImage* img = XGetImage(d, x11_window(), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 3];
            o[0] = static_cast<std::uint8_t>((p & img->red_mask) >> 16);
            o[1] = static_cast<std::uint8_t>((p & img->green_mask) >> 8);
            o[2] = static_cast<std::uint8_t>(p & img->blue_mask);
        }
    }
    XDestroyImage(img);
    return out;
}

bool WindowTest::focus() {
    Display* d = xvfb_display();
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Asks again about every 100 ms, since a window not yet viewable can't take the focus.
        if (attempt % 20 == 0) {
            XRaiseWindow(d, x11_window());
            XSetInputFocus(d, x11_window(), RevertToParent, CurrentTime);
            XSync(d, False);
        }
        SDL_PumpEvents();
        if (SDL_GetKeyboardFocus() == backend().window) return true;
        SDL_Delay(5);
    }
    return false;
}

bool WindowTest::key(unsigned long keysym, SDL_Scancode scancode, bool down) {
    Display* d = xvfb_display();
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (code == 0) return false;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XSync(d, False);
    // Removing the old entry first avoids duplicates. The key is noted before the wait, so
    // TearDown releases it even if SDL never saw the press.
    std::erase_if(held_keys_, [&](const auto& k) { return k.first == keysym; });
    if (down) held_keys_.emplace_back(keysym, scancode);
    // SDL reads the key through its own connection; wait until its state follows.
    for (int attempt = 0; attempt < 400; ++attempt) {
        SDL_PumpEvents();
        if ((SDL_GetKeyboardState(nullptr)[scancode] != 0) == down) return true;
        SDL_Delay(5);
    }
    return false;
}

// Bypasses the X server: SDL's keyboard state and held_keys_ stay unchanged.
void WindowTest::push_key(SDL_Keycode key, std::uint16_t mods, bool repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mods;
    SDL_PushEvent(&e);
}

bool WindowTest::resize(int w, int h) {
    SDL_SetWindowSize(backend().window, w, h);
    // Keep the whole window on screen: X only reads back visible pixels.
    SDL_SetWindowPosition(backend().window, 0, 0);
    for (int attempt = 0; attempt < 200; ++attempt) {
        SDL_PumpEvents();
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(backend().renderer, &ow, &oh);
        XWindowAttributes a{};
        XGetWindowAttributes(xvfb_display(), x11_window(), &a);
        if (ow == w && oh == h && a.width == w && a.height == h) return true;
        SDL_Delay(5);
    }
    return false;
}

}  // namespace halvex::testing
