// Dot and line timing, frame buffers and the affine reference points.

#include "machine/ppu/gba_ppu.h"

#include <random>

#include "ppu_fixture.h"

namespace ppu_test {
namespace {

using gba::GbaPpu;

struct FrameTally {
    u32 hblank = 0, vblank = 0, match = 0, wrap = 0;
    gba::u64 cycles = 0;
};

// Ticks from a fresh state until the frame wraps, in random chunks bounded by
// cycles_until_next_event.
FrameTally tick_one_frame(GbaPpu& ppu, u16 lyc, u32 seed) {
    std::mt19937 rng(seed);
    FrameTally t;
    for (;;) {
        const u32 bound = ppu.cycles_until_next_event();
        const u32 chunk = 1 + rng() % bound;
        const u32 ev = ppu.tick(chunk, lyc);
        t.cycles += chunk;
        // A bounded step crosses at most one HBlank start or one line start.
        EXPECT_LE(__builtin_popcount(ev & (gba::kEventHBlank | gba::kEventVBlank | gba::kEventFrameWrap)), 1);
        t.hblank += (ev & gba::kEventHBlank) != 0;
        t.vblank += (ev & gba::kEventVBlank) != 0;
        t.match += (ev & gba::kEventVCountMatch) != 0;
        t.wrap += (ev & gba::kEventFrameWrap) != 0;
        if (ev & gba::kEventFrameWrap) return t;
        if (t.cycles > 2 * gba::kCyclesPerFrame) return t;
    }
}

TEST_F(PpuTest, OneFrameInRandomChunksHasEveryEventOnce) {
    for (u16 lyc : {0, 1, 100, 159, 160, 227}) {
        for (u32 seed : {1u, 7u, 12345u}) {
            GbaPpu ppu;
            const FrameTally t = tick_one_frame(ppu, lyc, seed);
            SCOPED_TRACE(testing::Message() << "lyc " << lyc << " seed " << seed);
            EXPECT_EQ(t.hblank, 228u);
            EXPECT_EQ(t.vblank, 1u);
            EXPECT_EQ(t.wrap, 1u);
            EXPECT_EQ(t.match, 1u);
            EXPECT_EQ(t.cycles, gba::u64{280896});
            EXPECT_EQ(ppu.line, 0u);
            EXPECT_EQ(ppu.dot, 0u);
            EXPECT_EQ(ppu.cycle_remainder, 0u);
            EXPECT_EQ(ppu.frame_count, 1u);
        }
    }
}

TEST_F(PpuTest, WholeFrameInOneCallOrsEveryCrossing) {
    GbaPpu ppu;
    EXPECT_EQ(ppu.tick(gba::kCyclesPerFrame + 3, 77), 0x1010101u);
    EXPECT_EQ(ppu.frame_count, 1u);
    EXPECT_EQ(ppu.cycle_remainder, 3u);
    EXPECT_EQ(ppu.line, 0u);
}

struct StepCase {
    const char* name;
    u32 line, dot, remainder;
    u32 cycles;
    u16 lyc;
    u32 events;
    u32 line_after, dot_after, remainder_after;
    u32 until_after;
};

TEST_F(PpuTest, SingleSteps) {
    const StepCase cases[] = {
        {"three cycles make no dot", 0, 0, 0, 3, 5, 0, 0, 0, 3, 1005},
        {"fourth cycle makes a dot", 0, 0, 3, 1, 5, 0, 0, 1, 0, 1004},
        {"HBlank start", 10, 251, 0, 4, 5, 0x100, 10, 252, 0, 224},
        {"VBlank start with match", 159, 307, 0, 4, 160, 0x10001, 160, 0, 0, 1008},
        {"wrap with match on 0", 227, 307, 0, 4, 0, 0x1010000, 0, 0, 0, 1008},
        {"plain line start", 40, 307, 2, 6, 5, 0, 41, 1, 0, 1004},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        GbaPpu ppu;
        ppu.line = c.line;
        ppu.vcount = static_cast<u16>(c.line);
        ppu.dot = c.dot;
        ppu.cycle_remainder = c.remainder;
        const gba::u64 frames = ppu.frame_count;
        EXPECT_EQ(ppu.tick(c.cycles, c.lyc), c.events);
        EXPECT_EQ(ppu.line, c.line_after);
        EXPECT_EQ(ppu.vcount, c.line_after);
        EXPECT_EQ(ppu.dot, c.dot_after);
        EXPECT_EQ(ppu.cycle_remainder, c.remainder_after);
        EXPECT_EQ(ppu.frame_count, frames + ((c.events & gba::kEventFrameWrap) ? 1 : 0));
        EXPECT_EQ(ppu.cycles_until_next_event(), c.until_after);
    }
}

TEST_F(PpuTest, CyclesUntilNextEvent) {
    GbaPpu ppu;
    EXPECT_EQ(ppu.cycles_until_next_event(), 1008u);
    ppu.dot = 252;
    EXPECT_EQ(ppu.cycles_until_next_event(), 224u);
    ppu.dot = 307;
    ppu.cycle_remainder = 3;
    EXPECT_EQ(ppu.cycles_until_next_event(), 1u);
}

TEST_F(PpuTest, ViewMarginsClampAndDropTheLatch) {
    GbaPpu ppu;
    ppu.latched = true;
    ppu.set_view_margins(200, 7, 400, 0);
    EXPECT_EQ(ppu.margin_left, 168u);
    EXPECT_EQ(ppu.margin_right, 7u);
    EXPECT_EQ(ppu.margin_top, 352u);
    EXPECT_EQ(ppu.margin_bottom, 0u);
    EXPECT_FALSE(ppu.latched);
    ppu.latched = true;
    ppu.set_view_margins(168, 7, 352, 0);
    EXPECT_TRUE(ppu.latched);
    EXPECT_EQ(ppu.frame_width(), 415u);
    EXPECT_EQ(ppu.frame_height(), 512u);
}

TEST_F(PpuTest, ConstructionResetAndLatch) {
    GbaPpu ppu;
    ASSERT_EQ(ppu.working_frame.size(), std::size_t{1492992});
    ASSERT_EQ(ppu.latched_frame.size(), std::size_t{1492992});
    EXPECT_EQ(ppu.working_frame[0], 0);
    ppu.line = 100;
    ppu.frame_count = 9;
    ppu.latched = true;
    ppu.affine_ref[1].x = 55;
    gba::foreign_presentation_internal::set_background(reinterpret_cast<const u16*>(&ppu));
    ppu.reset();
    EXPECT_EQ(ppu.line, 0u);
    EXPECT_EQ(ppu.frame_count, 0u);
    EXPECT_FALSE(ppu.latched);
    EXPECT_EQ(ppu.affine_ref[1].x, 0);
    EXPECT_EQ(gba::foreign_presentation_internal::background(), nullptr);
    EXPECT_EQ(ppu.working_frame.back(), 0xFF);
    EXPECT_EQ(ppu.latched_frame.front(), 0xFF);

    // A latch copies exactly W x H x 3 bytes of the working frame.
    ppu.set_view_margins(10, 0, 0, 0);
    const std::size_t bytes = ppu.frame_bytes();
    std::fill(ppu.working_frame.begin(), ppu.working_frame.end(), 0x11);
    ppu.mark_framebuffer_latched();
    EXPECT_TRUE(ppu.latched);
    EXPECT_EQ(ppu.latched_frame[bytes - 1], 0x11);
    EXPECT_EQ(ppu.latched_frame[bytes], 0xFF);

    // latch_framebuffer renders the whole frame first.
    Scene s;
    s.bg_color(0, bgr(31, 0, 0));
    ppu.set_view_margins(0, 0, 0, 0);
    ppu.latch_framebuffer(0, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
    EXPECT_EQ(rgb_at(ppu.latched_frame, 240, 239, 159), 0xFF0000u);
}

// A colour that names (tx, ty) for tx < 256, ty < 128.
u16 coord_color(u32 tx, u32 ty) {
    return bgr(tx % 32, ty % 32, (tx / 32) % 8 + ((ty / 32) % 4) * 8);
}

// Mode 3 picture whose pixel colour names its own coordinates, so the colour
// at column 0 tells where the line's affine walk started.
Scene coordinate_bitmap() {
    Scene s;
    for (u32 ty = 0; ty < 160; ++ty)
        for (u32 tx = 0; tx < 240; ++tx) s.vram16((ty * 240 + tx) * 2, coord_color(tx, ty));
    s.dispcnt = 0x0403;
    s.reg16(0x20, 0x100);  // PA
    s.reg16(0x26, 0x100);  // PD
    return s;
}

// The latched picture stays the one of the VBlank, whatever is drawn into
// the working frame after it (rows are taken over lazily), with and without
// margins; the next latch shows the drawn rows.
TEST_F(PpuTest, LatchedPictureOutlivesLaterDrawing) {
    Scene s;
    s.bg_color(0, bgr(0, 31, 0));
    for (const u32 top : {0u, 2u}) {
        GbaPpu ppu;
        ppu.set_view_margins(top * 4, top * 4, top, top + 1);
        const u32 w = ppu.frame_width();
        const std::size_t bytes = ppu.frame_bytes();
        for (std::size_t i = 0; i < ppu.working_frame.size(); ++i)
            ppu.working_frame[i] = static_cast<u8>(i * 13 + i / 701);
        const std::vector<u8> before(ppu.working_frame.begin(), ppu.working_frame.end());
        ppu.mark_framebuffer_latched();
        auto draw = [&](u32 y) {
            ppu.render_scanline(y, 0, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
        };
        draw(0);  // with the margin lines
        draw(7);
        EXPECT_EQ(rgb_at(ppu.working_frame, w, 0, top + 7), 0x00FF00u);
        const auto latched_equals = [&](const std::vector<u8>& picture) {
            return std::equal(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(bytes),
                              ppu.latched_frame.begin());
        };
        EXPECT_TRUE(latched_equals(before)) << top;
        draw(159);  // after the rest was taken over by the read
        EXPECT_TRUE(latched_equals(before)) << top;

        ppu.mark_framebuffer_latched();
        draw(8);
        for (const u32 y : {0u, 7u, 159u})
            EXPECT_EQ(rgb_at(ppu.latched_frame, w, 0, top + y), 0x00FF00u) << y;
        EXPECT_EQ(rgb_at(ppu.latched_frame, w, 0, top + 8), rgb_at(before, w, 0, top + 8));
        // Past the frame the latched bytes keep what they held.
        EXPECT_EQ(ppu.latched_frame[bytes], 0);

        // A change of margins keeps the picture latched in the old geometry.
        const std::vector<u8> third(ppu.working_frame.begin(), ppu.working_frame.end());
        ppu.mark_framebuffer_latched();
        ppu.set_view_margins(0, 0, 0, 0);
        draw(9);
        EXPECT_FALSE(ppu.latched);
        EXPECT_TRUE(latched_equals(third)) << top;
    }
}

TEST_F(PpuTest, AffineReferencePointsAdvanceAndReload) {
    Scene s = coordinate_bitmap();
    s.reg16(0x22, 0x40);     // PB: a quarter pixel per line
    s.reg32(0x28, 10 << 8);  // BG2X
    s.reg32(0x2C, 3 << 8);   // BG2Y
    GbaPpu ppu;
    auto start_of = [&](u32 y) { return rgb_at(ppu.working_frame, 240, 0, y); };
    for (u32 y = 0; y < 50; ++y)
        ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
    for (u32 y = 0; y < 50; ++y) EXPECT_EQ(start_of(y), rgb_of(coord_color(10 + y / 4, 3 + y))) << y;

    // BG2Y rewritten mid-frame: y reloads on the next line, x keeps advancing.
    s.reg32(0x2C, 0);
    ppu.note_affine_reference_write(2, true);
    for (u32 y = 50; y < 160; ++y)
        ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
    for (u32 y = 50; y < 150; ++y) EXPECT_EQ(start_of(y), rgb_of(coord_color(10 + y / 4, y - 50))) << y;

    // A whole-frame render uses the registers alone: BG2Y + line x PD.
    std::vector<u8> frame(gba::kNativeFrameBytes);
    ppu.render(frame.data(), s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
    EXPECT_EQ(rgb_at(frame, 240, 0, 60), rgb_of(coord_color(25, 60)));

    // Writes to other backgrounds are ignored.
    ppu.note_affine_reference_write(1, false);
    ppu.note_affine_reference_write(4, true);
}

TEST_F(PpuTest, MarginLinesAreDrawnOnceAtLineZero) {
    Scene s;
    GbaPpu ppu;
    ppu.set_view_margins(8, 8, 2, 2);
    const u32 w = ppu.frame_width();
    std::fill(ppu.working_frame.begin(), ppu.working_frame.end(), 0x55);
    ppu.render_scanline(0, 0, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
    // Margin lines without authored content are black; line 0 is backdrop.
    EXPECT_EQ(rgb_at(ppu.working_frame, w, 5, 0), 0u);
    EXPECT_EQ(rgb_at(ppu.working_frame, w, 5, 163), 0u);
    EXPECT_EQ(rgb_at(ppu.working_frame, w, 5, 3), 0x555555u);
    std::fill(ppu.working_frame.begin(), ppu.working_frame.end(), 0x55);
    ppu.render_scanline(5, 0, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
    EXPECT_EQ(rgb_at(ppu.working_frame, w, 5, 0), 0x555555u);
    EXPECT_EQ(rgb_at(ppu.working_frame, w, 5, 7), 0u);
    EXPECT_EQ(rgb_at(ppu.working_frame, w, 5, 8), 0x555555u);
}

}  // namespace
}  // namespace ppu_test
