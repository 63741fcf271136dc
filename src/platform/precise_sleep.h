#pragma once
// Sleeping to an absolute deadline with sub-millisecond accuracy: the OS timer
// sleeps most of the interval, a yield loop absorbs the wake-up jitter.

#include <cstdint>

#include "platform/monotonic_clock.h"

namespace halvex::platform {

// How long before the deadline the timer sleep ends and the yield loop takes over. Timer wake-ups
// come late by the scheduler's latency (about 0.1 ms on an idle machine, more under load or in a
// virtual machine); ending the sleep early lets the yield loop absorb that lateness.
inline constexpr std::int64_t kSpinMarginNs = 1'000'000;

// Returns once `clock` reads at least `deadline_ns`. Sleeps on the clock's absolute timer until
// `spin_margin_ns` before the deadline (falling back to a relative sleep when the timer fails),
// then yields until the deadline. Returns at once when the deadline has passed.
void precise_sleep_until(MonotonicClock& clock, std::int64_t deadline_ns,
                         std::int64_t spin_margin_ns = kSpinMarginNs);

// Timer resolution of the calling thread. Linux coalesces timer wake-ups within the thread's
// "timer slack" (50 us by default); raising the resolution sets the slack to 1 ns so a sleep
// wakes as close to its deadline as the scheduler allows.
class TimerResolution {
public:
    // Returns false when the slack could not be changed (then restore() does nothing).
    bool raise();
    // Puts the previous slack back, once, when raise() succeeded.
    void restore();
    bool raised() const { return raised_; }

private:
    bool raised_ = false;
    unsigned long previous_slack_ns_ = 0;
};

}  // namespace halvex::platform
