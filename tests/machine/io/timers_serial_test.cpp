// The timers (prescalers, cascade, reload, interrupts, the next-event
// horizon they keep) and the serial port with nothing attached.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/snapshot.h"
#include "machine/io/gba_io.h"

namespace {

using gba::GbaIo;

void start_timer(GbaIo& io, int n, std::uint16_t reload, std::uint16_t control) {
    io.write16(0x100 + 4 * static_cast<std::uint32_t>(n), reload);
    io.write16(0x102 + 4 * static_cast<std::uint32_t>(n), control);
}

TEST(Timers, PrescaledCountOverflowReloadAndInterrupt) {
    GbaIo io;
    start_timer(io, 0, 0xFFF0, 0x00C1);  // prescaler 64, interrupt, enable
    EXPECT_EQ(io.cycles_until_next_timer_event(), 16u * 64u);
    io.tick_timers(1023);
    EXPECT_EQ(io.timer_counter[0], 0xFFFF);
    EXPECT_EQ(io.timer_prescale_acc[0], 63u);
    EXPECT_EQ(io.read16(0x100), 0xFFFF);
    EXPECT_EQ(io.if_reg(), 0);
    EXPECT_EQ(io.cycles_until_next_timer_event(), 1u);
    io.tick_timers(1);
    EXPECT_EQ(io.timer_counter[0], 0xFFF0);
    EXPECT_EQ(io.if_reg(), gba::irq::kTimer0);
}

TEST(Timers, CascadeCountsOverflowsOfTheTimerBelow) {
    GbaIo io;
    start_timer(io, 0, 0xFFFF, 0x0080);  // overflows every cycle
    start_timer(io, 1, 0xFFFF, 0x00C4);  // count-up: overflows with every overflow of timer 0
    start_timer(io, 2, 0x0000, 0x0084);  // count-up: counts those
    io.tick_timers(100);
    EXPECT_EQ(io.timer_counter[2], 100);
    EXPECT_EQ(io.if_reg(), gba::irq::kTimer0 << 1);
    // Cascaded timers never set the horizon; timer 0 does.
    EXPECT_EQ(io.cycles_until_next_timer_event(), 1u);
    io.write16(0x102, 0);  // stop timer 0: timer 1 hears nothing
    io.tick_timers(100);
    EXPECT_EQ(io.timer_counter[2], 100);
    EXPECT_EQ(io.cycles_until_next_timer_event(), 0xFFFFFFFFu);
}

TEST(Timers, ControlAndReloadWritesWhileRunning) {
    GbaIo io;
    EXPECT_EQ(io.cycles_until_next_timer_event(), 0xFFFFFFFFu);
    start_timer(io, 3, 0x1000, 0x0080);
    io.tick_timers(0x100);
    EXPECT_EQ(io.timer_counter[3], 0x1100);
    io.write16(0x10C, 0x2000);  // new reload: the count runs on
    io.write16(0x10E, 0x0081);  // new prescaler: the count runs on
    EXPECT_EQ(io.timer_counter[3], 0x1100);
    EXPECT_EQ(io.regs[0x10C], 0x00);  // the byte copy holds the reload just written
    io.tick_timers(64 * 3 + 5);
    EXPECT_EQ(io.timer_counter[3], 0x1103);
    EXPECT_EQ(io.timer_prescale_acc[3], 5u);
    EXPECT_EQ(io.cycles_until_next_timer_event(), (0x10000u - 0x1103u) * 64u - 5u);
    io.write16(0x10E, 0x0001);  // stop: frozen
    io.tick_timers(100000);
    EXPECT_EQ(io.timer_counter[3], 0x1103);
    io.write16(0x10E, 0x0080);  // start again: the new reload
    EXPECT_EQ(io.timer_counter[3], 0x2000);
    EXPECT_EQ(io.timer_prescale_acc[3], 0u);
    io.write8(0x10F, 0x00);  // byte writes do not reach the timer
    EXPECT_EQ(io.timer_control[3], 0x0080);
}

TEST(Timers, ManyOverflowsInOneStep) {
    GbaIo io;
    start_timer(io, 2, 0xFF00, 0x0040 | 0x0080);
    io.tick_timers(0x100 * 1000 + 7);
    EXPECT_EQ(io.timer_counter[2], 0xFF07);
    EXPECT_EQ(io.if_reg(), gba::irq::kTimer0 << 2);
}

// The next overflow as the timers' state gives it, for the horizon the
// I/O block keeps as it goes.
std::uint32_t next_overflow(const GbaIo& io) {
    std::uint64_t best = 0xFFFFFFFFu;
    for (int n = 0; n < 4; ++n) {
        const std::uint16_t control = io.timer_control[n];
        if (!(control & 0x80) || (n > 0 && (control & 4))) continue;
        const std::uint64_t full =
            std::uint64_t{0x10000u - io.timer_counter[n]} * GbaIo::kPrescale[control & 3];
        best = std::min<std::uint64_t>(best,
                                       full > io.timer_prescale_acc[n] ? full - io.timer_prescale_acc[n] : 1);
    }
    return static_cast<std::uint32_t>(best);
}

// Starts, stops, prescaler and cascade changes, reloads and ticks of every
// size in random order: the kept horizon is always the one the state gives,
// also after a state load; the counts it steps without an overflow are the
// ones the whole computation gives.
TEST(Timers, TheKeptHorizonFollowsEveryChange) {
    GbaIo io;
    GbaIo reference;  // ticked one cycle at a time
    std::mt19937 random(53);
    for (int step = 0; step < 4000; ++step) {
        const std::uint32_t r = random();
        const int n = static_cast<int>(r % 4);
        if (r % 7 == 0) {
            const auto control = static_cast<std::uint16_t>((random() & 0xC7) | (r % 3 ? 0x80 : 0));
            io.write16(0x102 + 4 * static_cast<std::uint32_t>(n), control);
            reference.write16(0x102 + 4 * static_cast<std::uint32_t>(n), control);
        } else if (r % 7 == 1) {
            const auto reload = static_cast<std::uint16_t>(0xFF00 | (random() & 0xFF));
            io.write16(0x100 + 4 * static_cast<std::uint32_t>(n), reload);
            reference.write16(0x100 + 4 * static_cast<std::uint32_t>(n), reload);
        } else {
            const std::uint32_t cycles = random() % 600;
            io.tick_timers(cycles);
            for (std::uint32_t c = 0; c < cycles; ++c) reference.tick_timers(1);
        }
        ASSERT_EQ(io.cycles_until_next_timer_event(), next_overflow(io)) << "step " << step;
        for (int t = 0; t < 4; ++t) {
            ASSERT_EQ(io.timer_counter[t], reference.timer_counter[t]) << "step " << step << " timer " << t;
            ASSERT_EQ(io.read16(0x100 + 4 * static_cast<std::uint32_t>(t)),
                      reference.read16(0x100 + 4 * static_cast<std::uint32_t>(t)));
        }
        ASSERT_EQ(io.if_reg(), reference.if_reg());
    }
    halvex::debug::SnapshotWriter w;
    io.serialize(w);
    const std::vector<std::uint8_t> bytes = w.take();
    GbaIo loaded;
    halvex::debug::SnapshotReader reader(bytes);
    ASSERT_TRUE(loaded.deserialize(reader));
    EXPECT_EQ(loaded.cycles_until_next_timer_event(), next_overflow(io));
}

TEST(Serial, TransferWithNothingAttached) {
    GbaIo io;
    EXPECT_EQ(io.cycles_until_next_sio_event(), 0xFFFFFFFFu);
    io.write32(0x120, 0x12345678);
    io.write16(0x128, 0x5083);  // fast clock, 32-bit, interrupt, internal clock, start
    EXPECT_TRUE(io.sio_busy);
    EXPECT_EQ(io.cycles_until_next_sio_event(), 256u);
    io.tick_sio(255);
    EXPECT_EQ(io.cycles_until_next_sio_event(), 1u);
    EXPECT_EQ(io.read16(0x128), 0x5083);
    io.tick_sio(1);
    EXPECT_FALSE(io.sio_busy);
    EXPECT_EQ(io.read32(0x120), 0xFFFFFFFFu);
    EXPECT_EQ(io.read16(0x128), 0x5003);
    EXPECT_EQ(io.if_reg(), gba::irq::kSerial);
    EXPECT_EQ(io.cycles_until_next_sio_event(), 0xFFFFFFFFu);

    const struct {
        std::uint16_t siocnt;
        std::uint32_t cycles;
    } lengths[] = {{0x0081, 512}, {0x0083, 64}, {0x1081, 2048}, {0x1083, 256}};
    for (const auto& l : lengths) {
        GbaIo s;
        s.write16(0x128, l.siocnt);
        EXPECT_EQ(s.cycles_until_next_sio_event(), l.cycles) << std::hex << l.siocnt;
    }
    // With the external clock nothing ever arrives.
    GbaIo ext;
    ext.write16(0x128, 0x4080);
    EXPECT_FALSE(ext.sio_busy);
    ext.tick_sio(1u << 30);
    EXPECT_EQ(ext.read16(0x128), 0x4080);
    EXPECT_EQ(ext.if_reg(), 0);
}

}  // namespace
