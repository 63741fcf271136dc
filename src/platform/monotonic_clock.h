#pragma once
// The monotonic clock the frame loop is paced on, behind an interface so that
// tests can drive time by hand.

#include <cstdint>

namespace halvex::platform {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;

    // Nanoseconds on a clock that never jumps (CLOCK_MONOTONIC for the system clock).
    virtual std::int64_t now_ns() = 0;

    // Blocks until the clock reads at least `deadline_ns` (an absolute time). May wake a little
    // late. Returns false when the OS timer could not be used; the caller then falls back to
    // sleep_for_ns.
    virtual bool sleep_until_ns(std::int64_t deadline_ns) = 0;

    // A relative sleep of at least `duration_ns` (no-op for values <= 0).
    virtual void sleep_for_ns(std::int64_t duration_ns) = 0;

    // Gives up the rest of the thread's time slice.
    virtual void yield() = 0;
};

// The process's monotonic clock (CLOCK_MONOTONIC, clock_nanosleep with TIMER_ABSTIME).
MonotonicClock& system_monotonic_clock();

// CLOCK_MONOTONIC in nanoseconds, without going through the interface.
std::int64_t monotonic_now_ns();

}  // namespace halvex::platform
