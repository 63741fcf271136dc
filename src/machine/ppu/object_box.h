#pragma once
// The lines an object's box covers, from attribute 0 and the size bits of
// attribute 1 alone.

#include "machine/ppu/ppu_types.h"

namespace gba {

// The box of an OAM entry at its own position covers lines y .. y + h - 1
// (y from bits 0-7 of attribute 0, 160..255 standing for -96..-1; h by shape
// and size, doubled for an affine double-size box, 0 for shape 3). False for
// a disabled entry (bit 9 set without bit 8).
inline bool object_box_lines(u16 attr0, u16 attr1, i32* y, i32* h) {
    static constexpr u8 kHeight[16] = {8, 16, 32, 64, 8, 8, 16, 32, 16, 32, 32, 64, 0, 0, 0, 0};
    if ((attr0 & 0x300) == 0x200) return false;
    i32 height = kHeight[(attr0 >> 12 & 0xC) | attr1 >> 14];
    if ((attr0 & 0x300) == 0x300) height *= 2;
    i32 top = attr0 & 0xFF;
    if (top >= i32{kScreenHeight}) top -= 256;
    *y = top;
    *h = height;
    return true;
}

}  // namespace gba
