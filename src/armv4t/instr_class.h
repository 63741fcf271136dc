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

}  // namespace armv4t
