#pragma once
// The one conversion between the runtime's register file and the
// interpreter's, field by field. Callers zero the interpreter state before
// loading it.

#include <cstring>

#include "armv4t/cpu_state.h"
#include "runtime/abi/arm_cpu_state.h"

namespace halvex {

// R0-R15 one to one; N, Z, C, V, I, F, T and the mode into the packed status
// word (its own bits 7 and 13-15 are kept); the banked block unchanged; the
// instruction set from cpsr bit 5.
inline void load_arm_cpu_into_interp(const ArmCpuState& a, armv4t::CPUState& s) {
    std::memcpy(s.r, a.R, sizeof s.r);
    armv4t::psr_from_arm(s, a.cpsr);
    std::memcpy(s.r13_bank, a.r13_bank, sizeof s.r13_bank);
    std::memcpy(s.r14_bank, a.r14_bank, sizeof s.r14_bank);
    std::memcpy(s.spsr_bank, a.spsr_bank, sizeof s.spsr_bank);
    std::memcpy(s.user_r8_r12, a.user_r8_r12, sizeof s.user_r8_r12);
    std::memcpy(s.fiq_r8_r12, a.fiq_r8_r12, sizeof s.fiq_r8_r12);
}

// The reverse; the cpsr gets only N, Z, C, V, I, F, T and the mode (every
// other bit 0), and T comes from the packed word, not from `thumb`.
inline void store_interp_into_arm_cpu(const armv4t::CPUState& s, ArmCpuState& a) {
    std::memcpy(a.R, s.r, sizeof a.R);
    a.cpsr = armv4t::psr_to_arm(s.cpsr);
    std::memcpy(a.r13_bank, s.r13_bank, sizeof a.r13_bank);
    std::memcpy(a.r14_bank, s.r14_bank, sizeof a.r14_bank);
    std::memcpy(a.spsr_bank, s.spsr_bank, sizeof a.spsr_bank);
    std::memcpy(a.user_r8_r12, s.user_r8_r12, sizeof a.user_r8_r12);
    std::memcpy(a.fiq_r8_r12, s.fiq_r8_r12, sizeof a.fiq_r8_r12);
}

// The same as values: a zeroed interpreter state loaded from `a`, and a
// register file stored from `s`.
inline armv4t::CPUState interp_state_of(const ArmCpuState& a) {
    armv4t::CPUState s{};
    load_arm_cpu_into_interp(a, s);
    return s;
}
inline ArmCpuState arm_cpu_of(const armv4t::CPUState& s) {
    ArmCpuState a{};
    store_interp_into_arm_cpu(s, a);
    return a;
}

}  // namespace halvex
