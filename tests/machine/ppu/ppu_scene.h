#pragma once
// Hand-built picture-processor scenes for the tests and the benchmark: raw I/O
// registers, VRAM, OAM and palette, plus helpers that place tiles, map
// entries and objects by their hardware layout. Expected pictures are worked
// out by the tests from the scene's own definition, never by the renderer.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "machine/ppu/gba_ppu.h"
#include "machine/ppu/ppu_types.h"
#include "machine/ppu/scanline.h"

namespace ppu_test {

using gba::i16;
using gba::i32;
using gba::i64;
using gba::u16;
using gba::u32;
using gba::u8;

struct Scene {
    std::vector<u8> io = std::vector<u8>(gba::kIoSize);
    std::vector<u8> vram = std::vector<u8>(gba::kVramSize);
    std::vector<u8> oam = std::vector<u8>(gba::kOamSize);
    std::vector<u8> pal = std::vector<u8>(gba::kPaletteSize);
    u16 dispcnt = 0;

    void reg16(u32 off, u16 v) {
        io[off] = static_cast<u8>(v);
        io[off + 1] = static_cast<u8>(v >> 8);
    }
    void reg32(u32 off, u32 v) {
        reg16(off, static_cast<u16>(v));
        reg16(off + 2, static_cast<u16>(v >> 16));
    }
    u16 reg(u32 off) const { return static_cast<u16>(io[off] | io[off + 1] << 8); }
    void vram16(u32 addr, u16 v) {
        vram[addr] = static_cast<u8>(v);
        vram[addr + 1] = static_cast<u8>(v >> 8);
    }
    void bg_color(u32 index, u16 c) {
        pal[2 * index] = static_cast<u8>(c);
        pal[2 * index + 1] = static_cast<u8>(c >> 8);
    }
    void obj_color(u32 index, u16 c) { bg_color(0x100 + index, c); }
    u16 bg_palette(u32 index) const { return static_cast<u16>(pal[2 * index] | pal[2 * index + 1] << 8); }
    u16 obj_palette(u32 index) const { return bg_palette(0x100 + index); }

    // A 16-colour tile (32 bytes) at base + tile * 32: texel(c, r) in 0..15.
    void tile4(u32 base, u32 tile, const std::function<u32(u32, u32)>& texel) {
        for (u32 r = 0; r < 8; ++r)
            for (u32 c = 0; c < 8; ++c) {
                u8& b = vram[base + tile * 32 + r * 4 + c / 2];
                const u32 t = texel(c, r) & 15;
                b = static_cast<u8>((c & 1) ? (b & 0x0F) | t << 4 : (b & 0xF0) | t);
            }
    }
    // A 256-colour tile (64 bytes) at base + tile * 64.
    void tile8(u32 base, u32 tile, const std::function<u32(u32, u32)>& texel) {
        for (u32 r = 0; r < 8; ++r)
            for (u32 c = 0; c < 8; ++c) vram[base + tile * 64 + r * 8 + c] = static_cast<u8>(texel(c, r));
    }
    // Text map entry for map tile (tx, ty) of a map `map_w` pixels wide: maps
    // are made of 32 x 32-entry screen blocks of 0x800 bytes.
    void text_entry(u32 screen_base, u32 map_w, u32 tx, u32 ty, u16 entry) {
        const u32 block = tx / 32 + (ty / 32) * (map_w / 256);
        vram16(screen_base + block * 0x800 + (ty % 32) * 64 + (tx % 32) * 2, entry);
    }
    void obj(u32 i, u16 a0, u16 a1, u16 a2) {
        for (u32 k = 0; k < 3; ++k) {
            const u16 v = k == 0 ? a0 : k == 1 ? a1 : a2;
            oam[8 * i + 2 * k] = static_cast<u8>(v);
            oam[8 * i + 2 * k + 1] = static_cast<u8>(v >> 8);
        }
    }
    void obj_affine(u32 group, i32 pa, i32 pb, i32 pc, i32 pd) {
        const i32 v[4] = {pa, pb, pc, pd};
        for (u32 k = 0; k < 4; ++k) {
            oam[32 * group + 8 * k + 6] = static_cast<u8>(v[k]);
            oam[32 * group + 8 * k + 7] = static_cast<u8>(v[k] >> 8);
        }
    }
    // Every OAM entry hidden (attribute 0 bit 9 without bit 8).
    void hide_all_objects() {
        for (u32 i = 0; i < 128; ++i) obj(i, 0x0200, 0, 0);
    }

