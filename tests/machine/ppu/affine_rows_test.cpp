// Rotation-scaling rows that stay on one texel row of their layer (PC 0:
// scaled or sheared, not turned) take a path of their own; against the
// reference renderer, in the native picture and the wide view, with the
// wide lanes and the baseline ones.

#include <random>

#include "ppu_fixture.h"
#include "reference_renderer.h"

namespace ppu_test {
namespace {

struct LevelCase {
    const char* what;
    i32 pa, pb;         // PC is 0; PD as PA
    i32 ref_x, ref_y;   // BGxX, BGxY in 256ths
    u16 bg2_size_wrap;  // BG2CNT bits 13-15
    u16 bg3_size_wrap;  // BG3CNT bits 13-15
};

// Mode 2 with both layers on the same registers but for their sizes and
// wraparound; video RAM at random (a third of it zero, so some texels are
// transparent).
Scene level_scene(const LevelCase& k) {
    Scene s;
    std::mt19937 rng(7);
    for (u8& b : s.vram) b = rng() % 3 == 0 ? 0 : static_cast<u8>(rng());
    for (u8& b : s.pal) b = static_cast<u8>(rng());
    s.hide_all_objects();
    s.dispcnt = 0x0C02;
    s.reg16(0x0C, static_cast<u16>(1 | 1 << 2 | 8 << 8 | k.bg2_size_wrap));
    s.reg16(0x0E, static_cast<u16>(0 | 2 << 2 | 20 << 8 | k.bg3_size_wrap));
    for (u32 p : {0x20u, 0x30u}) {
        s.reg16(p, static_cast<u16>(k.pa));
        s.reg16(p + 2, static_cast<u16>(k.pb));
        s.reg16(p + 4, 0);
        s.reg16(p + 6, static_cast<u16>(k.pa));
        s.reg32(p + 8, static_cast<u32>(k.ref_x) & 0x0FFFFFFF);
        s.reg32(p + 12, static_cast<u32>(k.ref_y) & 0x0FFFFFFF);
    }
    s.reg16(0x50, 0x0444);  // BG2 over BG3 blended, so both show everywhere
    s.reg16(0x52, 0x0808);
    return s;
}

constexpr u16 kWrap = 0x2000;

const LevelCase kLevelCases[] = {
    {"one texel a column, fraction in x", 0x100, 0, 0x1234, 0x5678, kWrap | 1 << 14, 0},
    {"one texel a column, left of the layer", 0x100, 0x20, -60 * 256, 0x800, 0, kWrap | 2 << 14},
    {"magnified, sheared", 0xC0, 0x35, 0x4321, -0x300, kWrap, 1 << 14},
    {"shrunk, far into the layer", 0x1B0, -0x18, 0x0780000, 0x0123400, 3u << 14, kWrap | 3u << 14},
    {"mirrored", -0x140, 0x10, 200 * 256, 40 * 256, kWrap | 1 << 14, 2 << 14},
    {"every column one texel", 0, 0x100, 0x7F00, 0x1000, kWrap, 0},
    {"rows above and below a layer without wraparound", 0x100, 0x100, 0, -100 * 256, 0, 0},
    {"too many tiles for one strip", 0x780, 0x40, -0x10000, 0x2000, kWrap | 3u << 14, 3u << 14},
    {"negative reference point, steps the other way", -0x90, -0x60, -0x0123456, -0x0020000, kWrap, 1 << 14},
};

TEST_F(PpuTest, LevelAffineRowsMatchTheReference) {
    for (const bool narrow : {false, true}) {
        gba::set_narrow_lanes(narrow);
        for (const LevelCase& k : kLevelCases) {
            const Scene s = level_scene(k);
            const std::vector<u8> native = s.render();
            const std::vector<u8> wide = s.render_wide(56, 43, 0, 0);
            ReferenceWide view;
            view.width = 240 + 56 + 43;  // not a whole number of eight-column groups
            view.left = 56;
            for (u32 y = 0; y < gba::kScreenHeight; ++y) {
                const i32 line = static_cast<i32>(y);
                const std::vector<u8> want =
                    reference_row(line, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
                ASSERT_TRUE(std::equal(want.begin(), want.end(), native.begin() + y * 720))
                    << k.what << (narrow ? ", baseline lanes" : "") << ", line " << y;
                const std::vector<u8> want_wide = reference_row(line, s.dispcnt, s.io.data(), s.vram.data(),
                                                                s.oam.data(), s.pal.data(), view);
                ASSERT_TRUE(
                    std::equal(want_wide.begin(), want_wide.end(), wide.begin() + y * want_wide.size()))
                    << k.what << (narrow ? ", baseline lanes" : "") << ", wide view, line " << y;
            }
        }
    }
}

}  // namespace
}  // namespace ppu_test
