#pragma once
// Pointer events (fingers or the mouse) into gestures: tap, long press, drag,
// swipe, two- and three-finger tap and cancel. A plain state machine without a
// clock: every event carries its own time, and the long press fires only when
// the owner lets time pass with advance(). Distances are judged in drawable
// pixels through px_per_mm; reported velocities are in view pixels per second.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvex {

enum class TouchPhase : std::uint8_t { down = 0, move = 1, up = 2, cancel = 3 };

enum class GestureKind : std::uint8_t {
    tap = 0,
    long_press = 1,
    drag_begin = 2,
    drag_move = 3,
    drag_end = 4,
    swipe = 5,
    two_finger_tap = 6,
    three_finger_tap = 7,
    back = 8,  // never produced here: the back key and the command set submit it ready-made
    cancel = 9,
};

// Where an event came from.
inline constexpr std::uint8_t kTouchSourceFinger = 0;
inline constexpr std::uint8_t kTouchSourceMouse = 1;
inline constexpr std::uint8_t kTouchSourceTcp = 2;

// Swipe directions.
inline constexpr std::uint8_t kSwipeNone = 0;
inline constexpr std::uint8_t kSwipeLeft = 1;
inline constexpr std::uint8_t kSwipeRight = 2;
inline constexpr std::uint8_t kSwipeUp = 3;
inline constexpr std::uint8_t kSwipeDown = 4;

// "down", "move", "up", "cancel"; "unknown" for any other value.
const char* touch_phase_name(TouchPhase phase);
// "tap" .. "cancel" for 0..9; "unknown" beyond.
const char* gesture_kind_name(GestureKind kind);
// "finger", "mouse", "tcp"; "unknown" beyond.
const char* touch_source_name(std::uint8_t source);
// "none", "left", "right", "up", "down"; "none" beyond.
const char* swipe_name(std::uint8_t swipe);

struct TouchEvent {
    std::uint64_t seq = 0;  // numbered by the hub
    std::uint32_t t_ms = 0;
    std::uint64_t frame = 0;  // stamped by the hub
    std::int32_t pointer = 0;
    TouchPhase phase = TouchPhase::down;
    std::uint8_t source = kTouchSourceFinger;
    float dx = 0, dy = 0;  // drawable pixels
    float vx = 0, vy = 0;  // view pixels
    bool in_view = false;
};

struct Gesture {
    std::uint64_t seq = 0;  // numbered by the hub
    GestureKind kind = GestureKind::tap;
    std::int32_t pointer = 0;
    std::uint32_t t_ms = 0;
    std::uint64_t frame = 0;         // stamped by the hub
    float x = 0, y = 0;              // view pixels
    float start_x = 0, start_y = 0;  // view pixels
    float drawable_x = 0, drawable_y = 0;
    float start_drawable_x = 0, start_drawable_y = 0;
    float velocity_x = 0, velocity_y = 0;  // view pixels per second
    std::uint32_t duration_ms = 0;
    std::uint8_t swipe = kSwipeNone;
    std::uint8_t fingers = 1;
    bool start_in_view = false;
    std::uint8_t source = kTouchSourceFinger;
};
static_assert(sizeof(Gesture) == 80, "gesture records are 80 bytes");

struct TouchPointSnapshot {
    std::int32_t pointer = 0;
    float x = 0, y = 0;  // view
    float drawable_x = 0, drawable_y = 0;
    float start_x = 0, start_y = 0;  // view
    std::uint32_t down_ms = 0;
    bool moved = false;
    bool long_pressed = false;
};

struct GestureConfig {
    float px_per_mm = 6.0f;
    float view_per_drawable = 0.25f;
    float slop_mm = 2.5f;
    std::uint32_t tap_ms = 350;  // kept and handed out; recognition does not consult it
    std::uint32_t long_press_ms = 450;
    float swipe_min_mm = 8.0f;
    float swipe_min_speed = 120.0f;  // mm/s
    std::uint32_t multi_join_ms = 200;
    std::uint32_t multi_tap_ms = 450;
};

class GestureRecognizer {
public:
    static constexpr int kMaxPointers = 10;
    static constexpr int kHistory = 6;
    static constexpr std::uint32_t kVelocityWindowMs = 100;

    struct Pointer {
        bool active = false;
        std::int32_t id = 0;
        std::uint8_t source = kTouchSourceFinger;
        float start_drawable_x = 0, start_drawable_y = 0;
        float start_x = 0, start_y = 0;
        float drawable_x = 0, drawable_y = 0;
        float x = 0, y = 0;
        bool start_in_view = false;
        std::uint32_t down_ms = 0;
        std::uint32_t last_ms = 0;
        bool moved = false;
        bool dragging = false;
        bool long_pressed = false;
        float history_x[kHistory] = {};
        float history_y[kHistory] = {};
        std::uint32_t history_t[kHistory] = {};
        std::int32_t history_count = 0;
        std::int32_t history_head = 0;
    };

    GestureConfig config;

    // Every operation appends what it recognises to `out`, in order, and never clears it.
    void on_event(const TouchEvent& event, std::vector<Gesture>& out);
    void advance(std::uint32_t now_ms, std::vector<Gesture>& out);
    void cancel_all(std::uint32_t now_ms, std::vector<Gesture>& out);
    // Clears `out`, then one record per active pointer in slot order.
    void snapshot(std::vector<TouchPointSnapshot>& out) const;
    std::size_t active_count() const;
    Pointer* find(int id);
    // The active pointer of that id, else the first free slot, cleared; null when all are taken.
    Pointer* allocate(int id);
    Gesture make(const Pointer& p, GestureKind kind, std::uint32_t now_ms) const;

private:
    void on_down(const TouchEvent& e, std::vector<Gesture>& out);
    void on_move_or_up(const TouchEvent& e, std::vector<Gesture>& out);
    void on_cancel(const TouchEvent& e, std::vector<Gesture>& out);
    void lift(Pointer& p, std::uint32_t t_ms, std::vector<Gesture>& out);
    void release(const Pointer& p, std::vector<Gesture>& out);
    // Drawable pixels per second over the last 100 ms of samples before the release.
    void release_velocity(const Pointer& p, float& vx, float& vy) const;

    Pointer pointers_[kMaxPointers];
    bool sequence_active_ = false;
    std::uint32_t first_down_ms_ = 0;
    std::int32_t max_fingers_ = 0;
    bool multi_disqualified_ = false;
    bool multi_ = false;
};

}  // namespace halvex
