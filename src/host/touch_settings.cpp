// The window's touch settings: the touch policy, the pad's visibility and the
// folder whose "config.ini" keeps the pad's placement.

#include <SDL.h>

#include <cstdio>

#include "host/backend.h"
#include "host/host_window.h"
#include "host/touch/touch_pad.h"

namespace halvex {

namespace host_detail {

namespace {
constexpr std::uint32_t kTapMs = 350;
constexpr std::uint32_t kLongPressMs = 450;      // the game claims long presses: the usual hold
constexpr std::uint32_t kHostLongPressMs = 650;  // a long press is the host's: harder to hit by accident
}  // namespace

void set_touch_pad_visible(Backend& b, bool visible) {
    visible = visible && b.touch_controls;
    if (visible == b.pad_visible && b.pad_visible_saved) return;
    b.pad_visible = visible;
    b.pad_visible_saved = true;
    // Fingers already on the pad stay its own until lifted; their keys are evaluated again when
    // they move.
    for (PadPointer& p : b.pad_pointers)
        if (p.active && p.on_pad) p.keys = 0;
    save_touch_config(b);
    std::fprintf(stderr, "host_window: touch pad %s\n", visible ? "shown" : "hidden");
    std::fflush(stderr);
}

std::uint32_t touch_now(Backend& b) {
    return b.touch_layer ? b.touch_layer->clock_ms() : touch_clock_ms();
}

}  // namespace host_detail

void HostWindow::configure_touch(bool game_policy, std::uint32_t claims, int pad_default,
                                 bool mouse_touch_emulation) {
    using namespace host_detail;
    if (!impl_) return;
    Backend& b = *impl_;
    b.touch_policy_game = game_policy;
    b.touch_claims = claims;
    b.mouse_touch_emulation = mouse_touch_emulation;
    if (mouse_touch_emulation) {
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
        b.touch_controls = true;
    }
    if (!b.pad_visible_saved) b.pad_visible = pad_default > 0 && b.touch_controls;
    const bool game_long_press = game_policy && (claims & kClaimLongPress) != 0;
    if (b.touch_layer)
        b.touch_layer->configure(game_policy ? claims : 0, kTapMs,
                                 game_long_press ? kLongPressMs : kHostLongPressMs);
    std::fprintf(stderr,
                 "host_window: touch policy=%s claims=0x%x pad=%s(%s) emulation=%s px_per_mm=%.2f "
                 "insets=%d,%d,%d,%d\n",
                 game_policy ? "game" : "none", claims, b.pad_visible ? "visible" : "hidden",
                 b.pad_visible_saved ? "saved" : "default", mouse_touch_emulation ? "on" : "off",
                 static_cast<double>(b.touch_px_per_mm), b.safe_insets[0], b.safe_insets[1], b.safe_insets[2],
                 b.safe_insets[3]);
    std::fflush(stderr);
}

void HostWindow::set_touch_config_dir(const char* dir) {
    if (!impl_ || !dir) return;
    host_detail::Backend& b = *impl_;
    b.touch_config_dir = dir;
    host_detail::read_touch_config(b, b.touch_config_dir + "/config.ini");
}

void HostWindow::set_touch_pad_visible(bool visible) {
    if (impl_) host_detail::set_touch_pad_visible(*impl_, visible);
}

bool HostWindow::touch_pad_visible() const {
    return impl_ ? impl_->pad_visible : false;
}

}  // namespace halvex
