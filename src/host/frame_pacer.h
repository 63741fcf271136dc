#pragma once
// Holds the window-mode frame loop to the handheld's refresh rate.

#include <cstdint>

#include "platform/monotonic_clock.h"
#include "platform/precise_sleep.h"

namespace halvex {

// 16,777,216 Hz / 280,896 cycles per frame.
inline constexpr double kGuestFrameRate = 59.72750056960583;

class FramePacer {
public:
    // fps <= 0 selects the guest frame rate.
    explicit FramePacer(double fps, platform::MonotonicClock& clock = platform::system_monotonic_clock());
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Re-anchors after a pause of the loop (pause, state load): the next frame is due one period
    // from now.
    void reset();

    // Waits for the current deadline and sets the next one. Falling behind by more than a period
    // (or by more than 1.5 ms after the wait) drops the lost time instead of catching up.
    void wait_for_next_frame();

    void set_turbo(bool on) { turbo_ = on; }
    bool turbo() const { return turbo_; }
    std::int64_t period_ns() const { return period_ns_; }
    std::int64_t next_deadline_ns() const { return next_deadline_ns_; }
    bool timer_resolution_raised() const { return resolution_.raised(); }

private:
    std::int64_t period_ns_;
    std::int64_t next_deadline_ns_;
    bool turbo_ = false;
    platform::TimerResolution resolution_;
    platform::MonotonicClock* clock_;
};

}  // namespace halvex
