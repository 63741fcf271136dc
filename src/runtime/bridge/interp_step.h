#pragma once
// One guest instruction in the interpreter on behalf of the runtime: the
// common part of the interpreter bridge and the forced-interpretation step.

#include <cstdint>

#include "armv4t/cpu_state.h"

namespace halvex::runtime {

struct InterpStep {
    armv4t::StepResult result = armv4t::StepResult::Executed;
    std::uint32_t pc = 0;    // the instruction's address
    std::uint32_t raw = 0;   // its word (Thumb: the halfword)
    std::uint32_t next = 0;  // pc + 2 or + 4
    bool thumb = false;
    std::uint16_t op = 0;  // the decoded operation's number
    std::uint32_t swi_comment = 0;
    std::uint32_t cycles = 1;
    // An IRQ handler was active and this instruction left IRQ mode with a
    // jump: the handler's return (g_irq_iret_depth is marked).
    bool returned_from_irq = false;
};

// Fetches the instruction at s.r[15] from `fetch_bus` (the guest bus object
// itself), decodes it in the set of s.thumb and executes it on `s`, its
// memory accesses through `exec_bus`.
InterpStep interpret_one(armv4t::CPUState& s, armv4t::Bus& fetch_bus, armv4t::Bus& exec_bus);

// What follows a step that neither was undefined nor unimplemented: `s` is
// stored into g_cpu; a software interrupt is performed by runtime_swi with
// R[15] at the next instruction, anything else ticks the step's cycles with
// `tick_label` as the cycle-probe context.
void complete_step(const armv4t::CPUState& s, const InterpStep& step, const char* tick_label);

// The yield test before an interpreted instruction. The force-interpretation
// hook is not asked: its claim is what sent the address to the interpreter.
bool interpreter_should_yield();

}  // namespace halvex::runtime
