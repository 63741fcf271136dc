#pragma once
// Narrow executors for the most common forms of straight-line instructions,
// chosen once when a record is decoded: data processing with an immediate or
// a plain register operand, and loads and stores at an immediate offset,
// always executed, touching neither R15 nor the status register's mode.
// For such a record execute_straight() does exactly what execute() does
// (registers, flags, memory, cycles) without the general step's tests; any
// other record goes through execute().

#include "armv4t/cpu_state.h"
#include "armv4t/cycles.h"
#include "armv4t/instr.h"
#include "armv4t/interpreter/execute.h"

namespace armv4t::interp {

// The form of a record. Data processing forms are 1 + (op - AND) * 4 +
// (S ? 2 : 0) + (immediate ? 1 : 0); the transfer forms follow, then data
// processing with a register shifted by an immediate amount,
// kFormAluShiftedFirst + (op - AND) * 2 + (S ? 1 : 0); then block
// transfers that neither load R15 nor use the User bank, the first half of
// Thumb's long branch with link, and a conditional instruction whose
// unconditional form is one of these (the block keeps that form beside it).
using StraightForm = u8;
inline constexpr StraightForm kFormGeneral = 0;
inline constexpr StraightForm kFormAluFirst = 1;
inline constexpr StraightForm kFormAluLast = 64;
inline constexpr StraightForm kFormLdr = 65;
inline constexpr StraightForm kFormStr = 66;
inline constexpr StraightForm kFormLdrb = 67;
inline constexpr StraightForm kFormStrb = 68;
inline constexpr StraightForm kFormLdrh = 69;
inline constexpr StraightForm kFormStrh = 70;
inline constexpr StraightForm kFormAluShiftedFirst = 71;
inline constexpr StraightForm kFormAluShiftedLast = 102;
inline constexpr StraightForm kFormLdm = 103;
inline constexpr StraightForm kFormStm = 104;
inline constexpr StraightForm kFormBlHi = 105;
inline constexpr StraightForm kFormConditional = 106;
// Any other single transfer that neither loads R15 nor writes it back:
// register offsets, write-back, post-indexing, R15 as the base, the signed
// loads.
inline constexpr StraightForm kFormTransfer = 107;
inline constexpr StraightForm kFormLast = kFormTransfer;

// The form of the record as if its condition were AL.
inline StraightForm unconditional_form(const Instr& in) {
    if (in.op == IrOp::BL_HI && !in.is_undefined) return kFormBlHi;
    if (in.is_undefined || in.writes_pc || in.is_branch) return kFormGeneral;
    if (in.op == IrOp::LDM || in.op == IrOp::STM) {
        if (in.blk_list == 0 || (in.blk_list & 0x8000u) != 0 || in.blk_psr_user || in.blk_rn == 15)
            return kFormGeneral;
        return in.op == IrOp::LDM ? kFormLdm : kFormStm;
    }
    if (in.op >= IrOp::AND && in.op <= IrOp::MVN) {
        if (in.rd == 15) return kFormGeneral;
        const bool unary = in.op == IrOp::MOV || in.op == IrOp::MVN;
        if (!unary && in.rn == 15) return kFormGeneral;
        const Op2& b = in.op2;
        const bool plain_reg =
            b.is_reg && !b.shift_by_reg && b.shift_type == kShiftLsl && b.shift_amount == 0 && b.rm != 15;
        if (b.is_reg && !plain_reg) {
            if (b.shift_by_reg || b.rm == 15) return kFormGeneral;
            return static_cast<StraightForm>(kFormAluShiftedFirst + (static_cast<u32>(in.op) - 1) * 2 +
                                             (in.set_flags ? 1 : 0));
        }
        return static_cast<StraightForm>(kFormAluFirst + (static_cast<u32>(in.op) - 1) * 4 +
                                         (in.set_flags ? 2 : 0) + (b.is_reg ? 0 : 1));
    }
    if (in.op < IrOp::LDR || in.op > IrOp::LDRSH || in.rd == 15) return kFormGeneral;
    if (in.mem_offset_is_reg || !in.mem_pre || in.mem_writeback || in.mem_rn == 15 || in.op == IrOp::LDRSB ||
        in.op == IrOp::LDRSH) {
        if (in.mem_writeback && in.mem_rn == 15) return kFormGeneral;
        if (in.mem_offset_is_reg && in.mem_rm == 15) return kFormGeneral;
        return kFormTransfer;
    }
    switch (in.op) {
        case IrOp::LDR:
            return kFormLdr;
        case IrOp::STR:
            return kFormStr;
        case IrOp::LDRB:
            return kFormLdrb;
        case IrOp::STRB:
            return kFormStrb;
        case IrOp::LDRH:
            return kFormLdrh;
        case IrOp::STRH:
            return kFormStrh;
        default:
            return kFormGeneral;
    }
}

// The form of the record whose unconditional form is `form`.
inline StraightForm straight_form(const Instr& in, StraightForm form) {
    if (in.cond == Cond::AL || form == kFormGeneral) return form;
    return in.cond == Cond::NV ? kFormGeneral : kFormConditional;
}

inline StraightForm straight_form(const Instr& in) {
    return straight_form(in, unconditional_form(in));
}

// Operand 2: the plain register, the immediate, or the register shifted by
// an immediate amount.
enum class Operand { kReg, kImm, kShifted };

template <IrOp kOp, bool kS, Operand kB, bool kAdvancePc>
ARMV4T_INLINE u32 straight_alu(CPUState& s, const Instr& in) {
    const bool c = s.cpsr.c;
    u32 b;
    bool shifter_carry = c;
    if constexpr (kB == Operand::kImm) {
        b = in.op2.imm;
        shifter_carry = in.op2.imm_carry == kImmCarryUnchanged ? c : in.op2.imm_carry != 0;
    } else if constexpr (kB == Operand::kShifted) {
        const alu::ShiftResult r =
            alu::shift_by_immediate(in.op2.shift_type, s.r[in.op2.rm], in.op2.shift_amount, c);
        b = r.value;
        shifter_carry = r.carry;
    } else {
        b = s.r[in.op2.rm];
    }
    constexpr bool kLogical = kOp == IrOp::AND || kOp == IrOp::EOR || kOp == IrOp::TST || kOp == IrOp::TEQ ||
                              kOp == IrOp::ORR || kOp == IrOp::MOV || kOp == IrOp::BIC || kOp == IrOp::MVN;
    constexpr bool kTest = kOp == IrOp::TST || kOp == IrOp::TEQ || kOp == IrOp::CMP || kOp == IrOp::CMN;
    if constexpr (kLogical) {
        u32 r;
        if constexpr (kOp == IrOp::MOV) r = b;
        if constexpr (kOp == IrOp::MVN) r = ~b;
        if constexpr (kOp == IrOp::AND || kOp == IrOp::TST) r = s.r[in.rn] & b;
        if constexpr (kOp == IrOp::EOR || kOp == IrOp::TEQ) r = s.r[in.rn] ^ b;
        if constexpr (kOp == IrOp::ORR) r = s.r[in.rn] | b;
        if constexpr (kOp == IrOp::BIC) r = s.r[in.rn] & ~b;
        if constexpr (!kTest) s.r[in.rd] = r;
        // A plain register operand leaves the carry as it is.
        if constexpr (kS && kB == Operand::kReg) set_nz(s, r);
        if constexpr (kS && kB != Operand::kReg) set_nzc(s, r, shifter_carry);
    } else {
        const u32 a = s.r[in.rn];
        alu::AddResult sum;
        if constexpr (kOp == IrOp::ADD || kOp == IrOp::CMN) sum = alu::add_with_carry(a, b, false);
        if constexpr (kOp == IrOp::ADC) sum = alu::add_with_carry(a, b, c);
        if constexpr (kOp == IrOp::SUB || kOp == IrOp::CMP) sum = alu::subtract_with_carry(a, b, true);
        if constexpr (kOp == IrOp::SBC) sum = alu::subtract_with_carry(a, b, c);
        if constexpr (kOp == IrOp::RSB) sum = alu::subtract_with_carry(b, a, true);
        if constexpr (kOp == IrOp::RSC) sum = alu::subtract_with_carry(b, a, c);
        if constexpr (!kTest) s.r[in.rd] = sum.value;
        if constexpr (kS) set_nzcv(s, sum);
    }
    if constexpr (kAdvancePc) s.r[15] += width_of(in);
    return instr_cycle_base(kOp);
}

ARMV4T_INLINE u32 straight_address(const CPUState& s, const Instr& in) {
    return in.mem_up ? s.r[in.mem_rn] + in.mem_imm_offset : s.r[in.mem_rn] - in.mem_imm_offset;
}

template <IrOp kOp, bool kAdvancePc, class BusT>
ARMV4T_INLINE u32 straight_load(CPUState& s, BusT& bus, const Instr& in) {
    const u32 addr = straight_address(s, in);
    u8 width;
    const u32 w = load_access<kOp>(bus, addr, width);
    const u32 cycles = instr_cycle_base(kOp) + bus.access_cycles(addr, width, false);
    s.r[in.rd] = w;
    if constexpr (kAdvancePc) s.r[15] += width_of(in);
    return cycles;
}

template <IrOp kOp, bool kAdvancePc, class BusT>
ARMV4T_INLINE u32 straight_store(CPUState& s, BusT& bus, const Instr& in) {
    const u32 addr = straight_address(s, in);
    const u32 value = s.r[in.rd];
    const u8 width = store_access<kOp>(bus, addr, value);
    const u32 cycles = instr_cycle_base(kOp) + bus.access_cycles(addr, width, false);
    if constexpr (kAdvancePc) s.r[15] += width_of(in);
    return cycles;
}

// The forms whose step may reach the bus or read R15 (the general one and
// the loads and stores); the others touch only registers and flags.
inline constexpr bool straight_form_reaches_out(StraightForm form) {
    return form == kFormGeneral || (form >= kFormLdr && form <= kFormStrh) || form == kFormLdm ||
           form == kFormStm || form == kFormConditional || form == kFormTransfer;
}

// One instruction of straight-line code whose step goes on to the next one
// (no branch, no exception, no change of mode): its cycles. Without
// kAdvancePc a narrow form leaves R15 as it is (the general form still
// steps it: it reads R15 as the instruction's address).
template <bool kAdvancePc = true, class BusT>
ARMV4T_INLINE u32 execute_straight(CPUState& s, BusT& bus, const Instr& in, StraightForm form) {
#define ARMV4T_STRAIGHT_ALU(op)                                                     \
    case kFormAluFirst + (static_cast<u32>(IrOp::op) - 1) * 4 + 0:                  \
        return straight_alu<IrOp::op, false, Operand::kReg, kAdvancePc>(s, in);     \
    case kFormAluFirst + (static_cast<u32>(IrOp::op) - 1) * 4 + 1:                  \
        return straight_alu<IrOp::op, false, Operand::kImm, kAdvancePc>(s, in);     \
    case kFormAluFirst + (static_cast<u32>(IrOp::op) - 1) * 4 + 2:                  \
        return straight_alu<IrOp::op, true, Operand::kReg, kAdvancePc>(s, in);      \
    case kFormAluFirst + (static_cast<u32>(IrOp::op) - 1) * 4 + 3:                  \
        return straight_alu<IrOp::op, true, Operand::kImm, kAdvancePc>(s, in);      \
    case kFormAluShiftedFirst + (static_cast<u32>(IrOp::op) - 1) * 2 + 0:           \
        return straight_alu<IrOp::op, false, Operand::kShifted, kAdvancePc>(s, in); \
    case kFormAluShiftedFirst + (static_cast<u32>(IrOp::op) - 1) * 2 + 1:           \
        return straight_alu<IrOp::op, true, Operand::kShifted, kAdvancePc>(s, in);
    switch (form) {
        ARMV4T_STRAIGHT_ALU(AND)
        ARMV4T_STRAIGHT_ALU(EOR)
        ARMV4T_STRAIGHT_ALU(SUB)
        ARMV4T_STRAIGHT_ALU(RSB)
        ARMV4T_STRAIGHT_ALU(ADD)
        ARMV4T_STRAIGHT_ALU(ADC)
        ARMV4T_STRAIGHT_ALU(SBC)
        ARMV4T_STRAIGHT_ALU(RSC)
        ARMV4T_STRAIGHT_ALU(TST)
        ARMV4T_STRAIGHT_ALU(TEQ)
        ARMV4T_STRAIGHT_ALU(CMP)
        ARMV4T_STRAIGHT_ALU(CMN)
        ARMV4T_STRAIGHT_ALU(ORR)
        ARMV4T_STRAIGHT_ALU(MOV)
        ARMV4T_STRAIGHT_ALU(BIC)
        ARMV4T_STRAIGHT_ALU(MVN)
        case kFormLdr:
            return straight_load<IrOp::LDR, kAdvancePc>(s, bus, in);
        case kFormStr:
            return straight_store<IrOp::STR, kAdvancePc>(s, bus, in);
        case kFormLdrb:
            return straight_load<IrOp::LDRB, kAdvancePc>(s, bus, in);
        case kFormStrb:
            return straight_store<IrOp::STRB, kAdvancePc>(s, bus, in);
        case kFormLdrh:
            return straight_load<IrOp::LDRH, kAdvancePc>(s, bus, in);
        case kFormStrh:
            return straight_store<IrOp::STRH, kAdvancePc>(s, bus, in);
        default: {
            u32 cycles = 1;
            execute(s, bus, in, cycles);
            return cycles;
        }
    }
#undef ARMV4T_STRAIGHT_ALU
}

}  // namespace armv4t::interp
