// The "BUS0" payload: the five on-board memories, the BIOS read state, the
// unmapped count, then the clock's and the mapper's records. The I/O block,
// sound unit and save memory have payloads of their own.

#include <memory>

#include "common/snapshot.h"
#include "machine/bus/gba_bus.h"

namespace gba {

using halvex::debug::SnapshotReader;
using halvex::debug::SnapshotWriter;

void GbaBus::serialize(SnapshotWriter& w) const {
    w.bytes(ewram, sizeof ewram);
    w.bytes(iwram, sizeof iwram);
    w.bytes(pal, sizeof pal);
    w.bytes(vram, sizeof vram);
    w.bytes(oam, sizeof oam);
    w.u32(last_bios_word);
    w.boolean(pc_in_bios);
    w.u64(unmapped);
    rtc.serialize(w);
    matrix.serialize(w);
}

bool GbaBus::deserialize(SnapshotReader& r) {
    if (r.remaining() < kSnapshotCoreBytes) {
        r.fail();
        return false;
    }
    // Everything is read into copies first and applied only when the whole
    // payload was accepted.
    struct Memories {
        u8 ewram[kEwramBytes];
        u8 iwram[kIwramBytes];
        u8 pal[kPalBytes];
        u8 vram[kVramBytes];
        u8 oam[kOamBytes];
    };
    auto next = std::make_unique<Memories>();
    r.bytes(next->ewram, sizeof next->ewram);
    r.bytes(next->iwram, sizeof next->iwram);
    r.bytes(next->pal, sizeof next->pal);
    r.bytes(next->vram, sizeof next->vram);
    r.bytes(next->oam, sizeof next->oam);
    const u32 next_last_bios_word = r.u32();
    const bool next_pc_in_bios = r.boolean();
    const u64 next_unmapped = r.u64();

    // The clock's record and then, when bytes remain, the mapper's.
    const bool with_records = !r.at_end();
    GbaRtc next_rtc = rtc;
    GbaMatrixMemory next_matrix = matrix;
    if (with_records) {
        next_rtc.deserialize(r);
        if (r.ok() && !r.at_end()) next_matrix.deserialize(r);
    }
    if (!r.ok()) return false;

    std::memcpy(ewram, next->ewram, sizeof ewram);
    std::memcpy(iwram, next->iwram, sizeof iwram);
    std::memcpy(pal, next->pal, sizeof pal);
    std::memcpy(vram, next->vram, sizeof vram);
    std::memcpy(oam, next->oam, sizeof oam);
    last_bios_word = next_last_bios_word;
    pc_in_bios = next_pc_in_bios;
    unmapped = next_unmapped;
    if (with_records) {
        rtc = next_rtc;
        matrix = next_matrix;
    }
    return true;
}

}  // namespace gba
