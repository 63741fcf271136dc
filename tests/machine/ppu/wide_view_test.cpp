// The wide view: margins, pillarbox, providers and margin objects.

#include "ppu_fixture.h"
#include "scene_model.h"

namespace ppu_test {
namespace {

// A wide frame's pixel by screen coordinates.
struct WideFrame {
    std::vector<u8> rgb;
    u32 w, left, top;
    u32 at(i32 x, i32 y) const {
        return rgb_at(rgb, w, static_cast<u32>(x + static_cast<i32>(left)),
                      static_cast<u32>(y + static_cast<i32>(top)));
    }
};
WideFrame render_wide(const Scene& s, u32 l, u32 r, u32 t, u32 b) {
    return {s.render_wide(l, r, t, b), 240 + l + r, l, t};
}

void expect_wide(const std::string& name, const Scene& s, u32 l, u32 r, u32 t, u32 b,
                 const std::function<u16(i32, i32)>& expected) {
    const u32 w = 240 + l + r, h = 160 + t + b;
    const std::string diff = compare_frames(
        name, s.render_wide(l, r, t, b),
        picture(w, h,
                [&](i32 c, i32 row) { return expected(c - static_cast<i32>(l), row - static_cast<i32>(t)); }),
        w, h);
    EXPECT_TRUE(diff.empty()) << name << ": " << diff;
}

// BG0: a 256 x 256 map of "F" tiles, scrolled; two sprites beyond the edges.
struct MarginScene {
    Scene s;
    TextDef bg0{
        0, 1, 0, 16, false, 256, 256, 13, 7, [](u32 tx, u32 ty) {
            return static_cast<u16>((1 + (tx + 2 * ty) % 6) | ((tx % 3 == 0) ? 0x400 : 0) | ((ty % 4) << 12));
        }};
    ObjDef right, left;
    MarginScene() {
        fill_palettes(s);
        bg0.install(s);
        s.hide_all_objects();
        right = regular_obj(0, 250, 30, 1, 6, 1, 0);
        left = regular_obj(1, 500 - 512, 60, 1, 7, 2, 4);  // 9-bit x 500
        right.install(s, true);
        left.install(s, true);
        s.dispcnt = 0x1140;
    }
    std::optional<u16> sprite(i32 x, i32 y) const {
        for (const ObjDef* o : {&right, &left})
            if (u32 t = o->texel_at(x, y)) return o->color_of(s, t);
        return std::nullopt;
    }
    u16 background(i32 x, i32 y) const {
        if (auto c = bg0.at(s, x, y)) return *c;
        return s.bg_palette(0);
    }
    u16 expected(i32 x, i32 y) const {
        if (auto c = sprite(x, y)) return *c;
        return background(x, y);
    }
};

TEST_F(PpuTest, GoldenWideMarginsWithoutHooks) {
    MarginScene m;
    expect_wide("wide_40_40", m.s, 40, 40, 0, 0, [&](i32 x, i32 y) { return m.expected(x, y); });
}

TEST_F(PpuTest, GoldenWidePillarbox) {
    MarginScene m;
    g_ws_pillarbox = 1;
    auto margin = [](i32 x) { return x < 0 || x >= 240; };
    expect_wide("wide_pillarbox", m.s, 40, 40, 8, 8, [&](i32 x, i32 y) -> u16 {
        if (y < 0 || y >= 160 || margin(x)) return 0;
        return m.expected(x, y);
    });
    // Objects only: the side margins stay (margin lines are black all the same).
    m.s.dispcnt = 0x1040;
    expect_wide("wide_pillarbox_objects_only", m.s, 40, 40, 8, 8, [&](i32 x, i32 y) -> u16 {
        if (y < 0 || y >= 160) return 0;
        if (auto c = m.sprite(x, y)) return *c;
        return m.s.bg_palette(0);
    });
    g_ws_pillarbox = 0;
    g_ws_pillarbox_right = 1;
    m.s.dispcnt = 0x1140;
    const WideFrame f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(250, 35), 0u);
    EXPECT_EQ(f.at(-10, 5), rgb_of(m.expected(-10, 5)));
}

// Authored margins: the tile-map provider supplies the left margin, keeps the
// VRAM map on the right and fills the margin lines above and below; the margin
// object provider draws a strip of object pixels in the left margin.
int g_tilemap_calls = 0;
int tilemap_provider(uint32_t bg, int32_t x, int32_t y, uint16_t* entry) {
    ++g_tilemap_calls;
    if (bg != 0) return 0;
    if (x < 0) {
        *entry = static_cast<u16>(5 | 3 << 12 | ((y / 8) & 1) << 11);
        return 1;
    }
    if (x >= 240) return 2;
    *entry = static_cast<u16>(6 | 9 << 12);  // native columns of margin lines
    return 1;
}
MarginObjectPixel g_strip[20];
const MarginObjectPixel* margin_objects(int32_t line, int32_t* start, int32_t* count) {
    if (line % 10 == 9) return nullptr;
    *start = -30;
    *count = 20;
    return g_strip;
}

TEST_F(PpuTest, GoldenWideProvidersAndMarginObjects) {
    MarginScene m;
    for (u32 i = 0; i < 20; ++i)
        g_strip[i] = {static_cast<u16>(i == 7 ? 0x8000 : bgr(31, i, 0)), static_cast<u8>(i == 8 ? 4 : 0), 0};
    g_ws_tilemap_provider = tilemap_provider;
    g_ws_authored_margin_layers = 1;
    g_ws_obj_margin_provider = margin_objects;
    const TextDef& l = m.bg0;
    expect_wide("wide_providers", m.s, 40, 40, 16, 16, [&](i32 x, i32 y) -> u16 {
        const bool native = x >= 0 && x < 240 && y >= 0 && y < 160;
        if (x >= -30 && x < -10 && y % 10 != 9) {  // the provider's own test
            const u32 i = static_cast<u32>(x + 30);
            if (i != 7 && i != 8) return g_strip[i].color;
        }
        if (native) return m.expected(x, y);
        if (y >= 0 && y < 160)
            if (auto c = m.sprite(x, y)) return *c;
        const u32 u = static_cast<u32>(mod(x + 13, 256)), v = static_cast<u32>(mod(y + 7, 256));
        std::optional<u16> c;
        if (x < 0)
            c = l.from_entry(m.s, static_cast<u16>(5 | 3 << 12 | ((y / 8) & 1) << 11), u % 8, v % 8);
        else if (x >= 240)
            c = l.at(m.s, x, y);
        else
            c = l.from_entry(m.s, static_cast<u16>(6 | 9 << 12), u % 8, v % 8);
        return c ? *c : m.s.bg_palette(0);
    });
}

TEST_F(PpuTest, WideRowGateAndForcedBlank) {
    MarginScene m;
    m.s.dispcnt |= 0x80;
    const WideFrame f = render_wide(m.s, 16, 16, 4, 4);
    EXPECT_EQ(f.at(5, -1), 0u);          // margin line: black even in forced blank
    EXPECT_EQ(f.at(-16, 0), 0xFFFFFFu);  // native line: white across the margins
    EXPECT_EQ(f.at(255, 159), 0xFFFFFFu);
    EXPECT_EQ(f.at(5, 160), 0u);
    // Margin lines are drawn only with authored content, a tile-map provider
    // and no pillarbox.
    g_ws_tilemap_provider = tilemap_provider;
    g_ws_authored_margin_layers = 1;
    EXPECT_EQ(render_wide(m.s, 16, 16, 4, 4).at(5, -1), 0xFFFFFFu);
    g_ws_pillarbox = 1;
    EXPECT_EQ(render_wide(m.s, 16, 16, 4, 4).at(5, -1), 0u);
}

int answer_zero(uint32_t, int32_t, int32_t, uint16_t*) {
    return 0;
}
int answer_two(uint32_t, int32_t, int32_t, uint16_t*) {
    return 2;
}

TEST_F(PpuTest, WideTilemapProviderAnswers) {
    MarginScene m;
    const std::vector<u8> plain = m.s.render_wide(40, 40, 0, 0);
    g_ws_tilemap_provider = answer_two;
    EXPECT_EQ(m.s.render_wide(40, 40, 0, 0), plain);
    g_ws_tilemap_provider = answer_zero;
    const WideFrame f = render_wide(m.s, 40, 40, 0, 0);
    for (i32 x : {-40, -1, 240, 279}) EXPECT_EQ(f.at(x, 3), rgb_of(m.s.bg_palette(0))) << x;
    EXPECT_EQ(f.at(0, 3), rgb_of(m.expected(0, 3)));
    EXPECT_EQ(f.at(250, 35), rgb_of(m.sprite(250, 35).value()));  // objects are not map pixels
}

TEST_F(PpuTest, WideMarginsFollowUniformWindows) {
    MarginScene m;
    g_ws_tilemap_provider = answer_two;
    m.s.reg16(0x40, 0x00F0);  // WIN0 across the whole native width
    m.s.reg16(0x44, 0x00A0);
    m.s.reg16(0x48, 0x0010);  // inside: objects only
    m.s.reg16(0x4A, 0x0001);  // outside: BG0
    m.s.dispcnt |= 0x2000;
    WideFrame f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(-5, 3), rgb_of(m.s.bg_palette(0)));  // WIN0's mask: no BG0
    EXPECT_EQ(f.at(250, 35), rgb_of(m.sprite(250, 35).value()));
    m.s.reg16(0x40, 0x0078);  // WIN0 over 0..119 only: the margins go black
    f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(-5, 3), 0u);
    EXPECT_EQ(f.at(250, 35), 0u);
    EXPECT_EQ(f.at(130, 3), rgb_of(m.expected(130, 3)));
    // Without a tile-map provider the margins simply take WINOUT.
    g_ws_tilemap_provider = nullptr;
    f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(-5, 3), rgb_of(m.expected(-5, 3)));
}

