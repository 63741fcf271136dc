// Text (tiled, scrolling) background layers.

#include <algorithm>
#include <cstring>

#include "machine/ppu/render_cache.h"
#include "machine/ppu/row_job.h"
#include "machine/ppu/text_row.h"
#include "machine/ppu/wide_lanes.h"

namespace gba {

namespace kernels_narrow {

void fill_text_columns(u8* dst, u32 count, const TextRow row, u32 u) {
    u8 px[8];
    if (const u32 first = u & 7; first != 0) {
        row.decode(row.entry_at(u), px);
        const u32 n = std::min(8 - first, count);
        std::memcpy(dst, px + first, n);
        dst += n;
        count -= n;
        u = (u + n) & row.map_wrap;
    }
    for (; count >= 8; dst += 8, count -= 8, u = (u + 8) & row.map_wrap) row.decode(row.entry_at(u), dst);
    if (count != 0) {
        row.decode(row.entry_at(u), px);
        std::memcpy(dst, px, count);
    }
}

}  // namespace kernels_narrow

namespace {

// The map entry for map pixel (u, v) (both already wrapped to the map).
u16 map_entry(const TextLayer& l, const u8* vram, u32 u, u32 v) {
    const u32 block = (u >> 8) + (v >> 8) * (l.map_width / 256);
    return read16(vram + l.screen_base + block * 0x800 + ((v >> 3) & 31) * 64 + ((u >> 3) & 31) * 2);
}

// The eight texels of a 16-colour tile row as nibbles in screen order (the
// horizontal flip applied).
u32 texels16(const u8* row, u16 entry) {
    u32 t = read32(row);
    if (entry & kEntryHFlip) {
        t = __builtin_bswap32(t);
        t = ((t >> 4) & 0x0F0F0F0F) | ((t & 0x0F0F0F0F) << 4);
    }
    return t;
}

// Decodes the eight texels of tile row v & 7 of `entry` into line-buffer
// entries in screen order (both flips applied), each ANDed with `keep`
// (~kPixBlendOk where the window allows no effects); 0 for a transparent
// texel.
[[gnu::always_inline]] inline void decode_tile_row(const TextLayer& l, u16 entry, u32 v, const u8* vram,
                                                   const RenderCache& cache, u32 keep, u32 out[8]) {
    const u32 tile = entry & 0x3FF;
    const u32 row = (entry & kEntryVFlip) ? 7 - (v & 7) : (v & 7);
    if (l.color256) {
        // A 256-colour tile is 64 bytes; with character base 0xC000 the high
        // tile numbers fall past the end of VRAM and read as transparent.
        const u32 addr = l.char_base + tile * 64 + row * 8;
        if (addr + 8 > kVramSize) {
            std::memset(out, 0, 8 * sizeof(u32));
            return;
        }
        u64 t;
        std::memcpy(&t, vram + addr, 8);
        if (entry & kEntryHFlip) t = __builtin_bswap64(t);
        for (u32 k = 0; k < 8; ++k) out[k] = cache.bg256[(t >> (8 * k)) & 0xFF] & keep;
        return;
    }
    // A 16-colour tile is 32 bytes, and the last one starts below 0x18000.
    const u32 t = texels16(vram + l.char_base + tile * 32 + row * 4, entry);
    if (t == 0) {
        std::memset(out, 0, 8 * sizeof(u32));
        return;
    }
    const u32* bank = cache.bg16 + (entry >> 12) * 16;
    for (u32 k = 0; k < 8; ++k) out[k] = bank[(t >> (4 * k)) & 15] & keep;
}

// Palette indices of columns [c_first, c_end) of a row at map line y,
// without hooks or window.
void fill_text_row(RowJob& job, const TextLayer& l, u32 n, u32 c_first, u32 c_end, i32 y) {
    const u32 v = (l.vofs + static_cast<u32>(y)) & (l.map_height - 1);
    const u32 u = (l.hofs + static_cast<u32>(static_cast<i32>(c_first) - job.left)) & (l.map_width - 1);
    const TextRow row(l, job.vram, v);
    u8* dst = job.bg_index[n] + c_first;
    if (use_wide_lanes())
        kernels_avx2::fill_text_columns(dst, c_end - c_first, row, u);
    else
        kernels_narrow::fill_text_columns(dst, c_end - c_first, row, u);
}

// Judges the window for columns [c_first, c_end) of a layer drawn without
// it, by `mask` (the text mask) for showing and job.mask for effects.
void judge_window(RowJob& job, u32 n, const u8* mask, u32 c_first, u32 c_end) {
    u32* dst = job.bg[n];
    const u8 bit = static_cast<u8>(1u << n);
    for (u32 c = c_first; c < c_end; ++c) {
        if (!(mask[c] & bit))
            dst[c] = 0;
        else if (!(job.mask[c] & 0x20))
            dst[c] &= ~kPixBlendOk;
    }
}

bool is_native(i32 x, i32 y) {
    return x >= 0 && x < i32{kScreenWidth} && y >= 0 && y < i32{kScreenHeight};
}

// One pixel of a wide row with its remapping and tile-map hooks.
u32 hooked_text_pixel(const RowJob& job, const TextLayer& l, u32 n, u32 c) {
    const WideHooks& h = job.hooks;
    const u8 bit = static_cast<u8>(1u << n);
    i32 x = static_cast<i32>(c) - job.left;
    i32 y = job.line;
    u8 effects = job.mask[c];

    bool moved = false;
    if (h.bg_xy && ((h.bg_xy_layers >> n) & 1)) {
        i32 nx = x, ny = y;
        const int res = h.bg_xy(n, x, job.line, &nx, &ny);
        if (res < 0) return 0;
        if (res > 0) {
            moved = true;
            x = nx;
            y = ny;
            if (x >= 0 && x < i32{kScreenWidth}) {
                const u8 m = y == job.line ? job.mask[job.left + x] : window_mask_at(job, x, y);
                if (!(m & bit)) return 0;
                effects = m;
            } else {
                // No window test in the margins: effects follow the margin columns.
                effects = job.win.margin_mask;
            }
        }
    }
    if (!moved) {
        if (!(job.text_mask[c] & bit)) return 0;
        if (h.bg_x && ((h.bg_x_layers >> n) & 1)) {
            i32 nx = x;
            const int res = h.bg_x(n, c, job.line, &nx);
            if (res < 0) return 0;
            if (res > 0) {
                const bool from_margin = x < 0 || x >= i32{kScreenWidth};
                x = nx;
                if (from_margin && x >= 0 && x < i32{kScreenWidth} && !(job.mask[job.left + x] & bit))
                    return 0;
            }
        }
    }

    const u32 u = (l.hofs + static_cast<u32>(x)) & (l.map_width - 1);
    const u32 v = (l.vofs + static_cast<u32>(y)) & (l.map_height - 1);
    u16 entry = map_entry(l, job.vram, u, v);
    if (h.tilemap && !is_native(x, y)) {
        u16 provided = entry;
        const int res = h.tilemap(n, x, y, &provided);
        if (res == 1)
            entry = provided;
        else if (res != 2)
            return 0;
    }
    u32 px[8];
    decode_tile_row(l, entry, v, job.vram, *job.cache, (effects & 0x20) ? ~u32{0} : ~kPixBlendOk, px);
    return px[u & 7];
}

void fill_text_hooked(RowJob& job, const TextLayer& l, u32 n, u32 c_first, u32 c_end) {
    for (u32 c = c_first; c < c_end; ++c) job.bg[n][c] = hooked_text_pixel(job, l, n, c);
}

// The focus transform's background capture: opaque pixels of this layer whose
// map tile and screen position lie in the capture rectangles are copied to the
// focus buffer (the layer drawn last wins a column).
void capture_focus(RowJob& job, const TextLayer& l, u32 n) {
    const GbaForeignObjFocusTransform& f = *job.focus;
    if (!f.bg_capture || !((f.bg_layers >> n) & 1)) return;
    const i32 y = job.line;
    if (y < f.bg_screen_y || y >= f.bg_screen_y + f.bg_screen_h) return;
    const u32 tv = ((l.vofs + static_cast<u32>(y)) & (l.map_height - 1)) >> 3;
    if (tv < f.bg_tile_y || tv >= u32{f.bg_tile_y} + f.bg_tile_h) return;
    if (!job.focus_used) {
        std::fill(job.focus_px, job.focus_px + kScreenWidth, kPxEmpty);
        job.focus_used = true;
    }
    const u16 bldcnt = job.regs->half(reg::kBldCnt);
    for (u32 x = f.bg_screen_x; x < u32{f.bg_screen_x} + f.bg_screen_w; ++x) {
        // The row is native: the window is the row's mask.
        u32 px = job.cache->bg256[job.bg_index[n][x]];
        if (!(px & kPixOpaque) || !(job.mask[x] & (1u << n))) continue;
        if (!(job.mask[x] & 0x20)) px &= ~kPixBlendOk;
        const u32 tu = ((l.hofs + x) & (l.map_width - 1)) >> 3;
        if (tu < f.bg_tile_x || tu >= u32{f.bg_tile_x} + f.bg_tile_w) continue;
        job.focus_px[x] = background_word(n, l.priority, px, bldcnt);
    }
}

}  // namespace

void draw_text_layer(RowJob& job, u32 n) {
    const TextLayer l = decode_text_layer(*job.regs, n);
    job.bg_priority[n] = l.priority;
    job.bg_drawn |= static_cast<u8>(1u << n);
    const WideHooks& h = job.hooks;
    const bool remapped = (h.bg_xy && ((h.bg_xy_layers >> n) & 1)) || (h.bg_x && ((h.bg_x_layers >> n) & 1));
    const u8 bit = static_cast<u8>(1u << n);
    if (remapped || (h.tilemap && !job.native_line)) {
        fill_text_hooked(job, l, n, 0, job.width);
        job.bg_words |= bit;
        job.bg_judged |= bit;
    } else if (h.tilemap) {
        // Only margin pixels ask the tile-map provider.
        const u32 left = static_cast<u32>(job.left), native_end = left + kScreenWidth;
        fill_text_hooked(job, l, n, 0, left);
        fill_text_row(job, l, n, left, native_end, job.line);
        for (u32 c = left; c < native_end; ++c) job.bg[n][c] = job.cache->bg256[job.bg_index[n][c]];
        judge_window(job, n, job.text_mask, left, native_end);
        fill_text_hooked(job, l, n, native_end, job.width);
        job.bg_words |= bit;
        job.bg_judged |= bit;
    } else {
        fill_text_row(job, l, n, 0, job.width, job.line);
        if (job.text_mask != job.mask) {
            // Authored margins lift the window for text layers there.
            job.layer_words(n);
            judge_window(job, n, job.text_mask, 0, job.width);
            job.bg_judged |= bit;
        }
    }
    if (job.focus && !job.wide) capture_focus(job, l, n);
}

}  // namespace gba
