#pragma once
// The runtime's register file and the interpreter's are one record: the
// same 45 words in the same order, the status register in the ARM layout.
// The interpreter runs on g_cpu itself (interp_view); the copies below are
// for callers that want a register file of their own.

#include <cstddef>
#include <cstring>

#include "armv4t/cpu_state.h"
#include "runtime/abi/arm_cpu_state.h"

namespace halvex {

static_assert(sizeof(ArmCpuState) == sizeof(armv4t::CPUState));
static_assert(offsetof(ArmCpuState, R) == offsetof(armv4t::CPUState, r));
static_assert(offsetof(ArmCpuState, cpsr) == offsetof(armv4t::CPUState, cpsr));
static_assert(offsetof(ArmCpuState, r13_bank) == offsetof(armv4t::CPUState, r13_bank));
static_assert(offsetof(ArmCpuState, r14_bank) == offsetof(armv4t::CPUState, r14_bank));
static_assert(offsetof(ArmCpuState, spsr_bank) == offsetof(armv4t::CPUState, spsr_bank));
static_assert(offsetof(ArmCpuState, user_r8_r12) == offsetof(armv4t::CPUState, user_r8_r12));
static_assert(offsetof(ArmCpuState, fiq_r8_r12) == offsetof(armv4t::CPUState, fiq_r8_r12));

// The register file as the interpreter sees it (the interpreter's type may
// alias the runtime's record).
inline armv4t::CPUState& interp_view(ArmCpuState& a) {
    return *reinterpret_cast<armv4t::CPUState*>(&a);
}

// The status register keeps only N, Z, C, V, I, F, T and the mode.
inline void clear_unused_psr_bits(ArmCpuState& a) {
    a.cpsr &= armv4t::kPsrFieldMask;
}

// A copy of the whole register file; the status register keeps only its
// fields (N, Z, C, V, I, F, T, mode), the instruction set is its T bit.
inline void load_arm_cpu_into_interp(const ArmCpuState& a, armv4t::CPUState& s) {
    std::memcpy(static_cast<void*>(&s), &a, sizeof s);
    armv4t::set_psr_bits(s.cpsr, a.cpsr & armv4t::kPsrFieldMask);
}

// The reverse: every other cpsr bit 0.
inline void store_interp_into_arm_cpu(const armv4t::CPUState& s, ArmCpuState& a) {
    std::memcpy(&a, static_cast<const void*>(&s), sizeof a);
    a.cpsr = armv4t::psr_to_arm(s.cpsr);
}

// The same as values.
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
