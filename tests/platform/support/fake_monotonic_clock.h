#pragma once
// A monotonic clock driven by hand: a sleep advances it to its wake time plus a
// chosen lateness (or minus an early wake), each yield by a fixed step.

#include <cstdint>

#include "platform/monotonic_clock.h"

namespace halvex::testing {

class FakeClock final : public platform::MonotonicClock {
public:
    std::int64_t now = 1'000'000'000;
    std::int64_t sleep_overshoot_ns = 0;   // how late the timer wakes
    std::int64_t sleep_undershoot_ns = 0;  // how early the timer wakes (the yield loop covers it)
    std::int64_t yield_step_ns = 10'000;
    bool timer_works = true;
    int sleeps = 0, relative_sleeps = 0, yields = 0;

    std::int64_t now_ns() override { return now; }
    bool sleep_until_ns(std::int64_t deadline) override {
        if (!timer_works) return false;
        ++sleeps;
        if (deadline > now) now = deadline + sleep_overshoot_ns - sleep_undershoot_ns;
        return true;
    }
    void sleep_for_ns(std::int64_t d) override {
        ++relative_sleeps;
        if (d > 0) now += d + sleep_overshoot_ns - sleep_undershoot_ns;
    }
    void yield() override {
        ++yields;
        now += yield_step_ns;
    }
};

}  // namespace halvex::testing
