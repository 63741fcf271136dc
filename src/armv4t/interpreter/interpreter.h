#pragma once
// The ARMv4T interpreter: executes one decoded instruction on a register file
// through a bus and reports its cost in guest cycles. Stateless: all state
// lives in the caller's CPUState, Bus and (for run) DecodeCache.

#include "armv4t/cpu_state.h"
#include "armv4t/instr.h"

namespace armv4t {

struct DecodeCache;

// Why Interpreter::run returned.
enum class RunExit : u8 {
    Budget,          // the instruction budget is used up
    IdleLoop,        // an instruction branched to its own address
    Swi,             // a software interrupt: R15 still addresses it
    Undefined,       // an undefined record: nothing changed
    NotImplemented,  // an operation without implementation: nothing changed
};

struct RunResult {
    RunExit exit;
    u32 swi_comment;   // for RunExit::Swi
    u64 instructions;  // steps taken, the last one included
    u64 cycles;
};

class Interpreter {
public:
    // Executes `in`, whose address the caller has put into R15. Writes the
    // cycle count to *cycles when cycles is not null.
    static StepResult step(CPUState& s, Bus& bus, const Instr& in, u32* cycles);

    static bool cond_passes(Cond cond, const CPSR& psr);

    // R15 reads as pc + 8 (ARM) or pc + 4 (Thumb); other registers as stored.
    static u32 read_reg(const CPUState& s, u8 reg, const Instr& in);

    // Enters IRQ mode: SPSR_irq = status, bank switch, R14 = return_address + 4,
    // I set, T cleared, R15 = 0x18. return_address is the next instruction.
    static void enter_irq(CPUState& s, u32 return_address);

    // Enters Supervisor mode: SPSR_svc = status, bank switch, R14 =
    // return_address, I set, T cleared, R15 = 0x08. The flag has no effect.
    static void enter_swi(CPUState& s, u32 return_address, bool from_thumb);

    // Enters Undefined mode: SPSR_und = status, bank switch, R14 =
    // return_address (the next instruction), I set, T cleared, R15 = 0x04.
    static void enter_undefined(CPUState& s, u32 return_address);

    // Fetches, decodes (through the cache) and steps until the budget is used
    // or an instruction needs the caller (software interrupt, undefined or
    // unimplemented record) or branches to itself. The cache keeps a record
    // only together with the word it was decoded from, and every step fetches
    // the word again, so code that changes is decoded afresh.
    static RunResult run(CPUState& s, Bus& bus, DecodeCache& cache, u64 max_instructions);
};

// The value a block store writes for R15.
u32 stm_pc_store_value(const CPUState& s, const Instr& in);

}  // namespace armv4t
