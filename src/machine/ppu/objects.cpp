// Objects (sprites) and the OBJ window. Both walk the same per-line geometry
// (object_rows.h); the object pass paints pixels into the object line buffer
// from the front to the back, the OBJ-window pass only marks columns.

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

// Cheap test on attribute 0 and the size bits alone: false when the entry
// cannot cross `line` at its own position (regular objects unscaled).
bool may_cross_line(const u8* oam, u32 i, i32 line) {
    i32 y, h;
    if (!object_box_lines(read16(oam + 8 * i), read16(oam + 8 * i + 2), &y, &h)) return false;
    return static_cast<u32>(line - y) < static_cast<u32>(h);
}

// The entries that may cross `line`, by the test above (bit i: entry i).
void entries_crossing(const u8* oam, i32 line, u64 bits[2]) {
    bits[0] = bits[1] = 0;
    for (u32 i = 0; i < 128; ++i)
        if (may_cross_line(oam, i, line)) bits[i >> 6] |= u64{1} << (i & 63);
}

// Calls f(i) for every set bit i, lowest first.
template <class F>
void for_each_entry(const u64 bits[2], F&& f) {
    for (u32 k = 0; k < 2; ++k)
        for (u64 b = bits[k]; b != 0; b &= b - 1) f(k * 64 + static_cast<u32>(std::countr_zero(b)));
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

// For every drawn column j in j_lo..j_hi-1 of a regular object drawn at
// another size (by the focus transform) whose texel is opaque, calls
// take(j, texel).
template <bool kColor256, class Take>
void walk_scaled_depth(const ObjectEntry& e, const ObjTexels& src, const ObjRow& row, i32 j_lo, i32 j_hi,
                       Take&& take) {
    const u32 w = static_cast<u32>(e.w);
    const u32 span = 2 * static_cast<u32>(row.drawn_w);
    for (i32 j = j_lo; j < j_hi; ++j) {
        u32 sc = (2 * static_cast<u32>(j) + 1) * w / span;
        if (e.hflip) sc = w - 1 - sc;
        const u32 t = src.at<kColor256>(sc, row.src_row);
        if (t) take(j, t);
    }
}

template <class Take>
void walk_scaled(const ObjectEntry& e, const ObjTexels& src, const ObjRow& row, i32 j_lo, i32 j_hi,
                 Take&& take) {
    if (e.color256)
        walk_scaled_depth<true>(e, src, row, j_lo, j_hi, take);
    else
        walk_scaled_depth<false>(e, src, row, j_lo, j_hi, take);
}

// A regular object's row at its own size as an affine walk: one picture
// column per drawn column (backwards with the horizontal flip) on picture
// row src_row.
void regular_row_walk(const ObjectEntry& e, const ObjTexels& src, const ObjRow& row, i32 j_lo, i32 j_hi,
                      AffineRowWalk& w) {
    w.vram = src.vram;
    w.base = src.base;
    w.row_shift = static_cast<u32>(std::countr_zero(src.row_stride));  // a power of two
    w.color256 = e.color256;
    w.width = static_cast<u32>(e.w);
    w.height = static_cast<u32>(e.h);
    w.half_w = w.half_h = 0;
    w.sx = (e.hflip ? e.w - 1 - j_lo : j_lo) * 256;
    w.sy = static_cast<i32>(row.src_row) * 256;
    w.pa = e.hflip ? -256 : 256;
    w.pc = 0;
    w.first = j_lo;
    w.count = j_hi - j_lo;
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

// The walk of an affine object's row over drawn columns [j_lo, j_hi):
// texel = (PA PB; PC PD) x (column, row) around the box centre, plus the
// picture centre; 8 fractional bits, floored.
void affine_row_walk(const ObjectEntry& e, const ObjTexels& src, const ObjRow& row, i32 j_lo, i32 j_hi,
                     AffineRowWalk& walk) {
    // A double-size box's row is walked only where its texels lie inside
    // the picture: at least half the box is outside it.
    if (e.double_size) {
        const i32 x_at_0 = row.pb * row.iy - row.pa * (row.box_w / 2);
        const i32 y_at_0 = row.pd * row.iy - row.pc * (row.box_w / 2);
        restrict_linear(row.pa, x_at_0, -(e.w / 2) * 256, (e.w / 2) * 256, &j_lo, &j_hi);
        restrict_linear(row.pc, y_at_0, -(e.h / 2) * 256, (e.h / 2) * 256, &j_lo, &j_hi);
        j_hi = std::max(j_lo, j_hi);
    }
    const i32 ix = j_lo - row.box_w / 2;
    AffineRowWalk* w = &walk;
    w->vram = src.vram;
    w->base = src.base;
    w->row_shift = static_cast<u32>(std::countr_zero(src.row_stride));  // a power of two
    w->color256 = e.color256;
    w->width = static_cast<u32>(e.w);
    w->height = static_cast<u32>(e.h);
    w->half_w = e.w / 2;
    w->half_h = e.h / 2;
    w->sx = row.pa * ix + row.pb * row.iy;
    w->sy = row.pc * ix + row.pd * row.iy;
    w->pa = row.pa;
    w->pc = row.pc;
    w->first = j_lo;
    w->count = j_hi - j_lo;
}

// Object rows collected in painting order and handed to the kernels
// together.
class ObjectRows {
public:
    // padded: the arrays have room past the row (see ObjectPaint), which the
    // wide kernels need.
    ObjectRows(bool marking, bool padded) : marking_(marking), wide_(padded && use_wide_lanes()) {}
    ObjectRows(const ObjectRows&) = delete;
    ObjectRows& operator=(const ObjectRows&) = delete;
    ~ObjectRows() { flush(); }

    // The next row's place, filled in by the caller.
    ObjectRowJob& next() { return rows_[count_++]; }
    void flush() {
        if (count_ == 0) return;
        if (marking_)
            wide_ ? kernels_avx2::mark_rows(rows_, count_) : kernels_narrow::mark_rows(rows_, count_);
        else
            wide_ ? kernels_avx2::paint_rows(rows_, count_) : kernels_narrow::paint_rows(rows_, count_);
        count_ = 0;
    }

private:
    bool marking_, wide_;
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

}  // namespace

namespace kernels_narrow {

// Objects come front first: the first opaque pixel in a column is its front
// pixel, the second the one behind it; the rest change nothing.
inline void land_object_pixel(const ObjectPaint& p, i32 j, u32 t) {
    if (p.keys[j] == kNoObject) {
        p.keys[j] = p.key;
        p.colors[j] = read16(p.palette + 2 * t);
    } else if (p.behind[j] == kNoObject) {
        p.behind[j] = p.key;
    }
}

void paint_rows(const ObjectRowJob* rows, u32 count) {
    for (const ObjectRowJob* r = rows; r != rows + count; ++r) {
        const AffineRowWalk& w = r->walk;
        const ObjectPaint& p = r->paint;
        i32 sx = w.sx, sy = w.sy;
        for (i32 j = w.first; j < w.first + w.count; ++j, sx += w.pa, sy += w.pc) {
            if (p.behind[j] != kNoObject) continue;  // two pixels there already
            const u32 t = affine_row_texel(w, static_cast<u32>((sx >> 8) + w.half_w),
                                           static_cast<u32>((sy >> 8) + w.half_h));
            if (t != 0) land_object_pixel(p, j, t);
        }
    }
}

void mark_rows(const ObjectRowJob* rows, u32 count) {
    for (const ObjectRowJob* r = rows; r != rows + count; ++r) {
        const AffineRowWalk& w = r->walk;
        i32 sx = w.sx, sy = w.sy;
        for (i32 j = w.first; j < w.first + w.count; ++j, sx += w.pa, sy += w.pc)
            if (affine_row_texel(w, static_cast<u32>((sx >> 8) + w.half_w),
                                 static_cast<u32>((sy >> 8) + w.half_h)))
                r->marks[j] = true;
    }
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

void draw_objects(RowJob& job) {
    const u32 bg_mode = job.bg_mode();
    const bool map_1d = (job.dispcnt & dispcnt::kObj1dMapping) != 0;
    const bool clip = job.wide && job.hooks.obj_native_clip;
    const i32 native_clip_lo = clip ? 0 : INT32_MIN / 2;
    const i32 native_clip_hi = clip ? i32{kScreenWidth} : INT32_MAX / 2;
    const u16 first_target = (job.regs->half(reg::kBldCnt) & 0x10) ? kObjKeyFirst : 0;

    // The drawable entries by priority and then OAM index: the order of their
    // keys. They are painted from the front to the back, so that the first
    // pixel to land in a column is its front pixel and the second the one
    // behind it; a column with two is closed, and a walk passes over what is
    // closed. The focus transform may move or scale any object onto the line.
    u64 crossing[2] = {~u64{0}, ~u64{0}};
    if (!job.focus) {
        crossing[0] = job.cache->objects.draw[job.line][0];
        crossing[1] = job.cache->objects.draw[job.line][1];
    }
    const ObjectEntry* entries = job.cache->objects.entries;
    u8 by_priority[4][128];
    u32 count[4] = {};
    for_each_entry(crossing, [&](u32 i) {
        const ObjectEntry& e = entries[i];
        if (!job.cache->objects.decoded(i) || !drawable_in_mode(e, bg_mode)) return;
        if (e.mode == kObjWindow || e.mode == kObjHidden) return;
        by_priority[e.priority][count[e.priority]++] = static_cast<u8>(i);
    });

    ObjectRows rows(false, true);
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

            job.begin_objects();
            const bool semi = e.mode == kObjSemiTransparent;
            job.semi_objects_on_row = job.semi_objects_on_row || semi;
            const u16 key = static_cast<u16>(object_key(e.priority, i) |
                                             (semi ? kObjKeySemi | kObjKeyFirst : first_target));
            // Composition leaves out the pixels where the window shows no
            // objects.
            const ObjectPaint paint{job.obj_key + col0, job.obj_behind + col0, job.obj_color + col0, key,
                                    job.pal + kObjPaletteBase + (e.color256 ? 0 : e.bank * 32)};
            const ObjTexels src(e, job.vram, map_1d);
            if (!e.affine && row.drawn_w != e.w) {
                rows.flush();  // the rows behind it first
                walk_scaled(e, src, row, j_lo, j_hi,
                            [&](i32 j, u32 t) { kernels_narrow::land_object_pixel(paint, j, t); });
                continue;
            }
            ObjectRowJob& r = rows.next();
            r.paint = paint;
            r.marks = nullptr;
            if (e.affine)
                affine_row_walk(e, src, row, j_lo, j_hi, r.walk);
            else
                regular_row_walk(e, src, row, j_lo, j_hi, r.walk);
        }
    }
}

namespace {

// With `decoded` the decoded entries of `oam` (null: decoded here); a row
// padded as RowJob::obj_window is lets the wide kernels mark it.
void mark_obj_window_row(bool* row, u32 line, u16 dispcnt_value, const u8* vram, const u8* oam,
                         const u64 crossing[2], const ObjectLines* decoded, bool padded) {
    const u32 bg_mode = dispcnt_value & dispcnt::kModeMask;
    const bool map_1d = (dispcnt_value & dispcnt::kObj1dMapping) != 0;
    ObjectRows rows(true, padded);
    for_each_entry(crossing, [&](u32 i) {
        ObjectEntry own;
        if (decoded) {
            if (!decoded->decoded(i)) return;
        } else if (!decode_object(oam, i, &own)) {
            return;
        }
        const ObjectEntry& e = decoded ? decoded->entries[i] : own;
        if (!drawable_in_mode(e, bg_mode) || e.mode != kObjWindow) return;
        ObjRow geo;
        if (!object_row(e, oam, static_cast<i32>(line), e.x, e.y, kFocusUnitScale, &geo)) return;
        const i32 j_lo = std::max(0, -e.x);
        const i32 j_hi = std::min(geo.drawn_w, i32{kScreenWidth} - e.x);
        if (j_lo >= j_hi) return;
        bool* out = row + e.x;
        const ObjTexels src(e, vram, map_1d);
        // Regular OBJ-window objects are never scaled.
        ObjectRowJob& r = rows.next();
        r.paint = ObjectPaint{};
        r.marks = out;
        if (e.affine)
            affine_row_walk(e, src, geo, j_lo, j_hi, r.walk);
        else
            regular_row_walk(e, src, geo, j_lo, j_hi, r.walk);
    });
}

}  // namespace

void mark_obj_window_scanline(bool* row, u32 line, u16 dispcnt_value, const u8* vram, const u8* oam) {
    u64 crossing[2];
    entries_crossing(oam, static_cast<i32>(line), crossing);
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
