#pragma once
// Every picture test starts and ends with the process-wide hooks off.

#include <gtest/gtest.h>

#include "machine/ppu/foreign_presentation.h"
#include "machine/ppu/scanline.h"
#include "machine/ppu/wide_hooks.h"
#include "ppu_frames.h"
#include "ppu_scene.h"

namespace ppu_test {

class PpuTest : public ::testing::Test {
protected:
    void SetUp() override { reset_globals(); }
    void TearDown() override { reset_globals(); }
    static void reset_globals() {
        gba::foreign_presentation_internal::clear();
        gba::reset_wide_hooks();
        gba::set_narrow_lanes(false);
    }
};

inline constexpr u16 kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00, kGrey = 0x294A;

// Objects only: a grey backdrop, object colour 1 of banks 0, 1, 2 red, green
// and blue, every OAM entry hidden, objects on with 1D mapping.
inline Scene object_test_scene() {
    Scene s;
    s.hide_all_objects();
    s.bg_color(0, kGrey);
    s.obj_color(1, kRed);
    s.obj_color(17, kGreen);
    s.obj_color(33, kBlue);
    s.dispcnt = 0x1040;
    return s;
}

// A version-9 focus transform around (cx, cy) moving to (tx, ty).
inline GbaForeignObjFocusTransform focus_at(i16 cx, i16 cy, u16 radius, i16 tx, i16 ty, u32 flags) {
    GbaForeignObjFocusTransform t{};
    t.version = 9;
    t.center_x = cx;
    t.center_y = cy;
    t.radius_x = t.radius_y = radius;
    t.target_x = tx;
    t.target_y = ty;
    t.flags = flags;
    return t;
}

// Turns on the transform's background capture of `layers` for map tiles
// (tx, ty, tw, th) shown at screen rectangle (sx, sy, sw, sh).
inline void set_capture(GbaForeignObjFocusTransform& t, u8 layers, const u16 (&tiles)[4],
                        const u16 (&screen)[4]) {
    t.bg_capture = 1;
    t.bg_layers = layers;
    t.bg_tile_x = tiles[0];
    t.bg_tile_y = tiles[1];
    t.bg_tile_w = tiles[2];
    t.bg_tile_h = tiles[3];
    t.bg_screen_x = screen[0];
    t.bg_screen_y = screen[1];
    t.bg_screen_w = screen[2];
    t.bg_screen_h = screen[3];
}

// Colour of pixel (x, y) of an RGB888 picture `w` wide, as 0xRRGGBB.
inline u32 rgb_at(const std::vector<u8>& f, u32 w, u32 x, u32 y) {
    const std::size_t i = (std::size_t{y} * w + x) * 3;
    return static_cast<u32>(f[i]) << 16 | static_cast<u32>(f[i + 1]) << 8 | f[i + 2];
}
inline u32 rgb_of(u16 c) {
    u8 p[3];
    widen(c, p);
    return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
}

}  // namespace ppu_test
