// Objects (sprites) and the OBJ window. Both walk the same per-line geometry
// (walk_object); the object pass inserts pixels into the object line buffer,
// the OBJ-window pass only marks columns.

#include <algorithm>
#include <bit>

#include "machine/ppu/row_job.h"

namespace gba {
namespace {

constexpr u32 kObjVramBase = 0x10000;
constexpr u32 kObjPaletteBase = 0x200;
constexpr u32 kFirstBitmapObjTile = 512;  // modes 3-7 lose the lower half of object VRAM

// Width and height by shape (rows) and size (columns).
constexpr u8 kSpriteWH[3][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

enum ObjMode : u32 { kObjNormal = 0, kObjSemiTransparent = 1, kObjWindow = 2, kObjHidden = 3 };

struct ObjectEntry {
    u16 attr0, attr1, attr2;
    bool affine;
    bool double_size;
    bool color256;
    bool hflip, vflip;
    u32 mode;
    i32 w, h;
    u32 tile, priority, bank, group;
    i32 x;  // attribute 1 bits 0-8 as -256..255
    i32 y;  // attribute 0 bits 0-7, 160..255 standing for -96..-1
};

// False for entries that never draw: disabled, shape 3, or in a bitmap mode a
// tile in the half of object VRAM the bitmap occupies.
bool read_object(const u8* oam, u32 i, u32 bg_mode, ObjectEntry* e) {
    e->attr0 = read16(oam + 8 * i);
    e->attr1 = read16(oam + 8 * i + 2);
    e->attr2 = read16(oam + 8 * i + 4);
    e->affine = (e->attr0 & 0x100) != 0;
    if (!e->affine && (e->attr0 & 0x200)) return false;
    const u32 shape = e->attr0 >> 14;
    if (shape == 3) return false;
    e->tile = e->attr2 & 0x3FF;
    if (bg_mode > 2 && e->tile < kFirstBitmapObjTile) return false;
    e->double_size = e->affine && (e->attr0 & 0x200);
    e->mode = (e->attr0 >> 10) & 3;
    e->color256 = (e->attr0 & 0x2000) != 0;
    const u32 size = e->attr1 >> 14;
    e->w = kSpriteWH[shape][size][0];
    e->h = kSpriteWH[shape][size][1];
    e->hflip = !e->affine && (e->attr1 & 0x1000);
    e->vflip = !e->affine && (e->attr1 & 0x2000);
    e->group = (e->attr1 >> 9) & 31;
    e->priority = (e->attr2 >> 10) & 3;
    e->bank = e->attr2 >> 12;
    e->x = (e->attr1 & 0x100) ? static_cast<i32>(e->attr1 & 0x1FF) - 512 : (e->attr1 & 0x1FF);
    const i32 y = e->attr0 & 0xFF;
    e->y = y >= i32{kScreenHeight} ? y - 256 : y;
    return true;
}

// Cheap test on attribute 0 and the size bits alone: false when the entry
// cannot cross `line` at its own position (regular objects unscaled).
bool may_cross_line(const u8* oam, u32 i, i32 line) {
    // Heights by shape (bits 14-15 of attribute 0) and size (of attribute 1).
    static constexpr u8 kHeight[16] = {8, 16, 32, 64, 8, 8, 16, 32, 16, 32, 32, 64, 0, 0, 0, 0};
    const u16 a0 = read16(oam + 8 * i);
    if ((a0 & 0x300) == 0x200) return false;
    i32 h = kHeight[(a0 >> 12 & 0xC) | oam[8 * i + 3] >> 6];
    if ((a0 & 0x300) == 0x300) h *= 2;
    i32 y = a0 & 0xFF;
    if (y >= i32{kScreenHeight}) y -= 256;
    return static_cast<u32>(line - y) < static_cast<u32>(h);
}

// Texel (c, r) of an object's picture; 0 is transparent, and so is any address
// at or past the end of VRAM.
struct ObjTexels {
    const u8* vram;
    u32 base;        // first byte of the object's first tile
    u32 row_stride;  // bytes from one row of tiles to the next

    ObjTexels(const ObjectEntry& e, const u8* vram_, bool map_1d) : vram(vram_) {
        base = kObjVramBase + e.tile * 32;
        const u32 tile_bytes = e.color256 ? 64 : 32;
        row_stride = map_1d ? static_cast<u32>(e.w / 8) * tile_bytes : 32 * 32;
    }

    template <bool kColor256>
    u32 at(u32 c, u32 r) const {
        const u32 addr = base + (r >> 3) * row_stride +
                         (kColor256 ? (c >> 3) * 64 + (r & 7) * 8 + (c & 7)
                                    : (c >> 3) * 32 + (r & 7) * 4 + ((c & 7) >> 1));
        if (addr >= kVramSize) return 0;
        const u32 v = vram[addr];
        if constexpr (kColor256) return v;
        return (c & 1) ? v >> 4 : v & 15;
    }
};

// Where an object crosses one line: drawn columns 0..drawn_w-1 start at
// screen x `x`.
struct ObjRow {
    i32 x;
    i32 drawn_w;
    // Regular objects: source row and the width being stretched to drawn_w.
    u32 src_row;
    // Affine objects.
    i32 box_w;
    i32 iy;
    i32 pa, pb, pc, pd;
};

// Works out the object's row for `line` with its top-left corner at (x, y)
// and, for a regular object, the scale in 256ths. False when the object does
// not cross the line.
bool object_row(const ObjectEntry& e, const u8* oam, i32 line, i32 x, i32 y, u32 scale, ObjRow* row) {
    const u32 dy = static_cast<u32>(line - y);
    row->x = x;
    if (e.affine) {
        const i32 box_w = e.double_size ? 2 * e.w : e.w;
        const i32 box_h = e.double_size ? 2 * e.h : e.h;
        if (dy >= static_cast<u32>(box_h)) return false;
        row->drawn_w = box_w;
        row->box_w = box_w;
        row->iy = static_cast<i32>(dy) - box_h / 2;
        const u8* p = oam + 32 * e.group;
        row->pa = static_cast<i16>(read16(p + 6));
        row->pb = static_cast<i16>(read16(p + 14));
        row->pc = static_cast<i16>(read16(p + 22));
        row->pd = static_cast<i16>(read16(p + 30));
        return true;
    }
    auto drawn = [scale](i32 extent) {
        const u32 scaled = static_cast<u32>(extent) * scale;
        return scaled < 384 ? 1 : static_cast<i32>((scaled + 128) >> 8);
    };
    const i32 drawn_w = drawn(e.w), drawn_h = drawn(e.h);
    if (dy >= static_cast<u32>(drawn_h)) return false;
    row->drawn_w = drawn_w;
    u32 sr = (dy * 2 + 1) * static_cast<u32>(e.h) / (2 * static_cast<u32>(drawn_h));
    row->src_row = e.vflip ? static_cast<u32>(e.h) - 1 - sr : sr;
    return true;
}

i64 floor_div(i64 n, i64 d) {
    i64 q = n / d;
    if (n % d != 0 && ((n < 0) != (d < 0))) --q;
    return q;
}

// Narrows [*lo, *hi) to the integers j with min <= a * j + b < max.
void restrict_linear(i64 a, i64 b, i64 min, i64 max, i32* lo, i32* hi) {
    if (a == 0) {
        if (b < min || b >= max) *hi = *lo;
        return;
    }
    i64 first, end;
    if (a > 0) {
        first = -floor_div(b - min, a);  // ceil((min - b) / a)
        end = -floor_div(b - max, a);    // ceil((max - b) / a)
    } else {
        first = floor_div(max - b, a) + 1;
        end = floor_div(min - b, a) + 1;
    }
    *lo = static_cast<i32>(std::max<i64>(*lo, first));
    *hi = static_cast<i32>(std::min<i64>(*hi, end));
}

// For every drawn column j in j_lo..j_hi-1 that the caller finds worth a
// fetch, fetches the texel and calls take(j, texel) when it is opaque. The
// caller says so column by column with want(j) for regular objects and, for
// the wide boxes of affine objects, by leading the walk with next(j, end): the
// first such column from j on, or end.
template <bool kColor256, class Want, class Next, class Take>
void walk_object_depth(const ObjectEntry& e, const ObjTexels& src, const ObjRow& row, i32 j_lo, i32 j_hi,
                       Want&& want, Next&& next, Take&& take) {
    if (e.affine) {
        // Texel = (PA PB; PC PD) x (column, row) around the box centre, plus the
        // picture centre; 8 fractional bits, floored. Only the columns whose
        // texel lies inside the picture are walked.
        const i64 x_at_0 = i64{row.pb} * row.iy - i64{row.pa} * (row.box_w / 2);
        const i64 y_at_0 = i64{row.pd} * row.iy - i64{row.pc} * (row.box_w / 2);
        restrict_linear(row.pa, x_at_0, -i64{e.w / 2} * 256, i64{e.w / 2} * 256, &j_lo, &j_hi);
        restrict_linear(row.pc, y_at_0, -i64{e.h / 2} * 256, i64{e.h / 2} * 256, &j_lo, &j_hi);
        if (j_lo >= j_hi) return;
        const i32 ix = j_lo - row.box_w / 2;
        const i32 sx0 = row.pa * ix + row.pb * row.iy;
        const i32 sy0 = row.pc * ix + row.pd * row.iy;
        const i32 half_w = e.w / 2, half_h = e.h / 2;
        for (i32 j = next(j_lo, j_hi); j < j_hi; j = next(j + 1, j_hi)) {
            const i32 sx = sx0 + row.pa * (j - j_lo), sy = sy0 + row.pc * (j - j_lo);
            const u32 tx = static_cast<u32>((sx >> 8) + half_w), ty = static_cast<u32>((sy >> 8) + half_h);
            if (tx >= static_cast<u32>(e.w) || ty >= static_cast<u32>(e.h)) continue;
            const u32 t = src.at<kColor256>(tx, ty);
            if (t) take(j, t);
        }
        return;
    }
    const u32 w = static_cast<u32>(e.w);
    if (row.drawn_w == e.w) {
        for (i32 j = j_lo; j < j_hi; ++j) {
            if (!want(j)) continue;
            const u32 sc = e.hflip ? w - 1 - static_cast<u32>(j) : static_cast<u32>(j);
            const u32 t = src.at<kColor256>(sc, row.src_row);
            if (t) take(j, t);
        }
        return;
    }
    const u32 span = 2 * static_cast<u32>(row.drawn_w);
    for (i32 j = j_lo; j < j_hi; ++j) {
        if (!want(j)) continue;
        u32 sc = (2 * static_cast<u32>(j) + 1) * w / span;
        if (e.hflip) sc = w - 1 - sc;
        const u32 t = src.at<kColor256>(sc, row.src_row);
        if (t) take(j, t);
    }
}

template <class Want, class Next, class Take>
void walk_object(const ObjectEntry& e, const ObjTexels& src, const ObjRow& row, i32 j_lo, i32 j_hi,
                 Want&& want, Next&& next, Take&& take) {
    if (e.color256)
        walk_object_depth<true>(e, src, row, j_lo, j_hi, want, next, take);
    else
        walk_object_depth<false>(e, src, row, j_lo, j_hi, want, next, take);
}

// Row columns an object pixel can still change: objects are enabled there
// and fewer than two object pixels have landed. Objects are walked in the
// order of their keys, so a column with two is closed for good.
struct OpenColumns {
    static constexpr u32 kWords = (kMaxFrameWidth + 63) / 64;
    u64 bits[kWords] = {};

    void open_where(const u8* mask, const ObjPixel* obj, u32 width) {
        for (u32 c = 0; c < width; ++c)
            if ((mask[c] & 0x10) && obj[c].second_key == kNoObject) bits[c >> 6] |= u64{1} << (c & 63);
    }
    void close(u32 c) { bits[c >> 6] &= ~(u64{1} << (c & 63)); }
    // The first open column from c on, or `end`.
    u32 next(u32 c, u32 end) const {
        u32 k = c >> 6;
        if (c >= end) return end;
        u64 word = bits[k] & (~u64{0} << (c & 63));
        while (word == 0) {
            if (++k >= kWords || k * 64 >= end) return end;
            word = bits[k];
        }
        return std::min<u32>(k * 64 + static_cast<u32>(std::countr_zero(word)), end);
    }
};

i32 clamp_position(i64 v) {
    return static_cast<i32>(std::clamp<i64>(v, -(1 << 20), 1 << 20));
}

// The wide view may take an object's x from a provider (used unchanged).
i32 object_x(const RowJob& job, const ObjectEntry& e, u32 index) {
    if (!job.wide) return e.x;
    const u32 x9 = e.attr1 & 0x1FF;
    if (job.hooks.obj_attr_x) {
        i32 x = static_cast<i32>(x9);
        if (job.hooks.obj_attr_x(index, e.attr0, e.attr1, e.attr2, &x) != 0) return clamp_position(x);
    }
    if (job.hooks.obj_x) {
        i32 x = static_cast<i32>(x9);
        if (job.hooks.obj_x(x9, &x) != 0) return clamp_position(x);
    }
    return e.x;
}

}  // namespace

void draw_objects(RowJob& job) {
    const u32 bg_mode = job.bg_mode();
    const bool map_1d = (job.dispcnt & dispcnt::kObj1dMapping) != 0;
    const bool clip = job.wide && job.hooks.obj_native_clip;
    const i32 native_clip_lo = clip ? 0 : INT32_MIN / 2;
    const i32 native_clip_hi = clip ? i32{kScreenWidth} : INT32_MAX / 2;
    const u8 first_target_bit = (job.regs->half(reg::kBldCnt) & 0x10) ? kObjPixFirstTarget : 0;

    // The drawable entries, by priority and then OAM index: the order of their
    // keys. Walking them front to back, a column whose front two object pixels
    // are already taken cannot change any more, and its texel fetch is skipped.
    OpenColumns open;  // filled at the first affine object
    bool open_filled = false;
    ObjectEntry entries[128];
    u8 by_priority[4][128];
    u32 count[4] = {};
    for (u32 i = 0; i < 128; ++i) {
        // The focus transform may move or scale an object onto the line.
        if (!job.focus && !may_cross_line(job.oam, i, job.line)) continue;
        ObjectEntry& e = entries[i];
        if (!read_object(job.oam, i, bg_mode, &e)) continue;
        if (e.mode == kObjWindow || e.mode == kObjHidden) continue;
        by_priority[e.priority][count[e.priority]++] = static_cast<u8>(i);
    }

    for (u32 priority = 0; priority < 4; ++priority) {
        for (u32 k = 0; k < count[priority]; ++k) {
            const u32 i = by_priority[priority][k];
            const ObjectEntry& e = entries[i];
            i32 x = object_x(job, e, i), y = e.y;
            u32 scale = kFocusUnitScale;
            if (job.focus) {
                const i32 box_w = e.double_size ? 2 * e.w : e.w, box_h = e.double_size ? 2 * e.h : e.h;
                const u64 r = apply_obj_focus(*job.focus, &x, &y, box_w, box_h, e.tile, !e.affine, i);
                if (static_cast<u32>(r) == kFocusHidden) continue;
                if (!e.affine) scale = static_cast<u32>(r >> 32);
            }
            ObjRow row;
            if (!object_row(e, job.oam, job.line, x, y, scale, &row)) continue;

            // Drawn column j lands in row column left + x + j.
            const i32 col0 = job.left + x;
            const i32 j_lo = std::max({0, -col0, native_clip_lo - x});
            const i32 j_hi = std::min({row.drawn_w, static_cast<i32>(job.width) - col0, native_clip_hi - x});
            if (j_lo >= j_hi) continue;

            const u16 key = static_cast<u16>(e.priority * 256 + i);
            const bool semi = e.mode == kObjSemiTransparent;
            job.objects_on_row = true;
            job.semi_objects_on_row = job.semi_objects_on_row || semi;
            // Where the window allows effects: a semi-transparent pixel is
            // always a first target, any other when BLDCNT bit 4 says so.
            const u8 effects = semi ? kObjPixFirstTarget | kObjPixSemi : first_target_bit;
            const u8* palette = job.pal + kObjPaletteBase + (e.color256 ? 0 : e.bank * 32);
            const u8* mask = job.mask;
            ObjPixel* out = job.obj + col0;
            if (e.affine && !open_filled) {
                open.open_where(mask, job.obj, job.width);
                open_filled = true;
            }
            walk_object(
                e, ObjTexels(e, job.vram, map_1d), row, j_lo, j_hi,
                [&](i32 j) { return (mask[col0 + j] & 0x10) && key < out[j].second_key; },
                [&](i32 j, i32 end) {
                    return static_cast<i32>(
                               open.next(static_cast<u32>(col0 + j), static_cast<u32>(col0 + end))) -
                           col0;
                },
                [&](i32 j, u32 t) {
                    ObjPixel& p = out[j];
                    offer_object(p, key, read16(palette + 2 * t), (mask[col0 + j] & 0x20) ? effects : u8{0});
                    if (p.second_key != kNoObject) open.close(static_cast<u32>(col0 + j));
                });
        }
    }
}

void mark_obj_window_scanline(bool* row, u32 line, u16 dispcnt_value, const u8* vram, const u8* oam) {
    const u32 bg_mode = dispcnt_value & dispcnt::kModeMask;
    const bool map_1d = (dispcnt_value & dispcnt::kObj1dMapping) != 0;
    for (u32 i = 0; i < 128; ++i) {
        if (!may_cross_line(oam, i, static_cast<i32>(line))) continue;
        ObjectEntry e;
        if (!read_object(oam, i, bg_mode, &e) || e.mode != kObjWindow) continue;
        ObjRow geo;
        if (!object_row(e, oam, static_cast<i32>(line), e.x, e.y, kFocusUnitScale, &geo)) continue;
        const i32 j_lo = std::max(0, -e.x);
        const i32 j_hi = std::min(geo.drawn_w, i32{kScreenWidth} - e.x);
        if (j_lo >= j_hi) continue;
        walk_object(
            e, ObjTexels(e, vram, map_1d), geo, j_lo, j_hi, [&](i32 j) { return !row[e.x + j]; },
            [&](i32 j, i32 end) {
                while (j < end && row[e.x + j]) ++j;
                return j;
            },
            [&](i32 j, u32) { row[e.x + j] = true; });
    }
}

void draw_margin_objects(RowJob& job) {
    const WideHooks& h = job.hooks;
    if (!(job.dispcnt & dispcnt::kObjEnable) || !h.obj_margin || h.pillarbox) return;
    i32 start = 0, count = 0;
    const MarginObjectPixel* records = h.obj_margin(job.line, &start, &count);
    // A frame is at most 576 columns wide; anything else is not a real answer.
    constexpr i32 kLimit = static_cast<i32>(kMaxFrameWidth);
    if (!records || start < -kLimit || start > kLimit || count < 1 || count > kLimit) return;
    for (i32 k = 0; k < count; ++k) {
        const i32 x = start + k;
        if (job.native_line && x >= 0 && x < i32{kScreenWidth}) continue;
        const i32 c = job.left + x;
        if (c < 0 || c >= static_cast<i32>(job.width)) continue;
        const MarginObjectPixel& p = records[k];
        if ((p.color & 0x8000) || p.priority > 3) continue;
        if (!(job.mask[c] & 0x10) && !h.authored) continue;
        offer_object(job.obj[c], static_cast<u16>(p.priority * 256 + (p.order & 0x7F)), p.color, 0);
        job.objects_on_row = true;
    }
}

}  // namespace gba
