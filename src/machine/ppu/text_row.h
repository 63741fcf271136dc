#pragma once
// One map line of a text layer, decoded to palette indices (0 where a texel
// is transparent) for a row drawn without hooks or window. The baseline
// kernel (bg_text.cpp) decodes a tile at a time, the AVX2 one
// (kernels_avx2.cpp) four; both give the same indices.

#include <cstring>

#include "machine/ppu/line_regs.h"

namespace gba {

// Map entry: tile in bits 0-9, flips in 10 and 11, palette bank in 12-15.
inline constexpr u16 kEntryHFlip = 0x400;
inline constexpr u16 kEntryVFlip = 0x800;

struct TextRow {
    const u8* chars;  // VRAM at the character base
    u32 char_base;
    const u8* map_row;  // the map line in its leftmost screen block
    u32 row_offset[2];  // bytes into a tile of its texel row, unflipped and flipped vertically
    u32 map_wrap;       // map width - 1
    bool color256;

    TextRow(const TextLayer& l, const u8* vram, u32 v)
        : chars(vram + l.char_base), char_base(l.char_base), map_wrap(l.map_width - 1), color256(l.color256) {
        map_row = vram + l.screen_base + (v >> 8) * (l.map_width / 256) * 0x800 + ((v >> 3) & 31) * 64;
        const u32 row_bytes = l.color256 ? 8 : 4;
        row_offset[0] = (v & 7) * row_bytes;
        row_offset[1] = (7 - (v & 7)) * row_bytes;
    }

    // The map entry of map column u (wrapped to the map).
    u16 entry_at(u32 u) const { return read16(map_row + (u >> 8) * 0x800 + ((u >> 3) & 31) * 2); }

    // A tile's eight texels of this line as bytes in map order, before the
    // horizontal flip: 256 colours as they are (0 past the end of VRAM: with
    // character base 0xC000 the high tile numbers fall past it), 16 colours
    // with nibble k in byte k. A 16-colour tile is 32 bytes and the last
    // one ends below 0x18000.
    u64 texels(u16 entry) const {
        if (color256) return texels256(entry);
        u64 x = texels16(entry);
        x = (x | x << 16) & 0x0000FFFF0000FFFFull;
        x = (x | x << 8) & 0x00FF00FF00FF00FFull;
        return (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    }
    u64 texels256(u16 entry) const {
        const u32 at = (entry & 0x3FF) * 64 + row_offset[(entry & kEntryVFlip) ? 1 : 0];
        u64 t = 0;
        if (char_base + at + 8 <= kVramSize) std::memcpy(&t, chars + at, 8);
        return t;
    }
    // The eight nibbles as they are stored.
    u32 texels16(u16 entry) const {
        return read32(chars + (entry & 0x3FF) * 32 + row_offset[(entry & kEntryVFlip) ? 1 : 0]);
    }

    // The palette indices of a tile's row in screen order: the bank above
    // every 16-colour texel that is not 0, both flips applied.
    [[gnu::always_inline]] void decode(u16 entry, u8* out) const {
        u64 t = texels(entry);
        if (!color256) {
            const u64 opaque = ((t + 0x7F7F7F7F7F7F7F7Full) >> 7) & 0x0101010101010101ull;
            t |= opaque * ((entry >> 12) << 4);
        }
        if (entry & kEntryHFlip) t = __builtin_bswap64(t);
        std::memcpy(out, &t, 8);
    }
};

// `count` columns into dst from map column u on. (The row comes as a copy:
// the byte stores could alias anything else.) The wide kernel stores whole
// tiles and blocks of four: it may write up to 7 bytes before dst and up to
// 31 past the last column.
namespace kernels_narrow {
void fill_text_columns(u8* dst, u32 count, TextRow row, u32 u);
}  // namespace kernels_narrow
namespace kernels_avx2 {
void fill_text_columns(u8* dst, u32 count, TextRow row, u32 u);
}  // namespace kernels_avx2

}  // namespace gba
