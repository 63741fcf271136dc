#include "machine/ppu/gba_ppu.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "machine/ppu/foreign_presentation.h"
#include "machine/ppu/line_regs.h"
#include "machine/ppu/scanline.h"
#include "machine/ppu/wide_hooks.h"

namespace gba {

GbaPpu::GbaPpu() : working_frame(kMaxFrameBytes, 0), latched_frame(kMaxFrameBytes, 0) {}

void GbaPpu::reset() {
    foreign_presentation_internal::clear();
    line = dot = cycle_remainder = 0;
    vcount = 0;
    frame_count = 0;
    latched = false;
    affine_ref[0] = affine_ref[1] = AffineReference{};
    latched_frame.assign(latched_frame.size(), 0xFF);
    std::fill(working_frame.begin(), working_frame.end(), 0xFF);
    reuse_.forget_all();
    cache_follows_notes_ = false;
}

void GbaPpu::set_view_margins(u32 left, u32 right, u32 top, u32 bottom) {
    left = std::min(left, kMaxMarginX);
    right = std::min(right, kMaxMarginX);
    top = std::min(top, kMaxMarginY);
    bottom = std::min(bottom, kMaxMarginY);
    if (left != margin_left || right != margin_right || top != margin_top || bottom != margin_bottom) {
        latched_frame.settle();  // its pending rows have the old geometry
        latched = false;         // the latched copy has the old geometry
        reuse_.forget_all();
    }
    margin_left = left;
    margin_right = right;
    margin_top = top;
    margin_bottom = bottom;
}

void GbaPpu::advance_line(u16 lyc, u32* events) {
    if (line == kLinesPerFrame - 1) {
        line = 0;
        ++frame_count;
        *events |= kEventFrameWrap;
    } else {
        ++line;
        if (line == kVBlankStartLine) *events |= kEventVBlank;
    }
    vcount = static_cast<u16>(line);
    if (vcount == lyc) *events |= kEventVCountMatch;
}

u32 GbaPpu::tick(u32 cycles, u16 lyc) {
    const u64 total = u64{cycle_remainder} + cycles;
    if (total < kCyclesPerDot) {
        cycle_remainder = static_cast<u32>(total);
        return 0;
    }
    u64 dots = total / kCyclesPerDot;
    cycle_remainder = static_cast<u32>(total % kCyclesPerDot);
    u32 events = 0;
    // Events happen only on entering dot 252 and on wrapping past dot 307, so
    // the dots between them are taken in one step.
    while (dots > 0) {
        const u32 boundary = dot < kHBlankStartDot ? kHBlankStartDot : kDotsPerLine;
        const u32 step = static_cast<u32>(std::min<u64>(dots, boundary - dot));
        dot += step;
        dots -= step;
        if (dot == kHBlankStartDot) events |= kEventHBlank;
        if (dot == kDotsPerLine) {
            dot = 0;
            advance_line(lyc, &events);
        }
    }
    return events;
}

LineRegs GbaPpu::line_registers(u32 y, const u8* io) {
    // The renderers start an affine layer at BGxX + line * PB; the copy carries
    // BGxX = reference - line * PB so that they start at the internal point.
    LineRegs regs = LineRegs::copy_of(io);
    for (u32 k = 0; k < 2; ++k) {
        const u32 base = k == 0 ? reg::kBg2Pa : reg::kBg3Pa;
        const u32 x_off = base + 8, y_off = base + 12;
        const u32 pb = static_cast<u32>(regs.shalf(base + 2)), pd = static_cast<u32>(regs.shalf(base + 6));
        AffineReference& a = affine_ref[k];
        if (y == 0 || !a.x_loaded || a.x_rewritten) {
            a.x = sign_extend28(regs.word(x_off));
            a.x_loaded = true;
        }
        if (y == 0 || !a.y_loaded || a.y_rewritten) {
            a.y = sign_extend28(regs.word(y_off));
            a.y_loaded = true;
        }
        a.x_rewritten = a.y_rewritten = false;
        regs.set_word(x_off, (static_cast<u32>(a.x) - y * pb) & 0x0FFFFFFF);
        regs.set_word(y_off, (static_cast<u32>(a.y) - y * pd) & 0x0FFFFFFF);
        a.x = static_cast<i32>(static_cast<u32>(a.x) + pb);
        a.y = static_cast<i32>(static_cast<u32>(a.y) + pd);
    }
    return regs;
}

void GbaPpu::draw_margin_lines(u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal) {
    // Margin lines are drawn once per frame, from the registers as they stand
    // at the HBlank of line 0.
    if (!margin_top && !margin_bottom) return;
    latched_frame.before_rows_write(0, margin_top);
    latched_frame.before_rows_write(margin_top + kScreenHeight, margin_bottom);
    u8* frame = working_frame.data();
    const u32 width = frame_width();
    for (i32 m = -static_cast<i32>(margin_top); m < 0; ++m)
        render_scanline_wide(frame, m, dispcnt, io, vram, oam, pal, width, margin_left, margin_top, cache_);
    for (i32 m = kScreenHeight; m < static_cast<i32>(kScreenHeight + margin_bottom); ++m)
        render_scanline_wide(frame, m, dispcnt, io, vram, oam, pal, width, margin_left, margin_top, cache_);
}

// Inline: on a line drawn with the bus's notes it is a test of three flags.
inline void GbaPpu::refresh_cache(const u8* pal, const u8* oam, const VideoWrites* writes) {
    // With the bus's notes, palette and object memory are known to hold what
    // the cache was made from when it last followed the notes and no write
    // to them was noted since.
    if (writes && cache_follows_notes_ && !writes->pal && !writes->oam) [[likely]]
        return;
    cache_.refresh(pal, oam);
    cache_follows_notes_ = writes != nullptr;
}

void GbaPpu::draw_line(u32 y, u16 dispcnt, const LineRegs& regs, const u8* vram, const u8* oam,
                       const u8* pal) {
    latched_frame.before_row_write(y + margin_top);
    u8* frame = working_frame.data();
    if (!has_margins())
        render_scanline_internal(frame, y, dispcnt, regs.bytes, vram, oam, pal, cache_);
    else
        render_scanline_wide(frame, static_cast<i32>(y), dispcnt, regs.bytes, vram, oam, pal, frame_width(),
                             margin_left, margin_top, cache_);
}

void GbaPpu::render_scanline(u32 y, u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal) {
    if (y >= kScreenHeight) return;
    const LineRegs regs = line_registers(y, io);
    refresh_cache(pal, oam, nullptr);
    if (y == 0 && has_margins()) draw_margin_lines(dispcnt, io, vram, oam, pal);
    draw_line(y, dispcnt, regs, vram, oam, pal);
    reuse_.forget(y);  // drawn from memories whose changes are not followed
}

bool GbaPpu::lines_reusable() const {
    namespace fp = foreign_presentation_internal;
    if (fp::background() || fp::obj_focus() || fp::screen_overlay()) return false;
    if (!has_margins()) return true;
    return !g_ws_tilemap_provider && !g_ws_bg_x_provider && !g_ws_bg_xy_provider &&
           !(g_ws_affine_filter_enabled && g_ws_affine_filter_provider) && !g_ws_obj_attr_x_provider &&
           !g_ws_obj_x_provider && !g_ws_obj_margin_provider;
}

void GbaPpu::render_scanline(u32 y, u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal,
                             VideoWrites& writes) {
    if (y >= kScreenHeight) return;
    const LineRegs regs = line_registers(y, io);
    refresh_cache(pal, oam, &writes);  // before the notes are taken in
    if (y == 0 && has_margins()) draw_margin_lines(dispcnt, io, vram, oam, pal);
    if (!lines_reusable()) {
        draw_line(y, dispcnt, regs, vram, oam, pal);
        reuse_.forget(y);
        return;
    }
    reuse_.sync(vram, oam, pal, writes);
    LineKey key{};
    std::memcpy(key.regs, regs.bytes, sizeof key.regs);
    key.dispcnt = dispcnt;
    if (has_margins())
        key.wide_flags = static_cast<u8>(
            (g_ws_pillarbox != 0) | (g_ws_pillarbox_left != 0) << 1 | (g_ws_pillarbox_right != 0) << 2 |
            (g_ws_authored_margin_layers != 0) << 3 | (g_ws_obj_native_clip != 0) << 4);
    if (reuse_.reusable(y, key)) return;
    draw_line(y, dispcnt, regs, vram, oam, pal);
    reuse_.keep(y, key);
}

void GbaPpu::render(u8* out, u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal) const {
    // Every line from the same memories.
    const auto cache = std::make_unique<RenderCache>();
    cache->build(pal, oam);
    if (!has_margins()) {
        for (u32 y = 0; y < kScreenHeight; ++y)
            render_scanline_internal(out, y, dispcnt, io, vram, oam, pal, *cache);
        return;
    }
    const u32 width = frame_width();
    const i32 last = static_cast<i32>(kScreenHeight + margin_bottom);
    for (i32 m = -static_cast<i32>(margin_top); m < last; ++m)
        render_scanline_wide(out, m, dispcnt, io, vram, oam, pal, width, margin_left, margin_top, *cache);
}

void GbaPpu::latch_framebuffer(u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal) {
    latched_frame.settle();
    render(working_frame.data(), dispcnt, io, vram, oam, pal);
    reuse_.forget_all();
    mark_framebuffer_latched();
}

void GbaPpu::mark_framebuffer_latched() {
    // The rows are taken over when a renderer draws over them or the picture
    // is read.
    latched_frame.latch(working_frame.data(), std::size_t{frame_width()} * kBytesPerPixel, frame_height());
    latched = true;
}

void GbaPpu::note_affine_reference_write(u32 bg, bool y) {
    if (bg != 2 && bg != 3) return;
    AffineReference& a = affine_ref[bg - 2];
    (y ? a.y_rewritten : a.x_rewritten) = true;
}

}  // namespace gba
