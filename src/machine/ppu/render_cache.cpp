/*
 * Turns palette RAM and object memory into lookup tables for the row renderers, and keeps them
 * current by comparing stored copies of the source bytes. The first refresh falls back to a full
 * build. Later ones remake just the palette blocks that differ, while any difference in object
 * memory rebuilds all the object tables. Each rebuild must also renew its copy, or the next
 * comparison would run against old bytes.
 */
#include "machine/ppu/render_cache.h"

#include <algorithm>
#include <cstring>

#include "machine/ppu/row_job.h"

namespace gba {

void ObjectLines::build(const u8* oam) {
    std::memset(ranked, 0, sizeof ranked);
    std::memset(window, 0, sizeof window);
    valid[0] = valid[1] = 0;
    // Entries that may draw, by priority; the ranks follow.
    u8 by_priority[4][128];
    u32 count[4] = {};
    for (u32 i = 0; i < 128; ++i) {
        if (!decode_object(oam, i, &entries[i])) continue;
        valid[i >> 6] |= u64{1} << (i & 63);
        const ObjectEntry& e = entries[i];
        if (e.mode == kObjWindow) {
            const i32 end = std::min(e.y + e.box_h, i32{kScreenHeight});
            for (i32 line = std::max(e.y, 0); line < end; ++line) window[line][i >> 6] |= u64{1} << (i & 63);
        } else if (e.mode != kObjHidden) {
            by_priority[e.priority][count[e.priority]++] = static_cast<u8>(i);
        }
    }
    ranks = 0;
    // Joining the four lists gives the ranks: with counts 2, 0, 3 and 1, priority 2 takes ranks 2
    // to 4.
    for (u32 p = 0; p < 4; ++p) {
        for (u32 k = 0; k < count[p]; ++k) {
            const u32 r = ranks++;
            by_rank[r] = by_priority[p][k];
            const ObjectEntry& e = entries[by_rank[r]];
            ranked_entries[r] = e;
            const i32 end = std::min(e.y + e.box_h, i32{kScreenHeight});
            for (i32 line = std::max(e.y, 0); line < end; ++line) ranked[line][r >> 6] |= u64{1} << (r & 63);
        }
    }
}

// Sixteen palette words from entry `first` on.
void RenderCache::build_palette_block(const u8* pal, u32 first) {
    for (u32 i = first; i < first + 16; ++i) {
        const u32 word = kPixOpaque | kPixBlendOk | read16(pal + 2 * i);
        // Entry 16 is texel 0 of bank 1: transparent in bg16, yet a colour in bg256.
        bg16[i] = (i & 15) ? word : 0;
        bg256[i] = i ? word : 0;
    }
    std::memcpy(pal_ + 2 * first, pal + 2 * first, 32);
}

void RenderCache::build(const u8* pal, const u8* oam) {
    for (u32 first = 0; first < 256; first += 16) build_palette_block(pal, first);
    objects.build(oam);
    std::memcpy(oam_, oam, kOamSize);
    built_ = true;
}

void RenderCache::refresh(const u8* pal, const u8* oam) {
    if (!built_) return build(pal, oam);
    if (std::memcmp(pal_, pal, sizeof pal_) != 0)
        for (u32 first = 0; first < 256; first += 16)
            if (std::memcmp(pal_ + 2 * first, pal + 2 * first, 32) != 0) build_palette_block(pal, first);
    if (std::memcmp(oam_, oam, kOamSize) != 0) {
        objects.build(oam);
        std::memcpy(oam_, oam, kOamSize);
    }
}

}  // namespace gba
