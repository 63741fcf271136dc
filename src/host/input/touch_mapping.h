#pragma once
// Pointer positions through the window's cached presentation: drawable pixels
// to view pixels, and window (screen-unit) points to drawable pixels.

namespace halvex::host_detail {

struct Backend;

struct TouchPosition {
    float drawable_x = 0, drawable_y = 0;
    float view_x = 0, view_y = 0;
    bool in_view = false;  // 0 <= view < view size
};

// View position from a drawable point; 0 when the game rectangle or the view is empty.
TouchPosition map_drawable(const Backend& b, float dx, float dy);
// A window point scaled to the drawable (0 on an axis whose window size is not positive), then
// as map_drawable.
TouchPosition map_window_point(const Backend& b, int wx, int wy);

}  // namespace halvex::host_detail
