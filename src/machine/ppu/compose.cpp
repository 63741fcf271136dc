// Composition: each column's front two background pixels (picked straight
// from the layer line buffers, or edited by the foreign background or screen
// overlay first), merged with the object line buffer, through the colour
// special effect (a template parameter) to RGB888.

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "machine/ppu/color.h"
#include "machine/ppu/row_job.h"

namespace gba {
namespace {

// BLDCNT bits 6-7.
enum class BlendMode : u32 { kNone = 0, kAlpha = 1, kBrighten = 2, kDarken = 3 };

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

// A candidate assembled as the 64-bit word it occupies: colour in bits 0-15,
// layer 16-23, flags 24-31, key 32-63.
u64 candidate_bits(u32 key, u8 flags, u8 layer) {
    return u64{key} << 32 | u64{flags} << 24 | u64{layer} << 16;
}

struct FrontTwo {
    PixelCandidate top, second;
};

// The drawn background layers in front-to-back order of their keys, with what
// is constant about their candidates worked out once per row.
struct LayerStack {
    const u32* px[4] = {};
    u32 key[4] = {};
    u64 plain[4] = {};       // candidate bits without the first-target flag
    u64 first[4] = {};       // ... with it
    u32 first_gate[4] = {};  // kPixBlendOk when BLDCNT names the layer a first target
    u32 count = 0;
    PixelCandidate backdrop_plain, backdrop_effects;
    const u8* mask;

    explicit LayerStack(const RowJob& job) : mask(job.mask) {
        const u16 bldcnt = job.regs->half(reg::kBldCnt);
        const u16 backdrop = read16(job.pal);
        backdrop_plain = {backdrop, kLayerBackdrop, backdrop_flags(bldcnt, 0), kKeyBackdrop};
        backdrop_effects = {backdrop, kLayerBackdrop, backdrop_flags(bldcnt, 0x20), kKeyBackdrop};
        for (u32 n = 0; n < 4; ++n) {
            if (!((job.bg_drawn >> n) & 1)) continue;
            const u32 k_n = bg_key(job.bg_priority[n], n);
            const u8 flags =
                static_cast<u8>(kCandValid | (((bldcnt >> (8 + n)) & 1) ? kCandSecondTarget : 0));
            u32 k = count++;
            for (; k > 0 && key[k - 1] > k_n; --k) {
                key[k] = key[k - 1];
                px[k] = px[k - 1];
                plain[k] = plain[k - 1];
                first[k] = first[k - 1];
                first_gate[k] = first_gate[k - 1];
            }
            key[k] = k_n;
            px[k] = job.bg[n];
            plain[k] = candidate_bits(k_n, flags, static_cast<u8>(n));
            first[k] = plain[k] | u64{kCandFirstTarget} << 24;
            first_gate[k] = ((bldcnt >> n) & 1) ? kPixBlendOk : 0;
        }
    }

    PixelCandidate candidate(u32 k, u32 p) const {
        return std::bit_cast<PixelCandidate>(((p & first_gate[k]) ? first[k] : plain[k]) | (p & 0xFFFF));
    }

