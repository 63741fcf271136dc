#pragma once
// One OAM entry as the object pass and the OBJ-window row read it.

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
    u32 tile, priority, bank, group;
    i32 x;  // attribute 1 bits 0-8 as -256..255
    i32 y;  // attribute 0 bits 0-7, 160..255 standing for -96..-1
};

// Entry i of OAM; false for an entry that never draws (disabled, or shape 3).
bool decode_object(const u8* oam, u32 i, ObjectEntry* e);

// In a bitmap mode (3-7) objects whose tiles lie in the half of object VRAM
// the bitmap occupies do not draw.
inline bool drawable_in_mode(const ObjectEntry& e, u32 bg_mode) {
    return bg_mode <= 2 || e.tile >= kFirstBitmapObjTile;
}

}  // namespace gba
