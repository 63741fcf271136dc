#pragma once
// Runs decoded instructions twice from the same guest state and memory: in
// armv4t::Interpreter::step, and as compiled generated C against the runtime
// core (with the test stand-ins of tests/runtime/support), both over the flat
// test bus. Compares registers, banks, status,
// the sequence of memory writes and the charged cycles, and describes the
// first difference in full.

#include <string>
#include <vector>

#include "armv4t/codegen/support/codegen_module.h"
#include "armv4t/codegen/support/flat_test_bus.h"
#include "armv4t/cpu_state.h"
#include "armv4t/instr.h"
#include "runtime/arm_cpu_state.h"

namespace armv4t::codegen_test {

// The flat test bus as a guest bus: the interpreter's, and the runtime's
// (bus_read_* and bus_write_* reach it through the test stand-ins).
class InterpreterBus final : public Bus {
public:
    explicit InterpreterBus(u8* memory) { bus_.mem = memory; }
    u8 read8(u32 a) override { return static_cast<u8>(read(a, 1)); }
    u16 read16(u32 a) override { return static_cast<u16>(read(a, 2)); }
    u32 read32(u32 a) override { return read(a, 4); }
    void write8(u32 a, u8 v) override { test_bus_write(&bus_, a, 1, v); }
    void write16(u32 a, u16 v) override { test_bus_write(&bus_, a, 2, v); }
    void write32(u32 a, u32 v) override { test_bus_write(&bus_, a, 4, v); }
    u32 access_cycles(u32 a, u8 width, bool seq) const override { return test_bus_access_cycles(a, width, seq); }
    TestBus& raw() { return bus_; }

    std::vector<TestBusWrite> reads;  // every read, for reports

private:
    u32 read(u32 a, u32 width) {
        const u32 v = test_bus_read(&bus_, a, width);
        reads.push_back({a, width, v, v});
        return v;
    }

    TestBus bus_{};
};

// True for encodings whose effect the architecture leaves unpredictable and
// on which the interpreter and the generated code may differ: R15 as the
// destination of a multiply, MRS or swap, R15 as a written-back base, and
// R15 as the offset register of a single transfer.
bool is_unpredictable(const Instr& in);

// True when the instruction can write R15 (a branch in the widest sense):
// such instructions end a straight-line stretch.
bool may_write_pc(const Instr& in);

class EquivalenceChecker {
public:
    // `memory`: TEST_BUS_SIZE bytes shared by both runs; every run leaves it
    // as it found it. The runtime's test stand-ins are reset and pointed at
    // the bus for each run.
    explicit EquivalenceChecker(u8* memory) : memory_(memory), interp_bus_(memory) {}

    // Runs `instrs` (consecutive, executed in order, each but the last
    // falling through) from `start`, and the compiled function `fn` that
    // holds the same instructions. Returns "" when both
    // agree, else a full description of the first difference.
    std::string check(const std::vector<Instr>& instrs, const CPUState& start, CodegenTestEntry fn, bool trace_on);

private:
    struct Side;
    void run_interpreter(const std::vector<Instr>& instrs, std::size_t steps, const CPUState& start, Side& out);
    void run_generated(CodegenTestEntry fn, const CPUState& start, bool trace_on, const Instr* stop_before,
                       Side& out);

    u8* memory_;
    InterpreterBus interp_bus_;
};

}  // namespace armv4t::codegen_test
