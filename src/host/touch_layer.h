#pragma once
// Where the window meets on-screen touch input and overlay drawing: the touch
// pad, the touch hub with its gestures, and the overlay pass that draws the
// client overlay and the pad over the game picture. The window calls these at
// the points of presentation and input where touch takes part; with no layer
// installed, touch events find no pad and go nowhere, and no overlay is drawn.

#include <cstdint>

struct SDL_Renderer;

namespace halvex {

class HostOverlay;
using HostOverlayFn = void (*)(HostOverlay*);

// The presentation geometry the touch hub is handed on every present while touch is in use.
struct TouchGeometry {
    int drawable_w = 0, drawable_h = 0;
    int x = 0, y = 0, w = 0, h = 0;  // game rectangle in drawable pixels
    int integer_scale = 0;
    int view_w = 0, view_h = 0;
    std::uint32_t view_margins[4] = {};
    float px_per_mm = 0.0f;
    int safe_insets[4] = {};  // left, top, right, bottom
};

// Where a pointer is: drawable pixels, view pixels, and whether the view position lies inside
// the view.
struct TouchPosition {
    float drawable_x = 0, drawable_y = 0;
    float view_x = 0, view_y = 0;
    bool in_view = false;
};

// One pointer event for the touch hub.
struct TouchPointer {
    enum Phase : int { down = 0, move = 1, up = 2 } phase = down;
    std::uint32_t t_ms = 0;
    std::int32_t pointer = 0;  // finger id, low 31 bits
    bool from_mouse = false;
    TouchPosition at;
};

// A gesture the pump produces itself (Back key, mouse buttons under touch emulation).
struct TouchGestureRequest {
    enum Kind : int { back, two_finger_tap, three_finger_tap } kind = back;
    std::uint32_t t_ms = 0;
    int fingers = 1;
    bool from_mouse = false;
    bool has_position = false;
    TouchPosition at;
};

class HostTouchLayer {
public:
    virtual ~HostTouchLayer() = default;

    // The touch clock in ms.
    virtual std::uint32_t clock_ms() = 0;

    // Presentation: the layout changed (the pad recomputes its layout and logs it); the geometry
    // of this present for the hub; the overlay pass in drawable pixels (client overlay first,
    // then the pad when `draw_pad`, then its show/hide toggle when `draw_toggle`).
    virtual void layout_changed(const TouchGeometry& geometry) = 0;
    virtual void publish_geometry(const TouchGeometry& geometry) = 0;
    virtual void overlay_pass(SDL_Renderer* renderer, const TouchGeometry& geometry, HostOverlayFn client,
                              bool draw_pad, bool draw_toggle) = 0;

    // Input: advance the hub and drop its pending host actions; submit pointers and gestures;
    // cancel every touch (entering the background).
    virtual void advance(std::uint32_t now_ms) = 0;
    virtual void submit_pointer(const TouchPointer& event) = 0;
    virtual void submit_gesture(const TouchGestureRequest& gesture) = 0;
    virtual void cancel_all(std::uint32_t now_ms) = 0;

    // The pad: layout for the current geometry, buttons under a drawable point (keypad bit mask),
    // the toggle's rectangle grown by `grow_px`, dragging the toggle, saving its placement and
    // showing or hiding it.
    virtual void compute_pad_layout() = 0;
    virtual std::uint16_t pad_buttons_at(float x, float y, float px_per_mm) = 0;
    virtual bool toggle_hit(float x, float y, float grow_px) = 0;
    virtual void drag_toggle_to(float x, float y) = 0;
    virtual void save_touch_config() = 0;
    virtual void set_pad_visible(bool visible) = 0;
};

}  // namespace halvex
