/*
 * Checks the system clock against plausible ranges, since a test cannot know the actual time.
 */
#include "platform/host_clock.h"

#include <gtest/gtest.h>

using namespace halvex::platform;

TEST(HostClock, SystemClockGivesCalendarFieldsAndMonotonicTime) {
    const HostClock& clock = system_host_clock();
    const LocalDateTime t = clock.local_now();
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_GE(t.weekday, 0);
    EXPECT_LE(t.weekday, 6);
    EXPECT_LE(t.hour, 23);
    EXPECT_LE(t.minute, 59);
    EXPECT_LE(t.second, 59);
    const auto a = clock.monotonic_ns();
    const auto b = clock.monotonic_ns();
    // Less-or-equal, because two quick reads may return the same count.
    EXPECT_LE(a, b);
    EXPECT_EQ(&clock, &system_host_clock());
}