    // Whole native frame (240 x 160 x 3) through the native renderer.
    std::vector<u8> render() const {
        std::vector<u8> out(gba::kNativeFrameBytes);
        for (u32 y = 0; y < gba::kScreenHeight; ++y)
            gba::render_scanline_internal(out.data(), y, dispcnt, io.data(), vram.data(), oam.data(),
                                          pal.data());
        return out;
    }
    // Whole frame of a wide view (GbaPpu::render with these margins).
    std::vector<u8> render_wide(u32 left, u32 right, u32 top, u32 bottom) const {
        gba::GbaPpu ppu;
        ppu.set_view_margins(left, right, top, bottom);
        std::vector<u8> out(ppu.frame_bytes());
        ppu.render(out.data(), dispcnt, io.data(), vram.data(), oam.data(), pal.data());
        return out;
    }
};

// BGR555 to RGB888 as the handheld's colour words widen: (c << 3) | (c >> 2).
inline void widen(u16 c, u8* out) {
    for (u32 k = 0; k < 3; ++k) {
        const u32 v = (c >> (5 * k)) & 31;
        out[k] = static_cast<u8>((v << 3) | (v >> 2));
    }
}
inline u16 bgr(u32 r, u32 g, u32 b) {
    return static_cast<u16>(r | g << 5 | b << 10);
}

// An RGB888 picture from a per-pixel BGR555 function.
inline std::vector<u8> picture(u32 w, u32 h, const std::function<u16(i32 x, i32 y)>& color) {
    std::vector<u8> out(std::size_t{w} * h * 3);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            widen(color(static_cast<i32>(x), static_cast<i32>(y)), &out[(std::size_t{y} * w + x) * 3]);
    return out;
}

// FNV-1a of a byte vector (stored hashes of frames verified by eye).
inline u32 fnv1a(const std::vector<u8>& bytes) {
    u32 h = 2166136261u;
    for (u8 b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// Tile texels by tile number, drawn so that a person can read the picture:
// a 16-colour tile is an "F" in one colour with a border along its right and
// bottom edges in another, transparent elsewhere; a 256-colour tile is an
// opaque diagonal gradient with a transparent "L" cut out. Neither has any
// symmetry, so flips and offsets show.
inline u32 tex4(u32 tile, u32 c, u32 r) {
    const bool f =
        (c == 1 && r >= 1 && r <= 6) || (r == 1 && c >= 1 && c <= 5) || (r == 3 && c >= 1 && c <= 4);
    if (f) return 1 + tile % 15;
    if (c == 7 || r == 7) return 15 - tile % 14;
    return 0;
}
inline u32 tex8(u32 tile, u32 c, u32 r) {
    const bool l = (c == 2 && r >= 1 && r <= 6) || (r == 6 && c >= 2 && c <= 5);
    return l ? 0 : 16 + (c + r + 5 * tile) % 200;
}

// Object pictures over the object's own w x h pixels: a one-pixel frame, an
// arrow pointing right and a square dot in the top-left corner, each in its own
// colour and transparent elsewhere.
inline u32 obj_tex(u32 picture, u32 c, u32 r, u32 w, u32 h, bool c256) {
    u32 part = 0;
    if (c == 0 || r == 0 || c == w - 1 || r == h - 1)
        part = 1;
    else if (c >= 2 && c <= 4 && r >= 2 && r <= 4)
        part = 2;
    else if (2 * static_cast<i32>(c) * static_cast<i32>(h) >=
                 static_cast<i32>(w) * std::abs(2 * static_cast<i32>(r) - static_cast<i32>(h)) +
                     static_cast<i32>(w * h / 4) &&
             c < w - 2)
        part = 3;
    if (part == 0) return 0;
    return c256 ? 1 + (part * 60 + picture * 7) % 255 : 1 + (part * 4 + picture) % 15;
}

// A palette with every entry distinct and varied.
inline void fill_palettes(Scene& s) {
    for (u32 i = 0; i < 512; ++i)
        s.bg_color(i, bgr((i * 7 + 3) & 31, (i * 13 + 5) & 31, (i * 5 + i / 32) & 31));
}

// The benchmark's scenes (also rendered by a test so they can be looked at).

// Mode 0: four text layers (two scrolled 512-pixel maps, one 256-colour), 64
// 16 x 16 sprites (some semi-transparent), WIN0 and alpha blending.
inline void build_typical_mode0_scene(Scene& s) {
    fill_palettes(s);
    s.hide_all_objects();
    // 16-colour "F" tiles 1..63 at 0x0000, 256-colour gradient tiles 0..63 at 0x8000.
    for (u32 t = 1; t < 64; ++t) s.tile4(0, t, [t](u32 c, u32 r) { return tex4(t, c, r); });
    for (u32 t = 0; t < 64; ++t) s.tile8(0x8000, t, [t](u32 c, u32 r) { return tex8(t, c, r); });
    // BG0: sparse overlay, BG1 512 x 256, BG2 256-colour, BG3 256 x 512 opaque.
    struct L {
        u32 sb;
        u32 w, h;
        u16 cnt;
    };
    const L layers[4] = {
        {24, 256, 256, 0x1800}, {26, 512, 256, 0x5A01}, {28, 256, 256, 0x1E82}, {30, 256, 512, 0x9E03}};
    for (u32 n = 0; n < 4; ++n) {
        const L& l = layers[n];
        for (u32 ty = 0; ty < l.h / 8; ++ty)
            for (u32 tx = 0; tx < l.w / 8; ++tx) {
                u16 e;
                if (n == 0)
                    e = ((tx / 3 + ty) % 4 == 0) ? static_cast<u16>(1 + (tx + ty) % 63) : 0;
                else if (n == 2)
                    e = static_cast<u16>((tx * 5 + ty * 3) % 64);
                else
                    e = static_cast<u16>(1 + (tx * 7 + ty * 11 + n) % 63);
                e |= static_cast<u16>(((tx + ty) & 3) << 10);  // flips
                if (n != 2) e |= static_cast<u16>(((tx / 4 + ty / 4 + n) % 16) << 12);
                s.text_entry(l.sb * 0x800, l.w, tx, ty, e);
            }
        s.reg16(0x08 + 2 * n, l.cnt);
        s.reg16(0x10 + 4 * n, static_cast<u16>(37 * n + 5));
        s.reg16(0x12 + 4 * n, static_cast<u16>(23 * n + 9));
    }
    // 64 sprites, 16 x 16, 16 colours: eight arrow pictures in 1D mapping.
    for (u32 g = 0; g < 8; ++g)
        for (u32 k = 0; k < 4; ++k)
            s.tile4(0x10000, g * 4 + k, [g, k](u32 c, u32 r) {
                return obj_tex(g, (k % 2) * 8 + c, (k / 2) * 8 + r, 16, 16, false);
            });
    for (u32 i = 0; i < 64; ++i) {
        const u16 semi = (i % 8 == 0) ? 0x0400 : 0;
        s.obj(i, static_cast<u16>(((i * 37) % 176) | semi),
              static_cast<u16>(0x4000 | ((i * 53) % 256) | ((i & 1) << 12)),
              static_cast<u16>((i % 8) * 4 | (i % 4) << 10 | (i % 16) << 12));
    }
    // WIN0 in the middle with everything; outside only BG0, BG3 and objects,
    // no effects. BG1 (and semi-transparent objects) blend onto BG2/BG3.
    s.reg16(0x40, (40 << 8) | 200);
    s.reg16(0x44, (20 << 8) | 140);
    s.reg16(0x48, 0x003F);
    s.reg16(0x4A, 0x0019);
    s.reg16(0x50, 0x0C42);
    s.reg16(0x52, 0x0709);
    s.dispcnt = 0x0040 | 0x1F00 | 0x2000;
}

// The typical scene as most game frames are drawn: the same four scrolled
// layers and 64 sprites, none of them semi-transparent, without windows or
// colour effects.
inline void build_plain_mode0_scene(Scene& s) {
    build_typical_mode0_scene(s);
    // Attribute 0 bits 10-11 (bits 2-3 of its high byte): a normal object.
    for (u32 i = 0; i < 64; ++i) s.oam[8 * i + 1] &= 0xF3;
    s.reg16(0x50, 0);  // BLDCNT: no effect
    s.reg16(0x52, 0);
    s.dispcnt &= ~0x2000;  // WIN0 off
}

// Mode 2: BG2 512 x 512 rotated with wraparound, BG3 256 x 256 scaled without,
// and 128 affine double-size 64 x 64 256-colour sprites, about a hundred of
// them crossing every line.
inline void build_worst_mode2_scene(Scene& s) {
    fill_palettes(s);
    for (u32 t = 0; t < 256; ++t) s.tile8(0, t, [t](u32 c, u32 r) { return tex8(t, c, r); });
    for (u32 i = 0; i < 64 * 64; ++i)
        s.vram[0x8000 + i] = static_cast<u8>((i * 7 + i / 64) % 256);  // BG2 map
    for (u32 i = 0; i < 32 * 32; ++i)
        s.vram[0xC000 + i] = static_cast<u8>((i * 3 + i / 32) % 256);  // BG3 map
    s.reg16(0x0C, 0xF000 | 0x2000 | 0x0000);  // BG2: 512 x 512, wrap, map 0x8000, chars 0
    s.reg16(0x0E, 0x5801 | 0x0000);           // BG3: 256 x 256, no wrap, map 0xC000, priority 1
    s.reg16(0x20, 0x00DD);
    s.reg16(0x22, static_cast<u16>(-0x0080));
    s.reg16(0x24, 0x0080);
    s.reg16(0x26, 0x00DD);
    s.reg32(0x28, 0x1000);
    s.reg32(0x2C, 0x0800);
    s.reg16(0x30, 0x0140);
    s.reg16(0x36, 0x0140);
    s.reg32(0x38, static_cast<u32>(-0x2000) & 0x0FFFFFFF);
    // Four 64 x 64 256-colour pictures (4,096 bytes each) in 1D mapping.
    for (u32 g = 0; g < 4; ++g)
        for (u32 i = 0; i < 4096; ++i) {
            // Byte i lies in tile i / 64 (eight tiles per picture row), row
            // (i % 64) / 8 and column i % 8 of that tile.
            const u32 tile = i / 64, x = (tile % 8) * 8 + i % 8, y = (tile / 8) * 8 + (i % 64) / 8;
            s.vram[0x10000 + g * 4096 + i] = static_cast<u8>(obj_tex(g, x, y, 64, 64, true));
        }
    for (u32 grp = 0; grp < 32; ++grp) {
        // Rotations by about grp * 11 degrees, scale 1 to 1.5.
        static const i32 kCos[8] = {256, 251, 236, 212, 181, 142, 97, 49};
        static const i32 kSin[8] = {0, 49, 97, 142, 181, 212, 236, 251};
        const i32 scale = 256 + (grp % 4) * 32;
        const i32 co = kCos[grp % 8] * 256 / scale, si = kSin[grp % 8] * 256 / scale;
        s.obj_affine(grp, co, -si, si, co);
    }
    for (u32 i = 0; i < 128; ++i) {
        const u16 a0 =
            static_cast<u16>(((i % 4) * 16) | 0x0300 | 0x2000);  // affine, double size, 256 colours
        const u16 a1 =
            static_cast<u16>(((i * 29) % 176 - 16) & 0x1FF) | static_cast<u16>((i % 32) << 9) | 0xC000;
        const u16 a2 = static_cast<u16>(((i % 4) * 128) | ((i % 4) << 10));
        s.obj(i, a0, a1, a2);
    }
    s.dispcnt = 0x0002 | 0x0040 | 0x0C00 | 0x1000;
}

}  // namespace ppu_test
