// Text layers that the windows show in a few columns only are drawn only
// in the groups of columns that show them, and not at all when they show
// nowhere on the line; against the reference renderer with window spans
// starting and ending inside and at the edges of those groups, in the
// native picture and the wide view, with the wide lanes and the baseline
// ones.

#include <random>

#include "ppu_fixture.h"
#include "reference_renderer.h"

namespace ppu_test {
namespace {

struct SpanCase {
    const char* what;
    u16 win0h, win1h;  // left << 8 | right
    u16 winin;         // BG0 and BG2 (256 colours) shown where WININ says, BG1 and BG3 everywhere
    u16 winout;
};

// Four text layers (BG2 in 256 colours) scrolled by amounts that start rows
// inside tiles, over random tiles and maps (a third of the bytes zero);
// BG1 and BG3 are second targets of an alpha blend.
Scene span_scene(const SpanCase& k) {
    Scene s;
    std::mt19937 rng(11);
    for (u8& b : s.vram) b = rng() % 3 == 0 ? 0 : static_cast<u8>(rng());
    for (u8& b : s.pal) b = static_cast<u8>(rng());
    s.hide_all_objects();
    s.dispcnt = 0x6F00;  // mode 0, four layers, WIN0 and WIN1
    s.reg16(0x08, static_cast<u16>(0 | 24 << 8));
    s.reg16(0x0A, static_cast<u16>(1 | 25 << 8 | 1 << 14));
    s.reg16(0x0C, static_cast<u16>(1 | 1 << 2 | 0x80 | 27 << 8));
    s.reg16(0x0E, static_cast<u16>(3 | 28 << 8 | 3 << 14));
    const u16 scroll[4][2] = {{3, 5}, {301, 77}, {13, 2}, {250, 400}};
    for (u32 n = 0; n < 4; ++n) {
        s.reg16(0x10 + 4 * n, scroll[n][0]);
        s.reg16(0x12 + 4 * n, scroll[n][1]);
    }
    s.reg16(0x40, k.win0h);
    s.reg16(0x42, k.win1h);
    s.reg16(0x44, 20 << 8 | 120);
    s.reg16(0x46, 60 << 8 | 150);
    s.reg16(0x48, k.winin);
    s.reg16(0x4A, k.winout);
    s.reg16(0x50, 0x0A45);
    s.reg16(0x52, 0x0A06);
    return s;
}

// WININ: WIN0's layers in bits 0-5, WIN1's in bits 8-13; 0x2A is BG1, BG3
// and effects.
const SpanCase kSpanCases[] = {
    {"one column", 100 << 8 | 101, 0, 0x003F, 0x002A},
    {"spans ending inside groups", 15 << 8 | 17, 200 << 8 | 231, 0x253F, 0x002A},
    {"spans of whole groups", 16 << 8 | 32, 224 << 8 | 240, 0x0505, 0x002A},
    {"empty windows: hidden on every line", 50 << 8 | 50, 0, 0x3F3F, 0x002A},
    {"the whole row but one column", 1 << 8 | 240, 0, 0x003F, 0x002A},
    {"shown outside, hidden inside", 40 << 8 | 140, 130 << 8 | 190, 0x2A2A, 0x003F},
};

TEST_F(PpuTest, TextLayersShownInFewColumnsMatchTheReference) {
    for (const bool narrow : {false, true}) {
        gba::set_narrow_lanes(narrow);
        for (const SpanCase& k : kSpanCases) {
            const Scene s = span_scene(k);
            const std::vector<u8> native = s.render();
            const std::vector<u8> wide = s.render_wide(40, 35, 0, 0);
            ReferenceWide view;
            view.width = 240 + 40 + 35;
            view.left = 40;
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
