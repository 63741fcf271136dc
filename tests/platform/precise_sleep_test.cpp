#include "platform/precise_sleep.h"

#include <gtest/gtest.h>

#include "platform/monotonic_clock.h"

namespace {

using halvex::platform::MonotonicClock;

struct ScriptedClock final : MonotonicClock {
    std::int64_t now = 0;
    std::int64_t wake_early_ns = 0;
    bool timer_works = true;
    int sleeps = 0, relative = 0, yields = 0;
    std::int64_t now_ns() override { return now; }
    bool sleep_until_ns(std::int64_t d) override {
        if (!timer_works) return false;
        ++sleeps;
        now = d - wake_early_ns;
        return true;
    }
    void sleep_for_ns(std::int64_t d) override {
        ++relative;
        now += d - wake_early_ns;
    }
    void yield() override {
        ++yields;
        now += 1000;
    }
};

}  // namespace

TEST(PreciseSleep, TimerThenYieldLoopReachesTheDeadline) {
    ScriptedClock c;
    c.wake_early_ns = 4500;  // the timer fires early: the yield loop covers the rest
    halvex::platform::precise_sleep_until(c, 1'000'000, 0);
    EXPECT_EQ(c.sleeps, 1);
    EXPECT_EQ(c.yields, 5);
    EXPECT_GE(c.now, 1'000'000);

    ScriptedClock margin;  // the sleep ends 20 us early on purpose; yields finish it
    halvex::platform::precise_sleep_until(margin, 1'000'000, 20'000);
    EXPECT_EQ(margin.yields, 20);
    EXPECT_EQ(margin.now, 1'000'000);

    ScriptedClock near;  // inside the margin already: no timer sleep at all
    near.now = 990'000;
    halvex::platform::precise_sleep_until(near, 1'000'000, 20'000);
    EXPECT_EQ(near.sleeps, 0);
    EXPECT_EQ(near.yields, 10);

    ScriptedClock broken;  // no usable timer: a relative sleep, then yields
    broken.timer_works = false;
    broken.wake_early_ns = 2500;
    halvex::platform::precise_sleep_until(broken, 50'000, 0);
    EXPECT_EQ(broken.relative, 1);
    EXPECT_EQ(broken.yields, 3);
    EXPECT_GE(broken.now, 50'000);

    ScriptedClock late;  // a passed deadline returns at once
    late.now = 10;
    halvex::platform::precise_sleep_until(late, 5);
    EXPECT_EQ(late.sleeps + late.relative + late.yields, 0);
}

TEST(PreciseSleep, SystemClockWakesAtOrAfterTheDeadline) {
    auto& clock = halvex::platform::system_monotonic_clock();
    const std::int64_t deadline = clock.now_ns() + 2'000'000;
    halvex::platform::precise_sleep_until(clock, deadline);
    EXPECT_GE(clock.now_ns(), deadline);
    halvex::platform::TimerResolution res;
    EXPECT_TRUE(res.raise());
    res.restore();
    EXPECT_FALSE(res.raised());
}
