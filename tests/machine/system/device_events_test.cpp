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
