#pragma once
// The scanline renderers: pure functions of the line number, DISPCNT, the I/O
// register bytes (0x00-0x5F are read), VRAM (0x18000 bytes), OAM (0x400) and
// palette RAM (0x400), plus the foreign-presentation and wide-view hooks.

#include "machine/ppu/ppu_types.h"

namespace gba {

struct RenderCache;

// Writes row `line` (0..159) of a 240-pixel-wide RGB888 picture at
// frame + line * 720. Larger lines write nothing.
void render_scanline_internal(u8* frame, u32 line, u16 dispcnt, const u8* io, const u8* vram, const u8* oam,
                              const u8* pal);
// The same with what `cache` holds of these palette and object memories
// (render_cache.h), made or refreshed from them by the caller.
void render_scanline_internal(u8* frame, u32 line, u16 dispcnt, const u8* io, const u8* vram, const u8* oam,
                              const u8* pal, const RenderCache& cache);

// Writes one row of a wide view: `width` = 240 + left + right columns, row
// top + line (line runs from -top to 159 + bottom). Nothing outside that row is
// written; a geometry that does not fit the limits writes nothing.
void render_scanline_wide(u8* frame, i32 line, u16 dispcnt, const u8* io, const u8* vram, const u8* oam,
                          const u8* pal, u32 width, u32 left, u32 top);
void render_scanline_wide(u8* frame, i32 line, u16 dispcnt, const u8* io, const u8* vram, const u8* oam,
                          const u8* pal, u32 width, u32 left, u32 top, const RenderCache& cache);

// The renderers use the widest vector lanes the processor has (AVX2 where
// there is AVX2); with `narrow` set they keep to the baseline ones (SSE2 on
// x86-64), so that tests can compare the two.
void set_narrow_lanes(bool narrow);

// Sets row[x] for every column 0..239 covered on `line` by an opaque texel of
// an OBJ-window object; never clears an entry.
void mark_obj_window_scanline(bool* row, u32 line, u16 dispcnt, const u8* vram, const u8* oam);

}  // namespace gba
