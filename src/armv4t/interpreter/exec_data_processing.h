#pragma once
// Data processing: the sixteen ALU operations of ARM and Thumb records.

#include "armv4t/interpreter/exec_common.h"

namespace armv4t::interp {

// Operand 2 and the shifter's carry-out. R15 as Rm reads pc + 8 (ARM, pc + 12
// with a register-specified shift) or pc + 4 (Thumb); as the amount register
// pc + 12 (ARM) or pc + 8 (Thumb).
ARMV4T_INLINE alu::ShiftResult eval_op2(const CPUState& s, const Instr& in) {
    const Op2& op2 = in.op2;
    const bool c = s.cpsr.c;
    if (!op2.is_reg) return {op2.imm, op2.imm_carry == kImmCarryUnchanged ? c : op2.imm_carry != 0};
    if (!op2.shift_by_reg) {
        const u32 v = op2.rm == 15 ? in.pc + (in.thumb ? 4 : 8) : s.r[op2.rm];
        // The plain register operand (LSL #0), the most common form.
        if (op2.shift_type == kShiftLsl && op2.shift_amount == 0) return {v, c};
        return alu::shift_by_immediate(op2.shift_type, v, op2.shift_amount, c);
    }
    const u32 v = op2.rm == 15 ? in.pc + (in.thumb ? 4 : 12) : s.r[op2.rm];
    const u32 n = op2.shift_amount == 15 ? in.pc + (in.thumb ? 8 : 12) : s.r[op2.shift_amount];
    return alu::shift_by_register(op2.shift_type, v, n, c);
}

// Rn of an ALU operation. ARM: pc + 8, or pc + 12 with a register-specified
// shift. Thumb: pc + 4, word-aligned for the arithmetic operations with an
// immediate operand (ADD Rd, PC, #imm).
template <bool kArithmetic>
ARMV4T_INLINE u32 read_alu_rn(const CPUState& s, const Instr& in) {
    if (in.rn != 15) return s.r[in.rn];
    if (!in.thumb) return in.pc + (in.op2.is_reg && in.op2.shift_by_reg ? 12 : 8);
    const u32 v = in.pc + 4;
    return (kArithmetic && !in.op2.is_reg) ? (v & ~3u) : v;
}

// Writes the result of a non-test operation and, with S, the flags.
template <bool kLogical>
ARMV4T_INLINE bool finish_alu(CPUState& s, const Instr& in, u32 result, bool carry,
                              const alu::AddResult& sum) {
    if (in.rd != 15) [[likely]] {
        s.r[in.rd] = result;
        if (in.set_flags) {
            if constexpr (kLogical) {
                set_nzc(s, result, carry);
            } else {
                set_nzcv(s, sum);
            }
        }
        return false;
    }
    if (in.set_flags && !is_user_or_system(s.cpsr.mode)) {
        // MOVS PC, LR / SUBS PC, LR, #4: return from an exception. The flags
        // computed from the result are not written.
        exception_return(s, result);
        return true;
    }
    if (in.set_flags) {
        if constexpr (kLogical) {
            set_nzc(s, result, carry);
        } else {
            set_nzcv(s, sum);
        }
    }
    s.r[15] = result & pc_write_mask(in);
    return true;
}

// TST, TEQ, CMP, CMN: flags only, and nothing at all without S. With Rd = 15
// in an ARM record outside User and System mode the flags are set and then
// the status is restored from the SPSR (the later ARM "P" form); a Thumb
// record (hi-register CMP with PC) is an ordinary compare in every mode.
template <bool kLogical>
ARMV4T_INLINE void finish_test(CPUState& s, const Instr& in, u32 result, bool carry,
                               const alu::AddResult& sum) {
    if (!in.set_flags) return;
    if constexpr (kLogical) {
        set_nzc(s, result, carry);
    } else {
        set_nzcv(s, sum);
    }
    if (in.rd == 15 && !in.thumb) restore_cpsr_from_spsr(s);
}

template <IrOp kOp>
ARMV4T_INLINE ExecOutcome exec_alu(CPUState& s, const Instr& in) {
    const alu::ShiftResult b = eval_op2(s, in);
    const u32 extra = (in.op2.is_reg && in.op2.shift_by_reg) ? 1u : 0u;
    constexpr bool kLogical = kOp == IrOp::AND || kOp == IrOp::EOR || kOp == IrOp::TST || kOp == IrOp::TEQ ||
                              kOp == IrOp::ORR || kOp == IrOp::MOV || kOp == IrOp::BIC || kOp == IrOp::MVN;
    constexpr bool kTest = kOp == IrOp::TST || kOp == IrOp::TEQ || kOp == IrOp::CMP || kOp == IrOp::CMN;
    if constexpr (kLogical) {
        u32 r;
        if constexpr (kOp == IrOp::MOV) {
            r = b.value;
        } else if constexpr (kOp == IrOp::MVN) {
            r = ~b.value;
        } else {
            const u32 a = read_alu_rn<false>(s, in);
            if constexpr (kOp == IrOp::AND || kOp == IrOp::TST) r = a & b.value;
            if constexpr (kOp == IrOp::EOR || kOp == IrOp::TEQ) r = a ^ b.value;
            if constexpr (kOp == IrOp::ORR) r = a | b.value;
            if constexpr (kOp == IrOp::BIC) r = a & ~b.value;
        }
        if constexpr (kTest) {
            finish_test<true>(s, in, r, b.carry, {});
            return {false, extra};
        } else {
            return {finish_alu<true>(s, in, r, b.carry, {}), extra};
        }
    } else {
        const u32 a = read_alu_rn<true>(s, in);
        const bool c = s.cpsr.c;
        alu::AddResult sum;
        if constexpr (kOp == IrOp::ADD || kOp == IrOp::CMN) sum = alu::add_with_carry(a, b.value, false);
        if constexpr (kOp == IrOp::ADC) sum = alu::add_with_carry(a, b.value, c);
        if constexpr (kOp == IrOp::SUB || kOp == IrOp::CMP) sum = alu::subtract_with_carry(a, b.value, true);
        if constexpr (kOp == IrOp::SBC) sum = alu::subtract_with_carry(a, b.value, c);
        if constexpr (kOp == IrOp::RSB) sum = alu::subtract_with_carry(b.value, a, true);
        if constexpr (kOp == IrOp::RSC) sum = alu::subtract_with_carry(b.value, a, c);
        if constexpr (kTest) {
            finish_test<false>(s, in, sum.value, false, sum);
            return {false, extra};
        } else {
            return {finish_alu<false>(s, in, sum.value, false, sum), extra};
        }
    }
}

}  // namespace armv4t::interp