TEST_F(PpuTest, WideAffineLayerAndMarginLines) {
    Scene s;
    fill_palettes(s);
    s.hide_all_objects();
    AffineDef bg2{2, 0, 0, 16, 256, false, 0x100, 0, 0, 0x100, 0, 0, [](u32 mx, u32 my) {
                      return static_cast<u8>(1 + (mx + my) % 4);
                  }};
    bg2.install(s);
    TextDef bg0{0, 1, 1, 20, false, 256, 256, 0, 0, [](u32, u32) { return static_cast<u16>(2 | 4 << 12); }};
    bg0.install(s);
    s.dispcnt = 0x0501;  // mode 1: affine BG2 and text BG0
    g_ws_tilemap_provider = answer_two;
    g_ws_authored_margin_layers = 1;
    const WideFrame f = render_wide(s, 40, 40, 4, 4);
    write_png("wide_affine_mode1", f.rgb, f.w, 168);
    auto expect_at = [&](i32 x, i32 y) -> u16 {
        if (y >= 0 && y < 160)
            if (auto c = bg2.at(s, x, y)) return *c;
        if (auto c = bg0.at(s, x, y)) return *c;
        return s.bg_palette(0);
    };
    for (i32 y : {-4, -1, 0, 80, 159, 160, 163})
        for (i32 x : {-40, -1, 0, 100, 239, 240, 255, 256, 279})
            EXPECT_EQ(f.at(x, y), rgb_of(expect_at(x, y))) << x << "," << y;
    // With wraparound the layer repeats across both margins.
    s.reg16(0x0C, static_cast<u16>(s.reg(0x0C) | 0x2000));
    bg2.wrap = true;
    const WideFrame g = render_wide(s, 40, 40, 4, 4);
    for (i32 x : {-40, -1, 256, 279}) EXPECT_EQ(g.at(x, 20), rgb_of(expect_at(x, 20))) << x;
    // Mode 2 draws nothing but the backdrop on margin lines.
    s.dispcnt = 0x0402;
    EXPECT_EQ(render_wide(s, 40, 40, 4, 4).at(10, -2), rgb_of(s.bg_palette(0)));
}

