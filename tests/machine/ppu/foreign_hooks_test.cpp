// The foreign background, object focus transform and screen overlay hooks.

#include "ppu_fixture.h"
#include "scene_model.h"

namespace ppu_test {
namespace {

namespace fp = gba::foreign_presentation_internal;

TEST_F(PpuTest, FocusTransformValidity) {
    const GbaForeignObjFocusTransform good = [] {
        auto t = focus_at(120, 80, 16, 60, 40, 0x24);
        t.tile_first = 0;
        t.tile_count = 16;
        t.scale = 128;
        return t;
    }();
    EXPECT_TRUE(gba::valid_foreign_obj_focus(&good));
    EXPECT_FALSE(gba::valid_foreign_obj_focus(nullptr));
    struct Case {
        const char* name;
        std::function<void(GbaForeignObjFocusTransform&)> spoil;
    };
    const Case cases[] = {
        {"version 8", [](auto& t) { t.version = 8; }},
        {"radius_x 241", [](auto& t) { t.radius_x = 241; }},
        {"radius_y 161", [](auto& t) { t.radius_y = 161; }},
        {"scale 127", [](auto& t) { t.scale = 127; }},
        {"scale 257", [](auto& t) { t.scale = 257; }},
        {"scale without tile selection", [](auto& t) { t.flags = 0; }},
        {"reserved0", [](auto& t) { t.reserved0 = 1; }},
        {"reserved1", [](auto& t) { t.reserved1 = 1; }},
        {"flags 64", [](auto& t) { t.flags = 64 | 4; }},
        {"keep mask without tile selection",
         [](auto& t) {
             t.flags = 0x20;
             t.scale = 0;
         }},
        {"tile count 0", [](auto& t) { t.tile_count = 0; }},
        {"tile range past 1024",
         [](auto& t) {
             t.tile_first = 1000;
             t.tile_count = 25;
         }},
        {"second range past 1024",
         [](auto& t) {
             t.tile2_first = 1023;
             t.tile2_count = 2;
         }},
        {"layers without capture", [](auto& t) { t.bg_layers = 1; }},
        {"rectangle without capture", [](auto& t) { t.bg_screen_w = 4; }},
        {"capture 2", [](auto& t) { t.bg_capture = 2; }},
        {"capture without layers",
         [](auto& t) {
             t.bg_capture = 1;
             t.bg_tile_w = t.bg_tile_h = 1;
             t.bg_screen_w = t.bg_screen_h = 1;
         }},
        {"capture past the map",
         [](auto& t) {
             t.bg_capture = 1;
             t.bg_layers = 1;
             t.bg_tile_x = 60;
             t.bg_tile_w = 5;
             t.bg_tile_h = 1;
             t.bg_screen_w = t.bg_screen_h = 1;
         }},
        {"capture past the screen",
         [](auto& t) {
             t.bg_capture = 1;
             t.bg_layers = 1;
             t.bg_tile_w = t.bg_tile_h = 1;
             t.bg_screen_y = 150;
             t.bg_screen_w = 1;
             t.bg_screen_h = 11;
         }},
        {"layers above 15",
         [](auto& t) {
             t.bg_capture = 1;
             t.bg_layers = 16;
             t.bg_tile_w = t.bg_tile_h = 1;
             t.bg_screen_w = t.bg_screen_h = 1;
         }},
    };
    for (const Case& c : cases) {
        GbaForeignObjFocusTransform t = good;
        c.spoil(t);
        EXPECT_FALSE(gba::valid_foreign_obj_focus(&t)) << c.name;
    }
}

TEST_F(PpuTest, FocusTransformMovesScalesAndHides) {
    auto t = focus_at(120, 80, 16, 60, 40, 0);
    fp::set_obj_focus(&t);
    int x = 110, y = 70;
    EXPECT_EQ(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 5, true, 0), (gba::u64{256} << 32) | 1);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 30);
    x = 200, y = 10;
    EXPECT_EQ(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 5, true, 0), gba::u64{256} << 32);
    EXPECT_EQ(x, 200);
    // Only the centre inside: near unless flag 1 asks for the corner.
    x = 96, y = 66;  // centre (104, 74)
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 5, true, 0)), 1u);
    t.flags = 2;
    x = 96, y = 66;
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 5, true, 0)), 0u);

    // Tile selection with scale 128: regular objects move by half the offset
    // and shrink; affine ones move by the full offset. Halves round away from 0.
    t.flags = 4;
    t.tile_first = 0;
    t.tile_count = 16;
    t.scale = 128;
    x = 111, y = 70;
    EXPECT_EQ(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 3, true, 0), (gba::u64{128} << 32) | 1);
    EXPECT_EQ(x, 60 - 5);  // -9 * 128 / 256 = -4.5 -> -5
    EXPECT_EQ(y, 35);
    x = 110, y = 70;
    EXPECT_EQ(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 3, false, 0), (gba::u64{256} << 32) | 1);
    EXPECT_EQ(x, 50);
    // Unselected objects: hidden near the focus with flag 4 (all) or flag 3
    // (32 and larger), kept elsewhere; flag 5 hides all but the kept entries.
    x = 110, y = 70;
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 40, true, 0)), 0u);
    t.flags = 4 | 8;
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 40, true, 0)), 0u);
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 32, 16, 40, true, 0)), 2u);
    t.flags = 4 | 16;
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 8, 8, 40, true, 0)), 2u);
    x = 0;
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 8, 8, 40, true, 0)), 0u);
    t.flags = 0x24;
    t.oam_keep_lo = 1;
    t.oam_keep_hi = 1ull << 63;
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 8, 8, 40, true, 0)), 0u);
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 8, 8, 40, true, 1)), 2u);
    EXPECT_EQ(static_cast<u32>(gba::apply_foreign_obj_focus(&x, &y, 8, 8, 40, true, 127)), 0u);
    // An invalid transform changes nothing.
    t.version = 8;
    x = 110, y = 70;
    EXPECT_EQ(gba::apply_foreign_obj_focus(&x, &y, 16, 16, 3, true, 1), gba::u64{256} << 32);
    EXPECT_EQ(x, 110);
}

