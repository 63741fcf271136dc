// Composition: each column's front two pixels painted from the layer line
// buffers (background layers from the back to the front over the backdrop,
// each where the window shows it), or taken from top/second where the
// foreign background or screen overlay edited them; the object line buffer
// merged in; the colour special effect (a template parameter) giving the
// column's colour word; RGB888 written through the colour table. The
// kernel (compose_kernel.inc) does whole groups of columns in lanes, the
// widest the processor has: no column is treated differently from the next,
// and what a row does not use (objects, the pixel behind the front one) is
// left out for the whole row.

#include <algorithm>
#include <cstring>

#include "machine/ppu/color.h"
#include "machine/ppu/compose_kernel.h"
#include "machine/ppu/lanes.h"
#include "machine/ppu/scanline.h"
#include "machine/ppu/wide_lanes.h"

namespace gba {

namespace compose_detail {

LayerStack::LayerStack(const RowJob& job) {
    const u16 bldcnt = job.regs->half(reg::kBldCnt);
    backdrop =
        read16(job.pal) | kPxBackdropPriority << kPxPriorityShift | ((bldcnt & 0x2000) ? kPxSecond : 0);
    backdrop_first = (bldcnt & 0x20) ? kFlagFirst : 0;
    backdrop_color = read16(job.pal);
    backdrop_lane = static_cast<u16>(((backdrop >> 16) | backdrop_first) << 8);
    empty_lane = static_cast<u16>((kPxEmpty >> 16) << 8);
    // Sorted by key, the highest (the backmost) first.
    u32 key[4];
    for (u32 n = 0; n < 4; ++n) {
        if (!((job.bg_drawn >> n) & 1)) continue;
        const u32 k_n = bg_key(job.bg_priority[n], n);
        u32 k = count++;
        for (; k > 0 && key[k - 1] < k_n; --k) {
            key[k] = key[k - 1];
            layer[k] = layer[k - 1];
        }
        key[k] = k_n;
        Layer& l = layer[k];
        const bool judged_itself = (job.bg_judged >> n) & 1;
        l.px = job.bg[n];
        l.index = job.bg_index[n];
        l.color = job.bg_color[n];
        l.keep = 0xFFFF | (((bldcnt >> n) & 1) ? kPxFirst : 0);
        l.add = job.bg_priority[n] << kPxPriorityShift | (((bldcnt >> (8 + n)) & 1) ? kPxSecond : 0);
        l.shown = judged_itself ? kAlwaysShown : 1u << n;
        l.judged = judged_itself ? ~u32{0} : ~kPxFirst;
        l.lane = static_cast<u16>(((l.add | (l.keep & kPxFirst)) >> 16) << 8);
    }
}

}  // namespace compose_detail

namespace kernels_narrow {
using namespace lanes;
#include "machine/ppu/compose_kernel.inc"
}  // namespace kernels_narrow

namespace {

using compose_detail::BlendMode;
using compose_detail::BlendParams;
using compose_detail::LayerStack;
using compose_detail::Source;

BlendParams blend_params(const LineRegs& r) {
    const u16 bldcnt = r.half(reg::kBldCnt), bldalpha = r.half(reg::kBldAlpha), bldy = r.half(reg::kBldY);
    BlendParams bp;
    bp.eva = static_cast<u16>(std::min<u32>(bldalpha & 31, 16));
    bp.evb = static_cast<u16>(std::min<u32>((bldalpha >> 8) & 31, 16));
    bp.evy = static_cast<u16>(std::min<u32>(bldy & 31, 16));
    bp.obj_second = (bldcnt & 0x1000) ? kFlagSecond : 0;
    return bp;
}

// The colour special effect of BLDCNT bits 6-7; brightness with EVY 0
// behaves exactly like no effect.
BlendMode blend_mode(const RowJob& job, const BlendParams& bp) {
    const u32 mode = (job.regs->half(reg::kBldCnt) >> 6) & 3;
    if (mode == 1) return BlendMode::kAlpha;
    if (mode >= 2 && bp.evy != 0) return static_cast<BlendMode>(mode);
    return job.semi_objects_on_row ? BlendMode::kNone : BlendMode::kFront;
}

// The first `columns` columns as RGB888 into `out`, or without it their
// colour words into job.color.
void compose_columns(RowJob& job, const LayerStack& st, Source source, u32 columns, u8* out) {
    const BlendParams bp = blend_params(*job.regs);
    const BlendMode mode = blend_mode(job, bp);
    if (use_wide_lanes())
        kernels_avx2::compose(job, st, bp, mode, source, columns, out);
    else
        kernels_narrow::compose(job, st, bp, mode, source, columns, out);
}

void fill_front_two(RowJob& job, const LayerStack& st) {
    if (use_wide_lanes())
        kernels_avx2::fill_front_two(job, st);
    else
        kernels_narrow::fill_front_two(job, st);
}

// The flags and priority of a foreign pixel in a column with window mask m.
u32 foreign_flags(u16 bldcnt, u8 m) {
    u32 f = kPxForeignPriority << kPxPriorityShift;
    if ((bldcnt & 0x4) && (m & 0x20)) f |= kPxFirst;
    if (bldcnt & 0x400) f |= kPxSecond;
    return f;
}

// The first column's three bytes repeated over the row.
void repeat_first_pixel(u8* out, u32 width) {
    for (u32 c = 1; c < width; ++c) std::memcpy(out + c * kBytesPerPixel, out, kBytesPerPixel);
}

// Foreign background stage: the picture (or the focus capture) replaces
// every background pixel of the row.
void apply_foreign_background(RowJob& job, const u16* picture) {
    const u16 bldcnt = job.regs->half(reg::kBldCnt);
    const u16* row = picture + static_cast<u32>(job.line) * kScreenWidth;
    for (u32 x = 0; x < kScreenWidth; ++x) {
        const u32 c = static_cast<u32>(job.left) + x;
        if (job.focus_used && job.focus_px[x] != kPxEmpty)
            job.top[c] = job.focus_px[x];
        else
            job.top[c] = row[x] | foreign_flags(bldcnt, job.mask[c]);
        job.second[c] = kPxEmpty;
    }
}

// Screen overlay stage: overlay texels are blended over the front pixel,
// which moves behind them.
void apply_screen_overlay(RowJob& job, const GbaForeignScreenOverlay& o) {
    const i64 j = i64{job.line} - o.y;
    if (j < 0 || j >= o.height) return;
    const u16 bldcnt = job.regs->half(reg::kBldCnt);
    const u32 texel_row = static_cast<u32>(j) * o.stride;
    for (u32 k = 0; k < o.width; ++k) {
        const i64 c = i64{job.left} + o.x + k;
        if (c < 0 || c >= job.width) continue;
        const u8 m = job.mask[c];
        if (!(m & 0x4)) continue;
        const u32 a = o.alpha[texel_row + k];
        if (a < 1 || a > 16) continue;
        u32& top = job.top[c];
        const u16 mixed = mix_colors(o.colors[texel_row + k], static_cast<u16>(top), a, 16 - a);
        job.second[c] = top;
        top = mixed | foreign_flags(bldcnt, m);
    }
}

}  // namespace

void compose_row(RowJob& job, u8* out) {
    const u16* picture = foreign_presentation_internal::background();
    const GbaForeignScreenOverlay* overlay = foreign_presentation_internal::screen_overlay();
    // The wide view never draws the foreign background, and while one is
    // installed neither renderer draws the overlay.
    const bool foreign = picture && !job.wide;
    const bool overlaid = !picture && valid_foreign_screen_overlay(overlay);
    // Layers come as palette indices unless one of them cannot: then, and
    // for the foreign stages, all as line-buffer entries.
    if (foreign || overlaid || job.bg_words != 0)
        for (u32 n = 0; n < 4; ++n)
            if ((job.bg_drawn >> n) & 1) job.layer_words(n);
    const LayerStack stack(job);
    if (!foreign && !overlaid) {
        const Source source = job.bg_words != 0                                 ? Source::kWords
                              : (job.bg_colored & job.bg_drawn) == job.bg_drawn ? Source::kColors
                                                                                : Source::kIndices;
        if (stack.count == 0 && !job.objects_on_row && !job.win.on) {
            // Nothing but the backdrop and one mask: every column is alike.
            compose_columns(job, stack, source, 1, nullptr);
            store_rgb(out, job.color[0]);
            repeat_first_pixel(out, job.width);
            return;
        }
        compose_columns(job, stack, source, job.width, out);
    } else {
        fill_front_two(job, stack);
        if (foreign)
            apply_foreign_background(job, picture);
        else
            apply_screen_overlay(job, *overlay);
        compose_columns(job, stack, Source::kArrays, job.width, out);
    }
}

}  // namespace gba
