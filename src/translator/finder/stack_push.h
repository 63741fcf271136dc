#pragma once
// The ARM store-multiple that saves registers on the stack at a function's
// entry: STMDB sp!, {...}. The condition field is not examined.

#include "armv4t/instr.h"

namespace halvex {

inline bool is_stack_push(const armv4t::Instr& in) {
    return in.op == armv4t::IrOp::STM && !in.blk_load && in.blk_writeback && in.blk_rn == 13 && in.blk_pre &&
           !in.blk_up && in.blk_list != 0;
}

// A push that saves the link register: the function will return.
inline bool is_lr_push(const armv4t::Instr& in) {
    return is_stack_push(in) && (in.blk_list & (1u << 14)) != 0;
}

}  // namespace halvex
