#pragma once
// The process-wide collector of pointer input: fingers and the mouse from the
// host window, synthetic input from the touch command set. It keeps the
// current presentation to map between drawable and view pixels, runs every
// event through the gesture recogniser, numbers events and gestures, keeps
// fixed rings of them for inspection, singles out the gestures that belong to
// the host, plays scripted touch sequences against the emulated frame count,
// and reports all of it as JSON. One mutex guards every public operation.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/touch/gesture_recognizer.h"

namespace halvex {

struct TouchPresentation {
    std::int32_t drawable_w = 960, drawable_h = 640;
    std::int32_t layout_x = 0, layout_y = 0, layout_w = 960, layout_h = 640;
    std::int32_t integer_scale = 4;  // carried along, never used here
    std::int32_t view_w = 240, view_h = 160;
    std::uint32_t margins[4] = {};  // in the order the host window keeps them
    float px_per_mm = 6.0f;
    std::int32_t insets[4] = {};  // left, top, right, bottom

    bool valid() const { return layout_w >= 1 && layout_h >= 1 && view_w >= 1 && view_h >= 1; }
};

// Claims bits the hub tests: the game takes long presses / the back gesture for itself.
inline constexpr std::uint32_t kClaimLongPress = 0x02;
inline constexpr std::uint32_t kClaimBack = 0x20;

// One frame's keys in keypad-register form (active low, 0x3FF = nothing held).
struct KeySynthSample {
    std::uint64_t frame = 0;
    std::uint16_t host = 0x3FF;
    std::uint16_t synth = 0x3FF;
    std::uint16_t composed = 0x3FF;
};

struct TouchScriptStep {
    std::uint32_t frame = 0;  // emulated frames from the start of the script
    TouchPhase phase = TouchPhase::down;
    std::int32_t pointer = 0;
    float x = 0, y = 0;
    bool drawable = false;  // x, y are drawable pixels (else view pixels)
};

struct TouchDrain {
    std::vector<TouchEvent> events;
    std::vector<Gesture> gestures;
    std::vector<TouchPointSnapshot> points;
    std::uint32_t t_ms = 0;
};

class TouchHub {
public:
    static constexpr std::size_t kEventRing = 8192;
    static constexpr std::size_t kGestureRing = 4096;
    static constexpr std::size_t kSynthRing = 16384;
    static constexpr std::size_t kHostActionLimit = 64;
    static constexpr double kMsPerFrame = 16.7427;
    static constexpr std::uint32_t kScriptTailMs = 17;

    static TouchHub& instance();

    void set_presentation(const TouchPresentation& p);
    TouchPresentation presentation() const;
    void set_claims(std::uint32_t mask);
    std::uint32_t claims() const;
    void set_timing(std::uint32_t tap_ms, std::uint32_t long_press_ms);
    GestureConfig gesture_config() const;
    std::vector<TouchPointSnapshot> points() const;

    // False (and zeros) with an invalid presentation; true only inside the view.
    bool drawable_to_view(float dx, float dy, float* vx, float* vy) const;
    void view_to_drawable(float vx, float vy, float* dx, float* dy) const;

    void submit(TouchEvent event);
    void submit_gesture(Gesture gesture);
    void advance(std::uint32_t t_ms);
    void cancel_all(std::uint32_t t_ms);
    std::vector<Gesture> take_host_actions();
    bool script_active() const;
    void record_key_synth(const KeySynthSample& sample);
    // Replaces the queued script; steps are ordered by frame (stable).
    void queue_script(std::vector<TouchScriptStep> steps);
    TouchDrain drain(std::uint64_t frame, std::uint32_t t_ms);

    std::string events_json(std::uint64_t since, std::uint64_t limit) const;
    std::string gestures_json(std::uint64_t since, std::uint64_t limit) const;
    std::string key_synth_json(std::uint64_t since_frame, std::uint64_t limit) const;
    std::string status_json() const;
    std::string diagnostics_json() const;

    void reset_for_tests();

    // The helpers below run with the mutex already held.
    void submit_locked(TouchEvent event);
    void push_gestures_locked(std::vector<Gesture>& list);
    void update_config_locked();

private:
    TouchHub();
    std::size_t script_size_locked() const { return script_.size(); }
    TouchEvent script_event_locked(const TouchScriptStep& step, std::uint32_t t_ms) const;

    mutable std::mutex mutex_;
    GestureRecognizer recognizer_;
    TouchPresentation presentation_;
    std::uint32_t claims_ = 0;
    std::uint64_t next_event_seq_ = 1, next_gesture_seq_ = 1;
    std::uint64_t events_total_ = 0, gestures_total_ = 0, synth_total_ = 0;
    std::unique_ptr<TouchEvent[]> event_ring_;
    std::unique_ptr<Gesture[]> gesture_ring_;
    std::unique_ptr<KeySynthSample[]> synth_ring_;
    // Recorded since the last drain; deques, because once full every new entry drops the oldest.
    std::deque<TouchEvent> pending_events_;
    std::deque<Gesture> pending_gestures_;
    std::vector<Gesture> host_actions_;
    std::deque<TouchScriptStep> script_;
    bool script_started_ = false;
    std::uint64_t script_start_frame_ = 0;
    std::uint32_t script_base_ms_ = 0;
    bool script_clock_active_ = false;
    std::uint32_t script_clock_ms_ = 0;
};

// Milliseconds since the first call (steady clock), truncated to 32 bits.
std::uint32_t touch_clock_ms();

}  // namespace halvex
