// Run control of the debug-mode session with a stand-in guest whose steps
// count frames: the guest starts parked, a step runs exactly one frame, a
// free run pauses at a frame boundary, a wedged guest gives up after its
// step allowance (also for a step queued behind a free run), a quit is never
// lost, and guest steps on the server's thread are refused while the worker
// runs.

#include "session/debug_run_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using halvex::DebugRunControl;

// A guest with a frame every `steps_per_frame` steps, unless wedged.
struct FakeGuest {
    std::atomic<std::uint64_t> steps{0};
    std::atomic<std::uint64_t> vblanks{0};
    std::atomic<bool> wedged{false};
    std::atomic<int> boundaries{0};
    std::uint64_t steps_per_frame = 100;

    DebugRunControl::Guest guest() {
        return {[this] {
                    const std::uint64_t n = steps.fetch_add(1) + 1;
                    if (!wedged.load() && n % steps_per_frame == 0) vblanks.fetch_add(1);
                },
                [this] { return vblanks.load(); },
                [this] { boundaries.fetch_add(1); },
                {}};
    }
};

// Waits until `pred` holds, up to 5 seconds.
template <class P>
bool eventually(P pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

constexpr std::uint64_t kAllowance = 5000;

TEST(DebugRunControl, StartsParkedAndStepsExactlyOneFrame) {
    FakeGuest g;
    halvex::debug::GuestGate gate;
    DebugRunControl rc(g.guest(), gate, kAllowance);
    rc.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rc.status().state, DebugRunControl::kPaused);
    EXPECT_TRUE(rc.status().parked);
    EXPECT_EQ(g.steps.load(), 0u);

    EXPECT_TRUE(rc.step_frame());
    EXPECT_EQ(g.vblanks.load(), 1u);
    EXPECT_EQ(g.steps.load(), 100u);
    EXPECT_EQ(g.boundaries.load(), 1);
    EXPECT_EQ(rc.status().state, DebugRunControl::kPaused);
    EXPECT_TRUE(eventually([&] { return rc.status().parked; }));
    EXPECT_TRUE(rc.step_frame());
    EXPECT_EQ(g.steps.load(), 200u);
}

TEST(DebugRunControl, AFreeRunPausesAtAFrameBoundary) {
    FakeGuest g;
    halvex::debug::GuestGate gate;
    DebugRunControl rc(g.guest(), gate, kAllowance);
    rc.start();
    rc.run();
    EXPECT_TRUE(eventually([&] { return g.vblanks.load() >= 3; }));
    EXPECT_EQ(rc.status().state, DebugRunControl::kRunning);
    EXPECT_FALSE(rc.status().parked);
    EXPECT_TRUE(rc.pause_and_wait());
    const std::uint64_t at = g.steps.load();
    EXPECT_EQ(at % 100, 0u);  // stopped at a frame boundary
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g.steps.load(), at);
    EXPECT_EQ(rc.status().state, DebugRunControl::kPaused);
}

TEST(DebugRunControl, AWedgedGuestGivesUpAndPausesItself) {
    FakeGuest g;
    g.wedged = true;
    halvex::debug::GuestGate gate;
    DebugRunControl rc(g.guest(), gate, kAllowance);
    rc.start();
    EXPECT_FALSE(rc.step_frame());
    EXPECT_EQ(g.steps.load(), kAllowance);
    EXPECT_EQ(rc.status().state, DebugRunControl::kPaused);

    // A step asked while a free run is under way waits behind it; when that
    // run gives up instead of reaching a frame, the step is answered false
    // rather than left waiting for ever.
    rc.run();
    EXPECT_TRUE(eventually([&] { return g.steps.load() > kAllowance + 10; }));
    EXPECT_FALSE(rc.step_frame());
    EXPECT_EQ(rc.status().state, DebugRunControl::kPaused);
}

TEST(DebugRunControl, QuitIsNotLostWhenARunGivesUp) {
    FakeGuest g;
    g.wedged = true;
    halvex::debug::GuestGate gate;
    auto rc = std::make_unique<DebugRunControl>(g.guest(), gate, 2'000'000);
    rc->start();
    rc->run();
    EXPECT_TRUE(eventually([&] { return g.steps.load() > 100; }));
    rc->quit();  // the run ends by its allowance after this: the worker must still leave
    EXPECT_EQ(rc->status().state, DebugRunControl::kQuit);
    rc.reset();
}

TEST(DebugRunControl, PauseGivesUpWaitingForAFrameThatNeverEnds) {
    FakeGuest g;
    std::atomic<bool> release{false};
    halvex::debug::GuestGate gate;
    DebugRunControl::Guest guest = g.guest();
    guest.step = [&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    DebugRunControl rc(guest, gate, kAllowance);
    rc.start();
    rc.run();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(rc.pause_and_wait());
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(4));
    std::string why;
    EXPECT_FALSE(rc.step_inst_allowed(why));
    EXPECT_NE(why.find("core not parked"), std::string::npos);
    release = true;
}

TEST(DebugRunControl, StepsOnTheServersThreadOnlyWhileParked) {
    FakeGuest g;
    halvex::debug::GuestGate gate;
    DebugRunControl rc(g.guest(), gate, kAllowance);
    rc.start();
    std::string why;
    EXPECT_TRUE(rc.step_inst_allowed(why));
    EXPECT_TRUE(rc.step_inst());
    EXPECT_EQ(g.steps.load(), 1u);
    rc.run();
    EXPECT_FALSE(rc.step_inst_allowed(why));
    EXPECT_NE(why.find("pause first"), std::string::npos);
    EXPECT_TRUE(rc.pause_and_wait());
    EXPECT_TRUE(rc.step_inst_allowed(why));
    EXPECT_STREQ(DebugRunControl::state_name(DebugRunControl::kStepping), "stepping");
}

}  // namespace
