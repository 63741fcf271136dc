// The guest clock and the devices behind it: the event horizon, the display
// events with their rendering, DMA, hooks and interrupt requests, the DMA
// charge, interrupts taken by the tick, shadow mode and the diagnostics.

#include "runtime/active/device_timing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host_clock.h"
#include "runtime/active/active_machine.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

constexpr uint64_t kFrameCycles = halvex::runtime::kGuestStepHaltBudget;
using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::TestTables;

constexpr uint32_t kLineCycles = 1232;

uint32_t g_handler_entries;
void irq_vector_0018() {
    ++g_handler_entries;
    runtime_exception_return(g_cpu.R[14] - 4);
}

class DeviceTiming : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_handler_entries = 0;
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x08000100;
    }
    void enable_irq(uint16_t ie) {
        bus.io.store16(0x200, ie);
        bus.io.store16(0x208, 1);
    }
    TestTables tables_{{}, {{0x18, 0, irq_vector_0018}}};
};

TEST_F(DeviceTiming, ZeroCyclesChangeNothingAndTakeNoInterrupt) {
    enable_irq(0x0001);
    bus.io.request_irq(0x0001);
    runtime_tick(0);
    EXPECT_EQ(g_runtime_cycles, 0u);
    EXPECT_EQ(g_handler_entries, 0u);
    runtime_tick(1);
    EXPECT_EQ(g_handler_entries, 1u);
}

TEST_F(DeviceTiming, WithoutAWholeMachineTheClockStandsStill) {
    halvex::set_active_ppu(nullptr);
    runtime_tick(100);
    EXPECT_EQ(g_runtime_cycles, 0u);
    halvex::set_active_ppu(&ppu);
    halvex::set_active_bus(nullptr);
    runtime_tick(100);
    EXPECT_EQ(g_runtime_cycles, 0u);
    EXPECT_FALSE(runtime_should_yield()) << "no bus: not halted";
}

TEST_F(DeviceTiming, PendingInterruptWaitsForTheIBitToClear) {
    enable_irq(0x0001);
    bus.io.request_irq(0x0001);
    g_cpu.cpsr |= CPSR_I_BIT;
    runtime_tick(5);
    EXPECT_EQ(g_handler_entries, 0u);
    g_cpu.cpsr &= ~CPSR_I_BIT;
    runtime_tick(1);
    EXPECT_EQ(g_handler_entries, 1u);
    EXPECT_EQ(g_runtime_irq_from_halt, 0);
}

// Ticks of many sizes: the devices never pass an event unseen and the
// budget stays within the picture processor's next stop (at most the
// vertical blank's 68 lines and one more).
TEST_F(DeviceTiming, OneFrameOfCyclesMakesExactlyOneVblankStart) {
    static constexpr uint32_t kSizes[] = {1, 3, 4, 7, 13, 250, 1, 1008, 5, 2};
    for (uint32_t start_line : {0u, 159u, 160u, 200u}) {
        halvex::runtime::reset_timing_state();
        ppu.reset();
        ppu.line = ppu.vcount = static_cast<uint16_t>(start_line);
        uint64_t ticked = 0;
        for (size_t i = 0; ticked < kFrameCycles; ++i) {
            const uint32_t n = std::min<uint64_t>(kSizes[i % std::size(kSizes)], kFrameCycles - ticked);
            runtime_tick(n);
            ticked += n;
            ASSERT_GE(g_event_budget, 1);
            ASSERT_LE(g_event_budget, 69 * 1232);
        }
        EXPECT_EQ(g_runtime_vblank_starts, 1u) << "from line " << start_line;
        EXPECT_EQ(g_runtime_cycles, kFrameCycles);
        runtime_mmio_catch_up();
        EXPECT_EQ(ppu.line, start_line) << "a whole frame later";
        EXPECT_EQ(ppu.dot, 0u);
    }
}

