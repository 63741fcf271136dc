// Rotation-scaling backgrounds and the bitmap modes 3-5, which walk the screen
// row through the same affine transform.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "machine/ppu/affine_rows.h"
#include "machine/ppu/render_cache.h"
#include "machine/ppu/row_job.h"
#include "machine/ppu/wide_lanes.h"

namespace gba {
namespace {

// The walk starts at the row's column 0 (screen x = -left) and advances by
// (PA, PC) per column. Unsigned so that no register value can overflow.
struct AffineWalk {
    u32 x, y;
    i32 dx, dy;
};

AffineWalk start_walk(const RowJob& job, const AffineLayer& a) {
    const u32 line = static_cast<u32>(job.line), left = static_cast<u32>(job.left);
    return {static_cast<u32>(a.ref_x) + line * static_cast<u32>(a.pb) - left * static_cast<u32>(a.pa),
            static_cast<u32>(a.ref_y) + line * static_cast<u32>(a.pd) - left * static_cast<u32>(a.pc), a.pa,
            a.pc};
}

i32 integer_part(u32 fixed) {
    return static_cast<i32>(fixed) >> 8;
}

// Texel index of layer pixel (tx, ty); 0 (transparent) outside a layer
// without wraparound. kWrap is a.wrap, fixed per walk.
template <bool kWrap>
[[gnu::always_inline]] inline u32 affine_texel(const AffineLayer& a, const u8* vram, i32 tx, i32 ty) {
    u32 ux = static_cast<u32>(tx), uy = static_cast<u32>(ty);
    if constexpr (kWrap) {
        ux &= a.size - 1;
        uy &= a.size - 1;
    } else if (ux >= a.size || uy >= a.size) {
        return 0;
    }
    const u32 tile = vram[a.screen_base + (uy >> 3) * (a.size / 8) + (ux >> 3)];
    return vram[a.char_base + tile * 64 + (uy & 7) * 8 + (ux & 7)];
}

// Bilinear mix of four BGR555 colours, per 5-bit channel, weights in 256ths.
u16 bilinear(u16 c00, u16 c10, u16 c01, u16 c11, u32 fx, u32 fy) {
    const u32 w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    u32 out = 0;
    for (u32 shift = 0; shift <= 10; shift += 5) {
        const u32 ch = (w00 * ((c00 >> shift) & 31) + w10 * ((c10 >> shift) & 31) +
                        w01 * ((c01 >> shift) & 31) + w11 * ((c11 >> shift) & 31) + 0x8000) >>
                       16;
        out |= ch << shift;
    }
    return static_cast<u16>(out);
}

template <bool kWrap>
void fill_indices(u8* out, const AffineLayerRow& row) {
    const u32 size = row.size, wrap = row.size - 1;
    const u8* map = row.vram + row.screen_base;  // a map of up to 128 x 128 tiles ends inside VRAM
    const u8* chars = row.vram + row.char_base;  // and so do 256 tiles of 64 bytes
    const u8* pal = row.pal;
    u16* colors = row.colors;
    const u32 dx = static_cast<u32>(row.dx), dy = static_cast<u32>(row.dy), stride_log2 = row.stride_log2;
    u32 x = row.x, y = row.y;
    for (u32 c = 0; c < row.width; ++c, x += dx, y += dy) {
        u32 ux = static_cast<u32>(integer_part(x)), uy = static_cast<u32>(integer_part(y));
        if constexpr (kWrap) {
            ux &= wrap;
            uy &= wrap;
        } else if ((ux | uy) >= size) {
            out[c] = 0;
            continue;
        }
        const u32 tile = map[((uy >> 3) << stride_log2) + (ux >> 3)];
        const u8 texel = chars[tile * 64 + (uy & 7) * 8 + (ux & 7)];
        out[c] = texel;
        colors[c] = read16(pal + 2 * texel);
    }
}

// The palette indices of the whole row; composition applies the window.
void fill_affine_row(u8* out, u16* colors, const RowJob& job, const AffineLayer& a) {
    const AffineWalk w = start_walk(job, a);
    const AffineLayerRow row{
        job.vram,  a.screen_base, a.char_base, a.size, static_cast<u32>(std::countr_zero(a.size)) - 3,
        a.wrap,    w.x,           w.y,         w.dx,   w.dy,
        job.width, job.pal,       colors};
    if (fill_level_affine_indices(out, row)) return;
    if (use_wide_lanes())
        kernels_avx2::fill_affine_indices(out, row);
    else
        kernels_narrow::fill_affine_indices(out, row);
}

// The whole row filtered, as line-buffer entries; composition applies the
// window.
template <bool kWrap>
void fill_affine_filtered(RowJob& job, const AffineLayer& a, u32 n) {
    u32* dst = job.bg[n];
    job.bg_words |= static_cast<u8>(1u << n);
    AffineWalk w = start_walk(job, a);
    for (u32 c = 0; c < job.width; ++c, w.x += static_cast<u32>(w.dx), w.y += static_cast<u32>(w.dy)) {
        const i32 tx = integer_part(w.x), ty = integer_part(w.y);
        const u32 t = affine_texel<kWrap>(a, job.vram, tx, ty);
        dst[c] = 0;
        if (t == 0) continue;
        u16 color = read16(job.pal + 2 * t);
        // Neighbours outside a non-wrapping layer read as transparent, which
        // cancels the filter just as a transparent neighbour does.
        const u32 t10 = affine_texel<kWrap>(a, job.vram, tx + 1, ty);
        const u32 t01 = affine_texel<kWrap>(a, job.vram, tx, ty + 1);
        const u32 t11 = affine_texel<kWrap>(a, job.vram, tx + 1, ty + 1);
        if (t10 && t01 && t11)
            color = bilinear(color, read16(job.pal + 2 * t10), read16(job.pal + 2 * t01),
                             read16(job.pal + 2 * t11), w.x & 255, w.y & 255);
        dst[c] = kPixOpaque | kPixBlendOk | color;
    }
}

}  // namespace

// A row that stays on one texel row of the layer (PC 0: scaled or sheared,
// not turned) reads one tile row: the texels of the tiles it crosses are
// copied once, eight at a time, into a strip, and each column reads its
// texel from there.
bool fill_level_affine_indices(u8* out, const AffineLayerRow& row) {
    if (row.dy != 0 || row.width == 0) return false;
    // The columns' integer parts run from the first to the last without the
    // 32-bit walk wrapping in between.
    const i64 first = static_cast<i32>(row.x);
    const i64 last = first + i64{row.dx} * (row.width - 1);
    if (last < INT32_MIN || last > INT32_MAX) return false;
    const i32 tx_first = static_cast<i32>(first) >> 8, tx_last = static_cast<i32>(last) >> 8;
    const i32 tile_lo = std::min(tx_first, tx_last) >> 3, tile_hi = std::max(tx_first, tx_last) >> 3;
    const u32 tiles = static_cast<u32>(tile_hi - tile_lo) + 1;
    constexpr u32 kStripTiles = 160;
    if (tiles > kStripTiles) return false;

    u32 uy = static_cast<u32>(integer_part(row.y));
    if (row.wrap) {
        uy &= row.size - 1;
    } else if (uy >= row.size) {
        std::memset(out, 0, row.width);
        return true;
    }
    const u8* map_row = row.vram + row.screen_base + ((uy >> 3) << row.stride_log2);
    const u8* chars = row.vram + row.char_base + (uy & 7) * 8;
    const u32 layer_tiles = row.size >> 3;
    alignas(8) u8 strip[kStripTiles * 8];
    for (u32 k = 0; k < tiles; ++k) {
        u32 t = static_cast<u32>(tile_lo) + k;
        if (row.wrap)
            t &= layer_tiles - 1;
        else if (t >= layer_tiles) {
            std::memset(strip + 8 * k, 0, 8);  // outside the layer (negative included)
            continue;
        }
        std::memcpy(strip + 8 * k, chars + map_row[t] * 64u, 8);
    }
    // Column c reads strip[its integer part - base].
    // Locals only, and four columns to a store: the stores could alias the
    // row's fields.
    const i32 base = tile_lo * 8;
    const u32 width = row.width;
    const u8* pal = row.pal;
    u16* colors = row.colors;
    if (row.dx == 256) {
        std::memcpy(out, strip + (tx_first - base), width);
        for (u32 c = 0; c < width; ++c) colors[c] = read16(pal + 2 * std::size_t{out[c]});
        return true;
    }
    // From here on the walk is never negative: an unsigned shift gives its
    // integer part. Eight indices and four colour words to a store.
    const u32 dx = static_cast<u32>(row.dx);
    u32 x = row.x - static_cast<u32>(base) * 256;
    u32 c = 0;
    for (; c + 8 <= width; c += 8) {
        u64 eight = 0, four_colors[2] = {0, 0};
        for (u32 i = 0; i < 8; ++i, x += dx) {
            const std::size_t texel = strip[x >> 8];
            eight |= u64{texel} << (8 * i);
            four_colors[i >> 2] |= u64{read16(pal + 2 * texel)} << (16 * (i & 3));
        }
        std::memcpy(out + c, &eight, 8);
        std::memcpy(colors + c, four_colors, 16);
    }
    for (; c < width; ++c, x += dx) {
        out[c] = strip[x >> 8];
        colors[c] = read16(pal + 2 * std::size_t{out[c]});
    }
    return true;
}

namespace kernels_narrow {

// Everything the walk needs is in locals: the byte stores could alias
// anything else.
void fill_affine_indices(u8* out, const AffineLayerRow& row) {
    row.wrap ? fill_indices<true>(out, row) : fill_indices<false>(out, row);
}

}  // namespace kernels_narrow

void draw_affine_layer(RowJob& job, u32 n) {
    const AffineLayer a = decode_affine_layer(*job.regs, n);
    job.bg_priority[n] = a.priority;
    job.bg_drawn |= static_cast<u8>(1u << n);
    const GbaWsAffineFilterProvider filter = job.hooks.affine_filter;
    const bool filtered = filter && filter(n, job.line, a.control_high, a.ref_x) != 0;
    if (filtered) {
        a.wrap ? fill_affine_filtered<true>(job, a, n) : fill_affine_filtered<false>(job, a, n);
    } else {
        fill_affine_row(job.bg_index[n], job.bg_color[n], job, a);
        job.bg_colored |= static_cast<u8>(1u << n);
    }
}

void draw_bitmap_layer(RowJob& job) {
    const AffineLayer a = decode_affine_layer(*job.regs, 2);
    job.bg_priority[2] = a.priority;
    job.bg_drawn |= 1u << 2;

    const u32 mode = job.bg_mode();
    const u32 page = (job.dispcnt & dispcnt::kPageSelect) ? 0xA000 : 0;
    // Mode 3: one 240 x 160 direct-colour page; mode 4: two 240 x 160 pages of
    // palette indices; mode 5: two 160 x 128 direct-colour pages.
    const u32 width = mode == 5 ? 160 : kScreenWidth;
    const u32 height = mode == 5 ? 128 : kScreenHeight;
    const u32 bpp = mode == 4 ? 1 : 2;
    const u32 base = mode == 3 ? 0 : page;

    // The whole row; composition applies the window. Mode 4's palette
    // indices as they are, the direct colours as line-buffer entries.
    if (bpp == 1) {
        u8* indices = job.bg_index[2];
        AffineWalk w = start_walk(job, a);
        for (u32 c = 0; c < job.width; ++c, w.x += static_cast<u32>(w.dx), w.y += static_cast<u32>(w.dy)) {
            const u32 tx = static_cast<u32>(integer_part(w.x)), ty = static_cast<u32>(integer_part(w.y));
            const u32 addr = base + ty * width + tx;
            indices[c] = (tx < width && ty < height && addr < kVramSize) ? job.vram[addr] : 0;
        }
        return;
    }
    job.bg_words |= 1u << 2;
    u32* dst = job.bg[2];
    AffineWalk w = start_walk(job, a);
    for (u32 c = 0; c < job.width; ++c, w.x += static_cast<u32>(w.dx), w.y += static_cast<u32>(w.dy)) {
        dst[c] = 0;
        const u32 tx = static_cast<u32>(integer_part(w.x)), ty = static_cast<u32>(integer_part(w.y));
        if (tx >= width || ty >= height) continue;
        const u32 addr = base + (ty * width + tx) * bpp;
        if (addr + bpp > kVramSize) continue;
        dst[c] = kPixOpaque | kPixBlendOk | read16(job.vram + addr);  // all 16 bits kept, never transparent
    }
}

}  // namespace gba
