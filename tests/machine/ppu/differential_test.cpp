// The picture processor against a straightforward reference renderer on
// random scenes: registers, video RAM, object memory and palette drawn at
// random, rendered frame after frame line by line as the machine renders them
// (with the notes of memory writes, so lines that did not change keep their
// pixels), with registers and memories written in the middle of frames and
// frames where nothing changes, in the native picture and in the wide view.
// Every row is compared pixel by pixel with the reference's.

#include <algorithm>
#include <cstdio>
#include <random>

#include "machine/ppu/scanline.h"
#include "ppu_fixture.h"
#include "reference_renderer.h"

namespace ppu_test {
namespace {

using Rng = std::mt19937;

u32 pick(Rng& rng, u32 n) {
    return static_cast<u32>(rng() % n);
}
bool chance(Rng& rng, u32 percent) {
    return pick(rng, 100) < percent;
}

// The memories a bus would write, noting each write as the bus does.
struct NotedScene {
    Scene s;
    gba::VideoWrites writes;

    void vram16(u32 offset, u16 v) {
        s.vram16(offset & ~1u, v);
        writes.note_vram(offset & ~1u);
    }
    void oam16(u32 offset, u16 v) {
        s.oam[offset & 0x3FE] = static_cast<u8>(v);
        s.oam[(offset & 0x3FE) + 1] = static_cast<u8>(v >> 8);
        writes.note_oam();
    }
    void pal16(u32 offset, u16 v) {
        s.pal[offset & 0x3FE] = static_cast<u8>(v);
        s.pal[(offset & 0x3FE) + 1] = static_cast<u8>(v >> 8);
        writes.note_pal();
    }
};

u16 random_dispcnt(Rng& rng) {
    static const u16 kModes[] = {0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6};
    u16 d = kModes[pick(rng, sizeof kModes / sizeof kModes[0])];
    d |= static_cast<u16>(rng() & 0xFF50);  // page, 1D mapping, layers, objects, windows
    if (chance(rng, 3)) d |= 0x80;          // forced blank
    return d;
}

// Register bytes 0x08-0x55 at random, kept to values that show something.
void random_registers(Rng& rng, Scene& s) {
    for (u32 n = 0; n < 4; ++n) {
        s.reg16(0x08 + 2 * n, static_cast<u16>(rng()));
        s.reg16(0x10 + 4 * n, static_cast<u16>(rng() & 0x1FF));
        s.reg16(0x12 + 4 * n, static_cast<u16>(rng() & 0x1FF));
    }
    for (u32 p : {0x20u, 0x30u}) {
        for (u32 k = 0; k < 4; ++k) {
            const i32 v = (k == 0 || k == 3) ? 0x100 + static_cast<i32>(pick(rng, 0x180)) - 0xC0
                                             : static_cast<i32>(pick(rng, 0x100)) - 0x80;
            s.reg16(p + 2 * k, static_cast<u16>(v));
        }
        s.reg32(p + 8, static_cast<u32>(static_cast<i32>(pick(rng, 0x40000)) - 0x20000) & 0x0FFFFFFF);
        s.reg32(p + 12, static_cast<u32>(static_cast<i32>(pick(rng, 0x40000)) - 0x20000) & 0x0FFFFFFF);
    }
    s.reg16(0x40, static_cast<u16>(pick(rng, 250) << 8 | pick(rng, 256)));
    s.reg16(0x42, static_cast<u16>(pick(rng, 250) << 8 | pick(rng, 256)));
    s.reg16(0x44, static_cast<u16>(pick(rng, 170) << 8 | pick(rng, 256)));
    s.reg16(0x46, static_cast<u16>(pick(rng, 170) << 8 | pick(rng, 256)));
    s.reg16(0x48, static_cast<u16>(rng()));
    s.reg16(0x4A, static_cast<u16>(rng()));
    s.reg16(0x50, static_cast<u16>(rng() & 0x3FFF));
    s.reg16(0x52, static_cast<u16>(pick(rng, 20) | pick(rng, 20) << 8));
    s.reg16(0x54, static_cast<u16>(pick(rng, 20)));
}

u16 random_object_attr0(Rng& rng) {
    u16 a0 = static_cast<u16>(rng());
    if (chance(rng, 70)) a0 &= static_cast<u16>(~0x0C00u);  // mostly normal objects
    if (chance(rng, 60)) a0 &= static_cast<u16>(~0x0200u);  // mostly enabled
    return a0;
}

void random_scene(Rng& rng, Scene& s) {
    for (u8& b : s.vram) b = chance(rng, 40) ? 0 : static_cast<u8>(rng());
    for (u8& b : s.pal) b = static_cast<u8>(rng());
    for (u32 i = 0; i < 128; ++i)
        s.obj(i, random_object_attr0(rng), static_cast<u16>(rng()), static_cast<u16>(rng()));
    for (u32 g = 0; g < 32; ++g)
        s.obj_affine(g, static_cast<i32>(pick(rng, 0x300)) - 0x180,
                     static_cast<i32>(pick(rng, 0x200)) - 0x100, static_cast<i32>(pick(rng, 0x200)) - 0x100,
                     static_cast<i32>(pick(rng, 0x300)) - 0x180);
    random_registers(rng, s);
    s.dispcnt = random_dispcnt(rng);
}

// One register change of the kind games make between lines.
void change_register(Rng& rng, Scene& s, gba::GbaPpu& ppu, ReferencePoints& points) {
    switch (pick(rng, 6)) {
        case 0:
            s.reg16(0x10 + 2 * pick(rng, 8), static_cast<u16>(rng() & 0x1FF));  // scroll
            break;
        case 1: {
            const u32 bg = 2 + pick(rng, 2), off = (bg == 2 ? 0x28 : 0x38) + 4 * pick(rng, 2);
            s.reg32(off, static_cast<u32>(static_cast<i32>(pick(rng, 0x20000)) - 0x10000) & 0x0FFFFFFF);
            const bool is_y = (off & 4) != 0;
            ppu.note_affine_reference_write(bg, is_y);
            points.rewritten(bg, is_y);
            break;
        }
        case 2:
            s.reg16(0x50, static_cast<u16>(rng() & 0x3FFF));
            break;
        case 3:
            s.reg16(0x40 + 2 * pick(rng, 6), static_cast<u16>(rng()));
            break;
        case 4:
            s.dispcnt = random_dispcnt(rng);
            break;
        default:
            s.reg16(0x52 + 2 * pick(rng, 2), static_cast<u16>(pick(rng, 20) | pick(rng, 20) << 8));
            break;
    }
}

// A few writes to the memories, noted as the bus notes them.
void change_memory(Rng& rng, NotedScene& n) {
    const u32 count = 1 + pick(rng, 4);
    for (u32 k = 0; k < count; ++k) {
        switch (pick(rng, 4)) {
            case 0:
                n.vram16(pick(rng, gba::kVramSize), static_cast<u16>(rng()));
                break;
            case 1:
                n.oam16(pick(rng, gba::kOamSize), static_cast<u16>(rng()));
                break;
            case 2:
                n.pal16(pick(rng, gba::kPaletteSize), static_cast<u16>(rng()));
                break;
            default: {
                // An object moved to another line, as games animate sprites.
                const u32 i = pick(rng, 128);
                n.oam16(8 * i, static_cast<u16>((n.s.oam[8 * i + 1] << 8) | pick(rng, 256)));
                break;
            }
        }
    }
    // A write that leaves the content as it was is noted too.
    n.vram16(0x100, gba::read16(n.s.vram.data() + 0x100));
}

struct View {
    u32 left = 0, right = 0, top = 0, bottom = 0;
};

std::string first_difference(const std::vector<u8>& got, const std::vector<u8>& want) {
    for (std::size_t i = 0; i < want.size(); i += 3)
        if (got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2]) {
            char text[96];
            std::snprintf(text, sizeof text, "column %zu: got %02X%02X%02X want %02X%02X%02X", i / 3, got[i],
                          got[i + 1], got[i + 2], want[i], want[i + 1], want[i + 2]);
            return text;
        }
    return {};
}

// Renders `frames` frames of a random scene and compares every row; returns
// the number of rows compared.
u32 run_scene(u32 seed, const View& view, u32 frames) {
    Rng rng(seed);
    NotedScene n;
    random_scene(rng, n.s);
    gba::GbaPpu ppu;
    ppu.set_view_margins(view.left, view.right, view.top, view.bottom);
    ReferenceWide wide;
    wide.width = ppu.frame_width();
    wide.left = static_cast<i32>(view.left);
    if (ppu.has_margins()) {
        wide.pillarbox_left = chance(rng, 30);
        wide.pillarbox_right = chance(rng, 30);
        wide.native_clip = chance(rng, 30);
        g_ws_pillarbox_left = wide.pillarbox_left;
        g_ws_pillarbox_right = wide.pillarbox_right;
        g_ws_obj_native_clip = wide.native_clip;
    }
    const std::size_t stride = std::size_t{wide.width} * 3;
    u32 rows = 0;
    for (u32 f = 0; f < frames; ++f) {
        // Frames 1 and 2 change nothing; the others change registers and
        // memories before and within the frame.
        const bool still = f == 1 || f == 2;
        if (!still && chance(rng, 50)) change_memory(rng, n);
        ReferencePoints points;
        for (u32 y = 0; y < gba::kScreenHeight; ++y) {
            if (!still && chance(rng, 4)) change_register(rng, n.s, ppu, points);
            if (!still && chance(rng, 3)) change_memory(rng, n);
            const Scene& s = n.s;
            ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data(),
                                n.writes);
            const std::vector<u8> regs = points.prepare(y, s.io.data());
            const std::vector<u8> want = reference_row(static_cast<i32>(y), s.dispcnt, regs.data(),
                                                       s.vram.data(), s.oam.data(), s.pal.data(), wide);
            const auto row = ppu.working_frame.begin() + static_cast<std::ptrdiff_t>((view.top + y) * stride);
            const std::vector<u8> got(row, row + static_cast<std::ptrdiff_t>(stride));
            const std::string diff = first_difference(got, want);
            EXPECT_TRUE(diff.empty()) << "seed " << seed << " frame " << f << " line " << y << " dispcnt "
                                      << std::hex << s.dispcnt << " bldcnt " << s.reg(0x50) << ": " << diff;
            if (!diff.empty()) return rows;
            ++rows;
        }
        // Margin lines: black without a tile-map provider.
        for (u32 m = 0; m < view.top + view.bottom; ++m) {
            const u32 r = m < view.top ? m : view.top + gba::kScreenHeight + (m - view.top);
            const auto row = ppu.working_frame.begin() + static_cast<std::ptrdiff_t>(r * stride);
            EXPECT_TRUE(
                std::all_of(row, row + static_cast<std::ptrdiff_t>(stride), [](u8 b) { return b == 0; }))
                << "seed " << seed << " margin row " << r;
        }
    }
    return rows;
}