TEST_F(PpuTest, WideObjectClipAndPositionProviders) {
    MarginScene m;
    g_ws_obj_native_clip = 1;
    EXPECT_EQ(render_wide(m.s, 40, 40, 0, 0).at(250, 35), rgb_of(m.background(250, 35)));
    g_ws_obj_native_clip = 0;
    // A provided x is used as it stands, even far outside 9 bits.
    g_ws_obj_x_provider = [](uint32_t x9, int32_t* x) {
        if (x9 != 250) return 0;
        *x = -35;
        return 1;
    };
    WideFrame f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(-35, 30), rgb_of(m.right.color_of(m.s, m.right.texel_at(250, 30))));
    EXPECT_EQ(f.at(250, 30), rgb_of(m.background(250, 30)));
    // The attribute provider is asked first; an answer of 0 falls through.
    g_ws_obj_attr_x_provider = [](uint32_t index, uint16_t, uint16_t, uint16_t, int32_t* x) {
        if (index != 0) return 0;
        *x = 2000000000;  // nowhere
        return 1;
    };
    f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(-35, 30), rgb_of(m.background(-35, 30)));
    EXPECT_EQ(f.at(-12, 60), rgb_of(m.sprite(-12, 60).value()));
}

int g_margin_start = 0, g_margin_count = 0;
const MarginObjectPixel* margin_answer(int32_t, int32_t* start, int32_t* count) {
    *start = g_margin_start;
    *count = g_margin_count;
    return g_strip;
}

