#pragma once
// Multiplies: MUL, MLA, UMULL, UMLAL, SMULL, SMLAL.

#include "armv4t/cycles.h"
#include "armv4t/interpreter/exec_common.h"

namespace armv4t::interp {

// The multiplier's operand for early termination: Rs, except for a Thumb MUL,
// where the destination (the ARM Rs of the equivalent instruction) is in rm.
ARMV4T_INLINE u32 multiplier_operand(const CPUState& s, const Instr& in) {
    return (in.thumb && in.op == IrOp::MUL) ? s.r[in.rm] : s.r[in.rs];
}

template <IrOp kOp>
ARMV4T_INLINE ExecOutcome exec_multiply(CPUState& s, const Instr& in) {
    const u32 m = s.r[in.rm];
    const u32 rs = s.r[in.rs];
    bool wrote_pc = false;
    if constexpr (kOp == IrOp::MUL || kOp == IrOp::MLA) {
        const u32 cycles = mul_wait_cycles(multiplier_operand(s, in), true, kOp == IrOp::MLA ? 1 : 0);
        u32 r = m * rs;
        if constexpr (kOp == IrOp::MLA) r += s.r[in.rn];
        write_reg(s, in, in.rd, r, wrote_pc);
        if (in.set_flags) set_nz(s, r);  // C and V unchanged
        return {wrote_pc, cycles};
    } else {
        constexpr bool kSigned = kOp == IrOp::SMULL || kOp == IrOp::SMLAL;
        constexpr bool kAccumulate = kOp == IrOp::UMLAL || kOp == IrOp::SMLAL;
        const u32 cycles = mul_wait_cycles(rs, kSigned, kAccumulate ? 2 : 1);
        u64 r = kSigned ? static_cast<u64>(s64{static_cast<s32>(m)} * s64{static_cast<s32>(rs)})
                        : u64{m} * u64{rs};
        if constexpr (kAccumulate) r += (u64{s.r[in.rd]} << 32) | s.r[in.rn];
        // Low word first: with RdLo = RdHi the high word stays.
        write_reg(s, in, in.rn, static_cast<u32>(r), wrote_pc);
        write_reg(s, in, in.rd, static_cast<u32>(r >> 32), wrote_pc);
        if (in.set_flags) {
            const u32 nz = (static_cast<u32>(r >> 32) & 0x80000000u) | (r == 0 ? 0x40000000u : 0u);
            set_psr_bits(s.cpsr, (psr_bits(s.cpsr) & 0x3FFFFFFFu) | nz);
        }
        return {wrote_pc, cycles};
    }
}

}  // namespace armv4t::interp
