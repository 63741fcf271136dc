#pragma once
// One OAM entry as the object pass and the OBJ-window row read it, with what
// its rows need worked out once (decode_object runs when object memory
// changes, not per line).

#include "machine/ppu/ppu_types.h"

namespace gba {

inline constexpr u32 kObjVramBase = 0x10000;
inline constexpr u32 kObjPaletteBase = 0x200;
inline constexpr u32 kFirstBitmapObjTile = 512;  // modes 3-7 lose the lower half of object VRAM

enum ObjMode : u32 { kObjNormal = 0, kObjSemiTransparent = 1, kObjWindow = 2, kObjHidden = 3 };

struct ObjectEntry {
    u16 attr0, attr1, attr2;
    bool affine;
    bool double_size;
    bool color256;
    bool hflip, vflip;
    u32 mode;
    i32 w, h;
    i32 box_w, box_h;  // the lines and columns it covers: w x h, doubled for a double-size box
    u32 tile, priority, bank, group;
    i32 x;  // attribute 1 bits 0-8 as -256..255
    i32 y;  // attribute 0 bits 0-7, 160..255 standing for -96..-1
    // Affine: the rotation-scaling parameters of its group (8 fractional bits).
    i32 pa, pb, pc, pd;
    u32 tile_base;   // VRAM offset of its first tile
    u32 tile_bytes;  // 32 (16 colours) or 64 (256 colours)
    u16 palette;     // palette RAM offset of its colours (the bank's for 16 colours)
    // Its key among object pixels (object_key, row_job.h) with the
    // semi-transparent bits; a normal object gains the first-target bit per
    // line from BLDCNT.
    u16 key;

    u32 shift_1d;  // log2 of the bytes from one row of tiles to the next with one-dimensional mapping

    // Log2 of the bytes from one row of tiles to the next, with one- or
    // two-dimensional mapping (DISPCNT bit 6): 32 tiles of 32 bytes in two.
    u32 row_shift(bool map_1d) const { return map_1d ? shift_1d : 10; }
};

// Entry i of OAM; false for an entry that never draws (disabled, or shape 3).
bool decode_object(const u8* oam, u32 i, ObjectEntry* e);

}  // namespace gba