// Line 159 to 160: the frame is latched, the VBlank DMA runs, then the input
// hook sees both and no VBlank request yet; the VBlank request follows in
// the same step and the HBlank one a line later. The frame-start hook runs
// at the wrap from line 227.
TEST_F(DeviceTiming, VblankStartOrderAtLine160) {
    bus.io.store16(0x004, 0x0018);      // DISPSTAT: VBlank and HBlank interrupts
    bus.io.store32(0x0D4, 0x03000000);  // DMA3 source
    bus.io.store32(0x0D8, 0x02000000);  // DMA3 destination
    bus.io.store16(0x0DC, 1);
    bus.write32(0x03000000, 0xCAFEF00D);
    bus.io.write16(0x0DE, 0x9400);  // enable, VBlank timing, 32-bit
    struct Seen {
        bool latched;
        uint32_t dma_word;
        uint16_t if_reg;
        uint32_t line;
    };
    std::vector<Seen> seen;
    std::vector<uint64_t> frame_starts;
    halvex::runtime_set_vblank_input_hook([&] {
        seen.push_back({ppu.latched, bus.read32(0x02000000), bus.io.if_reg(), ppu.line});
    });
    halvex::runtime_set_frame_start_hook([&] { frame_starts.push_back(g_runtime_cycles); });
    ppu.line = ppu.vcount = 159;
    ppu.dot = 300;

    runtime_tick(32);  // line 159 ends
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].latched);
    EXPECT_EQ(seen[0].dma_word, 0xCAFEF00Du) << "VBlank DMA before the input hook";
    EXPECT_EQ(seen[0].if_reg, 0u) << "the hook runs before the VBlank request";
    EXPECT_EQ(seen[0].line, 160u);
    EXPECT_EQ(g_runtime_vblank_starts, 1u);
    EXPECT_EQ(bus.io.if_reg(), 0x0001) << "VBlank requested, HBlank not yet";
    runtime_tick(252 * 4);
    runtime_mmio_catch_up();
    EXPECT_EQ(bus.io.if_reg(), 0x0003) << "line 160's HBlank after the VBlank";
    EXPECT_TRUE(frame_starts.empty());
    runtime_tick(68 * kLineCycles);
    EXPECT_EQ(frame_starts.size(), 1u);
    EXPECT_EQ(ppu.frame_count, 1u);
}

// HBlank starts of lines 160-227 render nothing and run no HBlank DMA, but
// still request the HBlank interrupt.
TEST_F(DeviceTiming, HblankInVblankRequestsButRendersAndCopiesNothing) {
    bus.io.store16(0x004, 0x0010);
    bus.io.store32(0x0D4, 0x03000000);
    bus.io.store32(0x0D8, 0x02000000);
    bus.io.store16(0x0DC, 1);
    bus.write32(0x03000000, 0x12345678);
    bus.io.write16(0x0DE, 0xA400);  // enable, HBlank timing, 32-bit
    halvex::runtime::g_prof_scanline_count = 0;
    const bool prof = halvex::runtime::g_phase_prof;
    halvex::runtime::g_phase_prof = true;  // counts the rendered lines
    ppu.line = ppu.vcount = 170;
    runtime_tick(kLineCycles);
    runtime_mmio_catch_up();
    EXPECT_EQ(bus.io.if_reg() & 0x0002, 0x0002);
    EXPECT_EQ(bus.read32(0x02000000), 0u);
    EXPECT_EQ(halvex::runtime::g_prof_scanline_count, 0u);
    ppu.line = ppu.vcount = 10;
    ppu.dot = 0;
    runtime_tick(kLineCycles);
    EXPECT_EQ(bus.read32(0x02000000), 0x12345678u);
    EXPECT_EQ(halvex::runtime::g_prof_scanline_count, 1u);
    halvex::runtime::g_phase_prof = prof;
}

TEST_F(DeviceTiming, VcountMatchRequestsWhenEnabled) {
    bus.io.store16(0x004, 0x0520);  // VCOUNT setting 5, its interrupt
    runtime_tick(5 * kLineCycles);
    runtime_mmio_catch_up();
    EXPECT_EQ(bus.io.if_reg(), 0x0004);
}

// DMA cost stalls the CPU: the clock moves by it and the devices follow.
TEST_F(DeviceTiming, DmaDebtMovesTheClockAndTheDevices) {
    bus.io.dma_cycle_debt = 40;
    runtime_tick(2);
    EXPECT_EQ(g_runtime_cycles, 42u);
    EXPECT_EQ(bus.io.dma_cycle_debt, 0u);
    EXPECT_EQ(g_pending_cycles, 0u);
    EXPECT_EQ(ppu.dot * 4 + ppu.cycle_remainder, 42u);
}

// Charged while the devices run (a hook's I/O write starting a DMA), the
// debt only moves the clock, the budget and the pending count; the next
// flush works it off.
TEST_F(DeviceTiming, DmaDebtInsideADeviceTickIsWorkedOffAtTheNextFlush) {
    int64_t budget_after = 0;
    uint64_t pending_after = 0, clock_after = 0;
    halvex::runtime_set_vblank_input_hook([&] {
        bus.io.store32(0x0B0, 0x03000000);  // DMA0 source
        bus.io.store32(0x0B4, 0x02000000);  // DMA0 destination
        bus.io.store16(0x0B8, 4);
        const uint64_t clock = g_runtime_cycles;
        bus_write_u16(0x040000BA, 0x8000);  // immediate, 16-bit
        clock_after = g_runtime_cycles - clock;
        budget_after = g_event_budget;
        pending_after = g_pending_cycles;
    });
    ppu.line = ppu.vcount = 159;
    ppu.dot = 307;
    runtime_tick(4);
    const uint32_t cost = bus.io.dma_transfer_cost(0x03000000, 0x02000000, false, 4);
    EXPECT_EQ(clock_after, cost);
    EXPECT_EQ(pending_after, cost);
    // The next stop is the frame's start: the vertical blank's lines raise
    // no interrupt here.
    EXPECT_EQ(budget_after, 68 * 1232 - int64_t{cost}) << "the devices lag the clock by the debt";
    EXPECT_EQ(g_runtime_cycles, 4u + cost);
    runtime_mmio_catch_up();
    EXPECT_EQ(ppu.dot * 4 + ppu.cycle_remainder, cost) << "line 160 reached, then the DMA's cycles";
}

