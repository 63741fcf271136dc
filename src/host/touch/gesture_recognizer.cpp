/*
 * Turns one touch sequence, from the first finger down to the last one gone, into gestures
 * appended to the caller's list. on_event routes by phase: on_down opens or joins a sequence,
 * on_move_or_up compares travel with the slop and emits drags and taps, and lift closes the
 * sequence and decides on a multi-finger tap. These paths share the pointer slots and the sequence
 * flags. Once a second finger joins, multi_ silences single-finger gestures until no finger is
 * left. Time comes from the caller, so a held finger becomes a long press only through advance.
 */
#include "host/touch/gesture_recognizer.h"

#include <algorithm>
#include <cmath>

namespace halvex {

// The enumerator's value indexes the table, so the names must keep the order of TouchPhase and the
// bound must match the table's length.
const char* touch_phase_name(TouchPhase phase) {
    static constexpr const char* kNames[] = {"down", "move", "up", "cancel"};
    const auto v = static_cast<unsigned>(phase);
    return v < 4 ? kNames[v] : "unknown";
}

const char* gesture_kind_name(GestureKind kind) {
    static constexpr const char* kNames[] = {"tap",      "long_press", "drag_begin",     "drag_move",
                                             "drag_end", "swipe",      "two_finger_tap", "three_finger_tap",
                                             "back",     "cancel"};
    const auto v = static_cast<unsigned>(kind);
    return v < 10 ? kNames[v] : "unknown";
}

const char* touch_source_name(std::uint8_t source) {
    static constexpr const char* kNames[] = {"finger", "mouse", "tcp"};
    return source < 3 ? kNames[source] : "unknown";
}

const char* swipe_name(std::uint8_t swipe) {
    static constexpr const char* kNames[] = {"none", "left", "right", "up", "down"};
    return swipe < 5 ? kNames[swipe] : "none";
}

namespace {

// The head moves before the write, so it names the newest sample. With six slots, the seventh
// sample lands in slot 0 and replaces the down position, while the count stays at 6.
void push_history(GestureRecognizer::Pointer& p, float x, float y, std::uint32_t t) {
    p.history_head = (p.history_head + 1) % GestureRecognizer::kHistory;
    p.history_x[p.history_head] = x;
    p.history_y[p.history_head] = y;
    p.history_t[p.history_head] = t;
    p.history_count = std::min(p.history_count + 1, GestureRecognizer::kHistory);
}

}  // namespace

std::size_t GestureRecognizer::active_count() const {
    std::size_t n = 0;
    for (const Pointer& p : pointers_) n += p.active ? 1 : 0;
    return n;
}

// A lifted pointer keeps its id in the slot until allocate clears it, so the active test is what
// stops a stale match.
GestureRecognizer::Pointer* GestureRecognizer::find(int id) {
    for (Pointer& p : pointers_)
        if (p.active && p.id == id) return &p;
    return nullptr;
}

GestureRecognizer::Pointer* GestureRecognizer::allocate(int id) {
    if (Pointer* p = find(id)) return p;
    for (Pointer& p : pointers_) {
        if (p.active) continue;
        p = Pointer{};
        p.active = true;
        p.id = id;
        return &p;
    }
    return nullptr;
}

// Leaves velocity, swipe and fingers at their defaults; release and lift fill them in where they
// apply. The unsigned subtraction keeps the duration right when the millisecond counter wraps
// between down and now.
Gesture GestureRecognizer::make(const Pointer& p, GestureKind kind, std::uint32_t now_ms) const {
    Gesture g;
    g.kind = kind;
    g.pointer = p.id;
    g.t_ms = now_ms;
    g.x = p.x;
    g.y = p.y;
    g.start_x = p.start_x;
    g.start_y = p.start_y;
    g.drawable_x = p.drawable_x;
    g.drawable_y = p.drawable_y;
    g.start_drawable_x = p.start_drawable_x;
    g.start_drawable_y = p.start_drawable_y;
    g.duration_ms = now_ms - p.down_ms;
    g.start_in_view = p.start_in_view;
    g.source = p.source;
    return g;
}

void GestureRecognizer::on_event(const TouchEvent& event, std::vector<Gesture>& out) {
    switch (event.phase) {
        case TouchPhase::down:
            on_down(event, out);
            break;
        case TouchPhase::move:
        case TouchPhase::up:
            on_move_or_up(event, out);
            break;
        case TouchPhase::cancel:
            on_cancel(event, out);
            break;
        default:
            break;  // not a phase: ignored
    }
}

void GestureRecognizer::on_down(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* p = allocate(e.pointer);
    if (!p) return;  // ten pointers already down: this one is ignored entirely
    p->source = e.source;
    p->start_drawable_x = p->drawable_x = e.dx;
    p->start_drawable_y = p->drawable_y = e.dy;
    p->start_x = p->x = e.vx;
    p->start_y = p->y = e.vy;
    p->start_in_view = e.in_view;
    p->down_ms = p->last_ms = e.t_ms;
    p->history_x[0] = e.dx;
    p->history_y[0] = e.dy;
    p->history_t[0] = e.t_ms;
    p->history_count = 1;
    p->history_head = 0;

    // The count already includes the new pointer, so a second finger gives n = 2.
    const auto n = static_cast<std::int32_t>(active_count());
    if (!sequence_active_) {
        sequence_active_ = true;
        first_down_ms_ = e.t_ms;
        multi_ = false;
        multi_disqualified_ = false;
        max_fingers_ = std::max(1, n);
        return;
    }
    if (n > 1) {
        if (!multi_) {
            // A second finger turns the sequence into a multi-finger one: what the others were
            // doing alone ends here.
            for (Pointer& other : pointers_) {
                if (!other.active || &other == p) continue;
                // Only a drag or long press has been reported to the receiver and needs a cancel;
                // a finger still waiting to become a tap ends silently.
                if (other.dragging || other.long_pressed)
                    out.push_back(make(other, GestureKind::cancel, e.t_ms));
                other.dragging = false;
            }
        }
        multi_ = true;
        // The limit is inclusive: with the default 200 ms and a first down at 1000, a finger at
        // 1200 still joins and one at 1201 rules out the multi-finger tap.
        if (e.t_ms - first_down_ms_ > config.multi_join_ms) multi_disqualified_ = true;
    }
    max_fingers_ = std::max(max_fingers_, n);
}

void GestureRecognizer::on_move_or_up(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* p = find(e.pointer);
    if (!p) return;
    p->drawable_x = e.dx;
    p->drawable_y = e.dy;
    p->x = e.vx;
    p->y = e.vy;
    p->last_ms = e.t_ms;
    // The up is recorded as well, so the newest sample is the release that release_velocity
    // measures from.
    push_history(*p, e.dx, e.dy, e.t_ms);

    if (!p->moved) {
        const float mx = p->drawable_x - p->start_drawable_x;
        const float my = p->drawable_y - p->start_drawable_y;
        const float slop = config.slop_mm * config.px_per_mm;
        // Squares are compared to avoid a root. The defaults give 2.5 mm x 6 px/mm = 15 px, so 15
        // px exactly still counts as resting and anything beyond it as moved. The flag stays set
        // even if the finger returns to its start.
        if (mx * mx + my * my > slop * slop) {
            p->moved = true;
            // Set for a lone finger too: if another finger joins after this one has moved, the
            // sequence can no longer end as a multi-finger tap.
            multi_disqualified_ = true;
        }
    }
    const bool up = e.phase == TouchPhase::up;
    if (multi_) {
        if (up) lift(*p, e.t_ms, out);
        return;
    }
    if (!up) {
        // After a long press, moving the finger starts no drag, and its lift gives neither a tap
        // nor a drag end.
        if (p->moved && !p->long_pressed) {
            if (!p->dragging) {
                p->dragging = true;
                out.push_back(make(*p, GestureKind::drag_begin, e.t_ms));
            } else {
                out.push_back(make(*p, GestureKind::drag_move, e.t_ms));
            }
        }
        return;
    }
    if (p->moved && !p->long_pressed && !p->dragging) {
        // The lift itself crossed the slop.
        p->dragging = true;
        out.push_back(make(*p, GestureKind::drag_begin, e.t_ms));
    }
    if (p->dragging)
        release(*p, out);
    else if (!p->moved && !p->long_pressed)
        out.push_back(make(*p, GestureKind::tap, e.t_ms));
    lift(*p, e.t_ms, out);
}

// Reports drag_end first and then, if the motion qualifies, a swipe that copies its position, time
// and velocity. A receiver therefore sees both for one flick.
void GestureRecognizer::release(const Pointer& p, std::vector<Gesture>& out) {
    float vx = 0, vy = 0;
    release_velocity(p, vx, vy);
    Gesture end = make(p, GestureKind::drag_end, p.last_ms);
    end.velocity_x = vx * config.view_per_drawable;
    end.velocity_y = vy * config.view_per_drawable;
    out.push_back(end);

    const float dx = p.drawable_x - p.start_drawable_x;
    const float dy = p.drawable_y - p.start_drawable_y;
    const float min_travel = config.swipe_min_mm * config.px_per_mm;
    const float min_speed = config.swipe_min_speed * config.px_per_mm;
    // Both limits are judged in drawable pixels. The defaults need 8 x 6 = 48 px of travel from
    // the start and 120 x 6 = 720 px/s at release.
    const bool far = dx * dx + dy * dy >= min_travel * min_travel;
    const bool fast = vx * vx + vy * vy >= min_speed * min_speed;
    const float ax = std::fabs(dx), ay = std::fabs(dy);
    // One axis must be at least twice the other: 60 across and 30 down is a swipe to the right, 60
    // across and 31 down is none.
    const bool one_axis = ax >= 2.0f * ay || ay >= 2.0f * ax;
    if (!far || !fast || !one_axis) return;
    Gesture swipe = end;
    swipe.kind = GestureKind::swipe;
    if (ax > ay)
        swipe.swipe = dx < 0 ? kSwipeLeft : kSwipeRight;
    else
        swipe.swipe = dy < 0 ? kSwipeUp : kSwipeDown;
    out.push_back(swipe);
}

// Walks back from the release to the oldest kept sample no more than 100 ms older, then divides
// the distance by the time between them. If that sample is 100 ms old and 50 px away, the speed is
// 50 x 1000 / 100 = 500 px/s.
void GestureRecognizer::release_velocity(const Pointer& p, float& vx, float& vy) const {
    vx = vy = 0;
    const int newest = p.history_head;
    const std::uint32_t t_release = p.history_t[newest];
    int used = newest;
    for (int k = 1; k < p.history_count; ++k) {
        const int i = (newest - k + kHistory) % kHistory;
        if (t_release - p.history_t[i] > kVelocityWindowMs) break;
        used = i;
    }
    const std::uint32_t dt = t_release - p.history_t[used];
    // Covers a release with no other sample inside the window, or one in the same millisecond; the
    // velocity stays 0 instead of dividing by zero.
    if (dt == 0) return;
    vx = (p.history_x[newest] - p.history_x[used]) * 1000.0f / static_cast<float>(dt);
    vy = (p.history_y[newest] - p.history_y[used]) * 1000.0f / static_cast<float>(dt);
}

void GestureRecognizer::lift(Pointer& p, std::uint32_t t_ms, std::vector<Gesture>& out) {
    // The slot is freed before the count so that the last finger sees zero. Its coordinates remain
    // readable for make below.
    p.active = false;
    if (active_count() != 0) return;
    // Time runs from the first finger's down to the last finger's up, so a slow lift of one finger
    // spoils the tap for all.
    if (multi_ && !multi_disqualified_ && t_ms - first_down_ms_ <= config.multi_tap_ms) {
        Gesture g =
            make(p, max_fingers_ <= 2 ? GestureKind::two_finger_tap : GestureKind::three_finger_tap, t_ms);
        // Four or more fingers are also reported as three_finger_tap; this field carries the real
        // peak number.
        g.fingers = static_cast<std::uint8_t>(std::min(max_fingers_, 255));
        g.duration_ms = t_ms - first_down_ms_;
        out.push_back(g);
    }
    sequence_active_ = false;
    multi_ = false;
}

void GestureRecognizer::on_cancel(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* p = find(e.pointer);
    if (!p) return;
    // In a multi-finger sequence the cancel was already sent when the second finger came down, so
    // sending it here would repeat it.
    if (!multi_ && (p->dragging || p->long_pressed)) out.push_back(make(*p, GestureKind::cancel, e.t_ms));
    p->active = false;
    if (active_count() == 0) {
        sequence_active_ = false;
        multi_ = false;
    }
}

void GestureRecognizer::advance(std::uint32_t now_ms, std::vector<Gesture>& out) {
    // A multi-finger sequence produces no long press, however long its fingers rest.
    if (multi_) return;
    for (Pointer& p : pointers_) {
        if (!p.active || p.moved || p.long_pressed) continue;
        const std::uint32_t held = now_ms - p.down_ms;
        // A hold that reads as 2^31 ms or more means the clock went backwards.
        if (held >= config.long_press_ms && held < 0x80000000u) {
            p.long_pressed = true;
            out.push_back(make(p, GestureKind::long_press, now_ms));
        }
    }
}

void GestureRecognizer::cancel_all(std::uint32_t now_ms, std::vector<Gesture>& out) {
    for (Pointer& p : pointers_) {
        if (!p.active) continue;
        if (!multi_ && (p.dragging || p.long_pressed)) out.push_back(make(p, GestureKind::cancel, now_ms));
        p.active = false;
    }
    sequence_active_ = false;
    multi_ = false;
}

void GestureRecognizer::snapshot(std::vector<TouchPointSnapshot>& out) const {
    out.clear();
    for (const Pointer& p : pointers_) {
        if (!p.active) continue;
        TouchPointSnapshot s;
        s.pointer = p.id;
        s.x = p.x;
        s.y = p.y;
        s.drawable_x = p.drawable_x;
        s.drawable_y = p.drawable_y;
        s.start_x = p.start_x;
        s.start_y = p.start_y;
        s.down_ms = p.down_ms;
        s.moved = p.moved;
        s.long_pressed = p.long_pressed;
        out.push_back(s);
    }
}

}  // namespace halvex
