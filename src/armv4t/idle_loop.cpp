#include "armv4t/idle_loop.h"

#include "armv4t/instr_class.h"

namespace armv4t {

namespace {

u32 bit_of(u8 reg) {
    return reg < 16 ? 1u << reg : 0u;
}

// The general registers an operation of changes_only_registers reads and
// writes (R15 as an operand is the instruction's own address: constant).
struct RegisterUse {
    u32 reads = 0;
    u32 writes = 0;
};

RegisterUse register_use(const Instr& in) {
    RegisterUse u;
    const IrOp op = in.op;
    if (is_data_processing(op)) {
        if (op != IrOp::MOV && op != IrOp::MVN) u.reads |= bit_of(in.rn);
        if (in.op2.is_reg) {
            u.reads |= bit_of(in.op2.rm);
            if (in.op2.shift_by_reg) u.reads |= bit_of(in.op2.shift_amount);
        }
        if (!is_compare(op)) u.writes |= bit_of(in.rd);
    } else if (is_load(op)) {
        u.reads |= bit_of(in.mem_rn);
        if (in.mem_offset_is_reg) u.reads |= bit_of(in.mem_rm);
        u.writes |= bit_of(in.rd);
        if (in.mem_writeback || !in.mem_pre) u.writes |= bit_of(in.mem_rn);
        if (in.mem_writeback || !in.mem_pre) u.reads |= bit_of(in.mem_rn);
    } else if (op == IrOp::MRS) {
        u.writes |= bit_of(in.rd);
    } else if (op == IrOp::MUL || op == IrOp::MLA) {
        u.reads |= bit_of(in.rm) | bit_of(in.rs) | (op == IrOp::MLA ? bit_of(in.rn) : 0u);
        u.writes |= bit_of(in.rd);
    } else {
        // Long multiplies: RdHi in rd, RdLo in rn; the accumulating forms
        // read both.
        const bool accumulates = op == IrOp::UMLAL || op == IrOp::SMLAL;
        u.reads |= bit_of(in.rm) | bit_of(in.rs) | (accumulates ? bit_of(in.rd) | bit_of(in.rn) : 0u);
        u.writes |= bit_of(in.rd) | bit_of(in.rn);
    }
    // A conditional write may leave the old value: it reads it too.
    if (in.cond != Cond::AL) u.reads |= u.writes;
    u.reads &= ~bit_of(15);
    return u;
}

}  // namespace

bool changes_only_registers(const Instr& in) {
    if (in.is_undefined) return false;
    const IrOp op = in.op;
    if (is_compare(op)) return true;
    if (is_data_processing(op) || is_load(op) || op == IrOp::MUL || op == IrOp::MLA || op == IrOp::MRS)
        return in.rd != 15;
    if (is_long_multiply(op)) return in.rd != 15 && in.rn != 15;
    return false;
}

bool is_idle_loop(const Instr* loop, std::size_t count) {
    if (count < 2 || count > kIdleLoopMaxInstrs) return false;
    const Instr& branch = loop[count - 1];
    if (branch.op != IrOp::B || branch.is_undefined || branch.cond == Cond::NV || branch.target != loop[0].pc)
        return false;
    u32 written_anywhere = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (!changes_only_registers(loop[i])) return false;
        written_anywhere |= register_use(loop[i]).writes;
    }
    // A register that an iteration reads before it writes it carries a value
    // from one iteration to the next (a counter, a pointer): such a loop
    // changes its registers as it goes.
    u32 written = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const RegisterUse u = register_use(loop[i]);
        if ((u.reads & written_anywhere & ~written) != 0) return false;
        written |= u.writes;
    }
    return true;
}

}  // namespace armv4t
