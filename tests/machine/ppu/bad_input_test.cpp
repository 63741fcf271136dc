// Hostile register values, hook structures and provider answers: nothing may be
// read outside VRAM, OAM or palette RAM (ASan watches the exact-size buffers)
// or written outside the output row (canary bytes around it).

#include <climits>
#include <cstring>

#include "ppu_fixture.h"

namespace ppu_test {
namespace {

namespace fp = gba::foreign_presentation_internal;

constexpr u8 kCanary = 0xC3;
constexpr std::size_t kGuard = 64;

// A frame buffer with canary bytes before and after it.
struct GuardedFrame {
    std::vector<u8> bytes;
    std::size_t size;
    explicit GuardedFrame(std::size_t n) : bytes(n + 2 * kGuard, kCanary), size(n) {}
    u8* data() { return bytes.data() + kGuard; }
    bool canaries_intact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kCanary || bytes[kGuard + size + i] != kCanary) return false;
        return true;
    }
};

// Renders one native row into a buffer that holds exactly that row.
void render_guarded_row(const Scene& s, u32 y) {
    GuardedFrame f(gba::kNativeRowBytes);
    gba::render_scanline_internal(f.data() - y * gba::kNativeRowBytes, y, s.dispcnt, s.io.data(),
                                  s.vram.data(), s.oam.data(), s.pal.data());
    EXPECT_TRUE(f.canaries_intact()) << "line " << y;
}

// Renders one wide row into a buffer that holds exactly that row.
void render_guarded_wide_row(const Scene& s, i32 line, u32 left, u32 right, u32 top) {
    const u32 width = 240 + left + right;
    const std::size_t row_bytes = std::size_t{width} * 3;
    GuardedFrame f(row_bytes);
    u8* frame =
        f.data() - static_cast<std::ptrdiff_t>((static_cast<i32>(top) + line) * static_cast<i64>(row_bytes));
    gba::render_scanline_wide(frame, line, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data(),
                              width, left, top);
    EXPECT_TRUE(f.canaries_intact()) << "line " << line;
}

// Every VRAM byte 0xFF: map entries name tile 1023 with every flip and bank.
Scene saturated() {
    Scene s;
    std::fill(s.vram.begin(), s.vram.end(), 0xFF);
    std::fill(s.pal.begin(), s.pal.end(), 0xFF);
    return s;
}

TEST_F(PpuTest, HighTilesNeverReadPastVram) {
    Scene s = saturated();
    // 256-colour text layers on the last character block with 512 x 512 maps.
    for (u32 n = 0; n < 4; ++n) s.reg16(0x08 + 2 * n, static_cast<u16>(0xFF8F | n));
    // OAM: 128 objects of every size with tile 1023, 256 colours, both
    // mappings, affine and regular, double size.
    for (u32 i = 0; i < 128; ++i)
        s.obj(i, static_cast<u16>(((i & 1) ? 0x2300 : 0x2000) | (i % 3) << 14 | (i % 64)),
              static_cast<u16>((i * 3) | (i % 4) << 14), 0x3FF);
    for (u32 g = 0; g < 32; ++g) s.obj_affine(g, 0x7FFF, -0x8000, 0x7FFF, -0x8000);
    for (u16 d : {0x1F00, 0x1F40, 0x9F40, 0xFF40}) {
        s.dispcnt = d;
        for (u32 y = 0; y < 160; y += 7) render_guarded_row(s, y);
    }
    // The OBJ window from the same entries.
    for (u32 i = 0; i < 128; ++i) s.oam[8 * i + 1] = static_cast<u8>((s.oam[8 * i + 1] & 0xF3) | 0x08);
    s.dispcnt = 0x8F40;
    for (u32 y = 0; y < 160; y += 9) render_guarded_row(s, y);
}

TEST_F(PpuTest, AffineAndBitmapWalksStayInside) {
    Scene s = saturated();
    // Extreme transforms and reference points on 1024-pixel affine layers.
    for (u32 n = 2; n < 4; ++n) s.reg16(0x08 + 2 * n, 0xFF8F);
    for (u32 p : {0x20u, 0x30u}) {
        s.reg16(p, 0x7FFF);
        s.reg16(p + 2, 0x8000);
        s.reg16(p + 4, 0x8000);
        s.reg16(p + 6, 0x7FFF);
        s.reg32(p + 8, 0x07FFFFFF);
        s.reg32(p + 12, 0x08000000);
    }
    for (u16 mode : {1, 2, 3, 4, 5}) {
        for (u16 page : {0, 0x10}) {
            s.dispcnt = static_cast<u16>(0x0F00 | mode | page);
            for (u32 y = 0; y < 160; y += 13) render_guarded_row(s, y);
        }
    }
    // Mode 5 page 1 sampled across its whole page and far beyond: only the
    // 160 x 128 page shows, the rest is backdrop.
    s.reg16(0x20, 0x0300);
    s.reg16(0x26, 0x0300);
    s.reg32(0x28, 0);
    s.reg32(0x2C, 0);
    s.dispcnt = 0x0415;
    for (u32 y = 0; y < 160; ++y) render_guarded_row(s, y);
    // The same through the wide view with its widest margins.
    for (i32 line : {0, 80, 159}) render_guarded_wide_row(s, line, 168, 168, 0);
}

