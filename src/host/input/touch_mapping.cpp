/*
 * Converts pointer positions to view pixels by undoing the offset and scale of the presented game
 * rectangle, with window points first scaled to the drawable.
 */
#include "host/input/touch_mapping.h"

#include "host/backend.h"

namespace halvex::host_detail {

TouchPosition map_drawable(const Backend& b, float dx, float dy) {
    TouchPosition m;
    m.drawable_x = dx;
    m.drawable_y = dy;
    // Guards the divisions. With a 240-wide view shown 1080 wide from x 100, drawable x 640 maps
    // to 540 * 240 / 1080 = 120. Points outside the rectangle still get coordinates, negative or
    // too large.
    if (b.pres_w > 0 && b.pres_h > 0 && b.view_w > 0 && b.view_h > 0) {
        m.view_x =
            (dx - static_cast<float>(b.pres_x)) * static_cast<float>(b.view_w) / static_cast<float>(b.pres_w);
        m.view_y =
            (dy - static_cast<float>(b.pres_y)) * static_cast<float>(b.view_h) / static_cast<float>(b.pres_h);
        m.in_view = m.view_x >= 0 && m.view_x < static_cast<float>(b.view_w) && m.view_y >= 0 &&
                    m.view_y < static_cast<float>(b.view_h);
    }
    return m;
}

TouchPosition map_window_point(const Backend& b, int wx, int wy) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(b.window, &ww, &wh);
    const float dx =
        ww > 0 ? static_cast<float>(wx) * static_cast<float>(b.pres_drawable_w) / static_cast<float>(ww) : 0;
    const float dy =
        wh > 0 ? static_cast<float>(wy) * static_cast<float>(b.pres_drawable_h) / static_cast<float>(wh) : 0;
    return map_drawable(b, dx, dy);
}

}  // namespace halvex::host_detail