// Objects drawn through the focus transform: a selected regular object moves
// and is drawn 8 x 8, an affine one moves by the full offset, an unselected one
// vanishes, and a version-8 transform leaves the picture as it was.
TEST_F(PpuTest, FocusTransformInTheObjectPass) {
    Scene s = object_test_scene();
    for (u32 k = 0; k < 64; ++k) s.tile4(0x10000, k, [](u32, u32) { return 1; });
    s.obj(0, 70, 110 | 1 << 14, 0);  // regular 16 x 16, tile 0
    s.obj_affine(0, 0x100, 0, 0, 0x100);
    s.obj(1, 66 | 0x100, 128 | 1 << 14, 4 | 1 << 12);  // affine 16 x 16, tile 4
    s.obj(2, 84, 124 | 1 << 14, 40 | 2 << 12);         // unselected tile 40
    const std::vector<u8> before = s.render();

    auto t = focus_at(120, 80, 16, 60, 40, 4 | 16);
    t.tile_first = 0;
    t.tile_count = 16;
    t.scale = 128;
    t.version = 8;
    fp::set_obj_focus(&t);
    EXPECT_EQ(s.render(), before);

    t.version = 9;
    const std::vector<u8> f = s.render();
    write_png("focus_transform", f, 240, 160);
    auto at = [&](u32 x, u32 y) { return rgb_at(f, 240, x, y); };
    // Regular: corner (110, 70) -> (60 + R(-10 * 128), 40 + R(-10 * 128)) = (55, 35), 8 x 8.
    EXPECT_EQ(at(55, 35), rgb_of(kRed));
    EXPECT_EQ(at(62, 42), rgb_of(kRed));
    EXPECT_EQ(at(63, 42), rgb_of(kGrey));
    EXPECT_EQ(at(62, 43), rgb_of(kGrey));
    // Affine: corner (128, 66) -> (68, 26), full size.
    EXPECT_EQ(at(68, 26), rgb_of(kGreen));
    EXPECT_EQ(at(83, 41), rgb_of(kGreen));
    // Unselected near the focus: gone.
    EXPECT_EQ(at(130, 90), rgb_of(kGrey));
}

TEST_F(PpuTest, ForeignBackgroundReplacesBackgroundsButNotObjects) {
    Scene s;
    s.hide_all_objects();
    s.bg_color(0, kGrey);
    s.bg_color(1, kRed);
    s.obj_color(1, kBlue);
    s.tile4(0, 1, [](u32, u32) { return 1; });
    for (u32 k = 0; k < 4; ++k) s.tile4(0x10000, k, [](u32, u32) { return 1; });
    s.obj(0, 0, 0 | 1 << 14, 3 << 10);  // priority 3, still in front
    s.dispcnt = 0x1140;
    std::vector<u16> pic(240 * 160);
    for (u32 i = 0; i < pic.size(); ++i) pic[i] = static_cast<u16>(i % 240 < 100 ? 0 : bgr(i % 32, 3, 9));
    fp::set_background(pic.data());
    s.reg16(0x50, 0x0084);  // the picture is BG2 for effects: brighten
    s.reg16(0x54, 0);
    const std::vector<u8> f = s.render();
    EXPECT_EQ(rgb_at(f, 240, 50, 50), 0u);  // word 0 is black
    EXPECT_EQ(rgb_at(f, 240, 150, 50), rgb_of(pic[50 * 240 + 150]));
    EXPECT_EQ(rgb_at(f, 240, 5, 5), rgb_of(kBlue));  // object in front
    s.reg16(0x54, 16);
    EXPECT_EQ(rgb_at(s.render(), 240, 150, 50), 0xFFFFFFu);

    // The focus capture shows a text layer's pixels through the picture.
    for (u32 ty = 0; ty < 32; ++ty)
        for (u32 tx = 0; tx < 32; ++tx) s.text_entry(0x8000, 256, tx, ty, 1);
    s.reg16(0x08, 16 << 8);
    auto t = focus_at(0, 0, 0, 0, 0, 0);
    set_capture(t, 1, {20, 0, 2, 64}, {0, 10, 170, 5});  // map tiles 20..21 = screen x 160..175
    fp::set_obj_focus(&t);
    s.reg16(0x54, 0);
    const std::vector<u8> g = s.render();
    EXPECT_EQ(rgb_at(g, 240, 160, 12), rgb_of(kRed));
    EXPECT_EQ(rgb_at(g, 240, 169, 14), rgb_of(kRed));
    EXPECT_EQ(rgb_at(g, 240, 170, 12), rgb_of(pic[12 * 240 + 170]));  // past the screen rectangle
    EXPECT_EQ(rgb_at(g, 240, 160, 15), rgb_of(pic[15 * 240 + 160]));  // below it
    EXPECT_EQ(rgb_at(g, 240, 159, 12), rgb_of(pic[12 * 240 + 159]));  // outside the tile rectangle
}

