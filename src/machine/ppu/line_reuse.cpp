/*
 * Decides which screen lines can keep their pixels, by holding copies of the video memories and
 * the key each line was drawn from. sync compares the noted parts with the copies and clears
 * valid_ for the lines a real change can affect, so it has to run before reusable is asked; keep
 * marks a line valid again. Palette and video RAM changes clear every line, object changes only
 * the lines of the entries concerned.
 */
#include "machine/ppu/line_reuse.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gba {

LineReuse::LineReuse() : vram_(kVramSize), oam_(kOamSize), pal_(kPaletteSize) {}

bool LineReuse::reusable(u32 y, const LineKey& key) const {
    // The comparison is bytewise and includes the unused byte, so that byte must be set
    // consistently for keys to match.
    return valid_[y] && std::memcmp(&keys_[y], &key, sizeof key) == 0;
}

void LineReuse::keep(u32 y, const LineKey& key) {
    keys_[y] = key;
    valid_[y] = true;
}

void LineReuse::forget_lines(i32 first, i32 end) {
    first = std::max(first, 0);
    end = std::min(end, i32{kScreenHeight});
    for (i32 y = first; y < end; ++y) valid_[static_cast<u32>(y)] = false;
}

void LineReuse::forget_object_lines(u16 attr0, u16 attr1) {
    // Heights by shape (attribute 0 bits 14-15) and size (attribute 1 bits
    // 14-15); shape 3 draws nothing.
    static constexpr u8 kHeight[16] = {8, 16, 32, 64, 8, 8, 16, 32, 16, 32, 32, 64, 0, 0, 0, 0};
    if ((attr0 & 0x300) == 0x200) return;  // disabled
    // Shape fills index bits 2-3 and size bits 0-1: attr0 0x4000 with attr1 0x8000 gives 4 | 2 =
    // 6, a height of 16.
    i32 h = kHeight[(attr0 >> 12 & 0xC) | attr1 >> 14];
    if ((attr0 & 0x300) == 0x300) h *= 2;  // affine, double size
    i32 y = attr0 & 0xFF;
    if (y >= i32{kScreenHeight}) y -= 256;
    forget_lines(y, y + h);
}

void LineReuse::sync_oam(const u8* oam) {
    if (std::memcmp(oam_.data(), oam, kOamSize) == 0) return;
    for (u32 i = 0; i < 128; ++i) {
        u64 was, now;
        std::memcpy(&was, oam_.data() + 8 * i, 8);
        std::memcpy(&now, oam + 8 * i, 8);
        if (was == now) continue;
        constexpr u64 kAttributes = 0xFFFFFFFFFFFFull;
        if ((was ^ now) & kAttributes) {
            forget_object_lines(static_cast<u16>(was), static_cast<u16>(was >> 16));
            forget_object_lines(static_cast<u16>(now), static_cast<u16>(now >> 16));
        }
        if ((was ^ now) & ~kAttributes) {
            // The fourth halfword is a rotation-scaling parameter of group
            // i / 4: every affine object of that group may look different.
            const u32 group = i / 4;
            // The new attributes suffice here, because an entry whose own attributes changed has
            // its old lines forgotten in its own turn.
            for (u32 j = 0; j < 128; ++j) {
                const u16 a0 = read16(oam + 8 * j), a1 = read16(oam + 8 * j + 2);
                if ((a0 & 0x100) && ((a1 >> 9) & 31) == group) forget_object_lines(a0, a1);
            }
        }
        std::memcpy(oam_.data() + 8 * i, oam + 8 * i, 8);
    }
}

void LineReuse::sync(const u8* vram, const u8* oam, const u8* pal, VideoWrites& writes) {
    if (!synced_) {
        std::memcpy(vram_.data(), vram, kVramSize);
        std::memcpy(oam_.data(), oam, kOamSize);
        std::memcpy(pal_.data(), pal, kPaletteSize);
        forget_all();
        synced_ = true;
        writes.clear();
        return;
    }
    bool all_lines = false;
    if (writes.pal) {
        writes.pal = false;
        if (std::memcmp(pal_.data(), pal, kPaletteSize) != 0) {
            std::memcpy(pal_.data(), pal, kPaletteSize);
            all_lines = true;
        }
    }
    for (u32 k = 0; k < VideoWrites::kVramBlocks / 64; ++k) {
        // Each pass drops the lowest set bit; bit 3 of word 1 is block 67.
        for (u64 bits = writes.vram_blocks[k]; bits != 0; bits &= bits - 1) {
            const u32 at = (k * 64 + static_cast<u32>(std::countr_zero(bits))) * VideoWrites::kVramBlockBytes;
            if (std::memcmp(vram_.data() + at, vram + at, VideoWrites::kVramBlockBytes) != 0) {
                std::memcpy(vram_.data() + at, vram + at, VideoWrites::kVramBlockBytes);
                all_lines = true;
            }
        }
        writes.vram_blocks[k] = 0;
    }
    if (writes.oam) {
        writes.oam = false;
        sync_oam(oam);
    }
    if (all_lines) forget_all();
}

}  // namespace gba
