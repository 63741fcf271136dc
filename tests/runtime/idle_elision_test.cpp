// Idle-loop elision: the visit protocol of a loop head (snapshot, period,
// confirmation, skip), what disturbs it, the VCOUNT spin rule, the switches,
// and a polling loop over the real machine whose interrupt arrives at the
// same cycle with and without elision.

#include "runtime/core/idle_elision.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "runtime/active/device_timing.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::g_idle_confirmed_sites;
using halvex::runtime::g_idle_elision_on;
using halvex::runtime::g_idle_sites;
using halvex::runtime::g_idle_skipped_cycles;
using halvex::runtime::g_idle_skipped_iters;
using halvex::runtime::guest_step;
using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::TestTables;

constexpr uint32_t kHead = 0x08000300;

class IdleElision : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[0] = 0x03000000;
    }
    // One visit of the loop head at the given clock with the given budget.
    void visit(uint64_t clock, int64_t budget) {
        g_runtime_cycles = clock;
        g_event_budget = budget;
        runtime_idle_backedge(kHead);
    }
    // A polling loop's head: the read at the loop head, then its back edge;
    // `overdue`: a device event is due, so the read catches the devices up.
    void vcount_visit(uint64_t clock, uint32_t addr, uint32_t width, uint64_t pending, bool overdue = false) {
        g_runtime_cycles = clock;
        g_event_budget = 1000;
        g_pending_cycles = pending;
        halvex::runtime::g_horizon_overdue = overdue;
        g_cpu.R[15] = kHead;
        if (width == 1) bus_read_u8(addr);
        if (width == 2) bus_read_u16(addr);
        if (width == 4) bus_read_u32(addr);
        g_runtime_cycles = clock;
        g_event_budget = 1000;
        runtime_idle_backedge(kHead);
    }
};

// A loop polling a RAM word, 10 cycles an iteration, with a budget of 1,000
// at its third visit: 99 iterations are skipped, one period of budget stays.
TEST_F(IdleElision, PollingLoopSkipsWholePeriodsUpToTheBudget) {
    visit(0, 1020);
    visit(10, 1010);
    EXPECT_EQ(g_idle_confirmed_sites, 0u) << "the second visit records the period";
    visit(20, 1000);
    EXPECT_EQ(g_idle_confirmed_sites, 1u);
    EXPECT_EQ(g_idle_skipped_iters, 99u);
    EXPECT_EQ(g_idle_skipped_cycles, 990u);
    EXPECT_EQ(g_runtime_cycles, 20u + 990u);
    EXPECT_EQ(g_pending_cycles, 990u);
    EXPECT_EQ(g_event_budget, 10);
    const auto& site = g_idle_sites.at(kHead);
    EXPECT_EQ(site.clock, 1010u) << "the snapshot holds the clock after the skip";
    EXPECT_EQ(site.period, 10u);
    EXPECT_EQ(site.repeats, 1);
    EXPECT_EQ(g_vcount_spin_progress, 0u);
}

TEST_F(IdleElision, BudgetNoLargerThanThePeriodSkipsNothing) {
    for (const int64_t budget : {10, 5}) {
        halvex::runtime::reset_idle_elision();
        visit(0, 1000);
        visit(10, 1000);
        visit(20, budget);
        EXPECT_EQ(g_idle_skipped_iters, 0u) << budget;
        EXPECT_EQ(g_runtime_cycles, 20u);
    }
}

TEST_F(IdleElision, LoopThatChangesARegisterIsNeverElided) {
    for (uint64_t i = 0; i < 20; ++i) {
        g_cpu.R[2] = static_cast<uint32_t>(i);
        visit(10 * i, 1000);
    }
    EXPECT_EQ(g_idle_confirmed_sites, 0u);
    EXPECT_FALSE(g_idle_sites.at(kHead).period_valid);
}

TEST_F(IdleElision, DisturbanceFlagsOrAnUnevenPeriodResetTheSite) {
    struct Case {
        const char* what;
        void (*between)();
    };
    static const Case kCases[] = {
        {"bus write", [] { bus_write_u8(0x02000000, 1); }},
        {"I/O read", [] { bus_read_u16(0x04000130); }},
        {"video RAM read", [] { bus_read_u16(0x06000000); }},
        {"device tick", [] { runtime_mmio_catch_up(); }},
        {"flags", [] { g_cpu.cpsr ^= CPSR_Z_BIT; }},
        {"uneven period", [] { g_runtime_cycles += 1; }},
    };
    for (const Case& c : kCases) {
        halvex::runtime::reset_idle_elision();
        g_pending_cycles = 5;  // something for the device tick to hand over
        visit(0, 1000);
        visit(10, 1000);
        g_runtime_cycles = 20;
        c.between();
        g_event_budget = 1000;
        runtime_idle_backedge(kHead);
        EXPECT_EQ(g_idle_skipped_iters, 0u) << c.what;
        g_pending_cycles = 0;
    }
}

