/*
 * Copies the register arrays and banks byte for byte between the two structs; only cpsr goes
 * through a conversion, as the interpreter holds it in a form of its own. Each copy is sized by
 * its destination, so paired arrays must agree in length and element order.
 */
#pragma once
// Field-by-field conversion between the runtime's register file and the
// interpreter's, for tests that run the same code through both.

#include <cstring>

#include "armv4t/cpu_state.h"
#include "runtime/arm_cpu_state.h"

namespace halvex::runtime::testing {

inline armv4t::CPUState to_interpreter(const ArmCpuState& a) {
    armv4t::CPUState s;
    // Comes first: it clears whatever the copies below leave unset and would wipe anything written
    // before it.
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.r, a.R, sizeof s.r);
    armv4t::psr_from_arm(s, a.cpsr);
    std::memcpy(s.r13_bank, a.r13_bank, sizeof s.r13_bank);
    std::memcpy(s.r14_bank, a.r14_bank, sizeof s.r14_bank);
    std::memcpy(s.spsr_bank, a.spsr_bank, sizeof s.spsr_bank);
    std::memcpy(s.user_r8_r12, a.user_r8_r12, sizeof s.user_r8_r12);
    std::memcpy(s.fiq_r8_r12, a.fiq_r8_r12, sizeof s.fiq_r8_r12);
    return s;
}

inline ArmCpuState from_interpreter(const armv4t::CPUState& s) {
    ArmCpuState a;
    std::memcpy(a.R, s.r, sizeof a.R);
    a.cpsr = armv4t::psr_to_arm(s.cpsr);
    std::memcpy(a.r13_bank, s.r13_bank, sizeof a.r13_bank);
    std::memcpy(a.r14_bank, s.r14_bank, sizeof a.r14_bank);
    std::memcpy(a.spsr_bank, s.spsr_bank, sizeof a.spsr_bank);
    std::memcpy(a.user_r8_r12, s.user_r8_r12, sizeof a.user_r8_r12);
    std::memcpy(a.fiq_r8_r12, s.fiq_r8_r12, sizeof a.fiq_r8_r12);
    return a;
}

}  // namespace halvex::runtime::testing
