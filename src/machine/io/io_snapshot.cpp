// The "IO_0" payload: the register file, HALT, the unhandled count, the DMA
// statistics and progress and the timers. The serial transfer, the cycle
// debt, the key states, the FIFO refill counts (a diagnostic that counts
// from the machine's start) and the links to other components are not
// saved.

#include "common/snapshot.h"
#include "machine/io/gba_io.h"

namespace gba {

using halvex::debug::SnapshotReader;
using halvex::debug::SnapshotWriter;

namespace {

// One field list for both directions.
template <class Io>
void transfer(Io& io, auto& s) {
    io.bytes(s.regs, sizeof s.regs);
    io.boolean(s.halted);
    io.u64(s.io_unhandled);
    for (auto& v : s.dma_runs) io.u64(v);
    for (auto& v : s.dma_words) io.u64(v);
    for (auto& v : s.timer_reload) io.u16(v);
    for (auto& v : s.timer_counter) io.u16(v);
    for (auto& v : s.timer_control) io.u16(v);
    for (auto& v : s.timer_prescale_acc) io.u32(v);
    for (auto& v : s.dma_next_source) io.u32(v);
    for (auto& v : s.dma_next_dest) io.u32(v);
}

struct Out {
    SnapshotWriter& w;
    void bytes(const void* p, std::size_t n) { w.bytes(p, n); }
    void boolean(bool v) { w.boolean(v); }
    void u16(std::uint16_t v) { w.u16(v); }
    void u32(std::uint32_t v) { w.u32(v); }
    void u64(std::uint64_t v) { w.u64(v); }
};

struct In {
    SnapshotReader& r;
    void bytes(void* p, std::size_t n) { r.bytes(p, n); }
    void boolean(bool& v) { v = r.boolean(); }
    void u16(std::uint16_t& v) { v = r.u16(); }
    void u32(std::uint32_t& v) { v = r.u32(); }
    void u64(std::uint64_t& v) { v = r.u64(); }
};

// Reads a payload over `next`, a copy of the live state whose saved fields
// the payload replaces; false (the reader's ok flag cleared) when it is short.
bool decode(SnapshotReader& r, GbaIoState& next) {
    if (r.remaining() < GbaIo::kSnapshotBytes) {
        r.fail();
        return false;
    }
    In in{r};
    transfer(in, next);
    return r.ok();
}

}  // namespace

void GbaIo::serialize(SnapshotWriter& w) const {
    Out out{w};
    transfer(out, static_cast<const GbaIoState&>(*this));
}

bool GbaIo::validate_snapshot(SnapshotReader& r) const {
    GbaIoState next = *this;
    return decode(r, next);
}

bool GbaIo::deserialize(SnapshotReader& r) {
    GbaIoState next = *this;
    if (!decode(r, next)) return false;
    static_cast<GbaIoState&>(*this) = next;
    find_timer_event();
    return true;
}

}  // namespace gba