// Reads of work RAM and of the ROM outside the general-purpose port do not
// disturb: a loop that polls them qualifies.
TEST_F(IdleElision, RamAndRomReadsDoNotDisturb) {
    visit(0, 1000);
    bus_read_u32(0x03000000);
    bus_read_u16(0x08000100);
    visit(10, 1000);
    bus_read_u32(0x02000000);
    visit(20, 1000);
    EXPECT_EQ(g_idle_skipped_iters, 99u);
}

// The polled-register rule: the loop head's own read of an I/O register is
// no disturbance when the devices answered it as they stood, pending cycles
// or not; a read they caught up for (a device event was due) counts twice
// and breaks the spin.
TEST_F(IdleElision, PolledRegisterReadsAtTheHeadAreQuiet) {
    static const struct {
        uint32_t addr, width;
    } kCases[] = {{0x04000006, 2}, {0x04000006, 1}, {0x04000004, 4}, {0x04000004, 2},
                  {0x04000007, 1}, {0x04000202, 2}, {0x04000130, 2}};
    for (const auto& c : kCases) {
        for (const uint64_t pending : {0, 4}) {
            halvex::runtime::reset_idle_elision();
            vcount_visit(0, c.addr, c.width, pending);
            vcount_visit(10, c.addr, c.width, pending);
            vcount_visit(20, c.addr, c.width, pending);
            EXPECT_EQ(g_idle_skipped_iters, 99u) << std::hex << c.addr << "/" << c.width;
            EXPECT_EQ(g_vcount_spin_progress, 1u);
        }
    }
    halvex::runtime::reset_idle_elision();
    vcount_visit(0, 0x04000006, 2, 0);
    vcount_visit(10, 0x04000006, 2, 0);
    vcount_visit(20, 0x04000006, 2, 4, true);
    EXPECT_EQ(g_idle_skipped_iters, 0u) << "the read handed pending cycles over";
}

// A timer counter stays the same only up to its next count: the skip ends
// before it, so every skipped iteration reads what the loop head read.
TEST_F(IdleElision, TimerCounterSpinSkipsNoFurtherThanItsNextCount) {
    static const struct {
        uint16_t control;
        uint64_t skipped;
    } kCases[] = {
        {0x0083, 99},  // prescaler 1024: 1,024 - 10 cycles to the next count, the budget ends first
        {0x0082, 24},  // prescaler 256: the next count comes 256 - 10 cycles after the read
        {0x0081, 5},   // prescaler 64
        {0x0080, 0},   // every cycle counts
    };
    for (const auto& c : kCases) {
        halvex::runtime::reset_idle_elision();
        bus_write_u16(0x0400010E, 0);
        bus_write_u16(0x0400010E, c.control);
        vcount_visit(0, 0x0400010C, 2, 0);
        vcount_visit(10, 0x0400010C, 2, 0);
        vcount_visit(20, 0x0400010C, 2, 10);  // the count started 10 cycles before this read
        EXPECT_EQ(g_idle_skipped_iters, c.skipped) << std::hex << c.control;
    }
}

TEST_F(IdleElision, ShadowModeOrSwitchedOffCreatesNoSite) {
    g_runtime_shadow_tick = 1;
    for (int i = 0; i < 3; ++i) visit(10 * i, 1000);
    g_runtime_shadow_tick = 0;
    const bool on = g_idle_elision_on;
    g_idle_elision_on = false;
    for (int i = 0; i < 3; ++i) visit(10 * i, 1000);
    g_idle_elision_on = on;
    EXPECT_TRUE(g_idle_sites.empty());
    EXPECT_EQ(g_idle_skipped_iters, 0u);
}

TEST_F(IdleElision, RepeatCounterTurnsNegativeAfterTwoToTheThirtyOneConfirmations) {
    visit(0, 1000);
    visit(10, 1000);
    g_idle_sites.at(kHead).repeats = INT32_MAX;
    visit(20, 1000);
    EXPECT_EQ(g_idle_sites.at(kHead).repeats, INT32_MIN);
    EXPECT_EQ(g_idle_skipped_iters, 0u);
}

