#pragma once
// Where the game picture goes in the window's drawable, for each view mode.

namespace halvex::host_detail {

// The game rectangle in drawable pixels, and the integer scale when the rectangle is an exact
// multiple of the view by one factor in both directions (0 otherwise).
struct GameRect {
    int x = 0, y = 0, w = 0, h = 0;
    int integer_scale = 0;
    bool operator==(const GameRect&) const = default;
};

// Native view: the renderer's logical size letterboxes the frame; this rectangle serves the
// touch mapping and the log only. Integer scale is always 0.
GameRect layout_native(int drawable_w, int drawable_h, int view_w, int view_h);

// Resize-driven view: the largest rectangle of the view's aspect, rounded to nearest.
GameRect layout_adaptive(int drawable_w, int drawable_h, int view_w, int view_h);

// Non-native view: grows in steps of the smallest whole-pixel unit of the aspect ratio
// (3 x 2 for 240 x 160), so the exact aspect ratio is kept.
GameRect layout_aspect_step(int drawable_w, int drawable_h, int view_w, int view_h);

// Portrait top anchoring: the rectangle's y moves to the top safe inset (kept on screen). Returns
// `rect` unchanged unless the drawable is portrait and 0 < h < drawable height.
GameRect anchor_to_top(GameRect rect, int drawable_w, int drawable_h, int top_inset);

// Prescale factor of the sharp scaler: min(w / view_w, h / view_h), or 0 when the plain copy
// is used (an exact integer scale, or a factor below 2).
int sharp_prescale_factor(const GameRect& rect, int view_w, int view_h);

}  // namespace halvex::host_detail
