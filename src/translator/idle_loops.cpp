/*
 * Finds candidate idle loops in one forward pass: it remembers the address of the last barrier,
 * and a backward branch qualifies when its target lies above that address.
 */
#include "translator/idle_loops.h"

#include "translator/instr_classes.h"

namespace halvex {

using armv4t::Instr;
using armv4t::IrOp;

bool is_idle_barrier(const Instr& in) {
    if (in.is_undefined) return true;
    const IrOp op = in.op;
    // Compares write no result register, so rd must not be tested for them.
    if (is_compare(op)) return false;
    if (is_data_processing(op) || is_load(op) || op == IrOp::MUL || op == IrOp::MLA || op == IrOp::MRS)
        return in.rd == 15;
    if (is_long_multiply(op)) return in.rd == 15 || in.rn == 15;
    return true;
}

std::unordered_set<std::uint32_t> idle_back_edges(const std::vector<Instr>& instrs, std::uint32_t start,
                                                  std::uint32_t end) {
    std::unordered_set<std::uint32_t> edges;
    std::int64_t barrier = -1;
    for (const Instr& in : instrs) {
        if (in.op == IrOp::B && !in.is_undefined) {
            const std::uint32_t loop_end = end < in.pc ? end : in.pc;
            if (start <= in.target && in.target < loop_end && std::int64_t{in.target} > barrier)
                edges.insert(in.pc);
        }
        // Updated after the test above because a branch is itself a barrier, and would otherwise
        // rule out its own loop.
        if (is_idle_barrier(in)) barrier = in.pc;
    }
    return edges;
}

}  // namespace halvex
