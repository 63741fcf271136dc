#pragma once
// Branches: B, BL, BX and the two halves of the Thumb long branch with link.

#include "armv4t/interpreter/exec_common.h"

namespace armv4t::interp {

ARMV4T_INLINE ExecOutcome exec_b(CPUState& s, const Instr& in) {
    s.r[15] = in.target;
    return {true, 0};
}

ARMV4T_INLINE ExecOutcome exec_bl(CPUState& s, const Instr& in) {
    s.r[14] = in.pc + width_of(in);
    s.r[15] = in.target;
    return {true, 0};
}

// Bit 0 of the target selects the instruction set.
ARMV4T_INLINE ExecOutcome exec_bx(CPUState& s, const Instr& in) {
    const u32 v = in.rm == 15 ? in.pc + (in.thumb ? 4 : 8) : s.r[in.rm];
    const bool thumb = v & 1;
    s.cpsr.t = thumb;
    s.r[15] = thumb ? (v & ~1u) : (v & ~3u);
    return {true, 0};
}

// First half: LR = pc + 4 + (upper offset << 12); R15 is not written.
ARMV4T_INLINE ExecOutcome exec_bl_hi(CPUState& s, const Instr& in) {
    s.r[14] = in.target;
    return {false, 0};
}

// Second half: jump to LR + lower offset, leave the return address | 1 in LR.
ARMV4T_INLINE ExecOutcome exec_bl_lo(CPUState& s, const Instr& in) {
    const u32 target = (s.r[14] + in.swi_comment) & ~1u;
    s.r[14] = (in.pc + 2) | 1;
    s.r[15] = target;
    return {true, 0};
}

}  // namespace armv4t::interp
