#pragma once
// Shared pieces of the window tests: a private X server, reading the window's
// pixels back through X, and real key presses through the XTEST extension.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "host/backend.h"
#include "host/host_window.h"

namespace halvex::testing {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    host_detail::Backend& backend() { return *host_detail::backend_of(window); }
    unsigned long x11_window();  // the X window id

    // The window's pixels as RGB888, read from the X server once the content is there:
    // retried until `ready` accepts it (or a second has passed).
    template <typename Ready>
    std::vector<std::uint8_t> read_back(int w, int h, Ready ready);
    std::vector<std::uint8_t> read_once(int w, int h);

    // Gives the window the keyboard focus and waits until SDL sees it.
    bool focus();
    // Presses or releases a key on the X server and waits until SDL's keyboard state follows.
    bool key(unsigned long keysym, SDL_Scancode scancode, bool down);
    // Queues a key-down event as SDL would deliver it.
    static void push_key(SDL_Keycode key, std::uint16_t mods, bool repeat = false);
    // Resizes the window, moves it to the screen's corner and waits until the server and the
    // renderer have the new size (there is no window manager here).
    bool resize(int w, int h);
    // The X server's software GL resizes its back buffer at the swap after a resize, so the first
    // frame after one is drawn at the old size: present twice before reading back.
    void present_after_resize(const std::uint8_t* frame) {
        window.present(frame);
        window.present(frame);
    }

    HostWindow window;
    std::vector<std::pair<unsigned long, SDL_Scancode>> held_keys_;
};

template <typename Ready>
std::vector<std::uint8_t> WindowTest::read_back(int w, int h, Ready ready) {
    std::vector<std::uint8_t> px;
    for (int attempt = 0; attempt < 100; ++attempt) {
        px = read_once(w, h);
        if (px.size() == static_cast<std::size_t>(w) * h * 3 && ready(px)) return px;
        SDL_Delay(10);
    }
    if (px.size() != static_cast<std::size_t>(w) * h * 3) px.assign(static_cast<std::size_t>(w) * h * 3, 0);
    return px;
}

// The pixel at (x, y) of an RGB888 buffer w pixels wide.
inline std::vector<int> pixel(const std::vector<std::uint8_t>& px, int w, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {px[i], px[i + 1], px[i + 2]};
}

}  // namespace halvex::testing
