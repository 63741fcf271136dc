#include "platform/precise_sleep.h"

#include <gtest/gtest.h>

#include "platform/monotonic_clock.h"
#include "platform/support/fake_monotonic_clock.h"

using halvex::testing::FakeClock;

TEST(PreciseSleep, TimerThenYieldLoopReachesTheDeadline) {
    FakeClock c;
    c.now = 0;
    c.yield_step_ns = 1000;
    c.sleep_undershoot_ns = 4500;  // the timer fires early: the yield loop covers the rest
    halvex::platform::precise_sleep_until(c, 1'000'000, 0);
    EXPECT_EQ(c.sleeps, 1);
    EXPECT_EQ(c.yields, 5);
    EXPECT_GE(c.now, 1'000'000);

    FakeClock margin;  // the sleep ends 20 us early on purpose; yields finish it
    margin.now = 0;
    margin.yield_step_ns = 1000;
    halvex::platform::precise_sleep_until(margin, 1'000'000, 20'000);
    EXPECT_EQ(margin.yields, 20);
    EXPECT_EQ(margin.now, 1'000'000);

    FakeClock near;  // inside the margin already: no timer sleep at all
    near.now = 990'000;
    near.yield_step_ns = 1000;
    halvex::platform::precise_sleep_until(near, 1'000'000, 20'000);
    EXPECT_EQ(near.sleeps, 0);
    EXPECT_EQ(near.yields, 10);

    FakeClock broken;  // no usable timer: a relative sleep, then yields
    broken.now = 0;
    broken.yield_step_ns = 1000;
    broken.timer_works = false;
    broken.sleep_undershoot_ns = 2500;
    halvex::platform::precise_sleep_until(broken, 50'000, 0);
    EXPECT_EQ(broken.relative_sleeps, 1);
    EXPECT_EQ(broken.yields, 3);
    EXPECT_GE(broken.now, 50'000);

    FakeClock late;  // a passed deadline returns at once
    late.now = 10;
    halvex::platform::precise_sleep_until(late, 5);
    EXPECT_EQ(late.sleeps + late.relative_sleeps + late.yields, 0);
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