TEST_F(PpuTest, WideRowsWithHostileProviders) {
    Scene s = saturated();
    for (u32 n = 0; n < 4; ++n) s.reg16(0x08 + 2 * n, static_cast<u16>(0xFF8F | n));
    for (u32 i = 0; i < 128; ++i)
        s.obj(i, static_cast<u16>(0x2000 | (i % 3) << 14 | i), static_cast<u16>((i * 5) | 3 << 14), 0x3FF);
    s.dispcnt = 0xFF40;  // mode 0, every layer, objects, every window
    g_ws_authored_margin_layers = 1;
    g_ws_tilemap_provider = [](uint32_t, int32_t, int32_t, uint16_t* entry) {
        *entry = 0xFFFF;
        return 1;
    };
    g_ws_bg_xy_provider = [](uint32_t bg, int32_t x, int32_t, int32_t* xo, int32_t* yo) {
        *xo = (x & 1) ? INT_MIN : INT_MAX;
        *yo = (bg & 1) ? INT_MIN : INT_MAX;
        return (x % 3 == 0) ? 0 : 1;
    };
    g_ws_bg_xy_provider_layers = 0x5;
    g_ws_bg_x_provider = [](uint32_t, uint32_t column, int32_t, int32_t* x) {
        *x = (column & 1) ? INT_MIN : INT_MAX - 1;
        return 1;
    };
    g_ws_obj_attr_x_provider = [](uint32_t index, uint16_t, uint16_t, uint16_t, int32_t* x) {
        *x = (index & 1) ? INT_MIN : INT_MAX;
        return static_cast<int>(index & 2);
    };
    g_ws_obj_x_provider = [](uint32_t, int32_t* x) {
        *x = -200;
        return 1;
    };
    static MarginObjectPixel pixels[576];
    for (auto& p : pixels) p = {0x1234, 1, 0xFF};
    g_ws_obj_margin_provider = [](int32_t line, int32_t* start, int32_t* count) -> const MarginObjectPixel* {
        *start = (line & 1) ? -576 : 0;
        *count = 576;
        return pixels;
    };
    for (i32 line : {-352, -1, 0, 77, 159, 160, 511}) render_guarded_wide_row(s, line, 168, 168, 352);
    for (i32 line : {-5, 0, 100}) render_guarded_wide_row(s, line, 0, 17, 5);

    // Geometries that do not fit the limits write nothing.
    GuardedFrame f(16);
    gba::render_scanline_wide(f.data(), 0, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data(),
                              239, 0, 0);
    gba::render_scanline_wide(f.data(), 0, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data(),
                              577, 0, 0);
    gba::render_scanline_wide(f.data(), 0, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data(),
                              500, 200, 0);
    gba::render_scanline_wide(f.data(), -1, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data(),
                              240, 0, 0);
    EXPECT_TRUE(f.canaries_intact());
    EXPECT_EQ(f.bytes[kGuard], kCanary);
}

TEST_F(PpuTest, HostileHookStructures) {
    Scene s = saturated();
    s.reg16(0x08, 0x1F8F);
    for (u32 i = 0; i < 128; ++i)
        s.obj(i, static_cast<u16>(i | (i % 3) << 14), static_cast<u16>(i * 2 | 3 << 14), 0x3FF);
    s.dispcnt = 0x1140;
    // Overlays whose sizes would reach past their arrays are refused; a valid
    // one at the edges stays inside its 64 x 64 arrays and the row.
    std::vector<u16> colors(64 * 64, 0x7FFF);
    std::vector<u8> alpha(64 * 64, 16);
    GbaForeignScreenOverlay o{1, colors.data(), alpha.data(), 200, 150, 64, 64, 64, 0, 0};
    fp::set_screen_overlay(&o);
    for (u32 y : {150u, 159u}) render_guarded_row(s, y);
    o.x = -63;
    o.y = -60;
    for (u32 y : {0u, 3u}) render_guarded_row(s, y);
    for (auto spoil : {+[](GbaForeignScreenOverlay& v) {
                           v.stride = 80;
                           v.width = 80;
                       },
                       +[](GbaForeignScreenOverlay& v) { v.height = 200; },
                       +[](GbaForeignScreenOverlay& v) {
                           v.version = 0;
                           v.stride = 2000;
                       }}) {
        GbaForeignScreenOverlay bad = o;
        spoil(bad);
        EXPECT_FALSE(gba::valid_foreign_screen_overlay(&bad));
    }
    // A focus transform with a capture rectangle at the screen's far corner and
    // extreme targets, and one refused for its radius.
    GbaForeignObjFocusTransform t = focus_at(239, 159, 160, INT16_MIN, INT16_MAX, 0);
    t.radius_x = 240;
    set_capture(t, 1, {63, 63, 1, 1}, {239, 159, 1, 1});
    ASSERT_TRUE(gba::valid_foreign_obj_focus(&t));
    fp::set_obj_focus(&t);
    std::vector<u16> picture(240 * 160, 0x1234);
    fp::set_background(picture.data());
    for (u32 y : {0u, 80u, 159u}) render_guarded_row(s, y);
    t.radius_x = 241;
    EXPECT_FALSE(gba::valid_foreign_obj_focus(&t));
    for (u32 y : {0u, 159u}) render_guarded_row(s, y);
}

TEST_F(PpuTest, WholeFramesStayInsideTheirGeometry) {
    Scene s = saturated();
    s.dispcnt = 0x1F40;
    gba::GbaPpu ppu;
    for (auto [l, r, t, b] :
         {std::tuple{0u, 0u, 0u, 0u}, std::tuple{168u, 168u, 352u, 352u}, std::tuple{3u, 0u, 0u, 1u}}) {
        ppu.set_view_margins(l, r, t, b);
        GuardedFrame f(ppu.frame_bytes());
        ppu.render(f.data(), s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
        EXPECT_TRUE(f.canaries_intact()) << l << " " << t;
        for (u32 y = 0; y < 160; ++y)
            ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
    }
}

}  // namespace
}  // namespace ppu_test
