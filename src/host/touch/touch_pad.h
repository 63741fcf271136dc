#pragma once
// The on-screen pad: a direction cross, A and B, L and R, SELECT and START,
// and a show/hide toggle the user can drag anywhere. Its geometry follows the
// drawable size, the safe insets, the game rectangle and the screen density;
// it is computed again by every user (drawing, hit test, log), never stored.
// Everything is in drawable pixels.

#include <cstdint>
#include <string>

#include "host/overlay.h"

namespace halvex::host_detail {

struct Backend;

// Pad results use the bit positions of the keypad register, 1 = pressed.
inline constexpr std::uint16_t kPadA = 1u << 0;
inline constexpr std::uint16_t kPadB = 1u << 1;
inline constexpr std::uint16_t kPadSelect = 1u << 2;
inline constexpr std::uint16_t kPadStart = 1u << 3;
inline constexpr std::uint16_t kPadRight = 1u << 4;
inline constexpr std::uint16_t kPadLeft = 1u << 5;
inline constexpr std::uint16_t kPadUp = 1u << 6;
inline constexpr std::uint16_t kPadDown = 1u << 7;
inline constexpr std::uint16_t kPadR = 1u << 8;
inline constexpr std::uint16_t kPadL = 1u << 9;

struct PadRect {
    float x = 0, y = 0, w = 0, h = 0;
};

struct PadLayout {
    float dpad_x = 0, dpad_y = 0;  // centre of the cross
    float dpad_half = 0;           // centre to the end of an arm
    float dpad_arm = 0;            // width of an arm
    float a_x = 0, a_y = 0, a_radius = 0;
    float b_x = 0, b_y = 0, b_radius = 0;
    PadRect l, r, select, start, toggle;
};

// From the window's drawable size, safe insets, game rectangle, density and toggle placement.
PadLayout compute_pad_layout(const Backend& b);
// The keys a finger at (x, y) presses; `px_per_mm` sets the 2 mm slop around the rectangles.
std::uint16_t pad_buttons_at(const PadLayout& layout, float x, float y, float px_per_mm);
// True when (x, y) lies in the toggle's rectangle grown by `grow` on every side.
bool toggle_hit(const PadLayout& layout, float x, float y, float grow);

// The keys the pad's fingers press now (active and on the pad).
std::uint16_t pad_pressed_keys(const Backend& b);
void draw_touch_pad(const Backend& b, HostOverlay& overlay);
void draw_touch_toggle(const Backend& b, HostOverlay& overlay);
// "host_window: pad insets=... dpad=... select=... start=..." on the error stream.
void log_pad_layout(const Backend& b);

// [Touch] of "<dir>/config.ini": pad_visible, toggle_x, toggle_y.
void read_touch_config(Backend& b, const std::string& path);
// Rewrites [Touch] at the end of "<touch_config_dir>/config.ini", keeping every other section;
// nothing when no folder is set or the file cannot be written.
void save_touch_config(const Backend& b);

}  // namespace halvex::host_detail
