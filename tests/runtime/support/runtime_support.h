#pragma once
// Test stand-ins for the runtime entry points that later work provides (the
// trace ring and logs, the interpreter bridge and miss handler), a flat test
// bus that can be the active guest bus, and recorders. Linked by the
// runtime's tests and benchmarks and by the code generator's tests; the
// program links the real ones. Device timing, yielding, the guest bus entry
// points and idle-loop elision are the runtime's own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"
#include "runtime/dispatch.h"

namespace halvex::runtime::testing {

// Guest memory as 256 lazily allocated 16 MiB regions (address bits 31-24),
// zero-filled, little-endian, with the handheld's wait table for cycles. It
// is a whole guest machine to the runtime (it can be the active bus): the
// devices the clock drives are the embedded ones, and the I/O region reaches
// their registers when `machine_io` is set; otherwise it is flat memory too.
class TestBus : public gba::GbaBus {
public:
    bool machine_io = false;

    TestBus();
    ~TestBus() override;
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    std::uint8_t read8(std::uint32_t addr) override;
    std::uint16_t read16(std::uint32_t addr) override;
    std::uint32_t read32(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;
    void write16(std::uint32_t addr, std::uint16_t value) override;
    void write32(std::uint32_t addr, std::uint32_t value) override;

    void load(std::uint32_t addr, const void* data, std::size_t size);

    // While a log is attached every write is recorded with the bytes it
    // replaced, so a run can be compared and then undone.
    struct Write {
        std::uint32_t addr;
        std::uint32_t width;
        std::uint32_t value;
        std::uint32_t old;
        friend bool operator==(const Write&, const Write&) = default;
    };
    void attach_write_log(std::vector<Write>* log) { log_ = log; }
    // Puts back, newest first, what the logged writes replaced.
    void undo(const std::vector<Write>& log);

private:
    std::uint8_t* region(std::uint32_t addr);
    void store(std::uint32_t addr, std::uint32_t width, std::uint32_t value);
    std::uint8_t* regions_[256] = {};
    std::vector<Write>* log_ = nullptr;
};

struct TraceRecord {
    std::uint32_t type, pc, addr, value, aux;
};

struct SupportState {
    // recorders
    std::vector<TraceRecord> events;  // runtime_trace_event while g_runtime_trace_enabled
    std::vector<std::uint32_t> misses;
    std::vector<std::uint32_t> bridged;
    std::uint64_t insn_fps = 0;
    std::uint64_t force_steps = 0;
    std::uint64_t irq_log_records = 0;
    std::uint64_t swi_log_records = 0;
    std::uint64_t unimplemented_calls = 0;
    std::string unimplemented_what;
    std::uint32_t unimplemented_pc = 0;

    // behaviour of the stand-ins
    std::function<void(std::uint32_t pc)> on_miss;
    std::function<void()> on_force_step;
    // runtime_unimplemented_op records and returns (the generated text
    // returns right after it) instead of printing and aborting.
    bool unimplemented_returns = false;
};

SupportState& support();
// Fresh state, the tracing switches off, the runtime core reset (clock and
// timing state included) and no active machine (the dispatch tables are
// TestTables' business).
void reset_support();

// Makes `bus` and `ppu` the active machine, wired to each other as the
// session wires them (the picture processor and the DMA bus of the I/O
// block).
void attach_machine(gba::GbaBus& bus, gba::GbaPpu& ppu);

}  // namespace halvex::runtime::testing
