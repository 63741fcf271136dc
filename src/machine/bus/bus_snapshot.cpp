// The "BUS0" payload: the five on-board memories, the BIOS read state, the
// unmapped count, then the clock's and the mapper's records. The I/O block,
// sound unit and save memory have payloads of their own.

#include <cstring>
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

namespace {

struct Memories {
    u8 ewram[kEwramBytes];
    u8 iwram[kIwramBytes];
    u8 pal[kPalBytes];
    u8 vram[kVramBytes];
    u8 oam[kOamBytes];
};

struct BusPayload {
    std::unique_ptr<Memories> memories = std::make_unique<Memories>();
    u32 last_bios_word = 0;
    bool pc_in_bios = false;
    u64 unmapped = 0;
    bool with_records = false;
    GbaRtc rtc;
    GbaMatrixMemory matrix;
};

// Reads a payload into `p`, whose clock and mapper start as copies of the
// live ones; false (the reader's ok flag cleared) when it is refused.
bool decode(SnapshotReader& r, BusPayload& p) {
    if (r.remaining() < GbaBus::kSnapshotCoreBytes) {
        r.fail();
        return false;
    }
    Memories& m = *p.memories;
    r.bytes(m.ewram, sizeof m.ewram);
    r.bytes(m.iwram, sizeof m.iwram);
    r.bytes(m.pal, sizeof m.pal);
    r.bytes(m.vram, sizeof m.vram);
    r.bytes(m.oam, sizeof m.oam);
    p.last_bios_word = r.u32();
    p.pc_in_bios = r.boolean();
    p.unmapped = r.u64();

    // The clock's record and then, when bytes remain, the mapper's.
    p.with_records = !r.at_end();
    if (p.with_records) {
        p.rtc.deserialize(r);
        if (r.ok() && !r.at_end()) p.matrix.deserialize(r);
    }
    return r.ok();
}

}  // namespace

bool GbaBus::validate_snapshot(SnapshotReader& r) const {
    BusPayload p{.rtc = rtc, .matrix = matrix};
    return decode(r, p);
}

bool GbaBus::deserialize(SnapshotReader& r) {
    // Everything is read into copies first and applied only when the whole
    // payload was accepted.
    BusPayload p{.rtc = rtc, .matrix = matrix};
    if (!decode(r, p)) return false;

    const Memories& m = *p.memories;
    std::memcpy(ewram, m.ewram, sizeof ewram);
    std::memcpy(iwram, m.iwram, sizeof iwram);
    std::memcpy(pal, m.pal, sizeof pal);
    std::memcpy(vram, m.vram, sizeof vram);
    std::memcpy(oam, m.oam, sizeof oam);
    video_writes.note_all();
    last_bios_word = p.last_bios_word;
    pc_in_bios = p.pc_in_bios;
    unmapped = p.unmapped;
    if (p.with_records) {
        rtc = p.rtc;
        matrix = p.matrix;
    }
    return true;
}

}  // namespace gba
