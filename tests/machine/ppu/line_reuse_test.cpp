// Lines kept from frame to frame on the machine's own path: the bus's device
// stepping renders each visible line, the bus notes its writes, and a line is
// drawn again exactly when something it shows changed. Every frame is
// compared with a whole-frame render of the same state (which keeps nothing).

#include <vector>

#include "common/snapshot.h"
#include "machine/system/gba_machine.h"
#include "ppu_fixture.h"

namespace ppu_test {
namespace {

class LineReuseTest : public PpuTest {
protected:
    gba::GbaMachine m;
    gba::GbaBus& bus = m.bus();

    // Mode 0 with BG0 (a checker of two tiles) and objects, 1D mapping; object
    // 0 is a 16 x 16 square of colour 1 at (x, y).
    void SetUp() override {
        PpuTest::SetUp();
        for (u32 i = 0; i < 16; ++i) bus.write16(0x05000000 + 2 * i, bgr(i, 31 - i, 2 * i));
        bus.write16(0x05000200 + 2, kRed);
        for (u32 w = 0; w < 8; ++w) bus.write32(0x06000020 + 4 * w, 0x11111111u);  // tile 1: colour 1
        for (u32 w = 0; w < 8; ++w) bus.write32(0x06000040 + 4 * w, 0x22220000u);  // tile 2: half colour 2
        for (u32 t = 0; t < 32 * 32; ++t)
            bus.write16(0x06004000 + 2 * t, static_cast<u16>(1 + (t + t / 32) % 2));
        for (u32 w = 0; w < 32; ++w) bus.write32(0x06010000 + 4 * w, 0x11111111u);
        for (u32 i = 1; i < 128; ++i) bus.write16(0x07000000 + 8 * i, 0x0200);
        move_object(100, 40);
        bus.io.write16(0x08, 0x0800);  // BG0: map at 0x4000
        bus.io.write16(0x00, 0x1140);
    }
    void move_object(u32 x, u32 y) {
        bus.write16(0x07000000, static_cast<u16>(y));
        bus.write16(0x07000002, static_cast<u16>(0x4000 | x));
        bus.write16(0x07000004, 0);
    }
    // One frame of device stepping from the start of line 0 (changes made
    // before it show in all of its lines); returns the latched picture.
    std::vector<u8> frame() {
        m.run_devices(gba::kCyclesPerFrame);
        return std::vector<u8>(m.ppu().latched_frame.begin(),
                               m.ppu().latched_frame.begin() + gba::kNativeFrameBytes);
    }
    std::vector<u8> whole_frame_now() {
        std::vector<u8> out(gba::kNativeFrameBytes);
        m.ppu().render(out.data(), bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.pal);
        return out;
    }
    void expect_current(const char* what) {
        const std::vector<u8> got = frame();
        const std::string diff =
            compare_frames(std::string("line_reuse_") + what, got, whole_frame_now(), 240, 160);
        EXPECT_TRUE(diff.empty()) << what << ": " << diff;
    }
};

TEST_F(LineReuseTest, EveryChangeThroughTheBusShows) {
    frame();
    expect_current("still");
    move_object(20, 100);
    expect_current("object_moved");
    bus.write16(0x05000002, kBlue);  // BG colour 1
    expect_current("palette");
    bus.write8(0x06004000 + 2 * 33, 2);  // one map entry, by a byte write (both halves)
    expect_current("map_byte");
    bus.write32(0x06010000, 0);  // the object's first texel row
    expect_current("object_tiles");
    bus.io.write16(0x10, 3);  // BG0 scroll
    expect_current("scroll");
    expect_current("still_again");
}

TEST_F(LineReuseTest, AChangeInTheMiddleOfAFrameShowsFromItsLineOnAndInTheNextFrame) {
    frame();
    frame();
    m.run_devices(gba::kCyclesPerLine * 80);
    bus.write16(0x05000002, kGreen);
    m.run_devices(gba::kCyclesPerFrame - gba::kCyclesPerLine * 80);
    const std::vector<u8> split(m.ppu().latched_frame.begin(),
                                m.ppu().latched_frame.begin() + gba::kNativeFrameBytes);
    // Lines above 80 were drawn with the old colour, the rest with the new.
    std::vector<u8> before(gba::kNativeFrameBytes), after(gba::kNativeFrameBytes);
    bus.write16(0x05000002, bgr(1, 30, 2));
    m.ppu().render(before.data(), bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.pal);
    bus.write16(0x05000002, kGreen);
    m.ppu().render(after.data(), bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.pal);
    const std::size_t cut = 80 * gba::kNativeRowBytes;
    EXPECT_TRUE(std::equal(split.begin(), split.begin() + cut, before.begin()));
    EXPECT_TRUE(std::equal(split.begin() + cut, split.end(), after.begin() + cut));
    expect_current("after_split");
}

TEST_F(LineReuseTest, ALoadedStateAndPresentationHooksShow) {
    frame();
    halvex::debug::SnapshotWriter w;
    bus.serialize(w);
    const std::vector<u8> saved = w.take();
    move_object(180, 120);
    bus.write16(0x05000002, kBlue);
    expect_current("changed");
    halvex::debug::SnapshotReader r(saved);
    ASSERT_TRUE(bus.deserialize(r));
    expect_current("loaded");

    // A screen overlay installed while nothing changes is drawn, and gone
    // again when removed.
    std::vector<u16> colors(16 * 16, kGreen);
    std::vector<u8> alpha(16 * 16, 16);
    GbaForeignScreenOverlay o{};
    o.version = 1;
    o.colors = colors.data();
    o.alpha = alpha.data();
    o.x = 10;
    o.y = 10;
    o.width = o.height = o.stride = 16;
    gba::foreign_presentation_internal::set_screen_overlay(&o);
    expect_current("overlay");
    EXPECT_EQ(rgb_at(m.ppu().latched_frame, 240, 12, 12), rgb_of(kGreen));
    gba::foreign_presentation_internal::set_screen_overlay(nullptr);
    expect_current("overlay_gone");
}

}  // namespace
}  // namespace ppu_test
