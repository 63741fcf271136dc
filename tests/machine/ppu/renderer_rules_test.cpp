// Single-line rules of the native renderer and the object pass.

#include "ppu_fixture.h"
#include "scene_model.h"

namespace ppu_test {
namespace {

std::vector<u8> render_line(const Scene& s, u32 y) {
    std::vector<u8> frame(gba::kNativeFrameBytes, 0x5A);
    gba::render_scanline_internal(frame.data(), y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(),
                                  s.pal.data());
    return std::vector<u8>(frame.begin() + y * 720, frame.begin() + (y + 1) * 720);
}
u32 px(const std::vector<u8>& row, u32 x) {
    return rgb_at(row, 240, x, 0);
}

// BG0 and BG1 solid (red, green) from 16-colour tile 1 at map 0x8000/0x8800.
Scene two_solid_layers() {
    Scene s;
    s.hide_all_objects();
    s.bg_color(0, kGrey);
    s.bg_color(1, kRed);
    s.bg_color(17, kGreen);
    s.tile4(0, 1, [](u32, u32) { return 1; });
    for (u32 ty = 0; ty < 32; ++ty)
        for (u32 tx = 0; tx < 32; ++tx) {
            s.text_entry(0x8000, 256, tx, ty, 1);
            s.text_entry(0x8800, 256, tx, ty, 1 | 1 << 12);
        }
    s.reg16(0x08, 16 << 8);
    s.reg16(0x0A, 17 << 8);
    s.dispcnt = 0x0300;
    return s;
}

// A 16 x 16 opaque 16-colour object from tile `tile`, colour from bank `bank`.
void solid_object(Scene& s, u32 i, i32 x, i32 y, u32 priority, u32 bank, u32 tile = 0, u16 a0_extra = 0) {
    for (u32 k = 0; k < 4; ++k) s.tile4(0x10000, tile + k, [](u32, u32) { return 1; });
    s.obj(i, static_cast<u16>((y & 0xFF) | a0_extra), static_cast<u16>((x & 0x1FF) | 1 << 14),
          static_cast<u16>(tile | priority << 10 | bank << 12));
}

TEST_F(PpuTest, ForcedBlankBackdropAndLinesPastTheScreen) {
    Scene s = two_solid_layers();
    s.dispcnt = 0x1F80;
    for (u32 x : {0u, 239u}) EXPECT_EQ(px(render_line(s, 3), x), 0xFFFFFFu);
    s.dispcnt = 0;
    for (u32 x : {0u, 239u}) EXPECT_EQ(px(render_line(s, 3), x), rgb_of(kGrey));
    std::vector<u8> frame(gba::kNativeFrameBytes, 0x5A);
    gba::render_scanline_internal(frame.data(), 160, 0, s.io.data(), s.vram.data(), s.oam.data(),
                                  s.pal.data());
    EXPECT_EQ(frame, std::vector<u8>(gba::kNativeFrameBytes, 0x5A));
}

TEST_F(PpuTest, PriorityOrder) {
    struct Case {
        const char* name;
        u32 bg0_prio, bg1_prio, obj_prio;
        bool with_obj;
        u16 expect;
    };
    const Case cases[] = {
        {"equal priority: BG0 in front of BG1", 0, 0, 0, false, kRed},
        {"lower priority number wins", 1, 0, 0, false, kGreen},
        {"object in front at equal priority", 0, 0, 0, true, kBlue},
        {"object of priority 1 behind a priority 0 BG", 0, 1, 1, true, kRed},
        {"object of priority 1 in front of a priority 1 BG", 2, 1, 1, true, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s = two_solid_layers();
        s.reg16(0x08, static_cast<u16>(16 << 8 | c.bg0_prio));
        s.reg16(0x0A, static_cast<u16>(17 << 8 | c.bg1_prio));
        s.obj_color(2 * 16 + 1, kBlue);
        if (c.with_obj) solid_object(s, 0, 0, 0, c.obj_prio, 2);
        s.dispcnt |= 0x1040;
        EXPECT_EQ(px(render_line(s, 5), 5), rgb_of(c.expect));
    }
}

TEST_F(PpuTest, WindowEdges) {
    Scene s = two_solid_layers();
    s.reg16(0x50, 0x00C1);  // darken BG0: shows whether effects are allowed
    s.reg16(0x54, 16);
    // Whole-screen WIN0 with only BG0 enabled and no effects: BG0 undarkened.
    s.reg16(0x40, 0x00F0);
    s.reg16(0x44, 0x00A0);
    s.reg16(0x48, 0x0001);
    s.dispcnt = 0x2300;
    for (u32 y : {0u, 159u}) {
        const std::vector<u8> row = render_line(s, y);
        EXPECT_EQ(px(row, 0), rgb_of(kRed));
        EXPECT_EQ(px(row, 239), rgb_of(kRed));
    }
    // Right edge below the left edge counts as 240: left 220, right 200.
    s.reg16(0x40, 220 << 8 | 200);
    s.reg16(0x48, 0x0002);  // inside: BG1 only
    s.reg16(0x4A, 0x0001);  // outside: BG0 only
    std::vector<u8> row = render_line(s, 10);
    EXPECT_EQ(px(row, 219), rgb_of(kRed));
    EXPECT_EQ(px(row, 220), rgb_of(kGreen));
    EXPECT_EQ(px(row, 239), rgb_of(kGreen));
    // Bottom above top: lines from the top to the end of the screen.
    s.reg16(0x40, 0x00F0);
    s.reg16(0x44, 100 << 8 | 50);
    EXPECT_EQ(px(render_line(s, 99), 9), rgb_of(kRed));
    EXPECT_EQ(px(render_line(s, 100), 9), rgb_of(kGreen));
    EXPECT_EQ(px(render_line(s, 159), 9), rgb_of(kGreen));
    EXPECT_EQ(px(render_line(s, 20), 9), rgb_of(kRed));
    // Right equal to left: an empty window.
    s.reg16(0x40, 50 << 8 | 50);
    s.reg16(0x44, 0x00A0);
    EXPECT_EQ(px(render_line(s, 20), 50), rgb_of(kRed));
}

TEST_F(PpuTest, BlendArithmetic) {
    const u16 a = bgr(20, 10, 5), b = bgr(6, 30, 31);
    struct Case {
        const char* name;
        u16 bldcnt, bldalpha, bldy;
        u16 expect;
    };
    const Case cases[] = {
        {"targets without a mode", 0x0201, 0x0808, 0, a},
        {"alpha 8/8", 0x0241, 0x0808, 0,
         bgr((8 * 20 + 8 * 6 + 8) >> 4, (8 * 20 + 8 * 60 + 8) >> 5, (8 * 5 + 8 * 31 + 8) >> 4)},
        {"darken by 16 is black", 0x00C1, 0, 16, 0},
        {"brighten by 16 is white", 0x0081, 0, 16, 0x7FFF},
        {"brightness 0 changes nothing", 0x0081, 0, 0, a},
        {"EVY above 16 counts as 16", 0x00C1, 0, 31, 0},
        {"second target not first: no effect", 0x0042, 0x0808, 0, a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s = two_solid_layers();
        s.bg_color(1, a);
        s.bg_color(17, b);
        s.reg16(0x0A, 17 << 8 | 1);
        s.reg16(0x50, c.bldcnt);
        s.reg16(0x52, c.bldalpha);
        s.reg16(0x54, c.bldy);
        EXPECT_EQ(px(render_line(s, 1), 1), rgb_of(c.expect));
    }
}

TEST_F(PpuTest, MosaicChangesNothingAndModes6And7ShowOnlyHighObjects) {
    Scene s = two_solid_layers();
    const std::vector<u8> plain = render_line(s, 7);
    s.reg16(0x08, 16 << 8 | 0x40);
    s.reg16(0x4C, 0xFFFF);
    EXPECT_EQ(render_line(s, 7), plain);

    s.obj_color(1, kBlue);
    solid_object(s, 0, 0, 0, 0, 0, 100);
    solid_object(s, 1, 40, 0, 0, 0, 600);
    for (u16 mode : {6, 7}) {
        s.dispcnt = static_cast<u16>(0x1F40 | mode);
        const std::vector<u8> row = render_line(s, 3);
        EXPECT_EQ(px(row, 5), rgb_of(kGrey)) << mode;
        EXPECT_EQ(px(row, 45), rgb_of(kBlue)) << mode;
    }
    s.dispcnt = 0x1443;  // mode 3 likewise skips tile 100
    s.reg16(0x20, 0x100);
    s.reg16(0x26, 0x100);
    EXPECT_EQ(px(render_line(s, 3), 5), 0u);  // VRAM word 0: black bitmap pixel
    EXPECT_EQ(px(render_line(s, 3), 45), rgb_of(kBlue));
}

TEST_F(PpuTest, ObjectPlacementAndVisibility) {
    Scene s = object_test_scene();
    // y = 200 with height 64 is at -56: lines 0..7.
    for (u32 k = 0; k < 64; ++k) s.tile4(0x10000, k, [](u32, u32) { return 1; });
    s.obj(0, 200, 100 | 3 << 14, 0);
    EXPECT_EQ(px(render_line(s, 7), 110), rgb_of(kRed));
    EXPECT_EQ(px(render_line(s, 8), 110), rgb_of(kGrey));
    // x = 0x1F8 (-8), 16 wide: columns 0..7.
    s.obj(0, 20, 0x1F8 | 1 << 14, 0);
    EXPECT_EQ(px(render_line(s, 25), 7), rgb_of(kRed));
    EXPECT_EQ(px(render_line(s, 25), 8), rgb_of(kGrey));
    // Bit 9 without bit 8 hides; with bit 8 an affine 16 x 16 fills a 32 x 32 box.
    s.obj(0, 20 | 0x200, 50 | 1 << 14, 0);
    EXPECT_EQ(px(render_line(s, 25), 55), rgb_of(kGrey));
    s.obj_affine(0, 0x100, 0, 0, 0x100);
    s.obj(0, 20 | 0x300, 50 | 1 << 14, 0);
    EXPECT_EQ(px(render_line(s, 28), 57), rgb_of(kGrey));  // box corner, outside the picture
    EXPECT_EQ(px(render_line(s, 28), 58), rgb_of(kRed));   // picture starts 8 in
    EXPECT_EQ(px(render_line(s, 43), 73), rgb_of(kRed));
    EXPECT_EQ(px(render_line(s, 44), 73), rgb_of(kGrey));
    // Equal priority: the lower OAM index is in front whatever else.
    s.hide_all_objects();
    s.obj(10, 60, 60 | 1 << 14, 0);
    s.obj(3, 60, 68 | 1 << 14, 1 << 12);
    EXPECT_EQ(px(render_line(s, 62), 70), rgb_of(kGreen));
    EXPECT_EQ(px(render_line(s, 62), 62), rgb_of(kRed));
}

TEST_F(PpuTest, ObjWindowWithoutObjectsAndSemiTransparentSum) {
    Scene s = two_solid_layers();
    s.tile4(0x10000, 0, [](u32 c, u32) { return c < 4 ? 1 : 0; });
    s.obj(0, 10 | 0x800, 20, 0);  // OBJ-window object, 8 x 8, left half opaque
    s.reg16(0x4A, 0x0001 | 0x0002 << 8);
    s.dispcnt = 0x8300;  // OBJ window on, objects off
    const std::vector<u8> row = render_line(s, 12);
    EXPECT_EQ(px(row, 20), rgb_of(kGreen));
    EXPECT_EQ(px(row, 24), rgb_of(kRed));
    EXPECT_EQ(px(row, 10), rgb_of(kRed));

    // A semi-transparent object over BG1, BLDCNT 0x0200, EVA = EVB = 16.
    Scene t = two_solid_layers();
    t.dispcnt = 0x1200;
    t.bg_color(17, bgr(20, 3, 7));
    t.obj_color(1, bgr(15, 30, 1));
    solid_object(t, 0, 0, 0, 0, 0, 0, 0x0400);
    t.reg16(0x50, 0x0200);
    t.reg16(0x52, 0x1010);
    EXPECT_EQ(px(render_line(t, 2), 2), rgb_of(bgr(31, 31, 8)));
}

}  // namespace
}  // namespace ppu_test