TEST_F(PpuTest, RandomScenesMatchTheReferenceNative) {
    for (u32 seed = 1; seed <= 24; ++seed) EXPECT_EQ(run_scene(seed, View{}, 6), 6 * gba::kScreenHeight);
}

TEST_F(PpuTest, RandomScenesMatchTheReferenceWide) {
    for (u32 seed = 101; seed <= 112; ++seed)
        EXPECT_EQ(run_scene(seed, View{40 + seed % 3 * 20, 24 + seed % 2 * 64, seed % 2 ? 8u : 0u, 4}, 4),
                  4 * gba::kScreenHeight);
}

// The same with the baseline vector lanes, where the processor would have
// given the renderers wider ones.
TEST_F(PpuTest, RandomScenesMatchTheReferenceWithBaselineLanes) {
    gba::set_narrow_lanes(true);
    for (u32 seed = 201; seed <= 216; ++seed) EXPECT_EQ(run_scene(seed, View{}, 4), 4 * gba::kScreenHeight);
    for (u32 seed = 301; seed <= 306; ++seed)
        EXPECT_EQ(run_scene(seed, View{24 + seed % 2 * 40, 56, seed % 2 ? 8u : 0u, 0}, 3),
                  3 * gba::kScreenHeight);
}

}  // namespace
}  // namespace ppu_test
