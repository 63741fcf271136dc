#pragma once
// ARM (32-bit) instruction decoder. Stateless: every word yields a record;
// words outside ARMv4T, or not supported, yield one with is_undefined set.

#include "armv4t/instr.h"

namespace armv4t {

class ArmDecoder {
public:
    // Data-processing opcode (bits 24..21) to operation: opcode n is n + 1.
    static constexpr IrOp dp_ops[16] = {IrOp::AND, IrOp::EOR, IrOp::SUB, IrOp::RSB, IrOp::ADD, IrOp::ADC,
                                        IrOp::SBC, IrOp::RSC, IrOp::TST, IrOp::TEQ, IrOp::CMP, IrOp::CMN,
                                        IrOp::ORR, IrOp::MOV, IrOp::BIC, IrOp::MVN};

    // Entry point: any word.
    static Instr decode(u32 insn, u32 pc);

    static Instr decode_data_processing(u32 insn, u32 pc);
    static Instr decode_psr_transfer(u32 insn, u32 pc);
    static Instr decode_branch(u32 insn, u32 pc);
    static Instr decode_branch_exchange(u32 insn, u32 pc);
    static Instr decode_single_data_transfer(u32 insn, u32 pc);
    static Instr decode_halfword_transfer(u32 insn, u32 pc);
    static Instr decode_block_data_transfer(u32 insn, u32 pc);
    static Instr decode_swap(u32 insn, u32 pc);
    static Instr decode_multiply(u32 insn, u32 pc);
    static Instr decode_multiply_long(u32 insn, u32 pc);
    static Instr decode_software_interrupt(u32 insn, u32 pc);
    static Instr decode_undefined(u32 insn, u32 pc);

    // Operand 2 of a data-processing word (immediate or shifted register).
    static Op2 decode_op2(u32 insn);
};

}  // namespace armv4t
