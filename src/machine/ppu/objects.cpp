// Objects (sprites) and the OBJ window. Both place each object's row on the
// line the same way (object_rows.h); the object pass paints its pixels into
// the object line buffer from the front to the back, the OBJ-window pass only
// marks columns. What an object's rows share is worked out when object memory
// changes (decode_object, kept in the RenderCache), so a line does little
// more per object than find its picture row.

#include <algorithm>
#include <bit>
#include <cstring>

#include "machine/ppu/object_box.h"
#include "machine/ppu/object_entry.h"
#include "machine/ppu/object_rows.h"
#include "machine/ppu/render_cache.h"
#include "machine/ppu/row_job.h"
#include "machine/ppu/wide_lanes.h"

namespace gba {
namespace {

// Width and height by shape (rows) and size (columns).
constexpr u8 kSpriteWH[3][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

// Calls f(i) for every set bit i, lowest first.
template <class F>
void for_each_entry(const u64 bits[2], F&& f) {
    for (u32 k = 0; k < 2; ++k)
        for (u64 b = bits[k]; b != 0; b &= b - 1) f(k * 64 + static_cast<u32>(std::countr_zero(b)));
}

i32 floor_div(i32 n, i32 d) {
    i32 q = n / d;
    if (n % d != 0 && ((n < 0) != (d < 0))) --q;
    return q;
}

// Narrows [*lo, *hi) to the integers j with min <= a * j + b < max. The
// walks of affine boxes keep every value far inside 32 bits: a is a 16-bit
// parameter, b a sum of two such times a box coordinate (at most 128).
void restrict_linear(i32 a, i32 b, i32 min, i32 max, i32* lo, i32* hi) {
    if (a == 0) {
        if (b < min || b >= max) *hi = *lo;
        return;
    }
    i32 first, end;
    if (a > 0) {
        first = -floor_div(b - min, a);  // ceil((min - b) / a)
        end = -floor_div(b - max, a);    // ceil((max - b) / a)
    } else {
        first = floor_div(max - b, a) + 1;
        end = floor_div(min - b, a) + 1;
    }
    *lo = std::max(*lo, first);
    *hi = std::min(*hi, end);
}

// The row of object e on `line` with its top-left corner at (x, y), at its
// own size, over the screen columns [clip_lo, clip_hi): false when it paints
// nothing there. Leaves key and the row column of screen x 0 to the caller.
[[gnu::always_inline]] inline bool place_row(const ObjectEntry& e, i32 line, i32 x, i32 y, i32 clip_lo,
                                             i32 clip_hi, bool map_1d, ObjectRowJob& r) {
    const u32 dy = static_cast<u32>(line - y);
    if (dy >= static_cast<u32>(e.box_h)) return false;
    i32 j_lo = std::max(0, clip_lo - x);
    i32 j_hi = std::min(e.box_w, clip_hi - x);
    if (j_lo >= j_hi) return false;
    const u32 shift = e.row_shift(map_1d);
    r.affine = e.affine;
    r.color256 = e.color256;
    r.palette = e.palette;
    if (!e.affine) {
        const u32 sr = e.vflip ? static_cast<u32>(e.h) - 1 - dy : dy;
        r.hflip = e.hflip;
        r.tiles = static_cast<u8>(static_cast<u32>(e.w) / 8);
        r.skip = static_cast<u16>(j_lo);
        r.row_addr = e.tile_base + ((sr >> 3) << shift) + (sr & 7) * (e.tile_bytes / 8);
    } else {
        // Texel = (PA PB; PC PD) x (column, row) around the box centre, plus
        // the picture centre; 8 fractional bits, floored.
        const i32 iy = static_cast<i32>(dy) - e.box_h / 2;
        const i32 half_box = e.box_w / 2;
        r.inside = false;
        if (e.double_size) {
            // At least half of a double-size box lies outside the picture: its
            // row is walked only where its texels lie inside.
            const i32 x_at_0 = e.pb * iy - e.pa * half_box;
            const i32 y_at_0 = e.pd * iy - e.pc * half_box;
            restrict_linear(e.pa, x_at_0, -(e.w / 2) * 256, (e.w / 2) * 256, &j_lo, &j_hi);
            restrict_linear(e.pc, y_at_0, -(e.h / 2) * 256, (e.h / 2) * 256, &j_lo, &j_hi);
            if (j_lo >= j_hi) return false;
            r.inside = true;
        }
        const i32 ix = j_lo - half_box;
        r.sx = e.pa * ix + e.pb * iy;
        r.sy = e.pc * ix + e.pd * iy;
        r.pa = e.pa;
        r.pc = e.pc;
        r.width = static_cast<u16>(e.w);
        r.height = static_cast<u16>(e.h);
        r.base = e.tile_base;
        r.row_shift = static_cast<u8>(shift);
    }
    r.col = x + j_lo;
    r.count = j_hi - j_lo;
    return true;
}

// Object rows collected in painting order and handed to the kernels
// together: painted into `lanes`, or marked in `marks`.
class ObjectRows {
public:
    // padded: the arrays have room past the row (see ObjectLanes), which the
    // wide kernels need.
    ObjectRows(const ObjectLanes& lanes, bool padded) : lanes_(lanes), wide_(padded && use_wide_lanes()) {}
    ObjectRows(bool* marks, const u8* vram, bool padded) : marks_(marks), wide_(padded && use_wide_lanes()) {
        lanes_.vram = vram;
    }
    ObjectRows(const ObjectRows&) = delete;
    ObjectRows& operator=(const ObjectRows&) = delete;
    ~ObjectRows() { flush(); }

    // The next row's place, filled in by the caller and taken by commit().
    ObjectRowJob& slot() { return rows_[count_]; }
    void commit() { ++count_; }
    void flush() {
        if (count_ == 0) return;
        if (marks_)
            wide_ ? kernels_avx2::mark_rows(marks_, lanes_.vram, rows_, count_)
                  : kernels_narrow::mark_rows(marks_, lanes_.vram, rows_, count_);
        else
            wide_ ? kernels_avx2::paint_rows(lanes_, rows_, count_)
                  : kernels_narrow::paint_rows(lanes_, rows_, count_);
        count_ = 0;
    }

private:
    ObjectLanes lanes_{};
    bool* marks_ = nullptr;
    bool wide_;
    u32 count_ = 0;
    ObjectRowJob rows_[128];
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

// Objects come front first: the first opaque pixel in a column is its front
// pixel, the second the one behind it; the rest change nothing.
inline void land_object_pixel(const ObjectLanes& l, i32 c, u16 key, u32 color_offset) {
    if (l.keys[c] == kNoObject) {
        l.keys[c] = key;
        l.colors[c] = read16(l.pal + color_offset);
    } else if (l.behind[c] == kNoObject) {
        l.behind[c] = key;
    }
}

// Texel (c, r) of a regular object's picture; 0 is transparent, and so is
// any address at or past the end of VRAM.
u32 picture_texel(const ObjectEntry& e, const u8* vram, u32 shift, u32 c, u32 r) {
    const u32 addr =
        e.tile_base + ((r >> 3) << shift) +
        (e.color256 ? (c >> 3) * 64 + (r & 7) * 8 + (c & 7) : (c >> 3) * 32 + (r & 7) * 4 + ((c & 7) >> 1));
    if (addr >= kVramSize) return 0;
    const u32 v = vram[addr];
    if (e.color256) return v;
    return (c & 1) ? v >> 4 : v & 15;
}

// A regular object drawn at another size by the focus transform (scale in
// 256ths), its opaque texels landed one by one.
void draw_scaled(const RowJob& job, const ObjectLanes& lanes, const ObjectEntry& e, i32 x, i32 y, u32 scale,
                 i32 clip_lo, i32 clip_hi, u16 key) {
    auto drawn = [scale](i32 extent) {
        const u32 scaled = static_cast<u32>(extent) * scale;
        return scaled < 384 ? 1 : static_cast<i32>((scaled + 128) >> 8);
    };
    const i32 drawn_w = drawn(e.w), drawn_h = drawn(e.h);
    const u32 dy = static_cast<u32>(job.line - y);
    if (dy >= static_cast<u32>(drawn_h)) return;
    const i32 j_lo = std::max(0, clip_lo - x), j_hi = std::min(drawn_w, clip_hi - x);
    if (j_lo >= j_hi) return;
    const u32 sr = (dy * 2 + 1) * static_cast<u32>(e.h) / (2 * static_cast<u32>(drawn_h));
    const u32 src_row = e.vflip ? static_cast<u32>(e.h) - 1 - sr : sr;
    const u32 shift = e.row_shift((job.dispcnt & dispcnt::kObj1dMapping) != 0);
    const u32 w = static_cast<u32>(e.w), span = 2 * static_cast<u32>(drawn_w);
    const i32 col0 = job.left + x;
    for (i32 j = j_lo; j < j_hi; ++j) {
        u32 sc = (2 * static_cast<u32>(j) + 1) * w / span;
        if (e.hflip) sc = w - 1 - sc;
        const u32 t = picture_texel(e, job.vram, shift, sc, src_row);
        if (t) land_object_pixel(lanes, col0 + j, key, e.palette + 2 * t);
    }
}

}  // namespace

namespace kernels_narrow {

namespace {

// The texel of painted column k of a row.
u32 row_texel(const ObjectRowJob& r, const u8* vram, i32 k) {
    if (r.affine) {
        const i32 sx = r.sx + k * r.pa, sy = r.sy + k * r.pc;
        return affine_row_texel(r, vram, static_cast<u32>((sx >> 8) + r.width / 2),
                                static_cast<u32>((sy >> 8) + r.height / 2));
    }
    const u32 j = r.skip + static_cast<u32>(k);
    const u32 c = r.hflip ? 8u * r.tiles - 1 - j : j;
    const u32 addr = r.row_addr + (c >> 3) * (r.color256 ? 64 : 32) + (r.color256 ? (c & 7) : (c & 7) >> 1);
    if (addr >= kVramSize) return 0;
    const u32 v = vram[addr];
    if (r.color256) return v;
    return (c & 1) ? v >> 4 : v & 15;
}

}  // namespace

void paint_rows(const ObjectLanes& lanes, const ObjectRowJob* rows, u32 count) {
    for (const ObjectRowJob* r = rows; r != rows + count; ++r) {
        for (i32 k = 0; k < r->count; ++k) {
            const i32 c = r->col + k;
            if (lanes.behind[c] != kNoObject) continue;  // two pixels there already
            const u32 t = row_texel(*r, lanes.vram, k);
            if (t != 0) land_object_pixel(lanes, c, r->key, r->palette + 2 * t);
        }
    }
}

void mark_rows(bool* marks, const u8* vram, const ObjectRowJob* rows, u32 count) {
    for (const ObjectRowJob* r = rows; r != rows + count; ++r)
        for (i32 k = 0; k < r->count; ++k)
            if (row_texel(*r, vram, k)) marks[r->col + k] = true;
}

}  // namespace kernels_narrow

bool decode_object(const u8* oam, u32 i, ObjectEntry* e) {
    e->attr0 = read16(oam + 8 * i);
    e->attr1 = read16(oam + 8 * i + 2);
    e->attr2 = read16(oam + 8 * i + 4);
    e->affine = (e->attr0 & 0x100) != 0;
    if (!e->affine && (e->attr0 & 0x200)) return false;
    const u32 shape = e->attr0 >> 14;
    if (shape == 3) return false;
    e->tile = e->attr2 & 0x3FF;
    e->double_size = e->affine && (e->attr0 & 0x200);
    e->mode = (e->attr0 >> 10) & 3;
    e->color256 = (e->attr0 & 0x2000) != 0;
    const u32 size = e->attr1 >> 14;
    e->w = kSpriteWH[shape][size][0];
    e->h = kSpriteWH[shape][size][1];
    e->box_w = e->double_size ? 2 * e->w : e->w;
    e->box_h = e->double_size ? 2 * e->h : e->h;
    e->hflip = !e->affine && (e->attr1 & 0x1000);
    e->vflip = !e->affine && (e->attr1 & 0x2000);
    e->group = (e->attr1 >> 9) & 31;
    e->priority = (e->attr2 >> 10) & 3;
    e->bank = e->attr2 >> 12;
    e->x = (e->attr1 & 0x100) ? static_cast<i32>(e->attr1 & 0x1FF) - 512 : (e->attr1 & 0x1FF);
    const i32 y = e->attr0 & 0xFF;
    e->y = y >= i32{kScreenHeight} ? y - 256 : y;
    const u8* p = oam + 32 * e->group;
    e->pa = static_cast<i16>(read16(p + 6));
    e->pb = static_cast<i16>(read16(p + 14));
    e->pc = static_cast<i16>(read16(p + 22));
    e->pd = static_cast<i16>(read16(p + 30));
    e->tile_base = kObjVramBase + e->tile * 32;
    e->tile_bytes = e->color256 ? 64 : 32;
    e->shift_1d = static_cast<u32>(std::countr_zero(static_cast<u32>(e->w / 8) * e->tile_bytes));
    e->palette = static_cast<u16>(kObjPaletteBase + (e->color256 ? 0 : e->bank * 32));
    const bool semi = e->mode == kObjSemiTransparent;
    e->key = static_cast<u16>(object_key(e->priority, i) | (semi ? kObjKeySemi | kObjKeyFirst : 0));
    return true;
}

void draw_objects(RowJob& job) {
    const ObjectLines& objects = job.cache->objects;
    // In a bitmap mode (3-7) objects whose tiles lie in the half of object
    // VRAM the bitmap occupies do not draw.
    const bool bitmap_mode = job.bg_mode() > 2;
    const bool map_1d = (job.dispcnt & dispcnt::kObj1dMapping) != 0;
    // The screen columns objects may paint: the row's, only the native ones
    // where the wide view clips objects to them.
    i32 clip_lo = -job.left, clip_hi = static_cast<i32>(job.width) - job.left;
    if (job.wide && job.hooks.obj_native_clip) {
        clip_lo = std::max(clip_lo, 0);
        clip_hi = std::min(clip_hi, i32{kScreenWidth});
    }
    const u16 first_target = (job.regs->half(reg::kBldCnt) & 0x10) ? kObjKeyFirst : 0;
    // Objects placed somewhere else than OAM says: the focus transform may
    // move or scale any object onto the line.
    const bool moved = job.focus || (job.wide && (job.hooks.obj_attr_x || job.hooks.obj_x));

    // The drawable entries in the order of their keys (by rank): they are
    // painted from the front to the back, so that the first pixel to land in
    // a column is its front pixel and the second the one behind it.
    u64 crossing[2];
    if (job.focus) {
        crossing[0] = objects.ranks >= 64 ? ~u64{0} : (u64{1} << objects.ranks) - 1;
        crossing[1] = objects.ranks > 64 ? ~u64{0} >> (128 - objects.ranks) : 0;
    } else {
        crossing[0] = objects.ranked[job.line][0];
        crossing[1] = objects.ranked[job.line][1];
    }
    const ObjectLanes lanes{job.obj_key, job.obj_behind, job.obj_color, job.vram, job.pal};
    ObjectRows rows(lanes, true);
    // The keys of the rows placed, or'ed (never 0 once a row is: the first
    // target bit is set in it).
    u16 placed_keys = 0;
    for_each_entry(crossing, [&](u32 rank) {
        const u32 i = objects.by_rank[rank];
        const ObjectEntry& e = objects.ranked_entries[rank];
        if (bitmap_mode && e.tile < kFirstBitmapObjTile) return;
        i32 x = e.x, y = e.y;
        if (moved) {
            x = object_x(job, e, i);
            if (job.focus) {
                const u64 res = apply_obj_focus(*job.focus, &x, &y, e.box_w, e.box_h, e.tile, !e.affine, i);
                if (static_cast<u32>(res) == kFocusHidden) return;
                const u32 scale = static_cast<u32>(res >> 32);
                if (!e.affine && scale != kFocusUnitScale) {
                    job.begin_objects();
                    job.semi_objects_on_row = job.semi_objects_on_row || e.mode == kObjSemiTransparent;
                    rows.flush();  // the rows in front of it first (the buffer is ready for them now)
                    draw_scaled(job, lanes, e, x, y, scale, clip_lo, clip_hi, e.key | first_target);
                    return;
                }
            }
        }
        ObjectRowJob& r = rows.slot();
        if (!place_row(e, job.line, x, y, clip_lo, clip_hi, map_1d, r)) return;
        r.col += job.left;
        r.key = e.key | first_target;
        rows.commit();
        placed_keys |= e.key | kObjKeyFirst;
    });
    // The rows placed make the object buffer ready before they are painted.
    if (placed_keys != 0) {
        job.begin_objects();
        job.semi_objects_on_row = job.semi_objects_on_row || (placed_keys & kObjKeySemi) != 0;
    }
    rows.flush();
}

namespace {

// The OBJ-window entries of `crossing` marked in `row` (the entries as
// decoded in `decoded`, or decoded here when it is null); a row padded as
// RowJob::obj_window is lets the wide kernels mark it.
void mark_obj_window_row(bool* row, u32 line, u16 dispcnt_value, const u8* vram, const u8* oam,
                         const u64 crossing[2], const ObjectLines* decoded, bool padded) {
    const bool bitmap_mode = (dispcnt_value & dispcnt::kModeMask) > 2;
    const bool map_1d = (dispcnt_value & dispcnt::kObj1dMapping) != 0;
    ObjectRows rows(row, vram, padded);
    for_each_entry(crossing, [&](u32 i) {
        ObjectEntry own;
        if (decoded ? !decoded->decoded(i) : !decode_object(oam, i, &own)) return;
        const ObjectEntry& e = decoded ? decoded->entries[i] : own;
        if (e.mode != kObjWindow || (bitmap_mode && e.tile < kFirstBitmapObjTile)) return;
        // Regular OBJ-window objects are never scaled.
        if (place_row(e, static_cast<i32>(line), e.x, e.y, 0, i32{kScreenWidth}, map_1d, rows.slot()))
            rows.commit();
    });
}

}  // namespace

void mark_obj_window_scanline(bool* row, u32 line, u16 dispcnt_value, const u8* vram, const u8* oam) {
    u64 crossing[2] = {};
    for (u32 i = 0; i < 128; ++i) {
        i32 y, h;
        if (object_box_lines(read16(oam + 8 * i), read16(oam + 8 * i + 2), &y, &h) &&
            static_cast<u32>(static_cast<i32>(line) - y) < static_cast<u32>(h))
            crossing[i >> 6] |= u64{1} << (i & 63);
    }
    mark_obj_window_row(row, line, dispcnt_value, vram, oam, crossing, nullptr, false);
}

void mark_obj_window(RowJob& job) {
    const u32 line = static_cast<u32>(job.line);
    mark_obj_window_row(job.obj_window, line, job.dispcnt, job.vram, job.oam, job.cache->objects.window[line],
                        &job.cache->objects, true);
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
        job.begin_objects();
        if (!(job.mask[c] & 0x10)) {
            // The window hides objects here but not authored margin content:
            // the object pixels drawn here stay hidden, this one shows.
            if (!h.authored) continue;
            job.obj_key[c] = job.obj_behind[c] = kNoObject;
            job.mask[c] |= 0x10;
        }
        // Offered by key to the pixels already there: the front two stay.
        const u16 key = object_key(p.priority, p.order & 0x7F);
        u16& front = job.obj_key[c];
        u16& behind = job.obj_behind[c];
        if (key < (front & kObjKeyOrder)) {
            behind = front;
            front = key;
            job.obj_color[c] = p.color;
        } else if (key < (behind & kObjKeyOrder)) {
            behind = key;
        }
    }
}

}  // namespace gba