    // The column's front two background pixels, backdrop included: what
    // offering every layer's pixel with key comparisons leaves in top and
    // second. kCount is the number of drawn layers.
    template <u32 kCount>
    [[gnu::always_inline]] FrontTwo front_two(u32 c) const {
        const PixelCandidate& backdrop = (mask[c] & 0x20) ? backdrop_effects : backdrop_plain;
        FrontTwo r{backdrop, kEmptyCandidate};
        bool found = false;
#pragma GCC unroll 4
        for (u32 k = 0; k < kCount; ++k) {
            const u32 p = px[k][c];
            if (!p) continue;
            if (found) {
                r.second = candidate(k, p);
                break;
            }
            r = {candidate(k, p), backdrop};
            found = true;
        }
        return r;
    }
};

// kLayers: the number of drawn layers when composing straight from them, or
// kFromArrays when the foreign stages left their result in top and second.
constexpr u32 kFromArrays = 8;

template <BlendMode kMode, u32 kLayers>
void compose_effects(const RowJob& job, const LayerStack& stack, const BlendParams& bp, u32 columns,
                     u8* out) {
    for (u32 c = 0; c < columns; ++c, out += kBytesPerPixel) {
        FrontTwo bg;
        if constexpr (kLayers == kFromArrays)
            bg = {job.top[c], job.second[c]};
        else
            bg = stack.front_two<kLayers>(c);
        PixelCandidate t = bg.top, s = bg.second;
        const ObjPixel& o = job.obj[c];
        if (o.key != kNoObject) {
            const u8 flags = kCandValid | bp.obj_second_target |
                             ((o.effects & kObjPixFirstTarget) ? kCandFirstTarget : 0) |
                             ((o.effects & kObjPixSemi) ? kCandSemiObject : 0);
            const PixelCandidate obj{o.color, kLayerObj, flags, o.key};
            // Object keys never equal background keys, so only the object
            // behind (its key alone) can still land behind a front object.
            if (obj.key < t.key) {
                s = t;
                t = obj;
                // An empty object slot behind holds kNoObject, which is no key.
                if (o.second_key != kNoObject && o.second_key < s.key)
                    s = {0, kLayerObj, flags, o.second_key};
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
            // every mode; otherwise brightness applies (to any first target,
            // objects included).
            if ((t.flags & kCandSemiObject) && alpha_partner(s) && s.layer != kLayerObj)
                color = mix_colors(t.color, s.color, bp.eva, bp.evb);
            else if constexpr (kMode == BlendMode::kBrighten)
                color = brighten(t.color, bp.evy);
            else if constexpr (kMode == BlendMode::kDarken)
                color = darken(t.color, bp.evy);
        }
        store_rgb(out, color);
    }
}

// Calls f with the layer count as a compile-time constant.
template <class F>
void with_layer_count(u32 count, F&& f) {
    switch (count) {
        case 0:
            return f(std::integral_constant<u32, 0>{});
        case 1:
            return f(std::integral_constant<u32, 1>{});
        case 2:
            return f(std::integral_constant<u32, 2>{});
        case 3:
            return f(std::integral_constant<u32, 3>{});
        default:
            return f(std::integral_constant<u32, 4>{});
    }
}

template <BlendMode kMode>
void compose_mode(const RowJob& job, const LayerStack& stack, const BlendParams& bp, bool from_arrays,
                  u32 columns, u8* out) {
    if (from_arrays) return compose_effects<kMode, kFromArrays>(job, stack, bp, columns, out);
    with_layer_count(stack.count, [&](auto n) { compose_effects<kMode, n()>(job, stack, bp, columns, out); });
}

BlendParams blend_params(const LineRegs& r) {
    const u16 bldcnt = r.half(reg::kBldCnt), bldalpha = r.half(reg::kBldAlpha), bldy = r.half(reg::kBldY);
    BlendParams bp;
    bp.eva = std::min<u32>(bldalpha & 31, 16);
    bp.evb = std::min<u32>((bldalpha >> 8) & 31, 16);
    bp.evy = std::min<u32>(bldy & 31, 16);
    bp.obj_second_target = (bldcnt & 0x1000) ? kCandSecondTarget : 0;
    return bp;
}

// The colour special effect of BLDCNT bits 6-7; brightness with EVY 0
// behaves exactly like no effect.
BlendMode blend_mode(const LineRegs& r, const BlendParams& bp) {
    const u32 mode = (r.half(reg::kBldCnt) >> 6) & 3;
    if (mode >= 2 && bp.evy == 0) return BlendMode::kNone;
    return static_cast<BlendMode>(mode);
}

// The first `columns` columns of the row.
void compose_with(const RowJob& job, const LayerStack& stack, bool from_arrays, u32 columns, u8* out) {
    const BlendParams bp = blend_params(*job.regs);
    switch (blend_mode(*job.regs, bp)) {
        case BlendMode::kNone:
            return compose_mode<BlendMode::kNone>(job, stack, bp, from_arrays, columns, out);
        case BlendMode::kAlpha:
            return compose_mode<BlendMode::kAlpha>(job, stack, bp, from_arrays, columns, out);
        case BlendMode::kBrighten:
            return compose_mode<BlendMode::kBrighten>(job, stack, bp, from_arrays, columns, out);
        case BlendMode::kDarken:
            return compose_mode<BlendMode::kDarken>(job, stack, bp, from_arrays, columns, out);
    }
}

// No colour effect and no semi-transparent object: no blending or brightness
// change can touch a pixel (only a semi-transparent object blends without an
// effect), so a column shows its front pixel: the object when its key is in
// front of the front background pixel's.
template <u32 kCount, bool kObjects>
void compose_front(const RowJob& job, const LayerStack& stack, u8* out) {
    const u32 backdrop = stack.backdrop_plain.color;
    const u32 width = job.width;
    for (u32 c = 0; c < width; ++c) {
        u32 color = backdrop;
        u32 key = kKeyBackdrop;
#pragma GCC unroll 4
        for (u32 k = 0; k < kCount; ++k) {
            const u32 p = stack.px[k][c];
            if (p) {
                color = p;
                key = stack.key[k];
                break;
            }
        }
        if constexpr (kObjects) {
            const ObjPixel& o = job.obj[c];
            if (o.key != kNoObject && o.key < key) color = o.color;
        }
        const u32 rgb = kRgbFromBgr555[color & 0x7FFF];
        // Four bytes at once, the fourth overwritten by the next column; the
        // last column stores its three alone.
        if (c + 1 < width) [[likely]]
            std::memcpy(out + c * kBytesPerPixel, &rgb, 4);
        else
            store_rgb(out + c * kBytesPerPixel, static_cast<u16>(color));
    }
}

// The first column's three bytes repeated over the row.
void repeat_first_pixel(u8* out, u32 width) {
    for (u32 c = 1; c < width; ++c) std::memcpy(out + c * kBytesPerPixel, out, kBytesPerPixel);
}

template <u32 kCount>
void fill_front_two(RowJob& job, const LayerStack& stack) {
    for (u32 c = 0; c < job.width; ++c) {
        const FrontTwo bg = stack.front_two<kCount>(c);
        job.top[c] = bg.top;
        job.second[c] = bg.second;
    }
}

// Foreign background stage: the picture (or the focus capture) replaces
// every background pixel of the row.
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
        PixelCandidate& top = job.top[c];
        const u16 mixed = mix_colors(o.colors[texel_row + k], top.color, a, 16 - a);
        job.second[c] = top;
        top = {mixed, 2, foreign_flags(bldcnt, m), kKeyForeign};
    }
}

}  // namespace

