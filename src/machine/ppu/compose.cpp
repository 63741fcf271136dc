// Picks each column's front two pixels, applies the foreign background or
// screen overlay, merges the objects and writes the colour special effects.

#include <algorithm>
#include <bit>

#include "machine/ppu/color.h"
#include "machine/ppu/row_job.h"

namespace gba {
namespace {

enum class BlendMode { kNone, kAlpha, kBrighten, kDarken };

struct BlendParams {
    u32 eva, evb, evy;
    u8 obj_second_target;  // kCandSecondTarget when BLDCNT bit 12 is set
};

u8 backdrop_flags(u16 bldcnt, u8 mask) {
    u8 f = kCandValid;
    if ((bldcnt & 0x20) && (mask & 0x20)) f |= kCandFirstTarget;
    if (bldcnt & 0x2000) f |= kCandSecondTarget;
    return f;
}

u8 foreign_flags(u16 bldcnt, u8 mask) {
    u8 f = kCandValid;
    if ((bldcnt & 0x4) && (mask & 0x20)) f |= kCandFirstTarget;
    if (bldcnt & 0x400) f |= kCandSecondTarget;
    return f;
}

bool alpha_partner(const PixelCandidate& s) {
    return (s.flags & (kCandValid | kCandSecondTarget)) == (kCandValid | kCandSecondTarget);
}

template <BlendMode kMode>
void compose_effects(const RowJob& job, const BlendParams& bp, u8* out) {
    for (u32 c = 0; c < job.width; ++c, out += kBytesPerPixel) {
        PixelCandidate t = job.top[c], s = job.second[c];
        const ObjPixel& o = job.obj[c];
        if (o.key != kNoObject) {
            const u8 flags = kCandValid | bp.obj_second_target | (o.first_target ? kCandFirstTarget : 0);
            const PixelCandidate obj{o.color, kLayerObj, flags, o.key};
            // Object keys never equal background keys, so only the object
            // behind (its key alone) can still land behind a front object.
            if (obj.key < t.key) {
                s = t;
                t = obj;
                if (o.second_key < s.key) s = {0, kLayerObj, flags, o.second_key};
            } else if (obj.key < s.key) {
                s = obj;
            }
        }

        u16 color = t.color;
        const bool first = (t.flags & kCandFirstTarget) != 0;
        if constexpr (kMode == BlendMode::kAlpha) {
            if (first && alpha_partner(s) && !(t.layer == kLayerObj && s.layer == kLayerObj))
                color = mix_colors(t.color, s.color, bp.eva, bp.evb);
        } else if (first) {
            // A semi-transparent object blends with a background behind it in
            // every mode; otherwise brightness applies.
            if (t.layer == kLayerObj && alpha_partner(s) && s.layer != kLayerObj)
                color = mix_colors(t.color, s.color, bp.eva, bp.evb);
            else if constexpr (kMode == BlendMode::kBrighten)
                color = brighten(t.color, bp.evy);
            else if constexpr (kMode == BlendMode::kDarken)
                color = darken(t.color, bp.evy);
        }
        store_rgb(out, color);
    }
}

}  // namespace

// A candidate assembled as the 64-bit word it occupies: colour in bits 0-15,
// layer 16-23, flags 24-31, key 32-63.
PixelCandidate candidate_from_bits(u64 bits) {
    return std::bit_cast<PixelCandidate>(bits);
}
u64 candidate_bits(u32 key, u8 flags, u8 layer) {
    return u64{key} << 32 | u64{flags} << 24 | u64{layer} << 16;
}

void resolve_backgrounds(RowJob& job) {
    const u16 bldcnt = job.regs->half(reg::kBldCnt);
    const u16 backdrop = read16(job.pal);
    const u32 width = job.width;
    PixelCandidate* top = job.top;
    PixelCandidate* second = job.second;
    const PixelCandidate backdrop_plain{backdrop, kLayerBackdrop, backdrop_flags(bldcnt, 0), kKeyBackdrop};
    const PixelCandidate backdrop_effects{backdrop, kLayerBackdrop, backdrop_flags(bldcnt, 0x20),
                                          kKeyBackdrop};
    for (u32 c = 0; c < width; ++c) {
        top[c] = (job.mask[c] & 0x20) ? backdrop_effects : backdrop_plain;
        second[c] = kEmptyCandidate;
    }
    // Inserting the drawn layers from the back to the front leaves each
    // column's front two opaque pixels (backdrop included) in top and second,
    // just as offering them in any order with key comparisons would.
    u32 order[4];
    u32 count = 0;
    for (u32 n = 0; n < 4; ++n) {
        if (!((job.bg_drawn >> n) & 1)) continue;
        u32 k = count++;
        for (; k > 0 && bg_key(job.bg_priority[order[k - 1]], order[k - 1]) < bg_key(job.bg_priority[n], n);
             --k)
            order[k] = order[k - 1];
        order[k] = n;
    }
    for (u32 k = 0; k < count; ++k) {
        const u32 n = order[k];
        const u32* px = job.bg[n];
        const u8 flags = static_cast<u8>(kCandValid | (((bldcnt >> (8 + n)) & 1) ? kCandSecondTarget : 0));
        const u64 plain = candidate_bits(bg_key(job.bg_priority[n], n), flags, static_cast<u8>(n));
        const u64 first = plain | u64{kCandFirstTarget} << 24;
        const u32 first_target = ((bldcnt >> n) & 1) ? kPixBlendOk : 0;
        for (u32 c = 0; c < width; ++c) {
            const u32 p = px[c];
            if (!p) continue;
            second[c] = top[c];
            top[c] = candidate_from_bits(((p & first_target) ? first : plain) | (p & 0xFFFF));
        }
    }
}

void apply_foreign_background(RowJob& job, const u16* picture) {
    const u16 bldcnt = job.regs->half(reg::kBldCnt);
    const u16* row = picture + static_cast<u32>(job.line) * kScreenWidth;
    for (u32 x = 0; x < kScreenWidth; ++x) {
        const u32 c = static_cast<u32>(job.left) + x;
        if (job.focus_used && (job.focus_px[x].flags & kCandValid))
            job.top[c] = job.focus_px[x];
        else
            job.top[c] = {row[x], 2, foreign_flags(bldcnt, job.mask[c]), kKeyForeign};
        job.second[c] = kEmptyCandidate;
    }
}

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
        PixelCandidate& top = job.top[c];
        const u16 mixed = mix_colors(o.colors[texel_row + k], top.color, a, 16 - a);
        job.second[c] = top;
        top = {mixed, 2, foreign_flags(bldcnt, m), kKeyForeign};
    }
}

void compose_row(const RowJob& job, u8* out) {
    const LineRegs& r = *job.regs;
    const u16 bldcnt = r.half(reg::kBldCnt), bldalpha = r.half(reg::kBldAlpha), bldy = r.half(reg::kBldY);
    BlendParams bp;
    bp.eva = std::min<u32>(bldalpha & 31, 16);
    bp.evb = std::min<u32>((bldalpha >> 8) & 31, 16);
    bp.evy = std::min<u32>(bldy & 31, 16);
    bp.obj_second_target = (bldcnt & 0x1000) ? kCandSecondTarget : 0;
    // Brightness with EVY 0 behaves exactly like no effect.
    switch ((bldcnt >> 6) & 3) {
        case 1:
            compose_effects<BlendMode::kAlpha>(job, bp, out);
            break;
        case 2:
            if (bp.evy) {
                compose_effects<BlendMode::kBrighten>(job, bp, out);
                break;
            }
            [[fallthrough]];
        case 0:
            compose_effects<BlendMode::kNone>(job, bp, out);
            break;
        case 3:
            if (bp.evy)
                compose_effects<BlendMode::kDarken>(job, bp, out);
            else
                compose_effects<BlendMode::kNone>(job, bp, out);
            break;
    }
}

}  // namespace gba
