// The one device-event stepping: the nearest event over the four devices the
// clock drives, steps that land on every event however the cycles are cut,
// and the work of the display events with the driver's hooks.

#include "machine/system/device_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "machine/system/gba_machine.h"
#include "machine/system/post_boot.h"

namespace {

TEST(DeviceEvents, NearestEventOfAllFourDevices) {
    gba::GbaMachine m;
    gba::GbaIo& io = m.bus().io;
    const auto nearest = [&] {
        return std::min({m.ppu().cycles_until_next_event(), io.cycles_until_next_timer_event(),
                         io.cycles_until_next_sio_event(), m.bus().audio.cycles_until_next_sample()});
    };
    EXPECT_EQ(m.cycles_until_next_event(), nearest());
    m.run_devices(16);          // past the first line's start: the next display event is the HBlank at 1008
    io.write16(0x128, 0x4081);  // a serial transfer of 512 cycles
    EXPECT_EQ(io.cycles_until_next_sio_event(), 512u);
    EXPECT_EQ(m.cycles_until_next_event(), nearest());
    EXPECT_EQ(m.cycles_until_next_event(), 512u);
    io.write16(0x100, 0xFFF0);  // timer 0 from 0xFFF0 at prescaler 1: overflows in 16
    io.write16(0x102, 0x0080);
    EXPECT_EQ(m.cycles_until_next_event(), nearest());
    EXPECT_LE(m.cycles_until_next_event(), 16u);
}

// The stops: where the devices do more than move what a register reads. The
// picture processor stops at the HBlank start of a drawn line and at the
// start of VBlank and of the frame, and where DISPSTAT asks for an
// interrupt, at every HBlank start and at the VCOUNT line's start; the sound
// unit's sample events stop only while a shadow mixer reads guest memory.
TEST(DeviceEvents, StopsAreTheEventsThatDoMoreThanMoveARegister) {
    static const struct {
        std::uint32_t line, dot, remainder;
        std::uint16_t dispstat;
        std::uint32_t stop;
        const char* what;
    } kCases[] = {
        {10, 0, 0, 0x0000, 252 * 4, "this line's HBlank start"},
        {10, 0, 3, 0x0000, 252 * 4 - 3, "less the cycles short of a dot"},
        {10, 252, 0, 0x0000, (56 + 252) * 4, "the next line's HBlank start; its line start is no stop"},
        {159, 252, 0, 0x0000, 56 * 4, "the start of VBlank"},
        {160, 0, 0, 0x0000, 68 * 1232, "the frame's start: nothing in the vertical blank stops"},
        {160, 0, 0, 0x0010, 252 * 4, "with the HBlank interrupt, every HBlank start"},
        {200, 300, 0, 0x0020 | 220 << 8, (8 + 19 * 308) * 4, "with the VCOUNT interrupt, the line's start"},
        {200, 300, 0, 0x0020 | 100 << 8, (8 + 27 * 308) * 4, "the frame's start comes before line 100"},
        {200, 300, 0, 0x0000 | 220 << 8, (8 + 27 * 308) * 4, "the VCOUNT line without its interrupt"},
        {227, 300, 0, 0x0000, 8 * 4, "the wrap to line 0"},
        {10, 260, 0, 0x0020 | 11 << 8, 48 * 4, "the next line is the VCOUNT line"},
        {10, 100, 0, 0x0020 | 11 << 8, 152 * 4, "this line's HBlank start comes first"},
    };
    for (const auto& c : kCases) {
        gba::GbaMachine m;
        m.ppu().line = m.ppu().vcount = c.line;
        m.ppu().dot = c.dot;
        m.ppu().cycle_remainder = c.remainder;
        m.bus().io.store16(0x004, c.dispstat);
        m.bus().audio.cycle_accumulator = 0;
        EXPECT_EQ(gba::cycles_until_next_stop(m.bus(), m.ppu()), c.stop) << c.what;
    }
    gba::GbaMachine m;
    m.bus().audio.cycle_accumulator = 1000;
    EXPECT_EQ(gba::cycles_until_next_stop(m.bus(), m.ppu()), 252u * 4) << "no shadow mixer";
    m.bus().audio.shadow_armed = true;
    EXPECT_EQ(gba::cycles_until_next_stop(m.bus(), m.ppu()), 24u)
        << "the shadow mixer reads at the sample event";
    m.bus().audio.shadow_armed = false;
    m.bus().io.write16(0x100, 0xFFF0);
    m.bus().io.write16(0x102, 0x0080);
    EXPECT_EQ(gba::cycles_until_next_stop(m.bus(), m.ppu()), 16u) << "a timer's overflow";
    // run_devices ends at the stop it reports.
    EXPECT_EQ(m.run_devices(16), gba::cycles_until_next_stop(m.bus(), m.ppu()));
}

// A read made ahead of the devices: VCOUNT and DISPSTAT's flags as the
// counters will stand that many cycles on, and how long each keeps its value.
TEST(DeviceEvents, RegistersReadAheadOfTheDevices) {
    static const struct {
        std::uint32_t line, dot, ahead;
        std::uint16_t vcount, flags;  // DISPSTAT bits 0-2 with VCOUNT set to 42
        std::uint32_t steady_vcount, steady_dispstat;
    } kCases[] = {
        {41, 0, 0, 41, 0, 1232, 1008},
        {41, 0, 1008, 41, 2, 224, 224},
        {41, 250, 700, 42, 4, 1232 - 468, 1008 - 468},
        {159, 300, 32, 160, 1, 1232, 1008},
        {227, 300, 40, 0, 0, 1224, 1000},
        {41, 0, 3 * 1232 + 4, 44, 0, 1228, 1004},
    };
    for (const auto& c : kCases) {
        gba::GbaMachine m;
        gba::GbaIo& io = m.bus().io;
        m.ppu().line = m.ppu().vcount = c.line;
        m.ppu().dot = c.dot;
        io.store16(0x004, 42 << 8);
        io.read_ahead = c.ahead;
        EXPECT_EQ(io.read16(0x006), c.vcount) << c.line << "/" << c.dot << " +" << c.ahead;
        EXPECT_EQ(io.read8(0x006), c.vcount);
        EXPECT_EQ(io.read16(0x004) & 7u, c.flags) << c.line << "/" << c.dot << " +" << c.ahead;
        EXPECT_EQ(io.read32(0x004) >> 16, c.vcount);
        EXPECT_EQ(io.steady_cycles(0x006, 2), c.steady_vcount);
        EXPECT_EQ(io.steady_cycles(0x004, 2), c.steady_dispstat);
        EXPECT_EQ(io.steady_cycles(0x004, 4), c.steady_dispstat);
        EXPECT_EQ(io.steady_cycles(0x202, 2), 0xFFFFFFFFu) << "IF stands still until a stop";
        EXPECT_EQ(m.ppu().line, c.line) << "a read moves nothing";
    }
}

struct Snapshot {
    std::uint32_t line, dot;
    std::uint64_t frames;
    std::uint16_t if_reg, timer0, siocnt;
    std::vector<std::uint8_t> frame;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(gba::GbaMachine& m) {
    return {m.ppu().line,
            m.ppu().dot,
            m.ppu().frame_count,
            m.bus().io.if_reg(),
            m.bus().io.read16(0x100),
            m.bus().io.read16(0x128),
            m.ppu().latched_frame};
}

// A busy machine: a picture, display interrupts, a timer and a serial
// transfer.
void start_devices(gba::GbaMachine& m) {
    gba::GbaIo& io = m.bus().io;
    for (std::uint32_t i = 0; i < 0x200; i += 2)
        m.bus().write16(0x05000000 + i, static_cast<std::uint16_t>(i * 37));
    io.write16(0x000, 0x0403);  // mode 3, BG2
    for (std::uint32_t i = 0; i < 240 * 160 * 2; i += 2)
        m.bus().write16(0x06000000 + i, static_cast<std::uint16_t>(i));
    gba::apply_post_boot_memory(m.bus());
    io.write16(0x004, 0x0038 | (100 << 8));  // VBlank, HBlank and VCOUNT (line 100) interrupts
    io.write16(0x100, 0xFF00);
    io.write16(0x102, 0x00C1);  // timer 0 at prescaler 64, interrupt
    io.write16(0x128, 0x4083);
}

// However the cycles are handed over, every event lands on its cycle: two
// frames in one call and in random pieces leave the same machine.
TEST(DeviceEvents, StepsLandOnEveryEventHoweverTheCyclesAreCut) {
    gba::GbaMachine whole;
    gba::GbaMachine pieces;
    start_devices(whole);
    start_devices(pieces);
    constexpr std::uint32_t kCycles = 2 * 280'896 + 1234;
    whole.run_devices(kCycles);
    std::mt19937 random(7);
    for (std::uint32_t done = 0; done < kCycles;) {
        const std::uint32_t n = std::min<std::uint32_t>(1 + random() % 3000, kCycles - done);
        pieces.run_devices(n);
        done += n;
    }
    EXPECT_TRUE(snapshot(whole) == snapshot(pieces));
    EXPECT_EQ(whole.ppu().frame_count, 2u);
}

struct HookLog {
    std::vector<std::uint32_t> events;
    std::vector<bool> latched_before_irq;  // the frame latched and the VBlank request not yet made
    gba::GbaMachine* machine = nullptr;
    int lines = 0;
};

TEST(DeviceEvents, DisplayEventsWithTheDriversHooks) {
    gba::GbaMachine m;
    m.bus().io.write16(0x004, 0x0008);  // VBlank interrupt
    HookLog log;
    log.machine = &m;
    gba::DeviceEventHooks hooks;
    hooks.context = &log;
    hooks.frame_event = [](void* c, std::uint32_t events) {
        auto* l = static_cast<HookLog*>(c);
        l->events.push_back(events);
        const gba::GbaMachine& mm = *l->machine;
        l->latched_before_irq.push_back(mm.ppu().latched && (mm.bus().io.if_reg() & gba::irq::kVblank) == 0);
    };
    hooks.render_line = [](void* c, gba::GbaBus& bus, gba::GbaPpu& ppu) {
        ++static_cast<HookLog*>(c)->lines;
        gba::render_visible_line(bus, ppu);
    };
    m.run_devices(280'896 + 10, hooks);
    ASSERT_EQ(log.events.size(), 2u) << "VBlank, then the wrap to line 0";
    EXPECT_TRUE(log.events[0] & gba::kEventVBlank);
    EXPECT_TRUE(log.latched_before_irq[0]);
    EXPECT_TRUE(log.events[1] & gba::kEventFrameWrap);
    EXPECT_EQ(log.lines, 160) << "each visible line once";
    EXPECT_TRUE(m.bus().io.if_reg() & gba::irq::kVblank);
    EXPECT_FALSE(m.bus().io.if_reg() & gba::irq::kHblank) << "not enabled in DISPSTAT";
}

}  // namespace
