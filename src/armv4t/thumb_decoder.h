#pragma once
// Thumb (16-bit) instruction decoder. Every Thumb instruction becomes the
// equivalent ARM operation; only the two halves of the long branch with link
// have operations of their own. Halfwords outside ARMv4T's Thumb set yield a
// record with is_undefined set.

#include "armv4t/instr.h"

namespace armv4t {

class ThumbDecoder {
public:
    struct fmt3_alu_imm {
        // Indexed by bits 12..11.
        static constexpr IrOp ops[4] = {IrOp::MOV, IrOp::CMP, IrOp::ADD, IrOp::SUB};
    };
    struct fmt4_alu_reg {
        // Indexed by bits 9..6: AND EOR LSL LSR ASR ADC SBC ROR TST NEG CMP CMN ORR MUL BIC MVN.
        static constexpr IrOp ops[16] = {IrOp::AND, IrOp::EOR, IrOp::MOV, IrOp::MOV, IrOp::MOV, IrOp::ADC,
                                         IrOp::SBC, IrOp::MOV, IrOp::TST, IrOp::RSB, IrOp::CMP, IrOp::CMN,
                                         IrOp::ORR, IrOp::MUL, IrOp::BIC, IrOp::MVN};
    };

    // Entry point: any halfword.
    static Instr decode(u16 insn, u32 pc);

    static Instr fmt1_shift_imm(u16 insn, u32 pc);
    static Instr fmt2_add_sub(u16 insn, u32 pc);
    static Instr fmt3_alu_imm(u16 insn, u32 pc);
    static Instr fmt4_alu_reg(u16 insn, u32 pc);
    static Instr fmt5_hi_reg(u16 insn, u32 pc);
    static Instr fmt6_pc_rel_load(u16 insn, u32 pc);
    static Instr fmt7_ldst_reg(u16 insn, u32 pc);
    static Instr fmt8_ldst_sext_reg(u16 insn, u32 pc);
    static Instr fmt9_ldst_imm(u16 insn, u32 pc);
    static Instr fmt10_ldst_halfword_imm(u16 insn, u32 pc);
    static Instr fmt11_sp_rel(u16 insn, u32 pc);
    static Instr fmt12_load_address(u16 insn, u32 pc);
    static Instr fmt13_add_sub_sp(u16 insn, u32 pc);
    static Instr fmt14_pushpop(u16 insn, u32 pc);
    static Instr fmt15_multi_ldst(u16 insn, u32 pc);
    static Instr fmt16_cond_branch(u16 insn, u32 pc);
    static Instr fmt17_swi(u16 insn, u32 pc);
    static Instr fmt18_uncond_branch(u16 insn, u32 pc);
    static Instr fmt19_long_branch(u16 insn, u32 pc);
    static Instr undefined(u16 insn, u32 pc);
};

}  // namespace armv4t
