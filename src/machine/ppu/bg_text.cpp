// Text (tiled, scrolling) background layers.

#include <algorithm>
#include <cstring>

#include "machine/ppu/row_job.h"

namespace gba {
namespace {

// Map entry: tile in bits 0-9, flips in 10 and 11, palette bank in 12-15.
constexpr u16 kEntryHFlip = 0x400;
constexpr u16 kEntryVFlip = 0x800;

// The map entry for map pixel (u, v) (both already wrapped to the map).
u16 map_entry(const TextLayer& l, const u8* vram, u32 u, u32 v) {
    const u32 block = (u >> 8) + (v >> 8) * (l.map_width / 256);
    return read16(vram + l.screen_base + block * 0x800 + ((v >> 3) & 31) * 64 + ((u >> 3) & 31) * 2);
}

// Decodes the eight texels of tile row v & 7 of `entry` into line-buffer words
// in screen order (both flips applied): kPixOpaque | extra | colour, or 0 for
// a transparent texel.
void decode_tile_row(const TextLayer& l, u16 entry, u32 v, const u8* vram, const u8* pal, u32 extra,
                     u32 out[8]) {
    const u32 tile = entry & 0x3FF;
    const u32 row = (entry & kEntryVFlip) ? 7 - (v & 7) : (v & 7);
    const u32 opaque = kPixOpaque | extra;
    u32 px[8];
    if (l.color256) {
        // A 256-colour tile is 64 bytes; with character base 0xC000 the high
        // tile numbers fall past the end of VRAM and read as transparent.
        const u32 addr = l.char_base + tile * 64 + row * 8;
        if (addr + 8 > kVramSize) {
            for (u32 k = 0; k < 8; ++k) out[k] = 0;
            return;
        }
        for (u32 k = 0; k < 8; ++k) {
            const u32 t = vram[addr + k];
            px[k] = t ? opaque | read16(pal + 2 * t) : 0;
        }
    } else {
        const u32 texels = read32(vram + l.char_base + tile * 32 + row * 4);
        if (texels == 0) {
            for (u32 k = 0; k < 8; ++k) out[k] = 0;
            return;
        }
        const u8* bank = pal + (entry >> 12) * 32;
        for (u32 k = 0; k < 8; ++k) {
            const u32 t = (texels >> (4 * k)) & 15;
            px[k] = t ? opaque | read16(bank + 2 * t) : 0;
        }
    }
    if (entry & kEntryHFlip)
        for (u32 k = 0; k < 8; ++k) out[k] = px[7 - k];
    else
        for (u32 k = 0; k < 8; ++k) out[k] = px[k];
}

// Columns [c_first, c_end) of a row at map line y, all with the same window
// decision, without hooks: one map fetch per 8 columns, straight into the
// line buffer for whole tiles, and a whole tile whose map entry equals the one
// before (runs of sky or floor) copied instead of decoded again.
void fill_text_run(RowJob& job, const TextLayer& l, u32 n, u32 c_first, u32 c_end, i32 y, u32 extra) {
    u32* dst = job.bg[n];
    const u32 v = (l.vofs + static_cast<u32>(y)) & (l.map_height - 1);
    u32 u = (l.hofs + static_cast<u32>(static_cast<i32>(c_first) - job.left)) & (l.map_width - 1);
    u32 last_entry = ~u32{0};  // the whole tile decoded last, at last_tile
    const u32* last_tile = nullptr;
    for (u32 c = c_first; c < c_end;) {
        const u16 entry = map_entry(l, job.vram, u, v);
        const u32 first = u & 7;
        const u32 run = std::min<u32>(8 - first, c_end - c);
        if (run == 8) {
            if (entry == last_entry)
                std::memcpy(dst + c, last_tile, 8 * sizeof(u32));
            else
                decode_tile_row(l, entry, v, job.vram, job.pal, extra, dst + c);
            last_entry = entry;
            last_tile = dst + c;
        } else {
            u32 px[8];
            decode_tile_row(l, entry, v, job.vram, job.pal, extra, px);
            std::memcpy(dst + c, px + first, run * sizeof(u32));
        }
        c += run;
        u = (u + run) & (l.map_width - 1);
    }
}

// Fills [c_first, c_end) run by run of the window mask.
void fill_text_span(RowJob& job, const TextLayer& l, u32 n, u32 c_first, u32 c_end, i32 y) {
    const u8 bit = static_cast<u8>(1u << n);
    for (u32 k = 0; k < job.text_run_count; ++k) {
        const RowJob::MaskRun& r = job.text_runs[k];
        const u32 first = std::max<u32>(r.first, c_first), end = std::min<u32>(r.end, c_end);
        if (first >= end) continue;
        if (!(r.mask & bit))
            std::memset(job.bg[n] + first, 0, (end - first) * sizeof(u32));
        else
            fill_text_run(job, l, n, first, end, y, (r.mask & 0x20) ? kPixBlendOk : 0);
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
    decode_tile_row(l, entry, v, job.vram, job.pal, 0, px);
    const u32 p = px[u & 7];
    return p ? p | static_cast<u32>(effects & 0x20) << 25 : 0;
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
        std::fill(job.focus_px, job.focus_px + kScreenWidth, kEmptyCandidate);
        job.focus_used = true;
    }
    const u16 bldcnt = job.regs->half(reg::kBldCnt);
    for (u32 x = f.bg_screen_x; x < u32{f.bg_screen_x} + f.bg_screen_w; ++x) {
        const u32 px = job.bg[n][x];
        if (!(px & kPixOpaque)) continue;
        const u32 tu = ((l.hofs + x) & (l.map_width - 1)) >> 3;
        if (tu < f.bg_tile_x || tu >= u32{f.bg_tile_x} + f.bg_tile_w) continue;
        job.focus_px[x] = background_candidate(n, l.priority, px, bldcnt);
    }
}

}  // namespace

void draw_text_layer(RowJob& job, u32 n) {
    const TextLayer l = decode_text_layer(*job.regs, n);
    job.bg_priority[n] = l.priority;
    job.bg_drawn |= static_cast<u8>(1u << n);
    const WideHooks& h = job.hooks;
    const bool remapped = (h.bg_xy && ((h.bg_xy_layers >> n) & 1)) || (h.bg_x && ((h.bg_x_layers >> n) & 1));
    if (remapped) {
        fill_text_hooked(job, l, n, 0, job.width);
    } else if (h.tilemap && !job.native_line) {
        fill_text_hooked(job, l, n, 0, job.width);
    } else if (h.tilemap) {
        // Only margin pixels ask the tile-map provider.
        const u32 native_end = static_cast<u32>(job.left) + kScreenWidth;
        fill_text_hooked(job, l, n, 0, static_cast<u32>(job.left));
        fill_text_span(job, l, n, static_cast<u32>(job.left), native_end, job.line);
        fill_text_hooked(job, l, n, native_end, job.width);
    } else {
        fill_text_span(job, l, n, 0, job.width, job.line);
    }
    if (job.focus && !job.wide) capture_focus(job, l, n);
}

}  // namespace gba
