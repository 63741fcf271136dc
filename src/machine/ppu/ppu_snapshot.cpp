// The "PPU0" save-state payload (little-endian):
//   0  u32 line      4  u32 dot      8  u32 cycle_remainder   12 u16 vcount
//   14 u64 frame_count   22 u8 latched   23 the native 240 x 160 RGB888 picture
//   of the latched frame (115,200 bytes). Margins, affine reference points and
//   margin pixels are not saved.

#include <cstring>
#include <vector>

#include "common/snapshot.h"
#include "machine/ppu/foreign_presentation.h"
#include "machine/ppu/gba_ppu.h"
#include "machine/ppu/wide_hooks.h"

namespace gba {
namespace {

// Offset of the native picture's first byte inside a frame of this geometry.
std::size_t native_origin(const GbaPpu& p) {
    return (std::size_t{p.margin_top} * p.frame_width() + p.margin_left) * kBytesPerPixel;
}

}  // namespace

void GbaPpu::serialize(halvex::debug::SnapshotWriter& w) const {
    w.u32(line);
    w.u32(dot);
    w.u32(cycle_remainder);
    w.u16(vcount);
    w.u64(frame_count);
    w.boolean(latched);
    // The native picture, cut out of the latched frame (saved even when not
    // latched).
    const std::size_t stride = std::size_t{frame_width()} * kBytesPerPixel;
    const u8* src = latched_frame.data() + native_origin(*this);
    for (u32 row = 0; row < kScreenHeight; ++row) w.bytes(src + row * stride, kNativeRowBytes);
}

namespace {

struct PpuPayload {
    u32 line = 0;
    u32 dot = 0;
    u32 remainder = 0;
    u16 vcount = 0;
    u64 frame_count = 0;
    bool latched = false;
    std::vector<u8> picture;
};

// Reads a payload into `p`; false (the reader's ok flag cleared) when it is
// short or its counters are out of range.
bool decode(halvex::debug::SnapshotReader& r, PpuPayload& p) {
    p.line = r.u32();
    p.dot = r.u32();
    p.remainder = r.u32();
    p.vcount = r.u16();
    p.frame_count = r.u64();
    p.latched = r.boolean();
    p.picture.assign(kNativeFrameBytes, 0);
    r.bytes(p.picture.data(), p.picture.size());
    if (!r.ok()) return false;  // cut short: keep the running state
    // Counters out of range would never reach VBlank again.
    if (p.line >= kLinesPerFrame || p.dot >= kDotsPerLine || p.remainder >= kCyclesPerDot ||
        p.vcount != p.line) {
        r.fail();
        return false;
    }
    return true;
}

}  // namespace

bool GbaPpu::validate_snapshot(halvex::debug::SnapshotReader& r) const {
    PpuPayload p;
    return decode(r, p);
}

bool GbaPpu::deserialize(halvex::debug::SnapshotReader& r) {
    PpuPayload p;
    if (!decode(r, p)) return false;
    const std::vector<u8>& picture = p.picture;

    foreign_presentation_internal::clear();
    line = p.line;
    dot = p.dot;
    cycle_remainder = p.remainder;
    vcount = p.vcount;
    frame_count = p.frame_count;
    latched_frame.settle();  // the working frame is written below
    if (!has_margins()) {
        std::memcpy(latched_frame.data(), picture.data(), picture.size());
        std::memcpy(working_frame.data(), picture.data(), picture.size());
        latched = p.latched;
    } else {
        const std::size_t stride = std::size_t{frame_width()} * kBytesPerPixel;
        u8* dst = working_frame.data() + native_origin(*this);
        for (u32 row = 0; row < kScreenHeight; ++row)
            std::memcpy(dst + row * stride, picture.data() + row * kNativeRowBytes, kNativeRowBytes);
        latched = false;
        g_ws_pillarbox_left = 0;
        g_ws_pillarbox_right = 0;
        g_ws_pillarbox = g_ws_authored_margin_layers == 0 ? 1 : 0;
    }
    affine_ref[0] = affine_ref[1] = AffineReference{};
    reuse_.forget_all();  // the working frame now holds the loaded picture
    cache_follows_notes_ = false;
    return true;
}

}  // namespace gba
