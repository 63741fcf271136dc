// The guest bus entry points over the real machine: the CPU's view handed to
// the bus, device catch-up before I/O reads and writes, the horizon after
// I/O writes, the disturbance epoch, the read trace and override, and the
// behaviour without an active bus.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/active/active_machine.h"
#include "runtime/active/device_timing.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::trace_events;

class BusAccess : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x08000100;
    }
};

// The line's end 224 cycles ahead is no stop (no interrupt, no VBlank): the
// horizon is line 42's HBlank start, where the line is drawn. 500 cycles on,
// past the line's end, stay pending through the reads: the devices as they
// stand, read 500 cycles on, give line 42 with no HBlank yet, and they run
// only when the horizon is reached.
TEST_F(BusAccess, VcountReadWithPendingCyclesSeesTheCurrentLine) {
    ppu.line = ppu.vcount = 41;
    ppu.dot = 252;
    runtime_tick(1);
    ASSERT_EQ(g_event_budget, 224 + 1008 - 1);
    runtime_mmio_catch_up();
    runtime_tick(499);
    ASSERT_EQ(g_pending_cycles, 499u);
    const std::uint64_t epoch = g_idle_disturb_epoch;
    EXPECT_EQ(bus_read_u16(0x04000006), 42u);
    EXPECT_EQ(bus_read_u8(0x04000006), 42u);
    EXPECT_EQ(bus_read_u32(0x04000004) >> 16, 42u);
    EXPECT_EQ(bus_read_u16(0x04000004) & 0x0002, 0) << "no HBlank yet";
    EXPECT_EQ(g_pending_cycles, 499u);
    EXPECT_EQ(ppu.line, 41u) << "the devices did not run";
    EXPECT_EQ(g_idle_disturb_epoch - epoch, 4u) << "four reads, no device tick";
    runtime_tick(1232 - 500);
    EXPECT_EQ(ppu.line, 42u);
    EXPECT_EQ(bus_read_u16(0x04000004) & 0x0002, 0x0002) << "HBlank flag at the HBlank start";
}

// A running timer's counter reads the pending cycles on, in every width,
// while the devices stand still; a stopped one reads as it stopped.
TEST_F(BusAccess, TimerCounterReadsThePendingCyclesOn) {
    bus_write_u16(0x04000100, 0xFF00);  // reload
    bus_write_u16(0x04000102, 0x0081);  // start, prescaler 64
    bus_write_u16(0x04000104, 0x1234);
    ppu.dot = 0;
    bus.audio.cycle_accumulator = 0;
    runtime_resync_horizon();
    ASSERT_EQ(g_pending_cycles, 0u);
    ASSERT_GT(g_event_budget, 64 * 3 + 5);
    runtime_tick(64 * 3 + 5);
    ASSERT_EQ(g_pending_cycles, 64u * 3 + 5);
    EXPECT_EQ(bus_read_u16(0x04000100), 0xFF03);
    EXPECT_EQ(bus_read_u8(0x04000100), 0x03);
    EXPECT_EQ(bus_read_u8(0x04000101), 0xFF);
    EXPECT_EQ(bus_read_u32(0x04000100), 0x0081FF03u);
    EXPECT_EQ(bus_read_u16(0x04000104), 0) << "timer 1 is stopped";
    EXPECT_EQ(bus.io.timer_counter[0], 0xFF00) << "the devices did not run";
    runtime_mmio_catch_up();
    EXPECT_EQ(bus.io.timer_counter[0], 0xFF03);
    EXPECT_EQ(bus.io.timer_prescale_acc[0], 5u);
    EXPECT_EQ(bus_read_u16(0x04000100), 0xFF03);
}

// The sound unit's sample events are no stops: the cycles pending across one
// stay pending through other reads, and a read of a sound register catches
// the devices up first.
TEST_F(BusAccess, SoundRegisterReadsCatchUp) {
    ppu.line = ppu.vcount = 10;
    ppu.dot = 0;
    bus.audio.cycle_accumulator = 900;  // a sample event 124 cycles ahead
    runtime_resync_horizon();
    ASSERT_EQ(g_event_budget, 1008);
    runtime_tick(300);
    ASSERT_EQ(g_pending_cycles, 300u);
    bus_read_u16(0x04000006);
    EXPECT_EQ(g_pending_cycles, 300u);
    bus_read_u16(0x04000084);
    EXPECT_EQ(g_pending_cycles, 0u);
    EXPECT_EQ(bus.audio.cycle_accumulator, 900u + 300u - 1024u);
}

