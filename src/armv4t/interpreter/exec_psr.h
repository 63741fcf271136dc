/*
 * Copies a status word to a register, or merges a register or immediate into the CPSR or the
 * current mode's SPSR slot under a byte mask; a CPSR write that moves to another bank also
 * switches the banked registers.
 */
#pragma once
// Status register transfers: MRS and MSR.

#include "armv4t/interpreter/exec_common.h"

namespace armv4t::interp {

ARMV4T_INLINE ExecOutcome exec_mrs(CPUState& s, const Instr& in) {
    // User and System mode reach slot 0 of the SPSR bank.
    const u32 value = in.psr_spsr ? s.spsr_bank[bank_index(s.cpsr.mode)] : psr_to_arm(s.cpsr);
    bool wrote_pc = false;
    write_reg(s, in, in.rd, value, wrote_pc);
    return {wrote_pc, 0};
}

// Bits 0 to 3 of fields each select one byte, lowest first: 9 gives 0xFF0000FF.
ARMV4T_INLINE u32 psr_field_mask(u32 fields) {
    return ((fields & 1) ? 0x000000FFu : 0) | ((fields & 2) ? 0x0000FF00u : 0) | ((fields & 4) ? 0x00FF0000u : 0) |
           ((fields & 8) ? 0xFF000000u : 0);
}

ARMV4T_INLINE ExecOutcome exec_msr(CPUState& s, const Instr& in) {
    const u32 value = in.op2.is_reg ? s.r[in.op2.rm] : in.op2.imm;
    u32 mask = psr_field_mask(in.psr_mask);
    // Read before psr_from_arm replaces the mode, because the bank switch needs the mode being
    // left.
    const u32 old_mode = s.cpsr.mode;
    if (in.psr_spsr) {
        u32& spsr = s.spsr_bank[bank_index(old_mode)];
        spsr = (spsr & ~mask) | (value & mask);
        return {false, 0};
    }
    // User mode may change only the flags.
    if (old_mode == kModeUser) mask &= 0xFF000000u;
    const u32 next = (psr_to_arm(s.cpsr) & ~mask) | (value & mask);
    psr_from_arm(s, next);
    const u32 new_mode = next & 0x1F;
    // User and System share slot 0, so moving between them switches nothing.
    if (new_mode != old_mode && bank_index(new_mode) != bank_index(old_mode)) {
        switch_register_bank(s, old_mode, new_mode);
    }
    return {false, 0};
}

}  // namespace armv4t::interp
