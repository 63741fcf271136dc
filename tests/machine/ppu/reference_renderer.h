#pragma once
// A straightforward statement of the scanline rules for differential tests:
// every layer offers its pixel column by column to the two front slots by
// priority key, the objects are walked one by one from OAM index 127 down,
// the window mask is worked out per column, and the colour effects are
// applied at the end. Nothing is cached, batched or skipped; it is slow on
// purpose. It covers the native picture and the wide view without providers
// (the pillarbox and clipping switches are arguments), not the foreign
// presentation hooks.

#include <vector>

#include "machine/ppu/ppu_types.h"

namespace ppu_test {

struct ReferenceWide {
    gba::u32 width = 240;  // columns of the row
    gba::i32 left = 0;     // column of screen x 0
    bool pillarbox = false, pillarbox_left = false, pillarbox_right = false;
    bool authored = false;     // margin content authored
    bool native_clip = false;  // objects clipped to the native columns
};

// One row (width x 3 bytes) of guest line `line` (-352..511) from the I/O
// bytes as the renderer gets them (affine reference points prepared).
std::vector<gba::u8> reference_row(gba::i32 line, gba::u16 dispcnt, const gba::u8* io, const gba::u8* vram,
                                   const gba::u8* oam, const gba::u8* pal, const ReferenceWide& wide = {});

// The internal reference points of BG2 and BG3 across a frame, as the
// picture processor keeps them: loaded at line 0 and on rewrites, advanced
// by PB and PD after every line. prepare() returns the I/O bytes for line y
// with BGxX and BGxY replaced so that a renderer starting at BGxX + y * PB
// starts at the reference point.
class ReferencePoints {
public:
    std::vector<gba::u8> prepare(gba::u32 y, const gba::u8* io);
    void rewritten(gba::u32 bg, bool is_y) { (is_y ? y_rewritten_ : x_rewritten_)[bg - 2] = true; }

private:
    gba::i32 x_[2] = {}, y_[2] = {};
    bool x_loaded_[2] = {}, y_loaded_[2] = {};
    bool x_rewritten_[2] = {}, y_rewritten_[2] = {};
};

}  // namespace ppu_test
