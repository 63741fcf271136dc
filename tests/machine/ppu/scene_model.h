/*
 * Lets tests predict pixel colours by calculation and compare them with a rendered picture. The
 * pattern functions tex4, tex8 and obj_tex feed both install(), which fills video memory, and at()
 * or texel_at(), which answer without reading that memory back. The answers take only palette
 * colours from the scene, so these must be set before asking, and a definition changed after
 * install() must be installed again. DISPCNT is left to the test, as is combining layers by
 * priority and window; the ref_ functions then supply the blended colours.
 */
#pragma once
// Test-side definitions of layers and objects: each writes itself into a Scene
// by the hardware's memory layout and answers, from its own definition, which
// colour it shows at a screen pixel. The expected pictures of the golden tests
// are built from these answers, never from the renderer.

#include <algorithm>
#include <optional>

#include "ppu_scene.h"

namespace ppu_test {

// Rounds towards minus infinity for positive b, where plain division rounds towards zero: -1 / 256
// gives -1 here, not 0. Without this, points just left of or above a layer would land on its first
// texel.
inline i32 floor_div(i32 a, i32 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// The second addition brings a negative remainder back into 0..m-1, so -3 in a 256-pixel map
// becomes 253.
inline i32 mod(i32 a, i32 m) {
    return ((a % m) + m) % m;
}

struct TextDef {
    u32 n = 0, priority = 0, char_block = 0, screen_block = 0;
    bool c256 = false;
    u32 map_w = 256, map_h = 256;
    u32 hofs = 0, vofs = 0;
    std::function<u16(u32 tx, u32 ty)> cell;  // map entry of map tile (tx, ty)

    // Values are not masked: a priority or character block above 3 would spill into the
    // neighbouring bits. Map sides are 256 or 512.
    u16 cnt() const {
        return static_cast<u16>(priority | char_block << 2 | (c256 ? 0x80 : 0) | screen_block << 8 |
                                (map_w == 512 ? 0x4000 : 0) | (map_h == 512 ? 0x8000 : 0));
    }
    // Map, the tiles it names, BGxCNT and the offsets.
    void install(Scene& s) const {
        // A tile named by several cells is simply rewritten with the same texels. The tiles must
        // not reach into the map's own screen block, since at() answers from cell() and would not
        // notice overwritten entries.
        for (u32 ty = 0; ty < map_h / 8; ++ty)
            for (u32 tx = 0; tx < map_w / 8; ++tx) {
                const u16 e = cell(tx, ty);
                s.text_entry(screen_block * 0x800, map_w, tx, ty, e);
                const u32 tile = e & 0x3FF;
                if (c256)
                    s.tile8(char_block * 0x4000, tile, [tile](u32 c, u32 r) { return tex8(tile, c, r); });
                else
                    s.tile4(char_block * 0x4000, tile, [tile](u32 c, u32 r) { return tex4(tile, c, r); });
            }
        s.reg16(0x08 + 2 * n, cnt());
        s.reg16(0x10 + 4 * n, static_cast<u16>(hofs));
        s.reg16(0x12 + 4 * n, static_cast<u16>(vofs));
    }
    std::optional<u16> at(const Scene& s, i32 x, i32 y) const {
        const u32 u = static_cast<u32>(mod(x + static_cast<i32>(hofs), static_cast<i32>(map_w)));
        const u32 v = static_cast<u32>(mod(y + static_cast<i32>(vofs), static_cast<i32>(map_h)));
        return from_entry(s, cell(u / 8, v / 8), u % 8, v % 8);
    }
    std::optional<u16> from_entry(const Scene& s, u16 e, u32 c, u32 r) const {
        // Flips mirror the position inside the tile before the texel lookup, so with bit 10 set
        // column 1 shows texel column 6.
        if (e & 0x400) c = 7 - c;
        if (e & 0x800) r = 7 - r;
        const u32 tile = e & 0x3FF;
        const u32 t = c256 ? tex8(tile, c, r) : tex4(tile, c, r);
        // Transparency is decided before the bank is added; otherwise texel 0 of bank 2 would pass
        // as palette colour 32.
        if (t == 0) return std::nullopt;
        return s.bg_palette(c256 ? t : (e >> 12) * 16 + t);
    }
};

struct AffineDef {
    u32 n = 2, priority = 0, char_block = 0, screen_block = 0;
    u32 size = 256;
    bool wrap = false;
    // Matrix and reference values have 8 fractional bits, so 256 is one texel per pixel.
    i32 pa = 256, pb = 0, pc = 0, pd = 256;
    i32 x0 = 0, y0 = 0;  // BGxX, BGxY
    std::function<u8(u32 mx, u32 my)> map;

    void install(Scene& s) const {
        const u32 tiles = size / 8;
        for (u32 my = 0; my < tiles; ++my)
            for (u32 mx = 0; mx < tiles; ++mx) {
                const u8 tile = map(mx, my);
                s.vram[screen_block * 0x800 + my * tiles + mx] = tile;
                s.tile8(char_block * 0x4000, tile, [tile](u32 c, u32 r) { return tex8(tile, c, r); });
            }
        const u32 size_bits = size == 128 ? 0 : size == 256 ? 1 : size == 512 ? 2 : 3;
        s.reg16(0x08 + 2 * n, static_cast<u16>(priority | char_block << 2 | screen_block << 8 |
                                               (wrap ? 0x2000 : 0) | size_bits << 14));
        const u32 p = n == 2 ? 0x20 : 0x30;
        s.reg16(p, static_cast<u16>(pa));
        s.reg16(p + 2, static_cast<u16>(pb));
        s.reg16(p + 4, static_cast<u16>(pc));
        s.reg16(p + 6, static_cast<u16>(pd));
        // The reference point registers hold 28-bit signed values, so a negative one keeps only
        // its low 28 bits: -256 is written as 0x0FFFFF00.
        s.reg32(p + 8, static_cast<u32>(x0) & 0x0FFFFFFF);
        s.reg32(p + 12, static_cast<u32>(y0) & 0x0FFFFFFF);
    }
    // Screen (x, y) samples layer point (x0 + x PA + y PB, y0 + x PC + y PD).
    std::optional<u16> at(const Scene& s, i32 x, i32 y) const {
        // With x0 = -1 and the identity matrix, screen column 0 samples texel -1: column 255 of a
        // wrapping 256 layer, transparent without wrap.
        i32 tx = floor_div(x0 + x * pa + y * pb, 256), ty = floor_div(y0 + x * pc + y * pd, 256);
        const i32 sz = static_cast<i32>(size);
        if (wrap) {
            tx = mod(tx, sz);
            ty = mod(ty, sz);
        } else if (tx < 0 || ty < 0 || tx >= sz || ty >= sz) {
            return std::nullopt;
        }
        const u32 tile = map(static_cast<u32>(tx) / 8, static_cast<u32>(ty) / 8);
        const u32 t = tex8(tile, static_cast<u32>(tx) % 8, static_cast<u32>(ty) % 8);
        if (t == 0) return std::nullopt;
        return s.bg_palette(t);
    }
};

struct ObjDef {
    u32 index = 0;
    // texel_at() uses these unfolded. An object 8 lines above the screen needs y = -8, which
    // install() stores as 248; giving 248 here would make texel_at() miss it.
    i32 x = 0, y = 0;  // top-left corner on screen (folded as the attributes store it)
    u32 shape = 0, size = 0;
    bool c256 = false;
    u32 bank = 0, priority = 0;
    u32 tile = 0;  // first tile unit
    u32 picture = 0;
    bool hflip = false, vflip = false;
    u32 mode = 0;  // 0 normal, 1 semi-transparent, 2 OBJ window
    bool affine = false, double_size = false;
    u32 group = 0;
    i32 pa = 256, pb = 0, pc = 0, pd = 256;

    i32 w() const {
        static const i32 kW[3][4] = {{8, 16, 32, 64}, {16, 32, 32, 64}, {8, 8, 16, 32}};
        return kW[shape][size];
    }
    i32 h() const {
        static const i32 kH[3][4] = {{8, 16, 32, 64}, {8, 8, 16, 32}, {16, 32, 32, 64}};
        return kH[shape][size];
    }
    // Writes the attributes (and affine group) and, in the given mapping, the
    // picture's texels.
    void install(Scene& s, bool map_1d) const {
        const u16 a0 = static_cast<u16>((y & 0xFF) | (affine ? 0x100 : 0) | (double_size ? 0x200 : 0) |
                                        mode << 10 | (c256 ? 0x2000 : 0) | shape << 14);
        // Bits 9 to 13 hold the matrix group for an affine object, and the flips share that space,
        // so hflip and vflip have no effect when affine is set.
        const u16 a1 = static_cast<u16>(
            (x & 0x1FF) | (affine ? group << 9 : (hflip ? 0x1000 : 0) | (vflip ? 0x2000 : 0)) | size << 14);
        const u16 a2 = static_cast<u16>(tile | priority << 10 | bank << 12);
        s.obj(index, a0, a1, a2);
        if (affine) s.obj_affine(group, pa, pb, pc, pd);
        const u32 k = c256 ? 2 : 1;
        for (i32 r = 0; r < h(); ++r)
            for (i32 c = 0; c < w(); ++c) {
                // Units are 32 bytes, so a 256-colour tile takes two. For a 16 x 16 object of that
                // depth at tile 0, pixel (8, 8) is in unit 2 * (1 * 2 + 1) = 6 in 1D mapping, and
                // in unit 32 + 2 = 34 in 2D, where rows are 32 units apart at either depth.
                const u32 unit = map_1d ? tile + k * (static_cast<u32>(r / 8) * static_cast<u32>(w() / 8) +
                                                      static_cast<u32>(c / 8))
                                        : tile + static_cast<u32>(r / 8) * 32 + static_cast<u32>(c / 8) * k;
                const u32 t = obj_tex(picture, static_cast<u32>(c), static_cast<u32>(r),
                                      static_cast<u32>(w()), static_cast<u32>(h()), c256);
                if (c256) {
                    s.vram[0x10000 + unit * 32 + static_cast<u32>(r % 8) * 8 + static_cast<u32>(c % 8)] =
                        static_cast<u8>(t);
                } else {
                    // Two texels share a byte, the even column in the low half, so each write must
                    // keep the other half.
                    u8& b = s.vram[0x10000 + unit * 32 + static_cast<u32>(r % 8) * 4 +
                                   static_cast<u32>(c % 8) / 2];
                    b = static_cast<u8>((c & 1) ? (b & 0x0F) | t << 4 : (b & 0xF0) | t);
                }
            }
    }
    // The object's texel at screen (sx, sy), or 0 (transparent / not covered).
    u32 texel_at(i32 sx, i32 sy) const {
        const i32 bw = double_size ? 2 * w() : w(), bh = double_size ? 2 * h() : h();
        const i32 j = sx - x, row = sy - y;
        if (j < 0 || row < 0 || j >= (affine ? bw : w()) || row >= (affine ? bh : h())) return 0;
        i32 c, r;
        if (affine) {
            // The matrix turns about the centre of the box, which maps to the centre of the
            // picture. For a 16 x 16 object in a 32 x 32 box at identity, j = 8 gives ix = -8 and
            // c = 0, while j = 7 gives -1 and is transparent.
            const i32 ix = j - bw / 2, iy = row - bh / 2;
            c = floor_div(pa * ix + pb * iy, 256) + w() / 2;
            r = floor_div(pc * ix + pd * iy, 256) + h() / 2;
            if (c < 0 || r < 0 || c >= w() || r >= h()) return 0;
        } else {
            c = hflip ? w() - 1 - j : j;
            r = vflip ? h() - 1 - row : row;
        }
        return obj_tex(picture, static_cast<u32>(c), static_cast<u32>(r), static_cast<u32>(w()),
                       static_cast<u32>(h()), c256);
    }
    // Expects a nonzero texel; callers must treat 0 as transparent first.
    u16 color_of(const Scene& s, u32 t) const { return s.obj_palette(c256 ? t : bank * 16 + t); }
};

// A square or rectangular 16-colour regular object (shape 0) in the common
// test layout.
inline ObjDef regular_obj(u32 index, i32 x, i32 y, u32 size, u32 bank, u32 picture, u32 tile, u32 mode = 0) {
    ObjDef o;
    o.index = index;
    o.x = x;
    o.y = y;
    o.size = size;
    o.bank = bank;
    o.picture = picture;
    o.tile = tile;
    o.mode = mode;
    return o;
}

// Independent statement of the colour effects on BGR555 words (green is a
// 6-bit channel with bit 15 as its low bit).
inline u16 effect(u16 t, u16 s, const std::function<u32(u32 tc, u32 sc, u32 max)>& f) {
    // Green is computed at 6 bits and halved only after f, so its rounding happens at the finer
    // scale.
    const u32 tr = t & 31, tg = ((t >> 5) & 31) * 2 + (t >> 15), tb = (t >> 10) & 31;
    const u32 sr = s & 31, sg = ((s >> 5) & 31) * 2 + (s >> 15), sb = (s >> 10) & 31;
    return bgr(f(tr, sr, 31), f(tg, sg, 63) / 2, f(tb, sb, 31));
}
// Rounds to nearest, then clamps: 20 and 6 at 8/8 give (160 + 48 + 8) / 16 = 13. The weights are
// used as given, without a limit of 16.
inline u16 ref_alpha(u16 t, u16 s, u32 eva, u32 evb) {
    return effect(t, s, [&](u32 a, u32 b, u32 max) { return std::min((a * eva + b * evb + 8) / 16, max); });
}
// evy must be at most 16, where every channel reaches its maximum; more would overshoot it.
inline u16 ref_brighten(u16 t, u32 evy) {
    return effect(t, 0, [&](u32 a, u32, u32 max) { return a + ((max - a) * evy + 8) / 16; });
}
// Adding 7 instead of 8 makes an exact half round the loss down: 31 at evy 8 loses 255 / 16 = 15
// and stays at 16. Above 16 the unsigned subtraction could wrap, so callers must limit evy.
inline u16 ref_darken(u16 t, u32 evy) {
    return effect(t, 0, [&](u32 a, u32, u32) { return a - (a * evy + 7) / 16; });
}

}  // namespace ppu_test
