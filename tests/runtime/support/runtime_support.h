#pragma once
// Test support of the runtime's tests and benchmarks and of the code
// generator's tests: a flat test bus that can be the bus of the attached
// machine, a test overlay that claims static misses so tests can watch
// transfers without interpreting them, a recorder in place of
// runtime_unimplemented_op for generated test modules, and the fresh start of
// every fixture (the runtime's own process reset and attach). Every runtime
// entry point is the runtime's own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/dispatch.h"

namespace halvex::runtime::testing {

// Guest memory as 256 lazily allocated 16 MiB regions (address bits 31-24),
// zero-filled, little-endian, with the handheld's wait table for cycles. It
// is a whole guest machine to the runtime (a gba::GbaMachine can be built on
// it): the devices the clock drives are the embedded ones, and the I/O region
// reaches their registers when `machine_io` is set; otherwise it is flat
// memory too.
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
    // The test overlay: while set, it claims every static miss, recording
    // pc | thumb in `misses` and calling on_miss, so nothing reaches the
    // miss handler; clear it to run the real miss handler and bridge.
    bool claim_misses = true;
    std::vector<std::uint32_t> misses;
    std::function<void(std::uint32_t pc)> on_miss;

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
// Fresh state: the runtime's process reset (reset_process_state: every
// global of runtime and machine, no machine attached, empty dispatch tables,
// the catalogue of switches read again), the support state fresh, and the
// test overlay installed.
void reset_support();

// Attaches `machine` as the session does (halvex::runtime::attach), with the
// register file left as the test sets it (CpuStart::kUnchanged) and the
// tracing switches off whatever the environment says.
void attach_machine(gba::GbaMachine& machine);

// The runtime event ring's records, oldest first.
std::vector<TraceRecord> trace_events();

}  // namespace halvex::runtime::testing
