#pragma once
// Which parts of palette RAM, video RAM and object memory may have changed
// since the picture processor last looked. The bus notes every write it
// makes to them; the picture processor compares the parts noted with what it
// last drew from and clears the notes. Code that writes those arrays other
// than through the bus notes its writes here as well (note_all when unsure):
// a change that is never noted can leave a line of the picture stale.

#include "machine/ppu/ppu_types.h"

namespace gba {

struct VideoWrites {
    // Video RAM in blocks of 512 bytes: 192 blocks, one bit each.
    static constexpr u32 kVramBlockShift = 9;
    static constexpr u32 kVramBlockBytes = 1u << kVramBlockShift;
    static constexpr u32 kVramBlocks = kVramSize >> kVramBlockShift;

    u64 vram_blocks[kVramBlocks / 64] = {};
    bool pal = false;
    bool oam = false;

    VideoWrites() { note_all(); }

    void note_vram(u32 offset) {
        const u32 block = offset >> kVramBlockShift;
        vram_blocks[block >> 6] |= u64{1} << (block & 63);
    }
    // Bytes [offset, offset + size) of video RAM.
    void note_vram_range(u32 offset, u32 size) {
        for (u32 at = offset & ~(kVramBlockBytes - 1); at < offset + size && at < kVramSize;
             at += kVramBlockBytes)
            note_vram(at);
    }
    void note_pal() { pal = true; }
    void note_oam() { oam = true; }
    void note_all() {
        for (u64& w : vram_blocks) w = ~u64{0};
        pal = oam = true;
    }
    void clear() {
        for (u64& w : vram_blocks) w = 0;
        pal = oam = false;
    }
};

}  // namespace gba
