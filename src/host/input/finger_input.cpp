// Finger events: the on-screen pad's pointer tracking, its show/hide toggle,
// and the hand-off of every other finger to the touch hub. A mouse that SDL
// turns into touches arrives here as one more finger, marked as the mouse.

#include <SDL.h>

#include <algorithm>

#include "host/backend.h"
#include "host/input/touch_mapping.h"
#include "host/touch/touch_pad.h"

namespace halvex::host_detail {

namespace {

constexpr float kToggleGrowMm = 2.0f;
constexpr float kToggleDragMm = 2.5f;

TouchPhase phase_of(Uint32 type) {
    if (type == SDL_FINGERDOWN) return TouchPhase::down;
    return type == SDL_FINGERUP ? TouchPhase::up : TouchPhase::move;
}

void forward(Backend& b, const SDL_TouchFingerEvent& e, const TouchPosition& at) {
    if (!b.touch_layer) return;
    TouchEvent t;
    t.phase = phase_of(e.type);
    t.t_ms = touch_now(b);
    t.pointer = static_cast<std::int32_t>(e.fingerId & 0x7FFFFFFF);
    t.source = e.touchId == SDL_MOUSE_TOUCHID ? kTouchSourceMouse : kTouchSourceFinger;
    t.dx = at.drawable_x;
    t.dy = at.drawable_y;
    t.vx = at.view_x;
    t.vy = at.view_y;
    t.in_view = at.in_view;
    b.touch_layer->submit(t);
}

bool toggle_in_play(const Backend& b) {
    return b.touch_policy_game && (b.touch_controls || b.mouse_touch_emulation);
}

PadPointer* find_pointer(Backend& b, SDL_FingerID id) {
    for (PadPointer& p : b.pad_pointers)
        if (p.active && p.id == id) return &p;
    return nullptr;
}

// The slot tracking this finger, else the first free one (cleared); null when all ten are busy:
// the finger is then ignored until one frees, never written past the table.
PadPointer* allocate_pointer(Backend& b, SDL_FingerID id) {
    if (PadPointer* p = find_pointer(b, id)) return p;
    for (PadPointer& p : b.pad_pointers) {
        if (p.active) continue;
        p = PadPointer{};
        p.active = true;
        p.id = id;
        return &p;
    }
    return nullptr;
}

void finger_down(Backend& b, const SDL_TouchFingerEvent& e, const TouchPosition& at,
                 const PadLayout& layout) {
    PadPointer* p = allocate_pointer(b, e.fingerId);
    if (!p) return;
    p->x = p->down_x = at.drawable_x;
    p->y = p->down_y = at.drawable_y;
    const float ppm = b.touch_px_per_mm;
    if (toggle_in_play(b) && toggle_hit(layout, p->x, p->y, kToggleGrowMm * ppm)) {
        p->on_toggle = true;
        p->grab_dx = layout.toggle.x + layout.toggle.w / 2 - p->x;
        p->grab_dy = layout.toggle.y + layout.toggle.h / 2 - p->y;
        return;
    }
    if (b.pad_visible && b.touch_controls) {
        const std::uint16_t keys = pad_buttons_at(layout, p->x, p->y, ppm);
        if (keys != 0) {
            p->on_pad = true;
            p->keys = keys;
            return;
        }
    }
    p->to_hub = true;
    forward(b, e, at);
}

void drag_toggle(Backend& b, const PadPointer& p) {
    const float l = static_cast<float>(b.safe_insets[0]), t = static_cast<float>(b.safe_insets[1]);
    const float right = static_cast<float>(b.pres_drawable_w - b.safe_insets[2]);
    const float bottom = static_cast<float>(b.pres_drawable_h - b.safe_insets[3]);
    b.toggle_x = std::clamp((p.x + p.grab_dx - l) / std::max(1.0f, right - l), 0.0f, 1.0f);
    b.toggle_y = std::clamp((p.y + p.grab_dy - t) / std::max(1.0f, bottom - t), 0.0f, 1.0f);
    b.toggle_saved = true;
}

}  // namespace

void handle_finger(Backend& b, const SDL_TouchFingerEvent& e) {
    if (!b.touch_in_use()) return;
    const TouchPosition at = map_drawable(b, e.x * static_cast<float>(b.pres_drawable_w),
                                          e.y * static_cast<float>(b.pres_drawable_h));
    const PadLayout layout = compute_pad_layout(b);
    if (e.type == SDL_FINGERDOWN) {
        finger_down(b, e, at, layout);
        return;
    }
    PadPointer* p = find_pointer(b, e.fingerId);
    if (!p) return;  // a finger that never went down (or was dropped) is ignored
    p->x = at.drawable_x;
    p->y = at.drawable_y;
    const bool up = e.type == SDL_FINGERUP;
    const float ppm = b.touch_px_per_mm;
    if (p->on_pad) p->keys = pad_buttons_at(layout, p->x, p->y, ppm);
    if (p->to_hub) forward(b, e, at);
    if (p->on_toggle) {
        const float mx = p->x - p->down_x, my = p->y - p->down_y;
        const float limit = kToggleDragMm * ppm;
        if (!p->dragging && mx * mx + my * my > limit * limit) p->dragging = true;
        if (p->dragging) {
            drag_toggle(b, *p);
            if (up) save_touch_config(b);
        } else if (up && toggle_hit(layout, p->x, p->y, kToggleGrowMm * ppm)) {
            *p = PadPointer{};  // lifted before the pad changes, so the toggle is drawn at rest
            set_touch_pad_visible(b, !b.pad_visible);
            return;
        }
    }
    if (up) *p = PadPointer{};
}

}  // namespace halvex::host_detail