// When the last horizon found an event already due (the budget raised to
// 1), a read brings the devices up to date first.
TEST_F(BusAccess, IoReadCatchesUpWhenAnEventIsDue) {
    ppu.line = ppu.vcount = 41;
    ppu.dot = 0;
    g_pending_cycles = 1300;  // past the HBlank start and the line's end
    halvex::runtime::recalculate_horizon(&bus, &ppu);
    ASSERT_EQ(g_event_budget, 1);
    EXPECT_EQ(bus_read_u16(0x04000006), 42u);
    EXPECT_EQ(g_pending_cycles, 0u);
}

TEST_F(BusAccess, ReadsCountTheAccessesADeviceMaySee) {
    static const struct {
        uint32_t addr;
        uint64_t disturbs;
    } kCases[] = {
        {0x080000C4, 1},  // the cartridge's general-purpose port
        {0x0A0000C8, 1},  // the same in a mirror window
        {0x080000CC, 0}, {0x08000100, 0}, {0x080000BC, 0},
        {0x02000000, 0}, {0x03007FFC, 0}, {0x00000100, 0},  // work RAM, BIOS
        {0x05000000, 1}, {0x06000000, 1}, {0x07000000, 1},  // palette, video RAM, OAM
        {0x0E000000, 1}, {0x04000130, 1}, {0x10000000, 1},  // save memory, I/O, unmapped
    };
    for (const auto& c : kCases) {
        const uint64_t before = g_idle_disturb_epoch;
        bus_read_u8(c.addr);
        EXPECT_EQ(g_idle_disturb_epoch - before, c.disturbs) << std::hex << c.addr;
    }
    const uint64_t before = g_idle_disturb_epoch;
    bus_write_u32(0x02000000, 1);
    EXPECT_EQ(g_idle_disturb_epoch - before, 1u) << "every write disturbs";
}

TEST_F(BusAccess, ReadsTellTheBusWhereTheCpuIs) {
    g_cpu.R[15] = 0x00000124;
    g_cpu.cpsr = ARM_MODE_SVC | CPSR_T_BIT;
    bus_read_u32(0x03000000);
    EXPECT_EQ(bus.pc, 0x00000124u);
    EXPECT_TRUE(bus.pc_in_bios);
    EXPECT_TRUE(bus.thumb);
    g_cpu.R[15] = 0x08000000;
    g_cpu.cpsr = ARM_MODE_SYS;
    bus_write_u32(0x03000000, 5);
    EXPECT_TRUE(bus.pc_in_bios) << "writes leave the view alone";
    halvex::sync_bios_access();
    EXPECT_FALSE(bus.pc_in_bios);
    EXPECT_FALSE(bus.thumb);
}

TEST_F(BusAccess, HighReadsAreTracedWithTheirWidth) {
    g_runtime_trace_enabled = 1;
    bus_read_u16(0x0E000000);
    bus_read_u32(0x0DFFFFFC);
    bus_read_u8(0x05000000);
    ASSERT_EQ(trace_events().size(), 1u);
    const auto e = trace_events()[0];
    EXPECT_EQ(e.type, 8u);
    EXPECT_EQ(e.pc, 0x08000100u);
    EXPECT_EQ(e.addr, 0x0E000000u);
    EXPECT_EQ(e.value, 0xFFFFu) << "no save chip: all ones";
    EXPECT_EQ(e.aux, 2u);
    halvex::trace_unmapped_read(0x0E000010, 7, 1);
    halvex::trace_unmapped_read(0x0D000010, 7, 1);
    EXPECT_EQ(trace_events().size(), 2u);
}

