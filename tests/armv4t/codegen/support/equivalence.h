#pragma once
// Runs decoded instructions twice from the same guest state and memory: in
// armv4t::Interpreter::step, and as compiled generated C against the runtime
// core (the flat test bus as its active machine, in shadow mode), both over
// the flat test bus. Compares registers, banks, status,
// the sequence of memory writes and the charged cycles, and describes the
// first difference in full.

#include <memory>
#include <string>
#include <vector>

#include "armv4t/codegen/support/codegen_module.h"
#include "armv4t/codegen/support/flat_test_bus.h"
#include "armv4t/codegen/support/interpreter_bus.h"
#include "armv4t/cpu_state.h"
#include "armv4t/instr.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"

namespace armv4t::codegen_test {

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
    // as it found it. The runtime is reset for each run, with the bus as its
    // active machine.
    explicit EquivalenceChecker(u8* memory)
        : memory_(memory),
          machine_(std::make_unique<InterpreterBus>(memory)),
          interp_bus_(static_cast<InterpreterBus&>(machine_.bus())) {}

    // Runs `instrs` (consecutive, executed in order, each but the last
    // falling through) from `start`, and the compiled function `fn` that
    // holds the same instructions. Returns "" when both
    // agree, else a full description of the first difference.
    std::string check(const std::vector<Instr>& instrs, const CPUState& start, CodegenTestEntry fn,
                      bool trace_on);

private:
    struct Side;
    // Fresh runtime state with the flat bus as the active machine.
    void attach_runtime();
    void run_interpreter(const std::vector<Instr>& instrs, std::size_t steps, const CPUState& start,
                         Side& out);
    void run_generated(CodegenTestEntry fn, const CPUState& start, bool trace_on, const Instr* stop_before,
                       Side& out);

    u8* memory_;
    // The flat bus as the bus of the machine the runtime attaches.
    gba::GbaMachine machine_;
    InterpreterBus& interp_bus_;
};

}  // namespace armv4t::codegen_test
