#pragma once
// The launcher window's size, placement and scale arithmetic, apart from SDL:
// every display, HiDPI ones included, is described by a few numbers, so the
// rules can be checked without such a display. launcher_platform.cpp reads
// the numbers from SDL and applies the results.

#include <optional>

namespace halvex::launcher {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The window manager's frame around the window.
struct WindowBorders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The launcher's smallest comfortable window.
inline constexpr int kMinComfortWidth = 820;
inline constexpr int kMinComfortHeight = 600;
// Room left free around the window inside the usable area when fitting.
inline constexpr int kFitMargin = 64;

// LNG_FORCE_SCALE: a number v with 1 < v <= 4 (read as strtod reads it); none
// for null, empty or any other value.
std::optional<float> parse_forced_scale(const char* text);

// LNG_FORCE_USABLE_BOUNDS: "WxH" with both numbers positive; none otherwise.
std::optional<WindowSize> parse_forced_bounds(const char* text);

// The size the window is created at. A forced scale multiplies the request
// (truncated). Otherwise a request that does not fit the usable area less
// kFitMargin on each axis falls to the comfortable minimum on each side the
// area has room for, and keeps the requested side where it has not (the
// placement after creation shrinks it to the area). A request with a side that
// is not positive, or an area without room, is taken as it is.
WindowSize creation_size(WindowSize requested, std::optional<WindowSize> usable,
                         std::optional<float> forced_scale);

struct WindowPlacement {
    WindowRect frame;  // size and position of the window's client area
    bool maximise = false;
};

// Where the window goes inside the usable rectangle once it exists: the
// request scaled by the window-per-logical-unit factor (1 when not positive)
// and truncated, centred in the area with the borders counted; when it does
// not fit the room left after the borders and a margin of 2 x trunc(16 x
// factor), it is cut to that room and maximised.
WindowPlacement place_window(WindowSize requested, float mouse_scale, WindowRect usable,
                             WindowBorders borders);

// The sizes and scale factors the user interface lays out with.
struct WindowMetrics {
    int width = 0;  // logical size the user interface lays out in
    int height = 0;
    int drawable_width = 0;  // OpenGL drawable in pixels
    int drawable_height = 0;
    float scale = 1.0f;        // drawable pixels per logical unit
    float mouse_scale = 1.0f;  // window coordinates per logical unit
};

// From the window's size, its drawable's size, the display's horizontal DPI
// (0 when unknown) and a forced scale. A drawable larger than the window
// means the platform scales already (scale = their ratio); otherwise the DPI
// over 96 raises the scale. A forced scale replaces it. With a scale above 1
// that the platform does not apply itself (window and drawable equal, or a
// forced scale), the logical size is the drawable divided by it, and mouse
// positions in window coordinates are divided by window / logical size.
WindowMetrics compute_metrics(WindowSize window, WindowSize drawable, float horizontal_dpi,
                              std::optional<float> forced_scale);

}  // namespace halvex::launcher
