#pragma once
// Test stand-ins for the runtime entry points that later work provides
// (device timing and yielding, the guest bus entry points and the active
// machine, idle-loop elision): a flat test bus, a tick that counts cycles
// and can raise an interrupt through runtime_irq in the tick of a chosen
// instruction, a yield flag, and recorders; and a test overlay that claims
// static misses so tests can watch transfers without interpreting them.
// Linked by the runtime's tests and benchmarks and by the code generator's
// tests; the program links the real ones.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/cpu_state.h"
#include "runtime/dispatch.h"

namespace halvex::runtime::testing {

// Guest memory as 256 lazily allocated 16 MiB regions (address bits 31-24),
// zero-filled, little-endian, with the handheld's wait table for cycles.
class TestBus : public armv4t::Bus {
public:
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
    // 32-bit: ROM 6 sequential / 8 not, work RAM 6, palette and video RAM 2,
    // save memory 5; 8/16-bit: ROM 3 / 5, work RAM 3, save memory 5; else 1.
    std::uint32_t access_cycles(std::uint32_t addr, std::uint8_t width, bool seq) const override;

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
    // What bus_read_*/bus_write_* reach (null: reads 0, writes dropped) and
    // the active machine's bus of the interpreter fallback (null: none).
    armv4t::Bus* bus = nullptr;

    // runtime_tick
    std::uint64_t cycles = 0;
    std::uint64_t ticks = 0;              // calls with a nonzero count
    std::uint64_t irq_at_tick = 0;        // raise an interrupt in this tick (1-based); 0: never
    bool irq_pending = false;             // taken by the first nonzero tick with cpsr.I clear
    std::vector<std::uint32_t> tick_log;  // every count ticked, when record_ticks

    bool record_ticks = false;

    // runtime_should_yield: also true while `halted` and at g_runtime_break_pc
    bool yield = false;
    bool halted = false;
    std::uint32_t yield_at_pc = 0;      // nonzero: yield when R[15] equals it
    std::uint64_t yield_at_cycles = 0;  // nonzero: yield once `cycles` has reached it

    // the active machine's view (runtime/machine_view.h)
    std::uint32_t cpu_view_pc = 0;  // the pc the last sync told the bus
    std::uint64_t cpu_view_syncs = 0;
    std::uint64_t bios_latch_refreshes = 0;  // halted with R[15] in the BIOS
    bool has_ppu = false;
    std::uint64_t ppu_frames = 0;
    std::uint32_t ppu_vcount = 0;

    // The test overlay: while set, it claims every static miss, recording
    // pc | thumb in `misses` and calling on_miss, so nothing reaches the
    // miss handler; clear it to run the real miss handler and bridge.
    bool claim_misses = true;
    std::vector<std::uint32_t> misses;
    std::function<void(std::uint32_t pc)> on_miss;

    std::vector<std::uint32_t> idle_backedges;

    // Generated test modules are built with runtime_unimplemented_op renamed
    // to halvex_test_unimplemented_op, which records the call and returns
    // when unimplemented_returns is set (the generated text returns right
    // after it), else goes on to the real one.
    std::uint64_t unimplemented_calls = 0;
    std::string unimplemented_what;
    std::uint32_t unimplemented_pc = 0;
    bool unimplemented_returns = false;
};

SupportState& support();
// Fresh state, the runtime core reset, the event and footprint rings and the
// miss log emptied, the tracing switches off, no overlay services, and the
// test machine's view installed (the dispatch tables are TestTables'
// business).
void reset_support();

// The runtime event ring's records, oldest first.
std::vector<TraceRecord> trace_events();

}  // namespace halvex::runtime::testing
