#pragma once
// What the scanline renderers work out from palette RAM and object memory
// and can keep from one row to the next while those stay the same: the
// background palette as line-buffer entries, and which objects can cross
// which line. GbaPpu keeps one and brings it up to date before each line (a
// comparison with the copy it was made from, so it never goes stale however
// the memories were written); a row drawn on its own makes one for itself.

#include "machine/ppu/object_entry.h"
#include "machine/ppu/ppu_types.h"

namespace gba {

// The OAM entries decoded, and which of them can cross each visible line
// at their own position: the same test as the per-line scan (attribute 0
// and the size bits; affine double-size boxes doubled), split into
// OBJ-window entries and the others that may draw. Disabled entries, shape
// 3 and mode 3 are left out. The entries that may draw are ranked in the
// order of their keys (priority, then OAM index), the order the object pass
// paints them in.
struct ObjectLines {
    ObjectEntry entries[128];
    u64 valid[2];                     // bit i: entries[i] was decoded (decode_object said yes)
    u8 by_rank[128];                  // entry index of each rank
    ObjectEntry ranked_entries[128];  // entries[by_rank[r]] at r: the object pass reads them in rank order
    u32 ranks;                        // entries ranked
    u64 ranked[kScreenHeight][2];     // bit r: the entry of rank r may cross the line
    u64 window[kScreenHeight][2];     // bit i: OBJ-window entry i may cross the line

    void build(const u8* oam);
    bool decoded(u32 i) const { return (valid[i >> 6] >> (i & 63)) & 1; }
};

struct RenderCache {
    // Background palette words as line-buffer entries (kPixOpaque |
    // kPixBlendOk | colour): a 16-colour texel by bank * 16 + texel, 0 where
    // the texel is 0; a 256-colour texel by its index, 0 at index 0.
    u32 bg16[256];
    u32 bg256[256];
    ObjectLines objects;

    RenderCache() = default;
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    // Makes everything from these memories.
    void build(const u8* pal, const u8* oam);
    // Brings everything up to date with these memories, remaking only what
    // changed since the last build or refresh (everything the first time).
    void refresh(const u8* pal, const u8* oam);

private:
    void build_palette_block(const u8* pal, u32 first);
    bool built_ = false;
    u8 pal_[kPaletteSize / 2];  // the background half the words were made from
    u8 oam_[kOamSize];
};

}  // namespace gba
