#pragma once
// The flat test bus as a guest bus: the interpreter's, and the runtime's
// active bus (bus_read_* and bus_write_* reach it), so both sides read,
// write, log and charge alike. As a whole guest machine it also carries the
// devices the runtime's clock drives; every address reaches the flat memory.

#include <vector>

#include "armv4t/codegen/support/flat_test_bus.h"
#include "armv4t/cpu_state.h"
#include "machine/bus/gba_bus.h"

namespace armv4t::codegen_test {

class InterpreterBus final : public gba::GbaBus {
public:
    // record_reads: keep every read in `reads` (for reports).
    explicit InterpreterBus(u8* memory, bool record_reads = true) : record_reads_(record_reads) { bus_.mem = memory; }

    u8 read8(u32 a) override { return static_cast<u8>(read(a, 1)); }
    u16 read16(u32 a) override { return static_cast<u16>(read(a, 2)); }
    u32 read32(u32 a) override { return read(a, 4); }
    void write8(u32 a, u8 v) override { test_bus_write(&bus_, a, 1, v); }
    void write16(u32 a, u16 v) override { test_bus_write(&bus_, a, 2, v); }
    void write32(u32 a, u32 v) override { test_bus_write(&bus_, a, 4, v); }
    u32 access_cycles(u32 a, u8 width, bool seq) const override { return test_bus_access_cycles(a, width, seq); }

    TestBus& raw() { return bus_; }

    std::vector<TestBusWrite> reads;  // every read while recording (value in both value fields)

private:
    u32 read(u32 a, u32 width) {
        const u32 v = test_bus_read(&bus_, a, width);
        if (record_reads_) reads.push_back({a, width, v, v});
        return v;
    }

    TestBus bus_{};
    bool record_reads_;
};

}  // namespace armv4t::codegen_test