TEST(IdleSwitch, OnUnlessExactlyZero) {
    using halvex::runtime::idle_switch_on;
    EXPECT_TRUE(idle_switch_on(nullptr));
    EXPECT_TRUE(idle_switch_on(""));
    EXPECT_TRUE(idle_switch_on("00"));
    EXPECT_TRUE(idle_switch_on("1"));
    EXPECT_FALSE(idle_switch_on("0"));
}

// A loop polling a RAM flag that a timer interrupt's handler sets:
//   0x08000300 ldr r1, [r0]   (3 cycles)
//   0x08000304 cmp r1, #0     (1)
//   0x08000308 beq 0x08000300 (3, idle probe)
//   0x0800030C                (the break address)
uint64_t g_handler_clock;

void poll_0300() {
    for (;;) {
        ROUTINE_INSN(0x08000300);
        g_cpu.R[1] = bus_read_u32(g_cpu.R[0]);
        ROUTINE_NEXT(0x08000304, 3);
        ROUTINE_INSN(0x08000304);
        arm_set_nzcv_sub(g_cpu.R[1], 0, g_cpu.R[1]);
        ROUTINE_NEXT(0x08000308, 1);
        ROUTINE_INSN(0x08000308);
        if (!arm_cond_passes(0)) {
            ROUTINE_NEXT(0x0800030C, 1);
            ROUTINE_INSN(0x0800030C);
            return;
        }
        ROUTINE_NEXT(kHead, 3);
        runtime_idle_backedge(kHead);
    }
}

void timer_handler_0018() {
    g_handler_clock = g_runtime_cycles;
    bus_write_u32(0x03000000, 1);
    bus_write_u16(0x04000202, 0x0010);
    runtime_exception_return(g_cpu.R[14] - 4);
}

TEST_F(IdleElision, InterruptEndingAnElidedWaitArrivesAtItsExactCycle) {
    TestTables tables({{kHead, 0, poll_0300}}, {{0x18, 0, timer_handler_0018}});
    uint64_t handler_clock[2] = {};
    for (const bool elide : {false, true}) {
        halvex::runtime::reset_timing_state();
        ppu.reset();
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.r13_bank[2] = 0x03007FA0;
        g_cpu.R[0] = 0x03000000;
        g_runtime_break_pc = 0x0800030C;
        bus.write32(0x03000000, 0);
        bus_write_u16(0x04000200, 0x0010);  // IE: timer 1
        bus_write_u16(0x04000208, 0x0001);
        bus_write_u16(0x04000106, 0x0000);  // stopped, so the start below reloads it
        bus_write_u16(0x04000104, static_cast<uint16_t>(0x10000 - 782));  // 782 x 64 cycles
        bus_write_u16(0x04000106, 0x00C1);                                // start, interrupt, prescaler 64
        const bool on = g_idle_elision_on;
        g_idle_elision_on = elide;
        g_cpu.R[15] = kHead;
        for (int steps = 0; steps < 10 && g_cpu.R[15] != 0x0800030C; ++steps) guest_step();
        g_idle_elision_on = on;
        ASSERT_EQ(g_cpu.R[15], 0x0800030Cu);
        handler_clock[elide] = g_handler_clock;
        EXPECT_EQ(g_idle_skipped_iters > 1000, elide);
    }
    EXPECT_EQ(handler_clock[1], handler_clock[0]);
    EXPECT_GE(handler_clock[0], 782u * 64u);
}

using IdleElisionDeathTest = IdleElision;

TEST_F(IdleElisionDeathTest, SwitchedOffByTheEnvironmentCreatesNoSite) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Read before main: the child process starts with the variable set.
    setenv("HALVEX_IDLE_ELISION", "0", 1);
    EXPECT_EXIT(
        {
            for (int i = 0; i < 3; ++i) visit(10 * i, 1000);
            std::exit(g_idle_elision_on || !g_idle_sites.empty() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("HALVEX_IDLE_ELISION");
}

TEST_F(IdleElisionDeathTest, ExitSummaryOnlyWhenSomethingWasSkipped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 3; ++i) visit(10 * i, 1000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[idle\\] elided 99 loop iterations \\(990 cycles\\) over 1 skip ops across 1 site\\(s\\)\n");
    EXPECT_EXIT(
        {
            visit(0, 1000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
