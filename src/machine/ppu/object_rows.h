#pragma once
// The texels of one row of an object, walked by the object pass (landing
// its opaque texels in the object line buffer: objects come front first, so
// the first pixel in a column is its front one and the second the one behind
// it) and by the OBJ-window row (marking columns). An affine object's row,
// and a regular object's at its own size (a step of one texel, or of minus
// one with the horizontal flip, along one picture row), are the same walk.
// The baseline kernels are in objects.cpp, the AVX2 ones in
// kernels_avx2.cpp; both give the same pixels.

#include "machine/ppu/ppu_types.h"

namespace gba {

// Drawn columns first .. first + count - 1 of the row; column j's texel is
// ((sx + (j - first) * pa) >> 8) + half_w, likewise y with sy and pc, and
// transparent outside the width x height picture.
struct AffineRowWalk {
    const u8* vram;
    u32 base;       // VRAM offset of the object's first tile
    u32 row_shift;  // log2 of the bytes from one row of tiles to the next
    bool color256;
    u32 width, height;
    i32 half_w, half_h;
    i32 sx, sy;
    i32 pa, pc;
    i32 first, count;
};

// Where an object row's pixels go: arrays indexed by drawn column, which
// may be read and written (unchanged) up to 7 columns past the walk.
struct ObjectPaint {
    u16* keys;
    u16* behind;
    u16* colors;
    u16 key;
    const u8* palette;  // the object's 16 or 256 palette words
};

// One row of an object to paint, or (marks) to mark in the OBJ-window row.
struct ObjectRowJob {
    AffineRowWalk walk;
    ObjectPaint paint;
    bool* marks;
};

// The texel of picture position (tx, ty); 0 (transparent) outside the
// picture and at or past the end of VRAM.
inline u32 affine_row_texel(const AffineRowWalk& w, u32 tx, u32 ty) {
    if (tx >= w.width || ty >= w.height) return 0;
    const u32 addr = w.base + ((ty >> 3) << w.row_shift) +
                     (w.color256 ? (tx >> 3) * 64 + (ty & 7) * 8 + (tx & 7)
                                 : (tx >> 3) * 32 + (ty & 7) * 4 + ((tx & 7) >> 1));
    if (addr >= kVramSize) return 0;
    const u32 v = w.vram[addr];
    if (w.color256) return v;
    return (tx & 1) ? v >> 4 : v & 15;
}

// Rows in the order given (front first): each painted, or each marked.
namespace kernels_narrow {
void paint_rows(const ObjectRowJob* rows, u32 count);
void mark_rows(const ObjectRowJob* rows, u32 count);
}  // namespace kernels_narrow

namespace kernels_avx2 {
void paint_rows(const ObjectRowJob* rows, u32 count);
void mark_rows(const ObjectRowJob* rows, u32 count);
}  // namespace kernels_avx2

}  // namespace gba
