#pragma once
// Emits a run of decoded instructions as one C function body the way the
// translator does: a label line before every backward-branch target, then
// per instruction the comment line and the braced block. The context is
// filled like the translator's: the function's extent, routine names for
// some branch targets, idle probes on some back edges, run-time immediates
// for some ALU instructions and BX returns for some BX instructions, chosen
// by address so that every form of the text turns up.

#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/codegen/support/codegen_module.h"

namespace armv4t::codegen_test {

struct GuestFunction {
    std::string body;
    std::set<std::string> callees;  // routine names the body calls by name
    bool has_unimplemented = false;
};

inline std::string routine_name_for(u32 target) {
    char name[24];
    std::snprintf(name, sizeof name, "routine_%08X", target);
    return name;
}

// True when `b` is a backward branch that stays inside the function
// `instrs` and so jumps to a label (the code generator's rule).
inline bool branches_back_inside(const std::vector<Instr>& instrs, const Instr& b) {
    const u32 start = instrs.front().pc;
    const u32 end = instrs.back().pc + (instrs.front().thumb ? 2 : 4);
    return b.op == IrOp::B && !b.is_undefined && b.cond != Cond::NV && start <= b.target && b.target < b.pc &&
           b.target < end;
}

// The label line the translator writes before `in` when a branch of the
// function jumps back to it, else "".
inline std::string label_line(const std::vector<Instr>& instrs, const Instr& in) {
    for (const Instr& b : instrs) {
        if (b.target == in.pc && branches_back_inside(instrs, b)) {
            char label[24];
            std::snprintf(label, sizeof label, "L_%08X:\n", in.pc);
            return label;
        }
    }
    return {};
}

// A context with the function's extent and instruction set.
inline CodegenCtx function_ctx(const std::vector<Instr>& instrs) {
    CodegenCtx ctx;
    ctx.thumb = instrs.front().thumb;
    ctx.func_start = instrs.front().pc;
    ctx.func_end = instrs.back().pc + (ctx.thumb ? 2 : 4);
    return ctx;
}

inline GuestFunction emit_guest_function(const std::vector<Instr>& instrs) {
    GuestFunction fn;
    if (instrs.empty()) return fn;
    CodegenCtx ctx = function_ctx(instrs);
    const u64 set = ctx.thumb ? 1u : 0u;

    std::unordered_map<u64, std::string> names;
    std::unordered_set<u32> idle;
    std::unordered_set<u32> imm_override;
    for (const Instr& in : instrs) {
        const bool direct = in.op == IrOp::B || in.op == IrOp::BL;
        if (branches_back_inside(instrs, in)) {
            if ((in.pc & 8) == 0) idle.insert(in.pc);
        } else if (direct && (in.target & 0x18) == 0) {
            names[(u64{in.target} << 1) | set] = routine_name_for(in.target);
        }
        if (in.op >= IrOp::AND && in.op <= IrOp::MVN && !in.op2.is_reg && (in.pc & 0xC) == 0) {
            imm_override.insert(in.pc);
        }
    }
    ctx.func_names = &names;
    ctx.idle_backedges = &idle;
    ctx.alu_imm_override_pcs = &imm_override;

    for (const Instr& in : instrs) {
        fn.body += label_line(instrs, in);
        ctx.bx_may_return = in.op == IrOp::BX && (in.pc & 4) != 0;
        bool unimplemented = false;
        fn.body += instruction_block(in, ctx, &unimplemented);
        fn.has_unimplemented |= unimplemented;
        if (in.op == IrOp::B || in.op == IrOp::BL) {
            const auto it = names.find((u64{in.target} << 1) | set);
            if (it != names.end()) fn.callees.insert(it->second);
        }
    }
    return fn;
}

}  // namespace armv4t::codegen_test
