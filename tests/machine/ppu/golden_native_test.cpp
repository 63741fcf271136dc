// Golden pictures of hand-built scenes through the native renderer. Each
// expected picture is worked out from the scene's definition (scene_model.h);
// every rendered frame is written to the picture folder for a person to see.

#include <algorithm>
#include <cmath>
#include <random>

#include "ppu_fixture.h"
#include "scene_model.h"

namespace ppu_test {
namespace {

constexpr u32 kW = 240, kH = 160;

void expect_picture(const std::string& name, const Scene& s, const std::function<u16(i32, i32)>& expected) {
    const std::string diff = compare_frames(name, s.render(), picture(kW, kH, expected), kW, kH);
    EXPECT_TRUE(diff.empty()) << name << ": " << diff;
}

// Mode 0: four text layers of both colour depths, one map 512 x 512 and one
// 512 x 256, scrolled, with flips, banks and equal priorities.
TEST_F(PpuTest, GoldenMode0FourLayers) {
    Scene s;
    fill_palettes(s);
    TextDef l[4];
    l[0] = {0,
            1,
            0,
            16,
            false,
            256,
            256,
            5,
            3,
            [](u32 tx, u32 ty) {
                return static_cast<u16>((1 + (tx + ty) % 4) | ((tx & 1) << 10) | (1 << 12)); }};
    // BG1 in front of everything, mostly empty: a band of tiles every 5th map row.
    l[1] = {1, 0, 0, 17, false, 256, 256, 0, 250, [](u32 tx, u32 ty) {
                return static_cast<u16>(ty % 5 == 0 ? (5 + tx % 3) | ((ty & 2) << 10) | (2 << 12) : 0);
            }};
    l[2] = {2, 2, 1, 20, true, 512, 512, 300, 200, [](u32 tx, u32 ty) {
                return static_cast<u16>((10 + (tx / 4 + ty / 4) % 3) | ((ty & 1) << 11) | (7 << 12));
            }};
    // Same priority as BG2, so only where BG2 is transparent.
    l[3] = {
        3, 2, 0, 24, false, 512, 256, 100, 0, [](u32 tx, u32 ty) {
            return static_cast<u16>((8 + (tx * 3 + ty) % 2) | (((tx + ty) % 3 == 0) ? 0xC00 : 0) | (3 << 12));
        }};
    for (const TextDef& d : l) d.install(s);
    s.hide_all_objects();
    s.dispcnt = 0x0F00;
    expect_picture("mode0_four_layers", s, [&](i32 x, i32 y) -> u16 {
        const u32 order[4] = {1, 0, 2, 3};  // by (priority, number)
        for (u32 n : order)
            if (auto c = l[n].at(s, x, y)) return *c;
        return s.bg_palette(0);
    });
}

// A 512-pixel-wide map scrolled by 300 starts in its second screen block.
TEST_F(PpuTest, WideMapScrollReachesTheSecondScreenBlock) {
    Scene s;
    s.bg_color(1, bgr(31, 0, 0));
    s.bg_color(2, bgr(0, 0, 31));
    s.tile4(0, 1, [](u32, u32) { return 1; });
    s.tile4(0, 2, [](u32, u32) { return 2; });
    for (u32 ty = 0; ty < 32; ++ty)
        for (u32 tx = 0; tx < 64; ++tx) s.text_entry(0x8000, 512, tx, ty, tx < 32 ? 1 : 2);
    s.reg16(0x08, 0x4000 | 16 << 8);
    s.reg16(0x10, 300);
    s.dispcnt = 0x0100;
    const std::vector<u8> f = s.render();
    EXPECT_EQ(rgb_at(f, kW, 0, 0), rgb_of(bgr(0, 0, 31)));
    EXPECT_EQ(rgb_at(f, kW, 211, 0), rgb_of(bgr(0, 0, 31)));  // u = 511
    EXPECT_EQ(rgb_at(f, kW, 212, 0), rgb_of(bgr(31, 0, 0)));  // wraps to u = 0
}

// Mode 2: a rotated, scaled 256 x 256 layer without wraparound in front of a
// 128 x 128 layer that wraps.
TEST_F(PpuTest, GoldenAffineWrapAndNoWrap) {
    Scene s;
    fill_palettes(s);
    AffineDef bg2{2, 0, 0, 16, 256, false, 0xDD, -0x80, 0x80, 0xDD, -30 << 8, -20 << 8, [](u32 mx, u32 my) {
                      return static_cast<u8>(1 + (mx + 2 * my) % 6);
                  }};
    AffineDef bg3{3, 1, 1, 20, 128, true, 0x0C0, 0x20, 0, 0x0A0, 50 << 8, 7 << 8, [](u32 mx, u32 my) {
                      return static_cast<u8>(20 + (mx * my) % 5);
                  }};
    bg2.install(s);
    bg3.install(s);
    s.hide_all_objects();
    s.dispcnt = 0x0C02;
    expect_picture("mode2_affine_wrap_nowrap", s, [&](i32 x, i32 y) -> u16 {
        if (auto c = bg2.at(s, x, y)) return *c;
        if (auto c = bg3.at(s, x, y)) return *c;
        return s.bg_palette(0);
    });
}

// Modes 3, 4 and 5, each with a picture on both pages where there are two.
TEST_F(PpuTest, GoldenBitmapModesAndPageSelect) {
    auto direct = [](u32 page, u32 x, u32 y) {
        return static_cast<u16>(bgr(x * 31 / 239, y * 31 / 159, (x + y + page * 16) & 31) | ((x & 8) << 12));
    };
    auto index = [](u32 page, u32 x, u32 y) {
        return static_cast<u8>((x / 4 + y / 4 + page * 40) % 7 == 0 ? 0 : 1 + (x ^ y) % 255);
    };
    Scene s;
    fill_palettes(s);
    s.hide_all_objects();
    s.reg16(0x20, 0x100);
    s.reg16(0x26, 0x100);

    // Mode 3 ignores the page bit.
    for (u32 y = 0; y < 160; ++y)
        for (u32 x = 0; x < 240; ++x) s.vram16((y * 240 + x) * 2, direct(0, x, y));
    s.dispcnt = 0x0413;
    expect_picture("mode3", s,
                   [&](i32 x, i32 y) { return direct(0, static_cast<u32>(x), static_cast<u32>(y)); });

    // Mode 4, page 1 at 0xA000; index 0 shows the backdrop.
    for (u32 page = 0; page < 2; ++page)
        for (u32 y = 0; y < 160; ++y)
            for (u32 x = 0; x < 240; ++x) s.vram[page * 0xA000 + y * 240 + x] = index(page, x, y);
    s.dispcnt = 0x0414;
    expect_picture("mode4_page1", s, [&](i32 x, i32 y) {
        const u8 i = index(1, static_cast<u32>(x), static_cast<u32>(y));
        return s.bg_palette(i);
    });

    // Mode 5: 160 x 128 pages; outside them the backdrop.
    for (u32 page = 0; page < 2; ++page)
        for (u32 y = 0; y < 128; ++y)
            for (u32 x = 0; x < 160; ++x) s.vram16(page * 0xA000 + (y * 160 + x) * 2, direct(page, x, y));
    for (u32 page : {0u, 1u}) {
        s.dispcnt = static_cast<u16>(0x0405 | page << 4);
        expect_picture("mode5_page" + std::to_string(page), s, [&](i32 x, i32 y) {
            return x < 160 && y < 128 ? direct(page, static_cast<u32>(x), static_cast<u32>(y))
                                      : s.bg_palette(0);
        });
    }
}

// WIN0 and WIN1 overlapping (WIN0 wins), an OBJ-window object, a normal object
// and brightness allowed only inside WIN1.
TEST_F(PpuTest, GoldenWindows) {
    Scene s;
    fill_palettes(s);
    TextDef bg0{0,   0,   0, 16, false,
                256, 256, 0, 0,  [](u32 tx, u32 ty) { return static_cast<u16>(1 + (tx + ty) % 3); }};
    TextDef bg1{1, 1, 0, 17, false, 256, 256, 3, 2, [](u32, u32) { return static_cast<u16>(0x7 | 4 << 12); }};
    bg0.install(s);
    bg1.install(s);
    s.hide_all_objects();
    const ObjDef win_obj = regular_obj(3, 150, 20, 2, 0, 1, 0, 2);  // 32 x 32 OBJ-window object
    const ObjDef sprite = regular_obj(1, 90, 50, 1, 5, 2, 64);
    win_obj.install(s, true);
    sprite.install(s, true);
    s.reg16(0x40, 20 << 8 | 100);
    s.reg16(0x44, 30 << 8 | 90);
    s.reg16(0x42, 80 << 8 | 200);
    s.reg16(0x46, 60 << 8 | 140);
    s.reg16(0x48, 0x11 | 0x32 << 8);  // WIN0: BG0 + OBJ; WIN1: BG1 + OBJ + effects
    s.reg16(0x4A, 0x03 | 0x12 << 8);  // outside: BG0 + BG1; OBJ window: BG1 + OBJ
    s.reg16(0x50, 0x0082);            // brighten BG1
    s.reg16(0x54, 8);
    s.dispcnt = 0x0340 | 0x1000 | 0xE000;
    expect_picture("windows", s, [&](i32 x, i32 y) -> u16 {
        u32 mask;
        if (x >= 20 && x < 100 && y >= 30 && y < 90)
            mask = 0x11;
        else if (x >= 80 && x < 200 && y >= 60 && y < 140)
            mask = 0x32;
        else if (win_obj.texel_at(x, y))
            mask = 0x12;
        else
            mask = 0x03;
        if ((mask & 0x10))
            if (u32 t = sprite.texel_at(x, y)) return sprite.color_of(s, t);
        if (mask & 1)
            if (auto c = bg0.at(s, x, y)) return *c;
        if (mask & 2)
            if (auto c = bg1.at(s, x, y)) return (mask & 0x20) ? ref_brighten(*c, 8) : *c;
        return s.bg_palette(0);
    });
}

// Alpha blending, brightness increase and decrease over two layers, with
// palette words that carry bit 15.
TEST_F(PpuTest, GoldenColorEffects) {
    Scene s;
    for (u32 i = 0; i < 256; ++i)
        s.bg_color(i, static_cast<u16>(bgr((i * 5) & 31, (i * 11) & 31, (i * 3) & 31) | ((i & 1) << 15)));
    TextDef bg0{
        0,   0,   0, 16, false,
        256, 256, 3, 0,  [](u32 tx, u32 ty) { return static_cast<u16>((1 + (tx + ty) % 4) | 2 << 12); }};
    TextDef bg1{1,   1,   1, 17, true,
                256, 256, 0, 0,  [](u32 tx, u32 ty) { return static_cast<u16>(tx * 3 + ty); }};
    bg0.install(s);
    bg1.install(s);
    s.hide_all_objects();
    s.dispcnt = 0x0300;
    auto layers = [&](i32 x, i32 y, std::optional<u16>* top, std::optional<u16>* behind) {
        *top = bg0.at(s, x, y);
        *behind = bg1.at(s, x, y);
    };
    struct Case {
        const char* name;
        u16 bldcnt, bldalpha, bldy;
        std::function<u16(std::optional<u16>, std::optional<u16>, u16)> expect;
    };
    const Case cases[] = {
        {"alpha_10_6", 0x0241, 0x060A, 0,
         [](std::optional<u16> a, std::optional<u16> b, u16 bd) {
             if (a) return b ? ref_alpha(*a, *b, 10, 6) : *a;  // backdrop is not a second target
             return b ? *b : bd;
         }},
        {"alpha_clamped_16_16", 0x2241, 0x1F1F, 0,
         [](std::optional<u16> a, std::optional<u16> b, u16 bd) {
             if (a) return ref_alpha(*a, b ? *b : bd, 16, 16);
             return b ? *b : bd;
         }},
        {"brighten_bg0_7", 0x0081, 0, 7,
         [](std::optional<u16> a, std::optional<u16> b, u16 bd) {
             return a ? ref_brighten(*a, 7) : b ? *b : bd;
         }},
        {"darken_bg0_bg1_backdrop_9", 0x00E3, 0, 9,
         [](std::optional<u16> a, std::optional<u16> b, u16 bd) {
             return ref_darken(a ? *a : b ? *b : bd, 9);
         }},
        {"brighten_evy_0_changes_nothing", 0x0083, 0, 0,
         [](std::optional<u16> a, std::optional<u16> b, u16 bd) { return a   ? *a
                                                                         : b ? *b
                                                                             : bd; }},
    };
    for (const Case& c : cases) {
        s.reg16(0x50, c.bldcnt);
        s.reg16(0x52, c.bldalpha);
        s.reg16(0x54, c.bldy);
        expect_picture(std::string("effects_") + c.name, s, [&](i32 x, i32 y) {
            std::optional<u16> a, b;
            layers(x, y, &a, &b);
            return c.expect(a, b, s.bg_palette(0));
        });
    }
}

// 128 overlapping 16 x 16 sprites with mixed priorities and flips over a
// priority-2 background: the lowest (priority, index) opaque texel wins.
TEST_F(PpuTest, Golden128Sprites) {
    Scene s;
    fill_palettes(s);
    TextDef bg0{
        0,   2,   0, 16, false,
        256, 256, 0, 0,  [](u32 tx, u32 ty) { return static_cast<u16>((1 + (tx * ty) % 5) | 9 << 12); }};
    bg0.install(s);
    std::vector<ObjDef> objs(128);
    for (u32 i = 0; i < 128; ++i) {
        ObjDef& o = objs[i];
        o.index = i;
        o.x = static_cast<i32>(i % 16) * 15 - 4;
        o.y = static_cast<i32>(i / 16) * 20 + static_cast<i32>(i % 3) - 2;
        o.size = 1;
        o.bank = i % 16;
        o.priority = i % 4;
        o.hflip = i % 5 == 0;
        o.vflip = i % 7 == 0;
        o.tile = i * 4;
        o.picture = i;
        o.install(s, true);
    }
    s.dispcnt = 0x1140;
    expect_picture("sprites_128", s, [&](i32 x, i32 y) -> u16 {
        const ObjDef* best = nullptr;
        u32 best_t = 0;
        for (const ObjDef& o : objs) {
            const u32 t = o.texel_at(x, y);
            if (t && (!best || o.priority < best->priority)) {
                best = &o;
                best_t = t;
            }
        }
        auto bg = bg0.at(s, x, y);
        if (best && (best->priority <= 2 || !bg)) return best->color_of(s, best_t);
        return bg ? *bg : s.bg_palette(0);
    });
}

// Affine objects: double-size magnified, double-size rotated by 90 degrees, a
// rotated one cut by its box and the screen edge, and an identity transform
// that must match a regular object.
TEST_F(PpuTest, GoldenAffineObjects) {
    Scene s;
    fill_palettes(s);
    s.hide_all_objects();
    std::vector<ObjDef> objs(5);
    auto base = [](ObjDef& o, u32 i, i32 x, i32 y, u32 picture) {
        o.index = i;
        o.x = x;
        o.y = y;
        o.size = 2;  // 32 x 32
        o.c256 = true;
        o.tile = i * 32;
        o.picture = picture;
        o.affine = true;
        o.group = i;
    };
    base(objs[0], 0, 10, 10, 1);
    objs[0].double_size = true;
    objs[0].pa = objs[0].pd = 0x80;  // twice the size
    base(objs[1], 1, 90, 20, 2);
    objs[1].double_size = true;
    objs[1].pa = 0;
    objs[1].pb = -0x100;
    objs[1].pc = 0x100;
    objs[1].pd = 0;
    base(objs[2], 2, 220, 90, 3);  // 45 degrees, no double size: corners cut
    objs[2].pa = 181;
    objs[2].pb = -181;
    objs[2].pc = 181;
    objs[2].pd = 181;
    base(objs[3], 3, 20, 100, 4);  // identity
    base(objs[4], 4, 60, 100, 4);  // the same picture as a regular object
    objs[4].affine = false;
    objs[4].tile = 3 * 32;
    for (ObjDef& o : objs) o.install(s, true);
    s.dispcnt = 0x1040;
    expect_picture("affine_objects", s, [&](i32 x, i32 y) -> u16 {
        for (const ObjDef& o : objs)
            if (u32 t = o.texel_at(x, y)) return o.color_of(s, t);
        return s.bg_palette(0);
    });
    const std::vector<u8> f = s.render();
    for (i32 y = 100; y < 132; ++y)
        for (i32 x = 0; x < 32; ++x)
            ASSERT_EQ(rgb_at(f, kW, 20 + x, y), rgb_at(f, kW, 60 + x, y)) << x << "," << y;
}

// Random rotation-scaling parameters (including reflections, shears, zero and
// extreme steps), shapes and positions partly off screen, checked against the
// model's texel-by-texel mapping.
TEST_F(PpuTest, AffineObjectsUnderRandomTransforms) {
    std::mt19937 rng(2024);
    for (u32 round = 0; round < 12; ++round) {
        Scene s;
        fill_palettes(s);
        s.hide_all_objects();
        std::vector<ObjDef> objs(8);
        for (u32 i = 0; i < objs.size(); ++i) {
            ObjDef& o = objs[i];
            o.index = i;
            o.shape = rng() % 3;
            o.size = rng() % 3;
            o.c256 = rng() % 2;
            o.bank = rng() % 16;
            o.picture = rng() % 50;
            o.tile = i * 64;
            o.affine = true;
            o.double_size = rng() % 2;
            o.group = i;
            o.x = static_cast<i32>(rng() % 296) - 40;
            o.y = static_cast<i32>(rng() % 200) - 40;
            const u32 kind = rng() % 6;
            if (kind < 4) {
                // Rotation by any angle, scaled by 0.5 to 2 (and mirrored sometimes).
                const double a = (rng() % 3600) * 3.14159265358979 / 1800, sc = 0.5 + (rng() % 150) / 100.0;
                const double m = (rng() % 4 == 0) ? -1.0 : 1.0;
                o.pa = static_cast<i32>(std::lround(std::cos(a) / sc * 256 * m));
                o.pb = static_cast<i32>(std::lround(-std::sin(a) / sc * 256));
                o.pc = static_cast<i32>(std::lround(std::sin(a) / sc * 256 * m));
                o.pd = static_cast<i32>(std::lround(std::cos(a) / sc * 256));
            } else {
                // Shears, zero steps and the extremes of the 16-bit range.
                auto param = [&]() -> i32 {
                    switch (rng() % 4) {
                        case 0:
                            return 0;
                        case 1:
                            return (rng() % 2) ? 0x7FFF : -0x8000;
                        default:
                            return static_cast<i32>(rng() % 0x300) - 0x180;
                    }
                };
                o.pa = param();
                o.pb = param();
                o.pc = param();
                o.pd = param();
            }
            o.install(s, true);
        }
        s.dispcnt = 0x1040;
        expect_picture("affine_random_" + std::to_string(round), s, [&](i32 x, i32 y) -> u16 {
            for (const ObjDef& o : objs)
                if (u32 t = o.texel_at(x, y)) return o.color_of(s, t);
            return s.bg_palette(0);
        });
    }
}

// One- and two-dimensional character mapping, 16 and 256 colours: every tile
// unit of object VRAM is a solid colour that names the unit, so each 8 x 8
// block of the sprite shows which unit it came from.
TEST_F(PpuTest, GoldenObjectMapping) {
    for (bool c256 : {false, true})
        for (bool map_1d : {false, true}) {
            Scene s;
            fill_palettes(s);
            s.hide_all_objects();
            for (u32 unit = 0; unit < 1024; ++unit)
                for (u32 b = 0; b < 32; ++b) {
                    // 16 colours: both nibbles the unit's colour; 256 colours:
                    // a tile spans units 2k and 2k+1, so name the pair.
                    s.vram[0x10000 + unit * 32 + b] = c256 ? static_cast<u8>(1 + (unit / 2) % 250)
                                                           : static_cast<u8>((1 + unit % 15) * 0x11);
                }
            const u32 tile = 10;
            s.obj(0, static_cast<u16>(20 | (c256 ? 0x2000 : 0) | 1 << 14), 30 | 2 << 14,
                  static_cast<u16>(tile | 6 << 12));  // 32 x 16
            s.dispcnt = static_cast<u16>(0x1000 | (map_1d ? 0x40 : 0));
            const u32 k = c256 ? 2 : 1;
            expect_picture(std::string("mapping_") + (c256 ? "256" : "16") + (map_1d ? "_1d" : "_2d"), s,
                           [&](i32 x, i32 y) -> u16 {
                               if (x < 30 || x >= 62 || y < 20 || y >= 36) return s.bg_palette(0);
                               const u32 tc = static_cast<u32>(x - 30) / 8, tr = static_cast<u32>(y - 20) / 8;
                               const u32 unit = map_1d ? tile + k * (tr * 4 + tc) : tile + tr * 32 + tc * k;
                               return c256 ? s.obj_palette(1 + (unit / 2) % 250)
                                           : s.obj_palette(6 * 16 + 1 + unit % 15);
                           });
        }
}

// A semi-transparent object blends with the background behind it in effect
// mode 0 and, in brightness mode, still blends there but is brightened where
// another object lies behind it. A normal object is never a first target.
TEST_F(PpuTest, GoldenSemiTransparentObject) {
    Scene s;
    fill_palettes(s);
    TextDef bg1{1,   1,   0, 17, false,
                256, 256, 0, 0,  [](u32 tx, u32 ty) { return static_cast<u16>(7 | ((tx + ty) % 8) << 12); }};
    bg1.install(s);
    s.hide_all_objects();
    const ObjDef semi = regular_obj(5, 50, 50, 2, 3, 8, 0, 1);
    const ObjDef under = regular_obj(9, 66, 66, 2, 4, 9, 16);
    semi.install(s, true);
    under.install(s, true);
    s.reg16(0x52, 0x060A);
    s.dispcnt = 0x1240;
    struct Case {
        const char* name;
        u16 bldcnt, bldy;
        bool brighten;
    };
    for (const Case& c : {Case{"semi_mode0", 0x0200, 0, false}, Case{"semi_brighten", 0x0290, 9, true}}) {
        s.reg16(0x50, c.bldcnt);
        s.reg16(0x54, c.bldy);
        expect_picture(c.name, s, [&](i32 x, i32 y) -> u16 {
            // The backdrop is no second target: over it (and over the other
            // object) the semi-transparent object has no partner.
            const std::optional<u16> bg = bg1.at(s, x, y);
            const u32 ts = semi.texel_at(x, y), tu = under.texel_at(x, y);
            if (ts) {
                const u16 col = semi.color_of(s, ts);
                if (!tu && bg) return ref_alpha(col, *bg, 10, 6);
                return c.brighten ? ref_brighten(col, 9) : col;
            }
            // BLDCNT bit 4 makes the normal object a first target too.
            if (tu) return c.brighten ? ref_brighten(under.color_of(s, tu), 9) : under.color_of(s, tu);
            return bg ? *bg : s.bg_palette(0);
        });
    }
}

}  // namespace
}  // namespace ppu_test
