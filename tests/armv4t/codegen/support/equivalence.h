#pragma once
// Runs decoded instructions twice from the same guest state and memory: in
// armv4t::Interpreter::step, and as compiled generated C on the test
// runtime, both over the flat test bus. Compares registers, banks, status,
// the sequence of memory writes and the charged cycles, and describes the
// first difference in full.

#include <string>
#include <vector>

#include "armv4t/codegen/runtime/codegen_test_runtime.h"
#include "armv4t/codegen/support/interpreter_bus.h"
#include "armv4t/cpu_state.h"
#include "armv4t/instr.h"

namespace armv4t::codegen_test {

// The runtime's register file from the interpreter's and back: registers
// and banks one to one, the status word between its two layouts.
ArmCpuState to_runtime_cpu(const CPUState& s);
CPUState from_runtime_cpu(const ArmCpuState& c);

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
    // as it found it.
    explicit EquivalenceChecker(u8* memory) : memory_(memory), interp_bus_(memory) {}

    // Runs `instrs` (consecutive, executed in order, each but the last
    // falling through) from `start`, and the compiled function `fn` of
    // module `m` that holds the same instructions. Returns "" when both
    // agree, else a full description of the first difference.
    std::string check(const std::vector<Instr>& instrs, const CPUState& start, const CodegenTestModule& m,
                      CodegenTestEntry fn, bool trace_on);

private:
    struct Side;
    void run_interpreter(const std::vector<Instr>& instrs, std::size_t steps, const CPUState& start, Side& out);
    void run_generated(const CodegenTestModule& m, CodegenTestEntry fn, const CPUState& start, bool trace_on,
                       const Instr* stop_before, Side& out);

    u8* memory_;
    InterpreterBus interp_bus_;
};

}  // namespace armv4t::codegen_test
