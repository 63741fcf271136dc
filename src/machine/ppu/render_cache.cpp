#include "machine/ppu/render_cache.h"

#include <algorithm>
#include <cstring>

#include "machine/ppu/object_box.h"
#include "machine/ppu/row_job.h"

namespace gba {

void ObjectLines::build(const u8* oam) {
    std::memset(draw, 0, sizeof draw);
    std::memset(window, 0, sizeof window);
    valid[0] = valid[1] = 0;
    for (u32 i = 0; i < 128; ++i) {
        if (decode_object(oam, i, &entries[i])) valid[i >> 6] |= u64{1} << (i & 63);
        const u16 attr0 = read16(oam + 8 * i), attr1 = read16(oam + 8 * i + 2);
        i32 y, h;
        if (!object_box_lines(attr0, attr1, &y, &h)) continue;
        const u32 mode = (attr0 >> 10) & 3;
        if (mode == 3) continue;
        u64(*lines)[2] = mode == 2 ? window : draw;
        const u64 bit = u64{1} << (i & 63);
        const i32 end = std::min(y + h, i32{kScreenHeight});
        for (i32 line = std::max(y, 0); line < end; ++line) lines[line][i >> 6] |= bit;
    }
}

// Sixteen palette words from entry `first` on.
void RenderCache::build_palette_block(const u8* pal, u32 first) {
    for (u32 i = first; i < first + 16; ++i) {
        const u32 word = kPixOpaque | kPixBlendOk | read16(pal + 2 * i);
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
