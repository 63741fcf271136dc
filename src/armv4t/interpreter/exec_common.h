#pragma once
// Shared pieces of the executors: how R15 reads as an operand, register and
// R15 writes, flag updates, exception return and the User-bank view.
// Included through execute.h.

#include "armv4t/alu_semantics.h"
#include "armv4t/cpu_state.h"
#include "armv4t/instr.h"

// The executors are forced inline into the loops that step instructions, so
// an optimised build has no call per instruction. Builds without optimisation
// and sanitizer builds take them as plain inline functions: forced inline at
// -O0 copies the whole instruction set into every loop that steps, and the
// instrumented copies take the compiler many minutes and gigabytes (the
// sanitizers instrument the out-of-line executors all the same).
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ARMV4T_INLINE inline __attribute__((always_inline))
#else
#define ARMV4T_INLINE inline
#endif

namespace armv4t::interp {

// Result of one executor: whether R15 was written, and extra cycles on top
// of the operation's base cost.
struct ExecOutcome {
    bool wrote_pc;
    u32 extra_cycles;
};

ARMV4T_INLINE u32 width_of(const Instr& in) {
    return in.thumb ? 2 : 4;
}

// R15 written by anything but an exception return: bit 0 cleared in Thumb
// code, bits 1..0 in ARM code.
ARMV4T_INLINE u32 pc_write_mask(const Instr& in) {
    return in.thumb ? ~1u : ~3u;
}

// A register write; a write of R15 is aligned and reported.
ARMV4T_INLINE void write_reg(CPUState& s, const Instr& in, u32 n, u32 value, bool& wrote_pc) {
    if (n == 15) {
        s.r[15] = value & pc_write_mask(in);
        wrote_pc = true;
    } else {
        s.r[n] = value;
    }
}

// N and Z of a result, in place in the status word (N bit 31, Z bit 30).
ARMV4T_INLINE u32 nz_bits(u32 result) {
    return (result & 0x80000000u) | (result == 0 ? 0x40000000u : 0u);
}

ARMV4T_INLINE void set_nz(CPUState& s, u32 result) {
    set_psr_bits(s.cpsr, (psr_bits(s.cpsr) & 0x3FFFFFFFu) | nz_bits(result));
}

ARMV4T_INLINE void set_nzc(CPUState& s, u32 result, bool carry) {
    set_psr_bits(s.cpsr, (psr_bits(s.cpsr) & 0x1FFFFFFFu) | nz_bits(result) | (carry ? 0x20000000u : 0u));
}

ARMV4T_INLINE void set_nzcv(CPUState& s, const alu::AddResult& r) {
    set_psr_bits(s.cpsr, (psr_bits(s.cpsr) & 0x0FFFFFFFu) | nz_bits(r.value) | (r.carry ? 0x20000000u : 0u) |
                             (r.overflow ? 0x10000000u : 0u));
}

// Restores the status from the current mode's SPSR and switches the register
// bank to the restored mode. Nothing happens in User and System mode, which
// have no SPSR of their own.
ARMV4T_INLINE void restore_cpsr_from_spsr(CPUState& s) {
    const u32 mode = s.cpsr.mode;
    if (is_user_or_system(mode)) return;
    const u32 spsr = s.spsr_bank[bank_index(mode)];
    psr_from_arm(s, spsr);
    switch_register_bank(s, mode, spsr & 0x1F);
}

// Leaves an exception mode: status from the SPSR, bank switch, then R15. The
// new R15 is aligned for the restored instruction set (bit 0 cleared in
// Thumb, bits 1..0 in ARM), as the processor ignores those address bits.
ARMV4T_INLINE void exception_return(CPUState& s, u32 new_pc) {
    if (is_user_or_system(s.cpsr.mode)) {
        s.r[15] = new_pc;
        return;
    }
    restore_cpsr_from_spsr(s);
    s.r[15] = new_pc & (s.cpsr.t ? ~1u : ~3u);
}

// The User-mode register n as seen from the current mode (LDM/STM with the S
// bit): R8..R12 of FIQ mode and R13/R14 of the exception modes are banked.
ARMV4T_INLINE u32& user_reg(CPUState& s, u32 n) {
    const u32 mode = s.cpsr.mode;
    if (n >= 8 && n <= 12 && mode == kModeFiq) return s.user_r8_r12[n - 8];
    if (n >= 13 && n <= 14 && !is_user_or_system(mode)) return n == 13 ? s.r13_bank[0] : s.r14_bank[0];
    return s.r[n];
}

}  // namespace armv4t::interp
