#pragma once
// The texels of one row of an object, painted by the object pass (landing
// its opaque texels in the object line buffer: objects come front first, so
// the first pixel in a column is its front one and the second the one behind
// it) or marked in the OBJ-window row. A regular object's row at its own
// size is a row of its picture, read a tile row at a time; an affine one's
// is walked through its rotation-scaling parameters. The baseline kernels
// are in objects.cpp, the AVX2 ones in kernels_avx2.cpp; both give the same
// pixels.

#include "machine/ppu/ppu_types.h"

namespace gba {

// Painted columns 0 .. count - 1 of a row land at row column col + k.
struct ObjectRowJob {
    i32 col;
    i32 count;
    bool affine;
    bool color256;
    u16 key;      // what the object pixels land with (object paint)
    u16 palette;  // palette RAM offset of the object's 16 or 256 colours
    // A regular object: painted column k shows column skip + k of its
    // picture row as drawn (mirrored with the horizontal flip), whose
    // unmirrored texels are `tiles` tile rows from VRAM offset row_addr on.
    bool hflip;
    u8 tiles;
    u16 skip;
    u32 row_addr;
    // An affine object: painted column k's texel is
    // ((sx + k * pa) >> 8) + width / 2 across and likewise y with sy and
    // pc, transparent outside the width x height picture; `inside` when
    // every painted column's texel lies inside it. The picture's tiles
    // start at VRAM offset base, one row of tiles 1 << row_shift bytes on
    // from the one above.
    bool inside;
    u8 row_shift;
    u16 width, height;
    i32 sx, sy, pa, pc;
    u32 base;
};

// Where painted pixels go: the object line buffer at the row's column 0,
// whose arrays may be read and written (unchanged) up to 15 columns past a
// painted row, and the memories the texels and colours come from.
struct ObjectLanes {
    u16* keys;
    u16* behind;
    u16* colors;
    const u8* vram;
    const u8* pal;
};

// The texel of picture position (tx, ty) of an affine row (0, transparent,
// outside the picture and at or past the end of VRAM).
inline u32 affine_row_texel(const ObjectRowJob& r, const u8* vram, u32 tx, u32 ty) {
    if (tx >= r.width || ty >= r.height) return 0;
    const u32 addr = r.base + ((ty >> 3) << r.row_shift) +
                     (r.color256 ? (tx >> 3) * 64 + (ty & 7) * 8 + (tx & 7)
                                 : (tx >> 3) * 32 + (ty & 7) * 4 + ((tx & 7) >> 1));
    if (addr >= kVramSize) return 0;
    const u32 v = vram[addr];
    if (r.color256) return v;
    return (tx & 1) ? v >> 4 : v & 15;
}

// Rows in the order given (front first): each painted, or each marked in
// `marks` (indexed by row column). The wide kernels read and write (unchanged)
// up to 15 marks past a row.
namespace kernels_narrow {
void paint_rows(const ObjectLanes& lanes, const ObjectRowJob* rows, u32 count);
void mark_rows(bool* marks, const u8* vram, const ObjectRowJob* rows, u32 count);
}  // namespace kernels_narrow

namespace kernels_avx2 {
void paint_rows(const ObjectLanes& lanes, const ObjectRowJob* rows, u32 count);
void mark_rows(bool* marks, const u8* vram, const ObjectRowJob* rows, u32 count);
}  // namespace kernels_avx2

}  // namespace gba