void compose_row(RowJob& job, u8* out) {
    const LayerStack stack(job);
    const u16* picture = foreign_presentation_internal::background();
    const GbaForeignScreenOverlay* overlay = foreign_presentation_internal::screen_overlay();
    // The wide view never draws the foreign background, and while one is
    // installed neither renderer draws the overlay.
    const bool foreign = picture && !job.wide;
    const bool overlaid = !picture && valid_foreign_screen_overlay(overlay);
    if (!foreign && !overlaid) {
        if (stack.count == 0 && !job.objects_on_row && !job.win.on) {
            // Nothing but the backdrop and one mask: every column is alike.
            compose_with(job, stack, false, 1, out);
            repeat_first_pixel(out, job.width);
            return;
        }
        if (!job.semi_objects_on_row && blend_mode(*job.regs, blend_params(*job.regs)) == BlendMode::kNone) {
            // A row without objects has nothing in the object buffer to merge.
            if (job.objects_on_row)
                with_layer_count(stack.count, [&](auto n) { compose_front<n(), true>(job, stack, out); });
            else
                with_layer_count(stack.count, [&](auto n) { compose_front<n(), false>(job, stack, out); });
            return;
        }
        compose_with(job, stack, false, job.width, out);
        return;
    }
    with_layer_count(stack.count, [&](auto n) { fill_front_two<n()>(job, stack); });
    if (foreign)
        apply_foreign_background(job, picture);
    else
        apply_screen_overlay(job, *overlay);
    compose_with(job, stack, true, job.width, out);
}

}  // namespace gba
