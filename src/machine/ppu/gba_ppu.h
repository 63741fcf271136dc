#pragma once
// The picture processor as far as time and memory go: dot and line counting,
// the HBlank / VBlank / VCOUNT-match / wrap events, the affine reference points
// of BG2 and BG3, the working RGB888 frame the renderers fill line by line, the
// copy latched at VBlank, and the "PPU0" snapshot payload.
//
// Registers, VRAM, OAM and palette always come from the caller as raw bytes.

#include <vector>

#include "machine/ppu/latched_frame.h"
#include "machine/ppu/line_regs.h"
#include "machine/ppu/line_reuse.h"
#include "machine/ppu/ppu_types.h"
#include "machine/ppu/render_cache.h"

namespace halvex::debug {
class SnapshotWriter;
class SnapshotReader;
}  // namespace halvex::debug

namespace gba {

// Internal reference point of BG2 or BG3: loaded from BGxX/BGxY at line 0 and
// when the game rewrites them, advanced by PB/PD after every rendered line.
struct AffineReference {
    i32 x = 0;  // 20.8 fixed point
    i32 y = 0;
    bool x_loaded = false;
    bool y_loaded = false;
    bool x_rewritten = false;  // the game wrote BGxX since the last rendered line
    bool y_rewritten = false;
};

class GbaPpu {
public:
    // Read directly by the I/O block (line, dot, vcount), the session driver
    // and the debug server.
    u32 line = 0;                           // 0..227
    u32 dot = 0;                            // 0..307
    u32 cycle_remainder = 0;                // cycles short of a whole dot, 0..3 after every tick
    u16 vcount = 0;                         // equal to line
    u64 frame_count = 0;                    // wraps from line 227 to 0
    std::vector<u8> working_frame;          // the frame the renderers write
    LatchedFrame latched_frame;             // the picture at the start of VBlank
    bool latched = false;                   // latched_frame holds a complete frame for the current margins
    AffineReference affine_ref[2];          // BG2, BG3
    u32 margin_left = 0, margin_right = 0;  // 0..168 each
    u32 margin_top = 0, margin_bottom = 0;  // 0..352 each

    GbaPpu();

    void reset();
    void set_view_margins(u32 left, u32 right, u32 top, u32 bottom);

    // Advances time; returns the kEvent* bits of every crossing. The device
    // stepping passes DISPSTAT bits 8-15 as lyc.
    u32 tick(u32 cycles, u16 lyc);
    // Where the line and dot counters stand `cycles` from now, without
    // moving them: what a register read sees that is made ahead of the
    // devices.
    struct Position {
        u32 line;
        u32 dot;
    };
    Position position_after(u32 cycles) const {
        if (cycles == 0) return {line, dot};
        const u64 into_line = u64{dot} * kCyclesPerDot + cycle_remainder + cycles;
        return {static_cast<u32>((line + into_line / kCyclesPerLine) % kLinesPerFrame),
                static_cast<u32>(into_line % kCyclesPerLine / kCyclesPerDot)};
    }
    // Cycles until the next HBlank start or line start, at least 1.
    u32 cycles_until_next_event() const {
        const u32 target =
            (dot < kHBlankStartDot ? kHBlankStartDot - dot : kDotsPerLine - dot) * kCyclesPerDot;
        return cycle_remainder < target ? target - cycle_remainder : 1;
    }

    // Renders visible line y (0..159) into working_frame at the start of its
    // HBlank, advancing the affine reference points.
    void render_scanline(u32 y, u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal);
    // The same for memories whose writes are noted in `writes` (the bus's):
    // a line whose registers and memories are as when it was last drawn
    // keeps its pixels and is not drawn again. The notes are cleared.
    void render_scanline(u32 y, u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal,
                         VideoWrites& writes);
    // Renders a whole frame into out (frame_bytes() bytes) from the registers
    // alone, touching no state.
    void render(u8* out, u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal) const;
    void latch_framebuffer(u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal);
    void mark_framebuffer_latched();
    // The game wrote BGxX (y false) or BGxY (y true) of background 2 or 3.
    void note_affine_reference_write(u32 bg, bool y);

    // "PPU0" payload: line, dot, remainder, VCOUNT, frame count, latched flag
    // and the native 240 x 160 picture of the latched frame.
    void serialize(halvex::debug::SnapshotWriter& w) const;
    // Refuses (returns false, clears the reader's ok flag, changes nothing) a
    // short payload or one whose counters could never reach VBlank again.
    // validate_snapshot reads a payload the same way and only reports whether
    // deserialize would accept it.
    bool validate_snapshot(halvex::debug::SnapshotReader& r) const;
    bool deserialize(halvex::debug::SnapshotReader& r);

    u32 frame_width() const { return kScreenWidth + margin_left + margin_right; }
    u32 frame_height() const { return kScreenHeight + margin_top + margin_bottom; }
    std::size_t frame_bytes() const { return std::size_t{frame_width()} * frame_height() * kBytesPerPixel; }
    bool has_margins() const { return margin_left | margin_right | margin_top | margin_bottom; }

    static constexpr std::size_t kSnapshotBytes = 23 + kNativeFrameBytes;  // 115,223

private:
    void advance_line(u16 lyc, u32* events);
    // The register copy for visible line y, advancing the reference points.
    LineRegs line_registers(u32 y, const u8* io);
    // The margin lines, drawn at line 0 from the raw registers.
    void draw_margin_lines(u16 dispcnt, const u8* io, const u8* vram, const u8* oam, const u8* pal);
    void draw_line(u32 y, u16 dispcnt, const LineRegs& regs, const u8* vram, const u8* oam, const u8* pal);
    // Whether a line's registers and memories decide its pixels: no
    // presentation hook or wide-view provider can change them unseen.
    bool lines_reusable() const;

    // Brings cache_ up to date with these memories; with the bus's notes of
    // writes (before they are taken in), only when a write was noted.
    void refresh_cache(const u8* pal, const u8* oam, const VideoWrites* writes);

    LineReuse reuse_;
    RenderCache cache_;                 // up to date before every line drawn
    bool cache_follows_notes_ = false;  // cache_ was last made from memories the notes follow
};

}  // namespace gba
