#pragma once
// Classes of decoded instructions the translator's analyses ask about.

#include "armv4t/instr.h"

namespace halvex {

// The sixteen data-processing operations (AND .. MVN), compares included.
inline bool is_data_processing(armv4t::IrOp op) {
    return op >= armv4t::IrOp::AND && op <= armv4t::IrOp::MVN;
}

inline bool is_compare(armv4t::IrOp op) {
    return op == armv4t::IrOp::TST || op == armv4t::IrOp::TEQ || op == armv4t::IrOp::CMP ||
           op == armv4t::IrOp::CMN;
}

// The single loads: LDR, LDRB, LDRH, LDRSB, LDRSH.
inline bool is_load(armv4t::IrOp op) {
    return op == armv4t::IrOp::LDR || op == armv4t::IrOp::LDRB || op == armv4t::IrOp::LDRH ||
           op == armv4t::IrOp::LDRSB || op == armv4t::IrOp::LDRSH;
}

inline bool is_long_multiply(armv4t::IrOp op) {
    return op == armv4t::IrOp::UMULL || op == armv4t::IrOp::UMLAL || op == armv4t::IrOp::SMULL ||
           op == armv4t::IrOp::SMLAL;
}

}  // namespace halvex
