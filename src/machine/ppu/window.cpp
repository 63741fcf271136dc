// Windows: the line tests of WIN0/WIN1, the OBJ-window row and the per-column
// mask (bits 0-3 enable BG0-BG3, bit 4 objects, bit 5 colour effects).

#include <cstring>

#include "machine/ppu/row_job.h"

namespace gba {
namespace {

// WINxV: top in bits 8-15, bottom in bits 0-7. A bottom above 160 or below the
// top stands for 160, so lines outside 0..159 are never inside.
bool line_inside(u16 winv, i32 line) {
    const i32 top = winv >> 8;
    i32 bottom = winv & 0xFF;
    if (bottom > i32{kScreenHeight} || bottom < top) bottom = kScreenHeight;
    return line >= top && line < bottom;
}

// WINxH: left in bits 8-15, right in bits 0-7. A right edge above 240 or below
// the left edge stands for 240; right equal to left is an empty window.
void column_span(u16 winh, u32* left, u32* right) {
    *left = winh >> 8;
    u32 r = winh & 0xFF;
    if (r > kScreenWidth || r < *left) r = kScreenWidth;
    *right = r;
}

u8 low6(u16 v) {
    return static_cast<u8>(v & 0x3F);
}
u8 high6(u16 v) {
    return static_cast<u8>((v >> 8) & 0x3F);
}

}  // namespace

void prepare_windows(RowJob& job) {
    WindowState& w = job.win;
    w = WindowState{};
    job.text_mask = job.mask;
    w.on = (job.dispcnt & dispcnt::kAnyWindow) != 0;
    if (!w.on) {
        std::memset(job.mask, 0x3F, job.width);
        return;
    }

    const LineRegs& r = *job.regs;
    for (u32 k = 0; k < 2; ++k) {
        if (!(job.dispcnt & (dispcnt::kWin0 << k))) continue;
        w.inside[k] = line_inside(r.half(reg::kWin0V + 2 * k), job.line);
        column_span(r.half(reg::kWin0H + 2 * k), &w.x_left[k], &w.x_right[k]);
    }
    const bool obj_window = (job.dispcnt & dispcnt::kObjWin) && job.native_line;
    if (obj_window) {
        std::memset(job.obj_window, 0, sizeof job.obj_window);
        mark_obj_window(job);
    }

    // Lowest precedence first: outside, OBJ window, WIN1, WIN0.
    const u16 winin = r.half(reg::kWinIn), winout = r.half(reg::kWinOut);
    u8* native = job.mask + job.left;
    std::memset(native, low6(winout), kScreenWidth);
    if (obj_window) {
        // Eight columns at a time: the row's flags are bytes of 0 or 1.
        const u64 inside = high6(winout) * 0x0101010101010101ull;
        for (u32 x = 0; x < kScreenWidth; x += 8) {
            u64 flags, m;
            std::memcpy(&flags, job.obj_window + x, 8);
            std::memcpy(&m, native + x, 8);
            const u64 sel = flags * 0xFF;
            m = (m & ~sel) | (inside & sel);
            std::memcpy(native + x, &m, 8);
        }
    }
    for (u32 k = 2; k-- > 0;)
        if (w.inside[k] && w.x_left[k] < w.x_right[k])
            std::memset(native + w.x_left[k], k == 0 ? low6(winin) : high6(winin),
                        w.x_right[k] - w.x_left[k]);

    if (job.width == kScreenWidth) return;
    // Margin columns lie outside every window: they take WINOUT, unless a
    // tile-map provider fills them without authored content, in which case they
    // follow the native columns when those agree and are blacked out otherwise.
    w.margin_mask = low6(winout);
    if (job.hooks.tilemap && !job.hooks.authored) {
        bool uniform = true;
        for (u32 x = 1; x < kScreenWidth && uniform; ++x) uniform = native[x] == native[0];
        w.margin_mask = uniform ? native[0] : 0;
        w.margins_black = !uniform;
    }
    std::memset(job.mask, w.margin_mask, static_cast<u32>(job.left));
    const u32 right_first = static_cast<u32>(job.left) + kScreenWidth;
    std::memset(job.mask + right_first, w.margin_mask, job.width - right_first);

    if (job.hooks.authored) {
        // Authored margin pixels of text layers are drawn whatever the window says.
        std::memcpy(job.lifted_mask, job.mask, job.width);
        for (u32 c = 0; c < job.width; ++c)
            if (!job.native_line || job.is_margin_column(c)) job.lifted_mask[c] |= 0x0F;
        job.text_mask = job.lifted_mask;
    }
}

u8 window_mask_at(const RowJob& job, i32 x, i32 y) {
    if (!job.win.on) return 0x3F;
    const LineRegs& r = *job.regs;
    const u16 winin = r.half(reg::kWinIn);
    for (u32 k = 0; k < 2; ++k) {
        if (!(job.dispcnt & (dispcnt::kWin0 << k))) continue;
        if (!line_inside(r.half(reg::kWin0V + 2 * k), y)) continue;
        u32 l, rt;
        column_span(r.half(reg::kWin0H + 2 * k), &l, &rt);
        if (x >= 0 && static_cast<u32>(x) >= l && static_cast<u32>(x) < rt)
            return k == 0 ? low6(winin) : high6(winin);
    }
    // The OBJ-window row exists only for the row's own line.
    if (job.dispcnt & dispcnt::kObjWin) return 0;
    return low6(r.half(reg::kWinOut));
}

}  // namespace gba
