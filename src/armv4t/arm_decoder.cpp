/*
 * Turns one 32-bit ARM instruction word and its address into an Instr record that later stages can
 * use without looking at the bits again. The decode entry point asks the encoding table for the
 * instruction class and hands the word to the matching decoder. Each decoder starts from a blank
 * record carrying the word, address and condition, then fills in only the fields its class uses.
 * Nothing is kept between calls, so words may be decoded in any order. Words that fit no class,
 * and reserved halfword forms, come back with is_undefined set.
 */
#include "armv4t/arm_decoder.h"

#include <bit>

#include "armv4t/encoding_table.h"

namespace armv4t {
namespace {

// Both ends are inclusive: bits(insn, 11, 8) is a 4-bit field masked with 0xF. The field must be
// narrower than 32 bits, because 1u << 32 is undefined.
constexpr u32 bits(u32 v, u32 hi, u32 lo) { return (v >> lo) & ((1u << (hi - lo + 1)) - 1); }
constexpr bool bit(u32 v, u32 n) { return (v >> n) & 1; }
constexpr u8 reg(u32 v, u32 lo) { return static_cast<u8>((v >> lo) & 0xF); }

Instr common(u32 insn, u32 pc) { return blank_instr(insn, pc, false, static_cast<Cond>(insn >> 28)); }

// An 8-bit immediate rotated right by twice the rotate field. With rotate 0
// the shifter leaves C alone; otherwise C becomes bit 31 of the result.
Op2 rotated_immediate(u32 insn) {
    Op2 op2{};
    const u32 rot = bits(insn, 11, 8);
    if (rot == 0) {
        op2.imm = bits(insn, 7, 0);
        op2.imm_carry = kImmCarryUnchanged;
    } else {
        // For example 0x4FF has rotate 4 and value 0xFF, so rotating right by 8 gives 0xFF000000
        // and a carry of 1.
        op2.imm = std::rotr(bits(insn, 7, 0), static_cast<int>(2 * rot));
        op2.imm_carry = op2.imm >> 31;
    }
    return op2;
}

// Fields shared by all multiplies: S, Rd (RdHi) 19..16, Rn (RdLo, the
// accumulator) 15..12, Rs 11..8, Rm 3..0.
Instr multiply_fields(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.set_flags = bit(insn, 20);
    in.rd = reg(insn, 16);
    in.rn = reg(insn, 12);
    in.rs = reg(insn, 8);
    in.rm = reg(insn, 0);
    return in;
}

// The destination is only known at run time, so target is not filled in here.
void mark_pc_write(Instr& in) {
    in.is_branch = true;
    in.is_indirect = true;
    in.writes_pc = true;
}

}  // namespace

Op2 ArmDecoder::decode_op2(u32 insn) {
    if (bit(insn, 25)) return rotated_immediate(insn);
    Op2 op2{};
    op2.is_reg = true;
    op2.rm = reg(insn, 0);
    op2.shift_type = static_cast<u8>(bits(insn, 6, 5));
    // This test must come before the RRX one. A register shift by R0 with type ROR also has
    // 0000011 in bits 11..5 and would be mistaken for RRX. In this form shift_amount holds the
    // register number, not a count.
    if (bit(insn, 4)) {
        op2.shift_by_reg = true;
        op2.shift_amount = reg(insn, 8);
    } else if (bits(insn, 11, 5) == 0b0000011) {
        op2.shift_type = kShiftRrx;  // ROR #0
    } else {
        op2.shift_amount = static_cast<u8>(bits(insn, 11, 7));
    }
    return op2;
}

Instr ArmDecoder::decode_data_processing(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = dp_ops[bits(insn, 24, 21)];
    in.set_flags = bit(insn, 20);
    in.rd = reg(insn, 12);
    in.rn = reg(insn, 16);
    in.op2 = decode_op2(insn);
    const bool test = in.op == IrOp::TST || in.op == IrOp::TEQ || in.op == IrOp::CMP || in.op == IrOp::CMN;
    // The four compare operations write flags only, so 15 in their Rd field is no jump.
    if (in.rd == 15 && !test) mark_pc_write(in);
    return in;
}

Instr ArmDecoder::decode_psr_transfer(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.psr_spsr = bit(insn, 22);
    if (!bit(insn, 21)) {
        in.op = IrOp::MRS;
        in.rd = reg(insn, 12);
        return in;
    }
    in.op = IrOp::MSR;
    in.psr_mask = static_cast<u8>(bits(insn, 19, 16));
    if (bit(insn, 25)) {
        in.op2 = rotated_immediate(insn);
    } else {
        in.op2.is_reg = true;
        in.op2.rm = reg(insn, 0);
    }
    return in;
}

Instr ArmDecoder::decode_branch(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    const bool link = bit(insn, 24);
    in.op = link ? IrOp::BL : IrOp::B;
    in.link = link;
    in.is_call = link;
    in.is_branch = true;
    // Shifting left by 8 moves the sign bit 23 to bit 31, and the signed shift back extends it.
    // The last shift turns words into bytes. For 0xEAFFFFFE the field is -2, the offset -8, and
    // the target pc + 8 - 8, a branch to itself.
    const u32 offset = static_cast<u32>(static_cast<s32>(insn << 8) >> 8) << 2;
    in.target = pc + 8 + offset;
    return in;
}

Instr ArmDecoder::decode_branch_exchange(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = IrOp::BX;
    in.rm = reg(insn, 0);
    in.exchange = true;
    in.is_branch = true;
    in.is_indirect = true;
    // Only a jump through the link register counts as a return; through other registers it is a
    // plain indirect branch.
    in.is_return = in.rm == 14;
    return in;
}

Instr ArmDecoder::decode_single_data_transfer(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    const bool load = bit(insn, 20);
    const bool byte = bit(insn, 22);
    in.op = load ? (byte ? IrOp::LDRB : IrOp::LDR) : (byte ? IrOp::STRB : IrOp::STR);
    in.rd = reg(insn, 12);
    in.mem_rn = reg(insn, 16);
    in.mem_pre = bit(insn, 24);
    in.mem_up = bit(insn, 23);
    // Post-indexed forms always update the base, whatever bit 21 says.
    in.mem_writeback = bit(insn, 21) || !in.mem_pre;
    in.mem_byte = byte;
    // The sense is the opposite of data processing: here a set bit 25 means a register offset.
    in.mem_offset_is_reg = bit(insn, 25);
    if (in.mem_offset_is_reg) {
        in.mem_rm = reg(insn, 0);
        in.mem_shift_type = static_cast<u8>(bits(insn, 6, 5));
        if (bits(insn, 11, 5) == 0b0000011) {
            in.mem_shift_type = kShiftRrx;
        } else {
            in.mem_shift_amount = static_cast<u8>(bits(insn, 11, 7));
        }
    } else {
        in.mem_imm_offset = bits(insn, 11, 0);
    }
    // A store with Rd 15 only reads R15, so control flow goes on.
    if (load && in.rd == 15) mark_pc_write(in);
    return in;
}

Instr ArmDecoder::decode_halfword_transfer(u32 insn, u32 pc) {
    const bool load = bit(insn, 20);
    const u32 sh = bits(insn, 6, 5);
    IrOp op;
    if (load) {
        if (sh == 0) return decode_undefined(insn, pc);
        op = sh == 1 ? IrOp::LDRH : (sh == 2 ? IrOp::LDRSB : IrOp::LDRSH);
    } else {
        // SH 2 and 3 with L = 0 are later architectures' doubleword transfers.
        if (sh != 1) return decode_undefined(insn, pc);
        op = IrOp::STRH;
    }
    Instr in = common(insn, pc);
    in.op = op;
    in.rd = reg(insn, 12);
    in.mem_rn = reg(insn, 16);
    in.mem_pre = bit(insn, 24);
    in.mem_up = bit(insn, 23);
    in.mem_writeback = bit(insn, 21) || !in.mem_pre;
    in.mem_offset_is_reg = !bit(insn, 22);
    if (in.mem_offset_is_reg) {
        in.mem_rm = reg(insn, 0);
    } else {
        // The 8-bit offset is split around the opcode bits: high nibble 1 and low nibble 0xC give
        // 28.
        in.mem_imm_offset = bits(insn, 11, 8) * 16 + bits(insn, 3, 0);
    }
    return in;
}

Instr ArmDecoder::decode_block_data_transfer(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    const bool load = bit(insn, 20);
    in.op = load ? IrOp::LDM : IrOp::STM;
    // The cast keeps the low 16 bits, where bit n stands for register n.
    in.blk_list = static_cast<u16>(insn);
    in.blk_load = load;
    in.blk_rn = reg(insn, 16);
    in.blk_pre = bit(insn, 24);
    in.blk_up = bit(insn, 23);
    in.blk_psr_user = bit(insn, 22);
    in.blk_writeback = bit(insn, 21);
    // An empty list loads R15 (one word, base moved by 64).
    if (load && (bit(insn, 15) || in.blk_list == 0)) {
        mark_pc_write(in);
        in.is_return = true;
    }
    return in;
}

Instr ArmDecoder::decode_swap(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = bit(insn, 22) ? IrOp::SWPB : IrOp::SWP;
    in.rd = reg(insn, 12);
    in.rn = reg(insn, 16);
    in.rm = reg(insn, 0);
    return in;
}

Instr ArmDecoder::decode_multiply(u32 insn, u32 pc) {
    Instr in = multiply_fields(insn, pc);
    in.op = bit(insn, 21) ? IrOp::MLA : IrOp::MUL;
    return in;
}

Instr ArmDecoder::decode_multiply_long(u32 insn, u32 pc) {
    Instr in = multiply_fields(insn, pc);
    const u32 a = bit(insn, 21);
    // Adding the accumulate bit relies on the IrOp order: UMLAL must directly follow UMULL, and
    // SMLAL must directly follow SMULL.
    in.op = static_cast<IrOp>(static_cast<u16>(bit(insn, 22) ? IrOp::SMULL : IrOp::UMULL) + a);
    return in;
}

Instr ArmDecoder::decode_software_interrupt(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = IrOp::SWI;
    in.swi_comment = bits(insn, 23, 0);
    return in;
}

Instr ArmDecoder::decode_undefined(u32 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.is_undefined = true;
    return in;
}

// The decoders trust the class chosen here and do not check the fixed opcode bits again, so a
// wrong table entry yields a wrong record, not an undefined one.
Instr ArmDecoder::decode(u32 insn, u32 pc) {
    switch (arm_encoding_for(insn).kind) {
        case ArmKind::BranchExchange: return decode_branch_exchange(insn, pc);
        case ArmKind::Branch: return decode_branch(insn, pc);
        case ArmKind::SoftwareInterrupt: return decode_software_interrupt(insn, pc);
        case ArmKind::BlockTransfer: return decode_block_data_transfer(insn, pc);
        case ArmKind::SingleTransfer: return decode_single_data_transfer(insn, pc);
        case ArmKind::HalfwordTransfer: return decode_halfword_transfer(insn, pc);
        case ArmKind::Multiply: return decode_multiply(insn, pc);
        case ArmKind::MultiplyLong: return decode_multiply_long(insn, pc);
        case ArmKind::Swap: return decode_swap(insn, pc);
        case ArmKind::PsrTransfer: return decode_psr_transfer(insn, pc);
        case ArmKind::DataProcessing: return decode_data_processing(insn, pc);
        case ArmKind::Undefined: break;
    }
    return decode_undefined(insn, pc);
}

}  // namespace armv4t
