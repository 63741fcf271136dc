#pragma once
// Lines of the working frame that need not be drawn again. A visible line
// shows the same pixels as when it was last drawn if the registers handed to
// the renderer are the same (the copy with the affine reference points
// prepared), the memories hold what they held then, and no presentation
// hook was installed. The memories are followed through the bus's notes of
// its writes (VideoWrites): the noted parts are compared with a copy of what
// the lines were drawn from, a real change of palette RAM or video RAM makes
// every line due again, and a changed object entry only the lines that entry
// covered before or covers now.

#include <array>
#include <vector>

#include "machine/ppu/video_writes.h"

namespace gba {

// What a line was drawn from besides the memories.
struct LineKey {
    u8 regs[kRendererRegBytes];
    u16 dispcnt;
    u8 wide_flags;  // the wide view's switches (0 without margins)
    u8 unused;
};

class LineReuse {
public:
    LineReuse();

    // Takes the noted writes into account and clears the notes.
    void sync(const u8* vram, const u8* oam, const u8* pal, VideoWrites& writes);
    // True when line y was drawn from `key` and nothing it was drawn from
    // changed since.
    bool reusable(u32 y, const LineKey& key) const;
    void keep(u32 y, const LineKey& key);
    void forget(u32 y) { valid_[y] = false; }
    void forget_all() { valid_.fill(false); }

private:
    void forget_lines(i32 first, i32 end);
    // The lines an object entry with these attributes can cover.
    void forget_object_lines(u16 attr0, u16 attr1);
    void sync_oam(const u8* oam);

    std::vector<u8> vram_, oam_, pal_;  // what the kept lines were drawn from
    bool synced_ = false;
    std::array<LineKey, kScreenHeight> keys_{};
    std::array<bool, kScreenHeight> valid_{};
};

}  // namespace gba