TEST_F(DeviceTiming, HorizonIsTheNearestEventAndNeverBelowOne) {
    runtime_tick(1);
    EXPECT_EQ(g_event_budget, 252 * 4 - 1) << "the HBlank of line 0";
    bus.io.write16(0x100, 0xFFFF);  // timer 0 one tick from overflow
    bus.io.write16(0x102, 0x0080);
    runtime_resync_horizon();
    EXPECT_EQ(g_event_budget, 1);
    runtime_tick(1);
    runtime_mmio_catch_up();
    EXPECT_EQ(bus.io.timer_counter[0], 0xFFFF) << "reloaded at the overflow";
}

TEST_F(DeviceTiming, ShadowModeOnlyCountsCycles) {
    enable_irq(0x0001);
    bus.io.request_irq(0x0001);
    g_runtime_shadow_tick = 1;
    for (int i = 0; i < 300; ++i) runtime_tick(kLineCycles);
    EXPECT_EQ(g_runtime_shadow_cycles, 300u * kLineCycles);
    EXPECT_EQ(g_runtime_cycles, 0u);
    EXPECT_EQ(g_runtime_vblank_starts, 0u);
    EXPECT_EQ(ppu.line, 0u);
    EXPECT_EQ(g_handler_entries, 0u);
    runtime_resync_horizon();
    EXPECT_EQ(g_event_budget, 0) << "nothing in shadow mode";
}

class FakeClock : public halvex::platform::HostClock {
public:
    halvex::platform::LocalDateTime local_now() const override { return {}; }
    int64_t monotonic_ns() const override { return now; }
    int64_t now = 1'000'000'000;
};

// The host-service hook: the clock is looked at on every 16,384th tick and
// the hook runs when 8 ms have passed since the last call (the first look
// starts the count).
TEST_F(DeviceTiming, HostServiceHookAtMostEveryEightMilliseconds) {
    FakeClock clock;
    halvex::runtime::set_timing_clock(&clock);
    int calls = 0;
    halvex::runtime_set_host_service_hook([&] { ++calls; });
    for (int i = 0; i < 16384; ++i) runtime_tick(1);
    EXPECT_EQ(calls, 0) << "the first look starts the count";
    clock.now += 7'999'999;
    for (int i = 0; i < 16384; ++i) runtime_tick(1);
    EXPECT_EQ(calls, 0);
    clock.now += 1;
    for (int i = 0; i < 16383; ++i) runtime_tick(1);
    EXPECT_EQ(calls, 0) << "only every 16,384th tick looks";
    runtime_tick(1);
    EXPECT_EQ(calls, 1);
    clock.now += 8'000'000;
    for (int i = 0; i < 16384; ++i) runtime_tick(1);
    EXPECT_EQ(calls, 2);
    halvex::runtime::set_timing_clock(nullptr);
}

TEST_F(DeviceTiming, MemoryCyclesComeFromTheActiveBus) {
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 4, 0), 8u);
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 4, 1), 6u);
    EXPECT_EQ(runtime_mem_cycles(0x02000000, 2, 0), 3u);
    EXPECT_EQ(runtime_mem_cycles(0x0E000000, 1, 0), 5u);
    halvex::set_active_bus(nullptr);
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 4, 0), 1u);
}

using DeviceTimingDeathTest = DeviceTiming;

// The cycle probe reads its window once per process: a child process with
// the window set prints every clock movement that starts inside it.
TEST_F(DeviceTimingDeathTest, CycleProbePrintsTheMovesInItsWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("HALVEX_CYC_LO", "3", 1);
            setenv("HALVEX_CYC_HI", "10", 1);
            g_cpu.R[15] = 0x08000124;
            runtime_tick(3);  // starts at 0: outside
            runtime_tick(5);  // 3 -> 8
            runtime_tick(4);  // 8 -> 12
            runtime_tick(1);  // starts at 12: outside
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[cycprobe\\] tick         \\[gen\\] \\+5  clk=3->8  pc=08000124 cpsr=0000001f\n"
        "\\[cycprobe\\] tick         \\[gen\\] \\+4  clk=8->12  pc=08000124 cpsr=0000001f\n");
}

}  // namespace
