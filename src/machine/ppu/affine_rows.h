#pragma once
// A row of a rotation-scaling background as palette indices (0 where it is
// transparent). The baseline kernel (bg_affine.cpp) walks a column at a
// time, the AVX2 one (kernels_avx2.cpp) eight at a time; both give the
// same indices.

#include "machine/ppu/ppu_types.h"

namespace gba {

struct AffineLayerRow {
    const u8* vram;
    u32 screen_base, char_base;
    u32 size;         // 128, 256, 512 or 1024 pixels square
    u32 stride_log2;  // log2 of the map bytes per row of tiles
    bool wrap;
    u32 x, y;  // at the row's first column, 8 fractional bits (two's complement)
    i32 dx, dy;
    u32 width;  // columns
    // Each opaque column's colour word (palette word of its index) goes to
    // colors[column]; a transparent column's may be anything.
    const u8* pal;
    u16* colors;
};

// The row into out when it keeps to one texel row of the layer (PC 0) and
// crosses few enough tiles; false, with nothing written, otherwise.
bool fill_level_affine_indices(u8* out, const AffineLayerRow& row);

// The row into out; the wide kernel may write up to 7 bytes (and colour
// words) past it.
namespace kernels_narrow {
void fill_affine_indices(u8* out, const AffineLayerRow& row);
}  // namespace kernels_narrow
namespace kernels_avx2 {
void fill_affine_indices(u8* out, const AffineLayerRow& row);
}  // namespace kernels_avx2

}  // namespace gba