TEST_F(PpuTest, ScreenOverlay) {
    Scene s;
    s.hide_all_objects();
    s.bg_color(0, bgr(10, 10, 10));
    s.obj_color(1, kBlue);
    for (u32 k = 0; k < 4; ++k) s.tile4(0x10000, k, [](u32, u32) { return 1; });
    s.obj(0, 20, 0 | 1 << 14, 3 << 10);
    s.dispcnt = 0x1040;
    std::vector<u16> colors(64 * 4, bgr(31, 0, 20));
    std::vector<u8> alpha(64 * 4);
    for (u32 k = 0; k < 64; ++k) {
        alpha[k] = static_cast<u8>(k % 18);  // row 0: 0..17
        alpha[64 + k] = 16;                  // row 1: opaque
    }
    GbaForeignScreenOverlay o{1, colors.data(), alpha.data(), -3, 20, 40, 3, 64, 0, 0};
    fp::set_screen_overlay(&o);
    const std::vector<u8> f = s.render();
    write_png("screen_overlay", f, 240, 160);
    // Row 0 on line 20: column sx = k - 3 with alpha k % 18.
    for (u32 k = 3; k < 40; ++k) {
        const u32 a = k % 18;
        const u16 want = (a == 0 || a > 16) ? bgr(10, 10, 10)
                                            : bgr(std::min<u32>((a * 31 + (16 - a) * 10 + 8) >> 4, 31),
                                                  std::min<u32>((a * 0 + (16 - a) * 20 + 8) >> 4, 63) >> 1,
                                                  std::min<u32>((a * 20 + (16 - a) * 10 + 8) >> 4, 31));
        if (k - 3 < 16) continue;  // the object covers columns 0..15
        EXPECT_EQ(rgb_at(f, 240, k - 3, 20), rgb_of(want)) << k;
    }
    EXPECT_EQ(rgb_at(f, 240, 5, 20), rgb_of(kBlue));  // the object stays in front
    EXPECT_EQ(rgb_at(f, 240, 30, 21), rgb_of(bgr(31, 0, 20)));
    EXPECT_EQ(rgb_at(f, 240, 36, 21), rgb_of(bgr(31, 0, 20)));
    EXPECT_EQ(rgb_at(f, 240, 36, 23), rgb_of(bgr(10, 10, 10)));  // only three rows
    EXPECT_EQ(rgb_at(f, 240, 37, 21), rgb_of(bgr(10, 10, 10)));  // width 40 from x = -3

    // Broken overlays draw nothing; rows above the screen never match.
    const std::vector<u8> plain = [&] {
        fp::set_screen_overlay(nullptr);
        return s.render();
    }();
    struct Case {
        const char* name;
        std::function<void(GbaForeignScreenOverlay&)> spoil;
    };
    const Case cases[] = {
        {"version 2", [](auto& v) { v.version = 2; }},
        {"no colours", [](auto& v) { v.colors = nullptr; }},
        {"no alpha", [](auto& v) { v.alpha = nullptr; }},
        {"width 0", [](auto& v) { v.width = 0; }},
        {"width 65",
         [](auto& v) {
             v.width = 65;
             v.stride = 65;
         }},
        {"height 65", [](auto& v) { v.height = 65; }},
        {"stride below width", [](auto& v) { v.stride = 39; }},
        {"stride 65", [](auto& v) { v.stride = 65; }},
        {"reserved0", [](auto& v) { v.reserved0 = 1; }},
        {"reserved1", [](auto& v) { v.reserved1 = 1; }},
        {"above the screen", [](auto& v) { v.y = -3; }},
    };
    for (const Case& c : cases) {
        GbaForeignScreenOverlay bad = o;
        c.spoil(bad);
        fp::set_screen_overlay(&bad);
        EXPECT_EQ(s.render(), plain) << c.name;
    }
    // Not drawn while a foreign background is installed.
    std::vector<u16> pic(240 * 160, bgr(1, 2, 3));
    fp::set_screen_overlay(&o);
    fp::set_background(pic.data());
    EXPECT_EQ(rgb_at(s.render(), 240, 30, 21), rgb_of(bgr(1, 2, 3)));
}

}  // namespace
}  // namespace ppu_test
