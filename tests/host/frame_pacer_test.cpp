#include "host/frame_pacer.h"

#include <gtest/gtest.h>

#include "platform/support/fake_monotonic_clock.h"

using halvex::FramePacer;
using halvex::testing::FakeClock;

namespace {
constexpr std::int64_t kPeriod = 16'742'706;
constexpr std::int64_t kMs = 1'000'000;
}  // namespace

TEST(FramePacer, PeriodFromFps) {
    FakeClock c;
    EXPECT_EQ(FramePacer(0.0, c).period_ns(), kPeriod);
    EXPECT_EQ(FramePacer(-5.0, c).period_ns(), kPeriod);
    EXPECT_EQ(FramePacer(60.0, c).period_ns(), 16'666'667);
    EXPECT_EQ(FramePacer(halvex::kGuestFrameRate, c).period_ns(), kPeriod);
    FramePacer p(60.0, c);
    EXPECT_EQ(p.next_deadline_ns(), c.now + 16'666'667);
}

// Each case sets the clock relative to the current deadline, waits, and checks where the call
// returned and where the next deadline went.
TEST(FramePacer, WaitCases) {
    struct Case {
        const char* what;
        std::int64_t call_offset;    // call time - deadline
        std::int64_t overshoot;      // timer lateness past its wake time (1 ms before the deadline)
        std::int64_t return_offset;  // return time - deadline
        bool next_from_now;          // next deadline = return + period (else deadline + period)
    };
    const Case cases[] = {
        {"5 ms early: waits to the deadline", -5 * kMs, 0, 0, false},
        {"timer wakes 0.8 ms late: the yield loop ends at the deadline", -5 * kMs, 800'000, 0, false},
        {"returns 1.2 ms late: keeps the grid", -5 * kMs, 2'200'000, 1'200'000, false},
        {"returns 2 ms late: re-anchors", -5 * kMs, 3 * kMs, 2 * kMs, true},
        {"1 ms late: no wait, catches up", 1 * kMs, 0, 1 * kMs, false},
        {"10 ms late: no wait, re-anchors", 10 * kMs, 0, 10 * kMs, true},
        {"20 ms late (over a period): re-anchors", 20 * kMs, 0, 20 * kMs, true},
    };
    for (const Case& k : cases) {
        FakeClock c;
        FramePacer p(0.0, c);
        const std::int64_t deadline = p.next_deadline_ns();
        c.now = deadline + k.call_offset;
        c.sleep_overshoot_ns = k.overshoot;
        p.wait_for_next_frame();
        EXPECT_EQ(c.now, deadline + k.return_offset) << k.what;
        EXPECT_EQ(p.next_deadline_ns(), k.next_from_now ? c.now + kPeriod : deadline + kPeriod) << k.what;
        EXPECT_EQ(c.sleeps, k.call_offset < 0 ? 1 : 0) << k.what;
    }
}

TEST(FramePacer, TurboNeverWaitsAndResetReanchors) {
    FakeClock c;
    FramePacer p(0.0, c);
    p.set_turbo(true);
    for (int i = 0; i < 3; ++i) {
        c.now += 1 * kMs;
        p.wait_for_next_frame();
        EXPECT_EQ(p.next_deadline_ns(), c.now);
    }
    EXPECT_EQ(c.sleeps, 0);
    // The first paced frame after turbo waits one whole period.
    p.set_turbo(false);
    const std::int64_t start = c.now;
    p.wait_for_next_frame();  // deadline == now: returns at once, next one period later
    EXPECT_EQ(p.next_deadline_ns(), start + kPeriod);
    p.wait_for_next_frame();
    EXPECT_EQ(c.now, start + kPeriod);

    c.now += 7 * kMs;
    p.reset();
    EXPECT_EQ(p.next_deadline_ns(), c.now + kPeriod);
}

TEST(FramePacer, EarlyTimerWakeIsFinishedByYielding) {
    FakeClock c;
    c.sleep_undershoot_ns = 300'000;
    c.yield_step_ns = 50'000;
    FramePacer p(0.0, c);
    const std::int64_t deadline = p.next_deadline_ns();
    p.wait_for_next_frame();
    EXPECT_EQ(c.yields, 26);  // 1 ms margin + 0.3 ms early wake
    EXPECT_EQ(c.now, deadline);
    EXPECT_EQ(p.next_deadline_ns(), deadline + kPeriod);
}

TEST(FramePacer, NoTimerFallsBackToRelativeSleep) {
    FakeClock c;
    c.timer_works = false;
    FramePacer p(0.0, c);
    const std::int64_t deadline = p.next_deadline_ns();
    p.wait_for_next_frame();
    EXPECT_EQ(c.relative_sleeps, 1);
    EXPECT_EQ(c.now, deadline);
}