TEST_F(PpuTest, WideMarginObjectAnswersOutOfRangeDrawNothing) {
    MarginScene m;
    for (auto& p : g_strip) p = {kBlue, 0, 3};
    g_ws_obj_margin_provider = margin_answer;
    const std::vector<u8> plain = m.s.render_wide(40, 40, 0, 0);
    for (auto [start, count] : {std::pair{-30, 0}, std::pair{-30, 577}, std::pair{-577, 5}, std::pair{577, 5},
                                std::pair{-30, -1}}) {
        g_margin_start = start;
        g_margin_count = count;
        EXPECT_EQ(m.s.render_wide(40, 40, 0, 0), plain) << start << " " << count;
    }
    g_margin_start = 236;
    g_margin_count = 8;  // x 236..243: only 240..243 lie in the margin
    const WideFrame f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(239, 3), rgb_of(m.expected(239, 3)));
    EXPECT_EQ(f.at(240, 3), rgb_of(kBlue));
    EXPECT_EQ(f.at(243, 3), rgb_of(kBlue));
    EXPECT_EQ(f.at(244, 3), rgb_of(m.expected(244, 3)));
    g_ws_pillarbox = 1;  // the pillarbox switches them off
    m.s.dispcnt = 0x1040;
    EXPECT_EQ(render_wide(m.s, 40, 40, 0, 0).at(240, 3), rgb_of(m.s.bg_palette(0)));
}

TEST_F(PpuTest, WideBackgroundRemapping) {
    MarginScene m;
    // x provider: every margin column of BG0 repeats native column 5;
    // negative answers blank native columns 100..109.
    g_ws_bg_x_provider = [](uint32_t, uint32_t column, int32_t, int32_t* x) {
        if (*x >= 100 && *x < 110) return -1;
        if (column < 40 || column >= 280) {
            *x = 5;
            return 1;
        }
        return 0;
    };
    g_ws_bg_x_provider_layers = 0x1;
    WideFrame f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(-20, 3), rgb_of(m.expected(5, 3)));
    EXPECT_EQ(f.at(270, 3), rgb_of(m.expected(5, 3)));
    EXPECT_EQ(f.at(105, 3), rgb_of(m.s.bg_palette(0)));
    g_ws_bg_x_provider_layers = 0x2;  // not asked for BG0
    EXPECT_EQ(render_wide(m.s, 40, 40, 0, 0).at(-20, 3), rgb_of(m.expected(-20, 3)));

    // xy provider, asked first: the left margin shows the map 100 lines down;
    // a remapped native position obeys the window there (WIN0 drops BG0 on
    // lines 100..109 at columns 0..9).
    g_ws_bg_x_provider = nullptr;
    g_ws_bg_xy_provider = [](uint32_t, int32_t x, int32_t line, int32_t* x_out, int32_t* y_out) {
        if (x >= 0) return 0;
        *x_out = x + 40;
        *y_out = line + 100;
        return 1;
    };
    m.s.reg16(0x40, 0x000A);
    m.s.reg16(0x44, 100 << 8 | 110);
    m.s.reg16(0x48, 0x0010);
    m.s.reg16(0x4A, 0x0011);
    m.s.dispcnt |= 0x2000;
    f = render_wide(m.s, 40, 40, 0, 0);
    EXPECT_EQ(f.at(-20, 50), rgb_of(m.background(20, 150)));
    EXPECT_EQ(f.at(-35, 5), rgb_of(m.s.bg_palette(0)));  // new (5, 105) lies in WIN0
    EXPECT_EQ(f.at(-25, 5), rgb_of(m.background(15, 105)));
}

int filter_on(uint32_t, int32_t, uint8_t, int32_t) {
    return 1;
}

TEST_F(PpuTest, WideAffineBilinearFilter) {
    Scene s;
    s.hide_all_objects();
    s.bg_color(1, bgr(0, 0, 0));
    s.bg_color(2, bgr(31, 10, 4));
    // One tile: texel columns alternate colours 1 and 2.
    s.tile8(0, 0, [](u32 c, u32) { return 1 + c % 2; });
    s.reg16(0x0C, 0x2000 | 8 << 8);  // 128 x 128, wrap, map at 0x4000 (all tile 0)
    s.reg16(0x20, 0x80);             // half a texel per column
    s.reg16(0x26, 0x100);
    s.dispcnt = 0x0401;
    const WideFrame plain = render_wide(s, 8, 8, 0, 0);
    g_ws_affine_filter_provider = filter_on;
    EXPECT_EQ(render_wide(s, 8, 8, 0, 0).rgb, plain.rgb);  // not enabled
    g_ws_affine_filter_enabled = 1;
    const WideFrame f = render_wide(s, 8, 8, 0, 0);
    // Column 0: X = 0, fx = 0 -> texel 0 unchanged. Column 1: fx = 128 -> the
    // mean of colours 1 and 2, rounded: ((128 * 256) * (a + b) + 0x8000) >> 16.
    EXPECT_EQ(f.at(0, 0), plain.at(0, 0));
    EXPECT_EQ(f.at(1, 0), rgb_of(bgr(16, 5, 2)));
    EXPECT_EQ(f.at(3, 0), rgb_of(bgr(16, 5, 2)));
}

}  // namespace
}  // namespace ppu_test