TEST_F(BusAccess, OverrideSeesEveryValueAndMayReplaceIt) {
    static std::vector<uint32_t> seen;
    seen.clear();
    g_runtime_bus_read_override = [](uint32_t pc, uint32_t addr, uint32_t width, uint32_t value,
                                     uint32_t* out) {
        seen.insert(seen.end(), {pc, addr, width, value});
        *out = 0xABCD1234;
        return addr == 0x02000010 ? 1 : 0;
    };
    bus.write32(0x02000010, 0x11223344);
    EXPECT_EQ(bus_read_u16(0x02000010), 0x1234u) << "cut to the width";
    EXPECT_EQ(bus_read_u8(0x02000011), 0x33u);
    EXPECT_EQ(seen,
              (std::vector<uint32_t>{0x08000100, 0x02000010, 2, 0x3344, 0x08000100, 0x02000011, 1, 0x33}));
}

TEST_F(BusAccess, WithoutABusReadsAreZeroAndWritesAreDropped) {
    bus.write32(0x02000000, 0x12345678);
    halvex::set_active_bus(nullptr);
    const uint64_t before = g_idle_disturb_epoch;
    EXPECT_EQ(bus_read_u32(0x02000000), 0u);
    EXPECT_EQ(bus_read_u16(0x04000006), 0u);
    bus_write_u32(0x02000000, 1);
    bus_write_u16(0x04000208, 1);
    EXPECT_EQ(bus.read32(0x02000000), 0x12345678u);
    EXPECT_EQ(bus.io.ime(), false);
    EXPECT_EQ(g_idle_disturb_epoch - before, 3u) << "the I/O read and both writes";
}

// An I/O write in shadow mode neither hands over pending cycles nor
// recalculates the horizon; an I/O read there still records itself.
TEST_F(BusAccess, ShadowModeIoAccessesSynchroniseNothing) {
    runtime_tick(1);  // sets the first horizon
    runtime_mmio_catch_up();
    runtime_tick(10);
    ASSERT_EQ(g_pending_cycles, 10u);
    const int64_t budget = g_event_budget;
    const uint64_t pending = g_pending_cycles;
    g_runtime_shadow_tick = 1;
    g_cpu.R[15] = 0x08000222;
    bus_write_u16(0x04000100, 0xFFF0);
    bus_write_u16(0x04000102, 0x0080);  // starts timer 0
    EXPECT_EQ(g_pending_cycles, pending);
    EXPECT_EQ(g_event_budget, budget);
    bus_read_u16(0x04000006);
    EXPECT_EQ(g_pending_cycles, pending);
    EXPECT_EQ(g_last_mmio_read_addr, 0x04000006u);
    EXPECT_EQ(g_last_mmio_read_width, 2u);
    EXPECT_EQ(g_last_mmio_read_pc, 0x08000222u);
}

// An I/O write outside shadow mode: the devices catch up first, and the
// horizon counts the timer the write started.
TEST_F(BusAccess, IoWriteCatchesUpAndRecalculatesTheHorizon) {
    runtime_tick(1);
    runtime_mmio_catch_up();
    runtime_tick(10);
    ASSERT_EQ(g_pending_cycles, 10u);
    bus_write_u16(0x04000100, 0xFFF0);
    EXPECT_EQ(g_pending_cycles, 0u);
    bus_write_u16(0x04000102, 0x0080);
    EXPECT_EQ(g_event_budget, 16);
}

// A halfword write that starts an immediate DMA charges its cost to the
// clock before the write returns.
TEST_F(BusAccess, WriteStartingAnImmediateDmaChargesItsCost) {
    bus.write32(0x03000000, 0x55667788);
    bus.io.store32(0x0B0, 0x03000000);
    bus.io.store32(0x0B4, 0x02000000);
    bus.io.store16(0x0B8, 8);
    const uint32_t cost = bus.io.dma_transfer_cost(0x03000000, 0x02000000, true, 8);
    runtime_tick(3);
    bus_write_u16(0x040000BA, 0x8400);
    EXPECT_EQ(g_runtime_cycles, 3u + cost);
    EXPECT_EQ(bus.io.dma_cycle_debt, 0u);
    EXPECT_EQ(g_pending_cycles, 0u);
    EXPECT_EQ(ppu.dot * 4 + ppu.cycle_remainder, 3u + cost);
    EXPECT_EQ(bus.read32(0x02000000), 0x55667788u);
}

}  // namespace
