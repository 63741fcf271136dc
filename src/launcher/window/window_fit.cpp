/*
 * Works out the launcher window's size, position and scale from plain numbers, with no state
 * between calls. The two parsers turn override text into optionals, where empty means no override,
 * in the forms creation_size and compute_metrics accept. place_window takes a mouse_scale factor
 * like the one compute_metrics yields and applies it to the requested size. Fractions are dropped,
 * not rounded, when sizes become whole numbers.
 */
#include "launcher/window/window_fit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace halvex::launcher {

namespace {

constexpr float kMaxForcedScale = 4.0f;
// A drawable more than this many times the window counts as scaled by the
// platform (it absorbs float noise in the ratio).
constexpr float kPlatformScaleThreshold = 1.001f;
constexpr float kBaseDpi = 96.0f;
constexpr int kPlacementMargin = 16;

int trunc_scaled(int v, float s) {
    return static_cast<int>(static_cast<float>(v) * s);
}

}  // namespace

std::optional<float> parse_forced_scale(const char* text) {
    if (text == nullptr || text[0] == '\0') return std::nullopt;
    const float v = std::strtof(text, nullptr);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. Text
    // without a number reads as 0 and is refused as well.
    if (!(v > 1.0f && v <= kMaxForcedScale)) return std::nullopt;
    return v;
}

std::optional<WindowSize> parse_forced_bounds(const char* text) {
    if (text == nullptr) return std::nullopt;
    int w = 0;
    int h = 0;
    if (std::sscanf(text, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return std::nullopt;
    return WindowSize{w, h};
}

WindowSize creation_size(WindowSize requested, std::optional<WindowSize> usable,
                         std::optional<float> forced_scale) {
    if (requested.width <= 0 || requested.height <= 0) return requested;
    if (forced_scale)
        return {trunc_scaled(requested.width, *forced_scale), trunc_scaled(requested.height, *forced_scale)};
    if (!usable || usable->width <= 0 || usable->height <= 0) return requested;
    const int avail_w = usable->width - kFitMargin;
    const int avail_h = usable->height - kFitMargin;
    if (avail_w <= 0 || avail_h <= 0) return requested;
    if (requested.width <= avail_w && requested.height <= avail_h) return requested;
    // With a usable area of 1366x768, 1302x704 is available; a 1280x720 request is too tall, so
    // both sides fall, giving 820x600.
    return {avail_w >= kMinComfortWidth ? kMinComfortWidth : requested.width,
            avail_h >= kMinComfortHeight ? kMinComfortHeight : requested.height};
}

WindowPlacement place_window(WindowSize requested, float mouse_scale, WindowRect usable,
                             WindowBorders borders) {
    const float g = mouse_scale > 0.0f ? mouse_scale : 1.0f;
    const WindowSize scaled{trunc_scaled(requested.width, g), trunc_scaled(requested.height, g)};
    // A factor of 1.5 gives 2 x 24 = 48.
    const int margin = 2 * trunc_scaled(kPlacementMargin, g);
    const int room_w = usable.width - borders.left - borders.right - margin;
    const int room_h = usable.height - borders.top - borders.bottom - margin;

    WindowPlacement out;
    WindowSize size = scaled;
    if (room_w > 0 && room_h > 0 && (scaled.width > room_w || scaled.height > room_h)) {
        size = {std::min(scaled.width, room_w), std::min(scaled.height, room_h)};
        out.maximise = true;
    }
    const int x = usable.x + borders.left + (usable.width - (borders.left + size.width + borders.right)) / 2;
    const int y = usable.y + borders.top + (usable.height - (borders.top + size.height + borders.bottom)) / 2;
    // If the window is larger than the area, centring would push its top left corner outside; the
    // clamp keeps that corner visible.
    out.frame = {std::max(x, usable.x + borders.left), std::max(y, usable.y + borders.top), size.width,
                 size.height};
    return out;
}

WindowMetrics compute_metrics(WindowSize window, WindowSize drawable, float horizontal_dpi,
                              std::optional<float> forced_scale) {
    float s = 1.0f;
    bool platform_scales = false;
    if (window.width > 0 && drawable.width > 0) {
        s = static_cast<float>(drawable.width) / static_cast<float>(window.width);
        platform_scales = s > kPlatformScaleThreshold;
    }
    // The DPI can only raise the scale: 144 gives 1.5, while 72 leaves 1.
    if (!platform_scales && horizontal_dpi > 0.0f) s = std::max(s, horizontal_dpi / kBaseDpi);
    if (forced_scale) s = *forced_scale;

    WindowMetrics m;
    m.drawable_width = drawable.width;
    m.drawable_height = drawable.height;
    m.scale = s;
    m.mouse_scale = 1.0f;
    m.width = window.width;
    m.height = window.height;
    // A 1500x900 window with an equal drawable at scale 1.5 gets a logical size of 1000x600 and a
    // mouse_scale of 1.5.
    if (window.width > 0 && s > 1.0f && (window.width == drawable.width || forced_scale)) {
        m.width = static_cast<int>(static_cast<float>(drawable.width) / s);
        m.height = static_cast<int>(static_cast<float>(drawable.height) / s);
        // A tiny drawable can truncate to width 0, so the division is guarded and mouse_scale
        // stays 1.
        if (m.width > 0) m.mouse_scale = static_cast<float>(window.width) / static_cast<float>(m.width);
    }
    return m;
}

}  // namespace halvex::launcher
