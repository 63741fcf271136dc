#pragma once
// Classes of decoded operations that the analyses of decoded code ask about.

#include "armv4t/instr.h"

namespace armv4t {

inline bool is_data_processing(IrOp op) {
    return op >= IrOp::AND && op <= IrOp::MVN;
}

inline bool is_compare(IrOp op) {
    return op == IrOp::TST || op == IrOp::TEQ || op == IrOp::CMP || op == IrOp::CMN;
}

inline bool is_load(IrOp op) {
    return op == IrOp::LDR || op == IrOp::LDRB || op == IrOp::LDRH || op == IrOp::LDRSB || op == IrOp::LDRSH;
}

inline bool is_long_multiply(IrOp op) {
    return op == IrOp::UMULL || op == IrOp::UMLAL || op == IrOp::SMULL || op == IrOp::SMLAL;
}

// The return of code that interworks on the ARMv4T: the return address
// popped into a register, then BX through it (pop {r1}; bx r1), `pop` the
// instruction just before `bx`.
inline bool is_pop_then_bx(const Instr& pop, const Instr& bx) {
    return bx.op == IrOp::BX && !bx.is_undefined && bx.rm < 16 && pop.op == IrOp::LDM && !pop.is_undefined &&
           pop.blk_load && pop.blk_writeback && pop.blk_rn == 13 && ((pop.blk_list >> bx.rm) & 1u) != 0;
}

}  // namespace armv4t
