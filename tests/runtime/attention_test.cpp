// The attention word behind the inline yield test and tick: every rare
// condition that begins while translated code runs reaches the very next
// inline test, whichever way it begins (a device event, an I/O write, a
// status-register transfer, a guest call that a hook makes in shadow mode).

#include <gtest/gtest.h>

#include <cstdint>

#include "machine/system/gba_machine.h"
#include "runtime/abi/inline_entry_points.h"
#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::TestTables;

class Attention : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x08000100;
        // Past the start-up reads of the switches: the inline paths are open.
        runtime_tick(1);
        (void)runtime_should_yield();
        g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
        runtime_request_attention();
        (void)runtime_should_yield_inline();
        ASSERT_EQ(g_runtime_inline.attention, 0u);
    }
};

TEST_F(Attention, HaltWrittenThroughTheBusStopsTheNextInstruction) {
    EXPECT_FALSE(runtime_should_yield_inline());
    bus_write_u8_inline(0x04000301, 0);  // HALTCNT
    EXPECT_TRUE(runtime_should_yield_inline());
}

TEST_F(Attention, InterruptLetInByAStatusTransferIsTakenAtTheNextTick) {
    g_cpu.cpsr |= CPSR_I_BIT;
    bus_write_u16_inline(0x04000200, 0x0001);  // IE: VBlank
    bus_write_u16_inline(0x04000208, 0x0001);  // IME
    bus.io.request_irq(0x0001);
    runtime_request_attention();  // the request came from outside the guest
    runtime_tick_inline(1);
    EXPECT_EQ(g_runtime_irq_entries, 0u) << "the I bit holds it";
    // The handler vector holds nothing the test tables know; the interrupt
    // loop's first dispatch goes to the test overlay, which records it.
    halvex::runtime::testing::support().on_miss = [](std::uint32_t) { g_irq_iret_depth = g_irq_nest_depth; };
    runtime_msr_cpsr(ARM_MODE_SYS, 1u);  // I clear
    runtime_tick_inline(1);
    EXPECT_EQ(g_runtime_irq_entries, 1u);
}

TEST_F(Attention, VerticalBlankReachedByTicksYieldsAtTheNextInstruction) {
    const std::uint64_t vblanks = g_runtime_vblank_starts;
    while (g_runtime_vblank_starts == vblanks) {
        ASSERT_FALSE(runtime_should_yield_inline());
        runtime_tick_inline(4);
    }
    EXPECT_TRUE(runtime_should_yield_inline());
    EXPECT_FALSE(runtime_should_yield_inline()) << "once per vertical blank";
}

// A hook that runs while the guest runs (here a routine) switches shadow
// mode on and makes a guest call: that call's ticks must not move the clock.
std::uint64_t s_clock_in_shadow_call = 0;

void shadow_callee() {
    runtime_tick_inline(5);
    s_clock_in_shadow_call = g_runtime_cycles;
}

void caller_with_shadow_call() {
    runtime_tick_inline(3);
    const std::uint64_t clock = g_runtime_cycles;
    g_runtime_shadow_tick = 1;
    runtime_dispatch(0x08000200);
    g_runtime_shadow_tick = 0;
    EXPECT_EQ(s_clock_in_shadow_call, clock);
    runtime_tick_inline(2);
}

TEST_F(Attention, GuestCallInShadowModeFromRunningCodeLeavesTheClock) {
    TestTables tables({{0x08000100, 0, caller_with_shadow_call}, {0x08000200, 0, shadow_callee}});
    g_cpu.cpsr = ARM_MODE_SYS;
    const std::uint64_t clock = g_runtime_cycles;
    runtime_dispatch(0x08000100);
    EXPECT_EQ(g_runtime_shadow_cycles, 5u);
    EXPECT_EQ(g_runtime_cycles - clock, 5u);
}

}  // namespace
