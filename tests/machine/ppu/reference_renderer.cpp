#include "reference_renderer.h"

#include <algorithm>

namespace ppu_test {
namespace {

using gba::i32;
using gba::i64;
using gba::u16;
using gba::u32;
using gba::u8;

u16 h16(const u8* p, u32 off) {
    return static_cast<u16>(p[off] | p[off + 1] << 8);
}
u32 w32(const u8* p, u32 off) {
    return static_cast<u32>(h16(p, off)) | static_cast<u32>(h16(p, off + 2)) << 16;
}
// Sign-extends a 28-bit reference point: bits 28 to 31 are dropped and bit 27 is the sign, so
// 0x0FFFFFFF becomes -1.
i32 s28(u32 v) {
    v &= 0x0FFFFFFF;
    return (v & 0x08000000) ? static_cast<i32>(v) - 0x10000000 : static_cast<i32>(v);
}
// The remainder in C++ takes the sign of the dividend; adding m and reducing again brings it into
// 0..m-1, so -3 modulo 256 gives 253. m must be positive.
i32 pmod(i64 a, i64 m) {
    return static_cast<i32>(((a % m) + m) % m);
}

// One layer's pixel in one column. The smaller key is nearer the viewer. `first` and `second` say
// whether it may act as the upper or the lower partner of a colour effect; `valid` stays false in
// a slot that was never filled.
struct Cand {
    u16 color = 0;
    u32 key = 0x7FFFFFFF;
    int layer = 5;  // 0-3 BG, 4 object, 5 backdrop or empty
    bool first = false, second = false, valid = false, semi = false;
};

// Keeps the two smallest keys per column. Keys in a column are distinct, so the result doesn't
// depend on the order in which layers are drawn: with a backdrop in place, inserting 130 and then
// 5 leaves 5 on top, 130 second and the backdrop dropped.
struct Row {
    std::vector<Cand> top, second;
    void insert(u32 c, const Cand& p) {
        if (p.key < top[c].key) {
            second[c] = top[c];
            top[c] = p;
        } else if (p.key < second[c].key) {
            second[c] = p;
        }
    }
};

bool win_line(u16 winv, i32 line) {
    const i32 top = winv >> 8;
    i32 bottom = winv & 0xFF;
    if (bottom > 160 || bottom < top) bottom = 160;
    return line >= top && line < bottom;
}
// The same rule for columns, with 240 as the limit.
bool win_col(u16 winh, i32 x) {
    const i32 left = winh >> 8;
    i32 right = winh & 0xFF;
    if (right > 240 || right < left) right = 240;
    return x >= left && x < right;
}

// Indexed by [shape][size] with square, wide and tall rows. Shape 3 has no row, so object_drawn
// must have refused such an entry before object_pixels looks here.
const int kSpriteW[3][4] = {{8, 16, 32, 64}, {16, 32, 32, 64}, {8, 8, 16, 32}};
const int kSpriteH[3][4] = {{8, 16, 32, 64}, {8, 8, 16, 32}, {16, 32, 32, 64}};

// Texel of object picture (c, r); 0 transparent.
u32 obj_texel(const u8* vram, u32 tile, bool c256, bool map1d, int w, u32 c, u32 r) {
    // Tile numbers count units of 32 bytes, and a 256-colour tile takes two. In 1D mapping the
    // tile rows of the object follow each other; in 2D mapping they lie 32 units apart. For a
    // 16-pixel-wide, 16-colour object at tile 4, texel (9, 10) is in unit 4 + 2 + 1 = 7 in 1D and
    // 4 + 32 + 1 = 37 in 2D.
    const u32 k = c256 ? 2 : 1;
    const u32 unit = map1d ? tile + k * ((r >> 3) * static_cast<u32>(w / 8) + (c >> 3))
                           : tile + (r >> 3) * 32 + (c >> 3) * k;
    if (c256) {
        const u32 a = 0x10000 + unit * 32 + (r & 7) * 8 + (c & 7);
        return a >= 0x18000 ? 0 : vram[a];
    }
    const u32 a = 0x10000 + unit * 32 + (r & 7) * 4 + ((c & 7) >> 1);
    // A large object with a high tile number can run past the end of VRAM; such texels count as
    // transparent instead of being read.
    if (a >= 0x18000) return 0;
    // The low four bits hold the left pixel of each pair.
    return (c & 1) ? vram[a] >> 4 : vram[a] & 15;
}

// Calls f(x) for every screen x covered on `line` by an opaque texel of OAM
// entry i (object pass rules, no foreign transform), with the texel.
template <class F>
void object_pixels(const u8* vram, const u8* oam, u16 dispcnt, u32 i, i32 line, i32 x_override_unused,
                   F&& f) {
    (void)x_override_unused;
    const u16 a0 = h16(oam, 8 * i), a1 = h16(oam, 8 * i + 2), a2 = h16(oam, 8 * i + 4);
    const bool affine = a0 & 0x100;
    const u32 shape = a0 >> 14, size = a1 >> 14;
    const int w = kSpriteW[shape][size], h = kSpriteH[shape][size];
    i32 y = a0 & 0xFF;
    if (y >= 160) y -= 256;
    // X is a signed 9-bit number: 0x1F0 becomes -16.
    const i32 x = (a1 & 0x100) ? static_cast<i32>(a1 & 0x1FF) - 512 : (a1 & 0x1FF);
    const u32 tile = a2 & 0x3FF;
    const bool c256 = a0 & 0x2000, map1d = dispcnt & 0x40;
    if (affine) {
        const bool dbl = a0 & 0x200;
        // Double size enlarges the box in which the object may appear, not its picture.
        const int bw = dbl ? 2 * w : w, bh = dbl ? 2 * h : h;
        // A line above the object gives a negative difference, which turns into a huge unsigned
        // number, so one comparison rejects both sides.
        if (static_cast<u32>(line - y) >= static_cast<u32>(bh)) return;
        const u32 g = (a1 >> 9) & 31;
        // Each matrix is spread over the last halfwords of four consecutive OAM entries, which
        // puts the groups 32 bytes apart.
        const i32 pa = static_cast<gba::i16>(h16(oam, 32 * g + 6)),
                  pb = static_cast<gba::i16>(h16(oam, 32 * g + 14));
        const i32 pc = static_cast<gba::i16>(h16(oam, 32 * g + 22)),
                  pd = static_cast<gba::i16>(h16(oam, 32 * g + 30));
        const i32 iy = (line - y) - bh / 2;
        for (int j = 0; j < bw; ++j) {
            const i32 ix = j - bw / 2;
            // The offset from the centre of the box goes through the 8.8 matrix and is then
            // counted from the centre of the picture. With pa = 256, pb = 0 and a 16-pixel object
            // in a 32-pixel double box, j = 8 gives ix = -8 and tx = 0, so the unscaled picture
            // sits in the middle.
            const i32 tx = ((pa * ix + pb * iy) >> 8) + w / 2, ty = ((pc * ix + pd * iy) >> 8) + h / 2;
            if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
            const u32 t = obj_texel(vram, tile, c256, map1d, w, static_cast<u32>(tx), static_cast<u32>(ty));
            if (t) f(x + j, t);
        }
        return;
    }
    if (static_cast<u32>(line - y) >= static_cast<u32>(h)) return;
    u32 r = static_cast<u32>(line - y);
    // Flips are read here alone because in affine entries the same bits belong to the matrix
    // number.
    if (a1 & 0x2000) r = static_cast<u32>(h) - 1 - r;
    for (int j = 0; j < w; ++j) {
        const u32 c = (a1 & 0x1000) ? static_cast<u32>(w - 1 - j) : static_cast<u32>(j);
        const u32 t = obj_texel(vram, tile, c256, map1d, w, c, r);
        if (t) f(x + j, t);
    }
}

// Object entries that draw at all in this mode (for both passes).
bool object_drawn(const u8* oam, u32 i, u16 dispcnt) {
    const u16 a0 = h16(oam, 8 * i), a2 = h16(oam, 8 * i + 4);
    if ((a0 & 0x300) == 0x200) return false;
    if ((a0 >> 14) == 3) return false;
    // In the bitmap modes the bitmap reaches into the lower half of object tile memory, so tiles
    // below 512 are not drawn.
    if ((dispcnt & 7) > 2 && (a2 & 0x3FF) < 512) return false;
    return true;
}

// Green is mixed with six bits, bit 15 of the colour word being its lowest, so callers must pass
// the colour unmasked. The added 8 rounds to nearest: reds 31 and 10 at weights 8 and 8 give (248
// + 80 + 8) >> 4 = 21. The sum is clamped, since the weights may add up to more than 16.
u16 channel_mix(u16 t, u16 s, u32 eva, u32 evb) {
    const u32 tr = t & 31, tg = ((t >> 5) & 31) * 2 + (t >> 15), tb = (t >> 10) & 31;
    const u32 sr = s & 31, sg = ((s >> 5) & 31) * 2 + (s >> 15), sb = (s >> 10) & 31;
    const u32 r = std::min<u32>((tr * eva + sr * evb + 8) >> 4, 31);
    const u32 g = std::min<u32>((tg * eva + sg * evb + 8) >> 4, 63);
    const u32 b = std::min<u32>((tb * eva + sb * evb + 8) >> 4, 31);
    return static_cast<u16>(r | (g >> 1) << 5 | b << 10);
}
// Moves each channel towards its maximum or towards zero by evy sixteenths. The two directions
// round with different constants: at evy 8 a red of 10 becomes 10 + 11 = 21 going up and 10 - 5 =
// 5 going down.
u16 brightness(u16 t, u32 evy, bool up) {
    const u32 tr = t & 31, tg = ((t >> 5) & 31) * 2 + (t >> 15), tb = (t >> 10) & 31;
    auto f = [&](u32 c, u32 m) { return up ? c + (((m - c) * evy + 8) >> 4) : c - ((c * evy + 7) >> 4); };
    return static_cast<u16>(f(tr, 31) | (f(tg, 63) >> 1) << 5 | f(tb, 31) << 10);
}

void put(u8* out, u16 c) {
    for (int k = 0; k < 3; ++k) {
        const u32 v = (c >> (5 * k)) & 31;
        out[k] = static_cast<u8>((v << 3) | (v >> 2));
    }
}

}  // namespace

std::vector<u8> reference_row(i32 line, u16 dispcnt, const u8* io, const u8* vram, const u8* oam,
                              const u8* pal, const ReferenceWide& wide) {
    const u32 width = wide.width;
    std::vector<u8> out(std::size_t{width} * 3, 0);
    const bool native_line = line >= 0 && line < 160;
    auto margin_col = [&](u32 c) {
        const i32 x = static_cast<i32>(c) - wide.left;
        return x < 0 || x >= 240;
    };
    if (!native_line) return out;  // black without a tile-map provider
    // Forced blank turns the row white, margins included, but the check above has already returned
    // black for lines outside the native picture.
    if (dispcnt & 0x80) {
        std::fill(out.begin(), out.end(), 0xFF);
        return out;
    }

    // Window mask per column.
    const bool win_on = dispcnt & 0xE000;
    // Indexed by screen x, not by output column, as margin columns don't consult it.
    std::vector<bool> objwin(240, false);
    if (dispcnt & 0x8000) {
        for (u32 i = 128; i-- > 0;) {
            if (!object_drawn(oam, i, dispcnt) || ((h16(oam, 8 * i) >> 10) & 3) != 2) continue;
            object_pixels(vram, oam, dispcnt, i, line, 0, [&](i32 x, u32) {
                if (x >= 0 && x < 240) objwin[static_cast<u32>(x)] = true;
            });
        }
    }
    const u16 winin = h16(io, 0x48), winout = h16(io, 0x4A);
    // Bits 0 to 3 admit the backgrounds, bit 4 the objects and bit 5 the colour effects. Without
    // an enabled window everything is admitted.
    std::vector<u8> mask(width, 0x3F);
    if (win_on) {
        for (u32 c = 0; c < width; ++c) {
            const i32 x = static_cast<i32>(c) - wide.left;
            // Margins count as outside all windows. Handling them first also keeps the objwin
            // index below within 0..239.
            if (margin_col(c)) {
                mask[c] = winout & 0x3F;
                continue;
            }
            // The order of the tests is the windows' precedence: WIN0, WIN1, object window,
            // outside.
            if ((dispcnt & 0x2000) && win_line(h16(io, 0x44), line) && win_col(h16(io, 0x40), x))
                mask[c] = winin & 0x3F;
            else if ((dispcnt & 0x4000) && win_line(h16(io, 0x46), line) && win_col(h16(io, 0x42), x))
                mask[c] = (winin >> 8) & 0x3F;
            else if (objwin[static_cast<u32>(x)])
                mask[c] = (winout >> 8) & 0x3F;
            else
                mask[c] = winout & 0x3F;
        }
    }

    const u16 bldcnt = h16(io, 0x50);
    Row row{std::vector<Cand>(width), std::vector<Cand>(width)};
    for (u32 c = 0; c < width; ++c) {
        Cand b;
        b.color = h16(pal, 0);
        // Larger than the highest layer key, 3 * 256 + 128 + 3 = 899, yet smaller than that of an
        // empty slot.
        b.key = 0x70000000;
        b.layer = 5;
        b.valid = true;
        b.first = (bldcnt & 0x20) && (mask[c] & 0x20);
        b.second = bldcnt & 0x2000;
        row.top[c] = b;
    }
    auto bg_cand = [&](u32 n, u32 prio, u16 color, u32 c) {
        Cand p;
        p.color = color;
        // Object keys are prio * 256 + OAM index, at most 127, so at equal priority objects beat
        // backgrounds and a lower background number beats a higher one. BG2 at priority 1 has key
        // 386: object 5 is in front of it at priority 1 (261) and behind it at priority 2 (517).
        p.key = prio * 256 + 128 + n;
        p.layer = static_cast<int>(n);
        p.valid = true;
        p.first = ((bldcnt >> n) & 1) && (mask[c] & 0x20);
        p.second = (bldcnt >> (8 + n)) & 1;
        return p;
    };

    auto text_layer = [&](u32 n) {
        const u16 cnt = h16(io, 0x08 + 2 * n);
        const u32 prio = cnt & 3, cbase = ((cnt >> 2) & 3) * 0x4000, sbase = ((cnt >> 8) & 31) * 0x800;
        const bool c256 = cnt & 0x80;
        const i32 mw = (cnt & 0x4000) ? 512 : 256, mh = (cnt & 0x8000) ? 512 : 256;
        const i32 hofs = h16(io, 0x10 + 4 * n) & 0x1FF, vofs = h16(io, 0x12 + 4 * n) & 0x1FF;
        for (u32 c = 0; c < width; ++c) {
            const i32 x = static_cast<i32>(c) - wide.left;
            const bool margin_pixel = margin_col(c);
            // With authored margins a text layer is drawn there even where the window mask would
            // hide it. Affine layers and objects get no such exception.
            if (!(mask[c] & (1u << n)) && !(margin_pixel && wide.authored)) continue;
            const u32 u = static_cast<u32>(pmod(hofs + x, mw)), v = static_cast<u32>(pmod(vofs + line, mh));
            // Pixel (300, 260) of a 512 x 512 map is in screen block 1 + 1 * 2 = 3; a map 256
            // pixels wide has its lower half in block 1.
            const u32 block = (u >> 8) + (v >> 8) * static_cast<u32>(mw / 256);
            const u16 e = h16(vram, sbase + block * 0x800 + ((v >> 3) & 31) * 64 + ((u >> 3) & 31) * 2);
            u32 tc = u & 7, tr = v & 7;
            if (e & 0x400) tc = 7 - tc;
            if (e & 0x800) tr = 7 - tr;
            const u32 tile = e & 0x3FF;
            u32 t;
            u16 color;
            if (c256) {
                const u32 a = cbase + tile * 64 + tr * 8 + tc;
                // Character base 0xC000 with a high 256-colour tile number points beyond VRAM. The
                // 16-colour branch needs no such test, as its highest address is 0x13FFF.
                if (a > 0x17FFF) continue;
                t = vram[a];
                color = h16(pal, 2 * t);
            } else {
                const u8 b = vram[cbase + tile * 32 + tr * 4 + (tc >> 1)];
                t = (tc & 1) ? b >> 4 : b & 15;
                color = h16(pal, 2 * ((e >> 12) * 16 + t));
            }
            if (t == 0) continue;
            row.insert(c, bg_cand(n, prio, color, c));
        }
    };
    auto affine_walk = [&](u32 n, auto&& sample) {
        const u32 p = n == 2 ? 0x20 : 0x30;
        const i64 pa = static_cast<gba::i16>(h16(io, p)), pb = static_cast<gba::i16>(h16(io, p + 2));
        const i64 pc = static_cast<gba::i16>(h16(io, p + 4)), pd = static_cast<gba::i16>(h16(io, p + 6));
        const i64 x0 = s28(w32(io, p + 8)), y0 = s28(w32(io, p + 12));
        for (u32 c = 0; c < width; ++c) {
            if (!(mask[c] & (1u << n))) continue;
            const i64 k = static_cast<i64>(c) - wide.left;
            // Each position is worked out directly from the reference point, not accumulated; k is
            // negative in the left margin. 64-bit arithmetic avoids signed overflow before the cut
            // to 32 bits. With x0 = 0, pb = 0 and pa = 0x80, column 5 gives 640 >> 8 = texel 2.
            const i32 X = static_cast<i32>(static_cast<u32>(x0 + line * pb + k * pa));
            const i32 Y = static_cast<i32>(static_cast<u32>(y0 + line * pd + k * pc));
            sample(c, X >> 8, Y >> 8);
        }
    };
    auto affine_layer = [&](u32 n) {
        const u16 cnt = h16(io, 0x08 + 2 * n);
        const u32 prio = cnt & 3, cbase = ((cnt >> 2) & 3) * 0x4000, sbase = ((cnt >> 8) & 31) * 0x800;
        const bool wrap = cnt & 0x2000;
        const i32 size = 128 << ((cnt >> 14) & 3);
        affine_walk(n, [&](u32 c, i32 tx, i32 ty) {
            if (wrap) {
                tx = pmod(tx, size);
                ty = pmod(ty, size);
            } else if (tx < 0 || ty < 0 || tx >= size || ty >= size) {
                return;
            }
            // Map entries are single bytes without flips or palette bank. In a 256-pixel map,
            // texel (20, 9) uses entry 1 * 32 + 2 = 34 and byte 1 * 8 + 4 = 12 of its tile.
            const u32 m = vram[sbase + static_cast<u32>((ty >> 3) * (size / 8) + (tx >> 3))];
            const u32 t = vram[cbase + m * 64 + static_cast<u32>((ty & 7) * 8 + (tx & 7))];
            if (t) row.insert(c, bg_cand(n, prio, h16(pal, 2 * t), c));
        });
    };
    auto bitmap_layer = [&]() {
        const u32 mode = dispcnt & 7, prio = h16(io, 0x0C) & 3;
        const i32 w = mode == 5 ? 160 : 240, h = mode == 5 ? 128 : 160;
        const u32 bpp = mode == 4 ? 1 : 2;
        // Mode 3 fills too much memory for a second page, so the page bit is ignored there.
        const u32 base = mode == 3 ? 0 : ((dispcnt & 0x10) ? 0xA000 : 0);
        affine_walk(2, [&](u32 c, i32 tx, i32 ty) {
            if (tx < 0 || ty < 0 || tx >= w || ty >= h) return;
            const u32 a = base + static_cast<u32>(ty * w + tx) * bpp;
            if (a + bpp > 0x18000) return;
            u16 color;
            if (bpp == 1) {
                // Index 0 is transparent in mode 4, whereas the direct colours of modes 3 and 5
                // have no transparent value.
                if (!vram[a]) return;
                color = h16(pal, 2 * vram[a]);
            } else {
                color = h16(vram, a);
            }
            row.insert(c, bg_cand(2, prio, color, c));
        });
    };

    auto on = [&](u32 n) { return (dispcnt >> (8 + n)) & 1; };
    switch (dispcnt & 7) {
        case 0:
            for (u32 n = 4; n-- > 0;)
                if (on(n)) text_layer(n);
            break;
        case 1:
            if (on(2)) affine_layer(2);
            for (u32 n = 2; n-- > 0;)
                if (on(n)) text_layer(n);
            break;
        case 2:
            if (on(3)) affine_layer(3);
            if (on(2)) affine_layer(2);
            break;
        case 3:
        case 4:
        case 5:
            if (on(2)) bitmap_layer();
            break;
        default:
            break;
    }

    if (dispcnt & 0x1000) {
        for (u32 i = 128; i-- > 0;) {
            if (!object_drawn(oam, i, dispcnt)) continue;
            const u16 a0 = h16(oam, 8 * i), a2 = h16(oam, 8 * i + 4);
            const u32 mode = (a0 >> 10) & 3;
            // Mode 2 has already served as the object window and mode 3 is not drawn.
            if (mode >= 2) continue;
            const bool c256 = a0 & 0x2000;
            const u32 prio = (a2 >> 10) & 3, bank = a2 >> 12;
            object_pixels(vram, oam, dispcnt, i, line, 0, [&](i32 x, u32 t) {
                if (wide.native_clip && (x < 0 || x >= 240)) return;
                const i64 c = i64{wide.left} + x;
                if (c < 0 || c >= width) return;
                const u32 uc = static_cast<u32>(c);
                if (!(mask[uc] & 0x10)) return;
                Cand p;
                // Object colours start at palette byte 0x200; the bank applies to 16-colour
                // objects alone.
                p.color = h16(pal, 0x200 + 2 * (c256 ? t : bank * 16 + t));
                p.key = prio * 256 + i;
                p.layer = 4;
                p.valid = true;
                p.semi = mode == 1;
                // Hardware: every object pixel is a first target with BLDCNT
                // bit 4, a semi-transparent one always; both where the window
                // allows effects.
                p.first = (p.semi || (bldcnt & 0x10)) && (mask[uc] & 0x20);
                p.second = bldcnt & 0x1000;
                row.insert(uc, p);
            });
        }
    }

    const u32 mode = (bldcnt >> 6) & 3;
    const u16 alpha = h16(io, 0x52);
    const u32 eva = std::min<u32>(alpha & 31, 16), evb = std::min<u32>((alpha >> 8) & 31, 16);
    const u32 evy = std::min<u32>(h16(io, 0x54) & 31, 16);
    const bool bright_active = mode >= 2 && evy != 0;
    for (u32 c = 0; c < width; ++c) {
        const Cand& t = row.top[c];
        const Cand& s = row.second[c];
        const bool partner = s.valid && s.second;
        u16 color = t.color & 0x7FFF;
        if (mode == 1) {
            // `s` may be another object, and two object pixels are not mixed, even if a suitable
            // background lies below them.
            if (t.first && partner && !(t.layer == 4 && s.layer == 4))
                color = channel_mix(t.color, s.color, eva, evb);
        } else if (t.first) {
            // A semi-transparent object over a second target is mixed whatever effect is selected,
            // and this comes before brightness. Without such a partner it is brightened or
            // darkened like other first targets.
            if (t.layer == 4 && t.semi && partner && s.layer != 4)
                color = channel_mix(t.color, s.color, eva, evb);
            else if (bright_active)
                color = brightness(t.color, evy, mode == 2);
        }
        const bool black_margin =
            (dispcnt & 0x0F00) && margin_col(c) &&
            (wide.pillarbox || (wide.pillarbox_left && static_cast<i32>(c) < wide.left) ||
             (wide.pillarbox_right && static_cast<i32>(c) >= wide.left + 240));
        // The row was created zeroed, so skipping the pixel leaves it black.
        if (black_margin) continue;
        put(&out[std::size_t{c} * 3], color);
    }
    return out;
}

std::vector<u8> ReferencePoints::prepare(u32 y, const u8* io) {
    std::vector<u8> regs(io, io + 0x400);
    for (u32 k = 0; k < 2; ++k) {
        const u32 p = k == 0 ? 0x20 : 0x30;
        const i32 pb = static_cast<gba::i16>(h16(io, p + 2)), pd = static_cast<gba::i16>(h16(io, p + 6));
        // The running point is reloaded from the register at the top of the frame, on first use or
        // after a rewrite; otherwise it carries on from the previous line. The rewrite flags are
        // cleared next so that one write causes one reload.
        if (y == 0 || !x_loaded_[k] || x_rewritten_[k]) x_[k] = s28(w32(io, p + 8)), x_loaded_[k] = true;
        if (y == 0 || !y_loaded_[k] || y_rewritten_[k]) y_[k] = s28(w32(io, p + 12)), y_loaded_[k] = true;
        x_rewritten_[k] = y_rewritten_[k] = false;
        // reference_row adds line * pb again, so that amount is taken off here. With a running x
        // of 0x1000, pb = 0x10 and y = 3 the register becomes 0xFD0, and adding 0x30 restores
        // 0x1000.
        const u32 xv = (static_cast<u32>(x_[k]) - y * static_cast<u32>(pb)) & 0x0FFFFFFF;
        const u32 yv = (static_cast<u32>(y_[k]) - y * static_cast<u32>(pd)) & 0x0FFFFFFF;
        for (u32 b = 0; b < 4; ++b) {
            regs[p + 8 + b] = static_cast<u8>(xv >> (8 * b));
            regs[p + 12 + b] = static_cast<u8>(yv >> (8 * b));
        }
        // Steps on by this line's pb, so a later change of pb affects the following steps without
        // moving the lines already drawn. The unsigned sum avoids signed overflow.
        x_[k] = static_cast<i32>(static_cast<u32>(x_[k]) + static_cast<u32>(pb));
        y_[k] = static_cast<i32>(static_cast<u32>(y_[k]) + static_cast<u32>(pd));
    }
    return regs;
}

}  // namespace ppu_test
