/*
 * Turns a Thumb halfword into the same kind of Instr record the ARM side uses, so one executor
 * serves both instruction sets. decode classifies the halfword through the encoding table and
 * hands it to the builder for its format. Each builder starts from a blank Thumb record with
 * condition AL and fills in the fields its operation needs, with small helpers for operands and
 * transfers. No state is kept between calls; pc enters the record and the branch targets.
 */
#include "armv4t/thumb_decoder.h"

#include "armv4t/encoding_table.h"

namespace armv4t {
namespace {

// Extracts bits hi down to lo, both included, shifted to the bottom: bits(0x1A40, 8, 6) is 1. The
// field must be narrower than 32 bits, or the shift that makes the mask is undefined.
constexpr u32 bits(u32 v, u32 hi, u32 lo) {
    return (v >> lo) & ((1u << (hi - lo + 1)) - 1);
}
constexpr bool bit(u32 v, u32 n) {
    return (v >> n) & 1;
}
constexpr u8 low_reg(u32 v, u32 lo) {
    return static_cast<u8>((v >> lo) & 7);
}

Instr common(u16 insn, u32 pc) {
    return blank_instr(insn, pc, true, Cond::AL);
}

Op2 immediate(u32 value) {
    Op2 op2{};
    op2.imm = value;
    // Thumb immediates are not rotated, so there is no shifter carry, and a flag-setting MOV must
    // leave C as it was.
    op2.imm_carry = kImmCarryUnchanged;
    return op2;
}

Op2 register_op(u8 rm) {
    // Value initialisation leaves shift type and amount at 0, which is LSL #0: the register passes
    // through unshifted.
    Op2 op2{};
    op2.is_reg = true;
    op2.rm = rm;
    return op2;
}

// A single transfer with an immediate or register offset, pre-indexed, added,
// without write-back.
Instr transfer(u16 insn, u32 pc, IrOp op, u8 rd, u8 base) {
    Instr in = common(insn, pc);
    in.op = op;
    in.rd = rd;
    in.mem_rn = base;
    in.mem_pre = true;
    in.mem_up = true;
    return in;
}

}  // namespace

Instr ThumbDecoder::undefined(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    // The condition stays AL, so execute passes its condition test and reaches the undefined test.
    in.is_undefined = true;
    return in;
}

Instr ThumbDecoder::fmt1_shift_imm(u16 insn, u32 pc) {
    // One record on every path, built where the caller receives it.
    const u32 type = bits(insn, 12, 11);
    Instr in = common(insn, pc);
    // Type 3 is the add/subtract encoding, which has its own builder; a direct call with such a
    // halfword gets an undefined record.
    if (type == 3) {
        in.is_undefined = true;
        return in;
    }
    in.op = IrOp::MOV;
    in.set_flags = true;
    in.rd = low_reg(insn, 0);
    in.op2 = register_op(low_reg(insn, 3));
    in.op2.shift_type = static_cast<u8>(type);
    // The field is stored raw. As in the ARM encoding, 0 with LSR or ASR stands for a shift by 32,
    // which is not converted here.
    in.op2.shift_amount = static_cast<u8>(bits(insn, 10, 6));
    return in;
}

Instr ThumbDecoder::fmt2_add_sub(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = bit(insn, 9) ? IrOp::SUB : IrOp::ADD;
    in.set_flags = true;
    in.rd = low_reg(insn, 0);
    in.rn = low_reg(insn, 3);
    // Bit 10 decides whether bits 8..6 are a 3-bit value or a register number. 0x1A40 has bit 10
    // clear and bit 9 set, giving SUB R0, R0, R1.
    in.op2 = bit(insn, 10) ? immediate(bits(insn, 8, 6)) : register_op(low_reg(insn, 6));
    return in;
}

Instr ThumbDecoder::fmt3_alu_imm(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    // The struct and this method share a name; before :: the lookup considers only types and
    // namespaces, so this finds the struct's table.
    in.op = fmt3_alu_imm::ops[bits(insn, 12, 11)];
    in.set_flags = true;
    in.rd = in.rn = low_reg(insn, 8);
    in.op2 = immediate(bits(insn, 7, 0));
    return in;
}

Instr ThumbDecoder::fmt4_alu_reg(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    const u32 index = bits(insn, 9, 6);
    const u8 rd = low_reg(insn, 0);
    const u8 rs = low_reg(insn, 3);
    in.op = fmt4_alu_reg::ops[index];
    in.set_flags = true;
    // Most of these operations use Rd as first operand and destination; the switch below handles
    // those that differ.
    in.rd = in.rn = rd;
    switch (index) {
        case 13:  // MUL Rd, Rs: Rd = Rs * Rd
            in.rs = rs;
            in.rm = rd;
            break;
        // RSB computes op2 - rn, so rn has to become Rs in place of Rd: with Rs = 5 the result is
        // 0xFFFFFFFB.
        case 9:  // NEG Rd, Rs: Rd = 0 - Rs
            in.rn = rs;
            in.op2 = immediate(0);
            break;
        case 2:
        case 3:
        case 4:
        // A shift becomes a MOV of Rd through the shifter. With shift_by_reg set, shift_amount
        // holds the number of the register that gives the amount, not the amount itself.
        case 7: {  // LSL LSR ASR ROR Rd, Rs
            static constexpr u8 kShift[8] = {0, 0, kShiftLsl, kShiftLsr, kShiftAsr, 0, 0, kShiftRor};
            in.op2 = register_op(rd);
            in.op2.shift_type = kShift[index];
            in.op2.shift_by_reg = true;
            in.op2.shift_amount = rs;
            break;
        }
        default:
            in.op2 = register_op(rs);
            break;
    }
    return in;
}

Instr ThumbDecoder::fmt5_hi_reg(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    // The H bits supply bit 3 of the register numbers, which opens R8 to R15. 0x4687 has H1 set
    // and low bits 7, so it is MOV R15, R0 and takes the branch marking below.
    const u8 hd = static_cast<u8>(bit(insn, 7) * 8 + low_reg(insn, 0));
    const u8 hs = static_cast<u8>(bit(insn, 6) * 8 + low_reg(insn, 3));
    switch (bits(insn, 9, 8)) {
        case 3:  // BX; H1 is ignored
            in.op = IrOp::BX;
            in.rm = hs;
            in.exchange = true;
            in.is_branch = true;
            in.is_indirect = true;
            in.is_return = hs == 14;
            return in;
        case 1:  // CMP: an ordinary compare, also with Hd = 15
            in.op = IrOp::CMP;
            in.set_flags = true;
            break;
        default:
            // ADD and MOV in this format do not affect the flags, so unlike CMP they leave
            // set_flags alone.
            in.op = bits(insn, 9, 8) == 0 ? IrOp::ADD : IrOp::MOV;
            if (hd == 15) {
                in.is_branch = true;
                in.is_indirect = true;
                in.writes_pc = true;
            }
            break;
    }
    in.rd = in.rn = hd;
    in.op2 = register_op(hs);
    return in;
}

Instr ThumbDecoder::fmt6_pc_rel_load(u16 insn, u32 pc) {
    // The base is recorded as R15 and no address is computed here; aligning R15 to a word, as
    // Thumb defines for this load, is left to execution.
    Instr in = transfer(insn, pc, IrOp::LDR, low_reg(insn, 8), 15);
    in.mem_imm_offset = bits(insn, 7, 0) * 4;
    return in;
}

Instr ThumbDecoder::fmt7_ldst_reg(u16 insn, u32 pc) {
    static constexpr IrOp kOps[4] = {IrOp::STR, IrOp::STRB, IrOp::LDR, IrOp::LDRB};  // by L, B
    Instr in = transfer(insn, pc, kOps[bits(insn, 11, 10)], low_reg(insn, 0), low_reg(insn, 3));
    in.mem_byte = bit(insn, 10);
    in.mem_offset_is_reg = true;
    in.mem_rm = low_reg(insn, 6);
    return in;
}

Instr ThumbDecoder::fmt8_ldst_sext_reg(u16 insn, u32 pc) {
    static constexpr IrOp kOps[4] = {IrOp::STRH, IrOp::LDRH, IrOp::LDRSB, IrOp::LDRSH};  // by S, H
    // S is bit 10 and H is bit 11, the reverse of the index order, so the bits are swapped by
    // hand. Bit 11 alone gives index 1, LDRH.
    const u32 sh = (bit(insn, 10) << 1) | bit(insn, 11);
    Instr in = transfer(insn, pc, kOps[sh], low_reg(insn, 0), low_reg(insn, 3));
    in.mem_offset_is_reg = true;
    in.mem_rm = low_reg(insn, 6);
    return in;
}

Instr ThumbDecoder::fmt9_ldst_imm(u16 insn, u32 pc) {
    // The index bits are in the opposite order to fmt7_ldst_reg, so the tables are not
    // interchangeable: index 1 is LDR here and STRB there.
    static constexpr IrOp kOps[4] = {IrOp::STR, IrOp::LDR, IrOp::STRB, IrOp::LDRB};  // by B, L
    const bool byte = bit(insn, 12);
    Instr in = transfer(insn, pc, kOps[bits(insn, 12, 11)], low_reg(insn, 0), low_reg(insn, 3));
    // The 5-bit field counts units of the access size, reaching 31 bytes for byte transfers and
    // 124 for words.
    in.mem_imm_offset = bits(insn, 10, 6) * (byte ? 1 : 4);
    return in;
}

Instr ThumbDecoder::fmt10_ldst_halfword_imm(u16 insn, u32 pc) {
    Instr in =
        transfer(insn, pc, bit(insn, 11) ? IrOp::LDRH : IrOp::STRH, low_reg(insn, 0), low_reg(insn, 3));
    in.mem_imm_offset = bits(insn, 10, 6) * 2;
    return in;
}

Instr ThumbDecoder::fmt11_sp_rel(u16 insn, u32 pc) {
    Instr in = transfer(insn, pc, bit(insn, 11) ? IrOp::LDR : IrOp::STR, low_reg(insn, 8), 13);
    in.mem_imm_offset = bits(insn, 7, 0) * 4;
    return in;
}

Instr ThumbDecoder::fmt12_load_address(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = IrOp::ADD;
    in.rd = low_reg(insn, 8);
    // Bit 11 selects SP or PC as the base. The flags are untouched, unlike the other Thumb
    // immediate additions to low registers.
    in.rn = bit(insn, 11) ? 13 : 15;
    in.op2 = immediate(bits(insn, 7, 0) * 4);
    return in;
}

Instr ThumbDecoder::fmt13_add_sub_sp(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = bit(insn, 7) ? IrOp::SUB : IrOp::ADD;
    in.rd = in.rn = 13;
    // The offset is a magnitude of up to 508 with its sign in bit 7, which has already chosen
    // between ADD and SUB.
    in.op2 = immediate(bits(insn, 6, 0) * 4);
    return in;
}

Instr ThumbDecoder::fmt14_pushpop(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    const bool load = bit(insn, 11);
    // The extra bit means R14 for a push and R15 for a pop: 0xB510 gives list 0x4010 (R4, R14),
    // 0xBD10 gives 0x8010 (R4, R15). Popping R15 is therefore also marked as a return.
    const bool extra = bit(insn, 8);
    in.blk_rn = 13;
    in.blk_writeback = true;
    in.blk_list = static_cast<u16>(bits(insn, 7, 0));
    if (!load) {  // PUSH: STMDB SP!
        in.op = IrOp::STM;
        in.blk_pre = true;
        if (extra) in.blk_list |= 1u << 14;
    } else {  // POP: LDMIA SP!
        in.op = IrOp::LDM;
        in.blk_load = true;
        in.blk_up = true;
        if (extra) {
            in.blk_list |= 1u << 15;
            in.is_branch = true;
            in.is_return = true;
            in.is_indirect = true;
            in.writes_pc = true;
        }
    }
    return in;
}

Instr ThumbDecoder::fmt15_multi_ldst(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    const bool load = bit(insn, 11);
    in.op = load ? IrOp::LDM : IrOp::STM;
    in.blk_load = load;
    in.blk_rn = low_reg(insn, 8);
    in.blk_up = true;
    in.blk_writeback = true;
    // The list is passed on unchecked, including an empty one or one that contains the base
    // register.
    in.blk_list = static_cast<u16>(bits(insn, 7, 0));
    return in;
}

Instr ThumbDecoder::fmt16_cond_branch(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    // Copied without a check. Values 14 and 15 encode an undefined instruction and SWI in this
    // space, so the caller must classify those before coming here.
    in.cond = static_cast<Cond>(bits(insn, 11, 8));
    in.op = IrOp::B;
    // The signed 8-bit offset counts halfwords from pc + 4. For 0xD0FE at 0x100 it is -2, so the
    // target is 0x104 - 4 = 0x100, the branch itself.
    in.target = pc + 4 + (static_cast<u32>(static_cast<s32>(static_cast<s8>(insn & 0xFF))) << 1);
    in.is_branch = true;
    return in;
}

Instr ThumbDecoder::fmt17_swi(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = IrOp::SWI;
    in.swi_comment = bits(insn, 7, 0);
    return in;
}

Instr ThumbDecoder::fmt18_uncond_branch(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.op = IrOp::B;
    // Shifting left by 21 drops the opcode and puts bit 10 in the sign position; the arithmetic
    // shift back extends it. The doubled offset spans -2048 to 2046 bytes.
    const u32 offset = static_cast<u32>(static_cast<s32>(static_cast<u32>(insn) << 21) >> 21) << 1;
    in.target = pc + 4 + offset;
    in.is_branch = true;
    return in;
}

Instr ThumbDecoder::fmt19_long_branch(u16 insn, u32 pc) {
    Instr in = common(insn, pc);
    in.link = true;
    in.is_branch = true;
    in.is_call = true;
    // Bit 11 clear marks the first half, whose target is only the upper part of the address, based
    // on its own pc + 4. The second half cannot know the final target from its own halfword, so it
    // carries just a byte offset of up to 4094, in swi_comment. For 0xF000, 0xF802 at 0x100 the
    // parts are 0x104 and 4, giving 0x108.
    if (!bit(insn, 11)) {
        in.op = IrOp::BL_HI;
        const u32 upper = static_cast<u32>(static_cast<s32>(static_cast<u32>(insn) << 21) >> 21) << 12;
        in.target = pc + 4 + upper;
    } else {
        in.op = IrOp::BL_LO;
        in.swi_comment = bits(insn, 10, 0) * 2;
    }
    return in;
}

Instr ThumbDecoder::decode(u16 insn, u32 pc) {
    // There is no default label: a kind without a case leaves the switch and ends as an undefined
    // record, like ThumbKind::Undefined.
    switch (thumb_encoding_for(insn).kind) {
        case ThumbKind::ShiftImm:
            return fmt1_shift_imm(insn, pc);
        case ThumbKind::AddSub:
            return fmt2_add_sub(insn, pc);
        case ThumbKind::AluImm:
            return fmt3_alu_imm(insn, pc);
        case ThumbKind::AluReg:
            return fmt4_alu_reg(insn, pc);
        case ThumbKind::HiReg:
            return fmt5_hi_reg(insn, pc);
        case ThumbKind::PcRelLoad:
            return fmt6_pc_rel_load(insn, pc);
        case ThumbKind::LdstReg:
            return fmt7_ldst_reg(insn, pc);
        case ThumbKind::LdstSextReg:
            return fmt8_ldst_sext_reg(insn, pc);
        case ThumbKind::LdstImm:
            return fmt9_ldst_imm(insn, pc);
        case ThumbKind::LdstHalfwordImm:
            return fmt10_ldst_halfword_imm(insn, pc);
        case ThumbKind::SpRel:
            return fmt11_sp_rel(insn, pc);
        case ThumbKind::LoadAddress:
            return fmt12_load_address(insn, pc);
        case ThumbKind::AddSubSp:
            return fmt13_add_sub_sp(insn, pc);
        case ThumbKind::PushPop:
            return fmt14_pushpop(insn, pc);
        case ThumbKind::MultiLdst:
            return fmt15_multi_ldst(insn, pc);
        case ThumbKind::CondBranch:
            return fmt16_cond_branch(insn, pc);
        case ThumbKind::Swi:
            return fmt17_swi(insn, pc);
        case ThumbKind::UncondBranch:
            return fmt18_uncond_branch(insn, pc);
        case ThumbKind::LongBranch:
            return fmt19_long_branch(insn, pc);
        case ThumbKind::Undefined:
            break;
    }
    return undefined(insn, pc);
}

}  // namespace armv4t
