// Objects as first targets of the colour effects. On hardware BLDCNT bit 4
// makes every object pixel a first target (of alpha blending, brightness
// increase and decrease alike); a semi-transparent object is one whatever
// bit 4 says and blends with a second target behind it in every mode. Both
// only where the window allows effects.

#include "ppu_fixture.h"
#include "scene_model.h"

namespace ppu_test {
namespace {

constexpr u16 kNearWhite = 0x7BDF;  // (31, 30, 30)
constexpr u16 kBitmapRed = 0x001F;
constexpr i32 kSpriteX = 40, kSpriteY = 30;

// Mode 3 with BG2 a red bitmap, one opaque 64 x 64 sprite (tiles from 512, as
// the bitmap modes need) in object colour 1, WIN0 over columns 0..79 when
// `window` is set: effects allowed outside WIN0 only.
Scene sprite_over_bitmap(u32 obj_mode, bool window) {
    Scene s;
    s.hide_all_objects();
    for (u32 i = 0; i < 240 * 160; ++i) s.vram16(2 * i, kBitmapRed);
    s.obj_color(1, kNearWhite);
    for (u32 t = 0; t < 64; ++t) s.tile4(0x10000, 512 + t, [](u32, u32) { return 1; });
    s.obj(0, static_cast<u16>(kSpriteY | obj_mode << 10), static_cast<u16>(kSpriteX | 3 << 14), 512);
    s.dispcnt = 0x0003 | 0x0040 | 0x0400 | 0x1000;
    if (window) {
        s.dispcnt |= 0x2000;
        s.reg16(0x40, 0 << 8 | 80);
        s.reg16(0x44, 0 << 8 | 160);
        s.reg16(0x48, 0x001F);  // inside: everything but effects
        s.reg16(0x4A, 0x003F);
    }
    return s;
}

struct BlendCase {
    const char* name;
    u32 obj_mode;  // 0 normal, 1 semi-transparent
    u16 bldcnt, bldalpha, bldy;
    bool window;
};

// What the hardware shows at (x, y), stated from the case alone.
u16 expected_pixel(const BlendCase& c, i32 x, i32 y) {
    const bool effects_here = !c.window || x >= 80;
    const u32 mode = (c.bldcnt >> 6) & 3;
    const u32 eva = c.bldalpha & 31, evb = (c.bldalpha >> 8) & 31, evy = c.bldy & 31;
    auto brightness = [&](u16 col) {
        if (mode == 2) return ref_brighten(col, evy);
        if (mode == 3) return ref_darken(col, evy);
        return col;
    };
    const bool sprite = x >= kSpriteX && x < kSpriteX + 64 && y >= kSpriteY && y < kSpriteY + 64;
    if (!sprite) {
        // BG2 over the backdrop, which is no second target here.
        return effects_here && (c.bldcnt & 0x4) ? brightness(kBitmapRed) : kBitmapRed;
    }
    const bool semi = c.obj_mode == 1;
    const bool first = effects_here && (semi || (c.bldcnt & 0x10));
    const bool partner = (c.bldcnt & 0x400) != 0;
    if (!first) return kNearWhite;
    if (partner && (mode == 1 || semi)) return ref_alpha(kNearWhite, kBitmapRed, eva, evb);
    return brightness(kNearWhite);
}

TEST_F(PpuTest, ObjectsAsFirstTargetsPixelByPixel) {
    const BlendCase cases[] = {
        {"normal_alpha_bit4", 0, 0x0450, 0x0808, 0, false},
        {"normal_alpha_no_bit4", 0, 0x0440, 0x0808, 0, false},
        {"normal_alpha_bit4_no_partner", 0, 0x0050, 0x0808, 0, false},
        {"normal_brighten_bit4", 0, 0x0094, 0, 8, false},
        {"normal_darken_bit4", 0, 0x00D4, 0, 8, false},
        {"normal_darken_no_bit4", 0, 0x00C4, 0, 8, false},
        {"normal_darken_bit4_over_partner", 0, 0x04D0, 0x0808, 5, false},
        {"semi_no_effect_mode", 1, 0x0400, 0x060A, 0, false},
        {"semi_darken_with_partner", 1, 0x04C0, 0x060A, 8, false},
        {"semi_darken_no_partner", 1, 0x00C0, 0x060A, 8, false},
        {"semi_alpha_bit4", 1, 0x0450, 0x0A06, 0, false},
        {"normal_alpha_bit4_window", 0, 0x0450, 0x0808, 0, true},
        {"normal_darken_bit4_window", 0, 0x00D4, 0, 8, true},
        {"semi_alpha_window", 1, 0x0400, 0x060A, 0, true},
    };
    for (const BlendCase& c : cases) {
        Scene s = sprite_over_bitmap(c.obj_mode, c.window);
        s.reg16(0x50, c.bldcnt);
        s.reg16(0x52, c.bldalpha);
        s.reg16(0x54, c.bldy);
        const std::string diff = compare_frames(
            std::string("sprite_blend_") + c.name, s.render(),
            picture(240, 160, [&](i32 x, i32 y) { return expected_pixel(c, x, y); }), 240, 160);
        EXPECT_TRUE(diff.empty()) << c.name << ": " << diff;
    }
}

// The two readings of the fault report: a near-white sprite over the red
// bitmap, alpha 8/8 with the sprite a first target through bit 4, and the
// same darkened by 8.
TEST_F(PpuTest, NormalSpriteBlendsThroughBit4) {
    Scene s = sprite_over_bitmap(0, false);
    s.reg16(0x50, 0x0450);
    s.reg16(0x52, 0x0808);
    EXPECT_EQ(rgb_at(s.render(), 240, 70, 60), rgb_of(bgr(31, 15, 15)));
    s.reg16(0x50, 0x00D4);
    s.reg16(0x54, 8);
    EXPECT_EQ(rgb_at(s.render(), 240, 70, 60), rgb_of(bgr(16, 15, 15)));
    // Without bit 4 the sprite stays as it is in both.
    s.reg16(0x50, 0x00C4);
    EXPECT_EQ(rgb_at(s.render(), 240, 70, 60), rgb_of(kNearWhite));
}

// Over nothing but the backdrop, with the backdrop a second target, an object
// pixel has the backdrop right behind it: a semi-transparent object blends
// with it in every mode, and a normal one through bit 4 in alpha mode. (No
// object pixel lies behind the front one there, so none may stand in for the
// backdrop.)
TEST_F(PpuTest, ObjectsBlendWithTheBackdrop) {
    struct Case {
        u32 obj_mode;
        u16 bldcnt;
    };
    for (const Case& c : {Case{1, 0x2000}, Case{1, 0x20C0}, Case{0, 0x2050}}) {
        Scene s = object_test_scene();
        s.obj(0, static_cast<u16>(20 | c.obj_mode << 10), static_cast<u16>(30 | 1 << 14), 0);
        for (u32 t = 0; t < 4; ++t) s.tile4(0x10000, t, [](u32, u32) { return 1; });
        s.reg16(0x50, c.bldcnt);
        s.reg16(0x52, 0x0A06);
        s.reg16(0x54, 8);
        EXPECT_EQ(rgb_at(s.render(), 240, 35, 25), rgb_of(ref_alpha(kRed, kGrey, 6, 10)))
            << "object mode " << c.obj_mode << " BLDCNT " << std::hex << c.bldcnt;
    }
}

}  // namespace
}  // namespace ppu_test
