#include "translator/routine_emitter.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "armv4t/arm_codegen/arm_codegen.h"
#include "armv4t/cycles.h"
#include "armv4t/idle_loop.h"
#include "armv4t/instr_class.h"
#include "translator/c_text.h"

namespace halvex {

namespace {

// Code at or below this address is the BIOS's: its yield test refreshes the
// open-bus latch at every instruction, so its instructions form no runs.
constexpr std::uint32_t kBiosLast = 0x3FFF;

// The names of a run's operations: guest accesses that charge the run's
// cycles before they leave the inline fast path, the short store trace, and
// the flags, conditions and carry on the run's copy of the status register.
const armv4t::CodegenNames& run_names() {
    static const armv4t::CodegenNames names = [] {
        armv4t::CodegenNames n;
        n.read32 = "HALVEX_RUN_READ32";
        n.read16 = "HALVEX_RUN_READ16";
        n.read8 = "HALVEX_RUN_READ8";
        n.write32 = "HALVEX_RUN_WRITE32";
        n.write16 = "HALVEX_RUN_WRITE16";
        n.write8 = "HALVEX_RUN_WRITE8";
        n.trace_write = "HALVEX_TRACE_WRITE(";
        n.cond_passes = "HALVEX_F_COND";
        n.carry = "HALVEX_F_C()";
        n.cpsr = "_f";
        n.set_nz = "HALVEX_F_NZ";
        n.set_nzc_logic = "HALVEX_F_LOGIC";
        n.set_nzcv_add = "HALVEX_F_ADD";
        n.set_nzcv_adc = "HALVEX_F_ADC";
        n.set_nzcv_sub = "HALVEX_F_SUB";
        n.set_nzcv_sbc = "HALVEX_F_SBC";
        return n;
    }();
    return names;
}

bool accesses_memory(const armv4t::Instr& in) {
    return (in.op >= armv4t::IrOp::LDR && in.op <= armv4t::IrOp::LDRSH) || in.op == armv4t::IrOp::LDM ||
           in.op == armv4t::IrOp::STM;
}

// The instructions a goto or the resume switch enters: targets of backward
// branches inside the routine (the code generator's loops) and the resume
// points.
std::vector<bool> entered_by_label(const PlannedRoutine& r) {
    std::vector<bool> labelled(r.instrs.size(), false);
    const auto index_of = [&r](std::uint32_t pc) -> std::size_t {
        const std::uint32_t width = r.thumb ? 2u : 4u;
        if (pc < r.entry || (pc - r.entry) % width != 0) return r.instrs.size();
        const std::size_t i = (pc - r.entry) / width;
        return i < r.instrs.size() && r.instrs[i].pc == pc ? i : r.instrs.size();
    };
    for (const armv4t::Instr& in : r.instrs) {
        if (in.op != armv4t::IrOp::B || in.is_undefined || in.cond == armv4t::Cond::NV) continue;
        if (in.target >= r.entry && in.target < std::min(r.end, in.pc)) {
            const std::size_t i = index_of(in.target);
            if (i < labelled.size()) labelled[i] = true;
        }
    }
    for (const std::uint32_t pc : r.resume_pcs) {
        const std::size_t i = index_of(pc);
        if (i < labelled.size()) labelled[i] = true;
    }
    return labelled;
}

// A backward branch inside the routine: the code generator's loop, a goto.
bool is_loop_branch(const PlannedRoutine& r, const armv4t::Instr& in) {
    return in.op == armv4t::IrOp::B && !in.is_undefined && in.cond != armv4t::Cond::NV &&
           in.target >= r.entry && in.target < std::min(r.end, in.pc);
}

// The loop branches that close polling loops (armv4t/idle_loop.h): each gets
// the idle-loop probe after its tick, so such a loop is not a run's loop.
std::unordered_set<std::uint32_t> idle_loop_branches(const PlannedRoutine& r) {
    std::unordered_set<std::uint32_t> branches;
    const std::uint32_t width = r.thumb ? 2u : 4u;
    for (std::size_t j = 0; j < r.instrs.size(); ++j) {
        const armv4t::Instr& b = r.instrs[j];
        if (b.pc <= kBiosLast || !is_loop_branch(r, b)) continue;
        const std::size_t head = (b.target - r.entry) / width;
        if (head > j || r.instrs[head].pc != b.target || b.pc - b.target != (j - head) * width) continue;
        if (armv4t::is_idle_loop(&r.instrs[head], j - head + 1)) branches.insert(b.pc);
    }
    return branches;
}

// Where runs start and end. A run is one instruction or more in a row that
// run inline, outside the BIOS, entered by a label only at its first; it may
// be closed by a loop branch back to the start of a run, which then goes on
// at that run's body without the yield test and the tick while the cycles
// stay below the budget.
struct RunPlan {
    std::vector<std::size_t> end;  // per first instruction: one past the run's last; 0: no run
    std::vector<bool> closed;      // per first instruction: the instruction at `end` is its loop branch
    std::vector<bool> loop_head;   // per first instruction: a loop branch goes on at its body
    bool any = false;
};

RunPlan plan_runs(const PlannedRoutine& r, const std::vector<bool>& labelled,
                  const std::unordered_set<std::uint32_t>& idle_branches) {
    const std::size_t n = r.instrs.size();
    RunPlan plan{std::vector<std::size_t>(n, 0), std::vector<bool>(n, false), std::vector<bool>(n, false),
                 false};
    std::vector<std::size_t> candidate(n, 0);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && r.instrs[j].pc > kBiosLast && armv4t::ArmCodegen::runs_inline(r.instrs[j]) &&
               (j == i || !labelled[j])) {
            ++j;
        }
        if (j > i) candidate[i] = j;
        i = j > i ? j : i + 1;
    }
    const std::uint32_t width = r.thumb ? 2u : 4u;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = candidate[i];
        if (j == 0 || j >= n || labelled[j] || !is_loop_branch(r, r.instrs[j]) ||
            idle_branches.count(r.instrs[j].pc) != 0)
            continue;
        const std::size_t head = (r.instrs[j].target - r.entry) / width;
        if (head < n && candidate[head] != 0) {
            plan.closed[i] = true;
            plan.loop_head[head] = true;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = candidate[i];
        if (j != 0 && (j - i >= 2 || plan.closed[i] || plan.loop_head[i])) {
            plan.end[i] = j;
            plan.any = true;
        } else {
            plan.closed[i] = false;
        }
    }
    // A loop branch needs the run it goes back to.
    for (std::size_t i = 0; i < n; ++i) {
        if (!plan.closed[i]) continue;
        const std::size_t head = (r.instrs[plan.end[i]].target - r.entry) / width;
        if (plan.end[head] == 0) plan.closed[i] = false;
    }
    return plan;
}

bool is_work_ram(std::uint32_t pc) {
    return pc >= 0x02000000u && pc <= 0x03FFFFFFu;
}

// The guard of a routine translated from code the program copies into work
// RAM (runtime/abi/code_guard.h): its instruction bytes compared with what
// work RAM holds, sixteen at a time against constant vectors and the rest
// in words, before anything of the routine runs.
void emit_code_guard(std::string& out, const PlannedRoutine& r) {
    std::vector<std::uint8_t> bytes;
    for (const armv4t::Instr& in : r.instrs) {
        for (std::uint32_t i = 0; i < (r.thumb ? 2u : 4u); ++i)
            bytes.push_back(static_cast<std::uint8_t>(in.raw >> (8 * i)));
    }
    auto value_at = [&bytes](std::size_t at, std::size_t width) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
        return v;
    };
    char piece[128];
    std::string vectors;
    std::size_t at = 0;
    for (; bytes.size() - at >= 16; at += 16) {
        std::snprintf(piece, sizeof piece, "%sruntime_code_x16(_code + %zuu, 0x%llXull, 0x%llXull)",
                      vectors.empty() ? "" : " | ", at, static_cast<unsigned long long>(value_at(at, 8)),
                      static_cast<unsigned long long>(value_at(at + 8, 8)));
        vectors += piece;
    }
    std::string compare = vectors.empty() ? std::string() : "_v[0] | _v[1]";
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        const std::size_t width = left >= 8 ? 8 : left >= 4 ? 4 : 2;
        const char* load = width == 8   ? "runtime_code_u64"
                           : width == 4 ? "runtime_code_u32"
                                        : "runtime_code_u16";
        std::snprintf(piece, sizeof piece, "%s(%s(_code + %zuu) ^ 0x%llXull)", compare.empty() ? "" : " | ",
                      load, at, static_cast<unsigned long long>(value_at(at, width)));
        compare += piece;
        at += width;
    }
    const std::string pc = c_hex(r.entry);
    out += "    {\n";
    out += "        const uint8_t* const _code = runtime_work_ram_inline(" + pc + ", 1u);\n";
    if (!vectors.empty()) {
        out += "        runtime_code_v2 _v = {0u, 0u};\n";
        out += "        if (_code != 0) _v = " + vectors + ";\n";
    }
    out += "        if (RUNTIME_UNLIKELY(_code == 0 || (" + compare + ") != 0)) {\n";
    if (!r.guard_fallback.empty()) {
        // Another version of the code at this address may be there.
        out += "            HALVEX_TAIL_CALL(" + r.guard_fallback + ");\n";
    } else {
        out += "            runtime_code_changed(" + pc + (r.thumb ? ", 1u);\n" : ", 0u);\n");
        out += "            return;\n";
    }
    out += "        }\n";
    out += "    }\n";
}

std::string body_label(std::uint32_t pc) {
    return c_label(pc) + "_run";
}

// The instructions [first, last) of one run, charged together, and its loop
// branch at `last` when `closed`. A loop branch that may close an idle loop
// reports it to the runtime when it leaves the fast path.
void emit_run(std::string& out, const std::vector<armv4t::Instr>& instrs, std::size_t first, std::size_t last,
              bool closed, bool loop_head, const armv4t::CodegenCtx& ctx) {
    out += "    HALVEX_RUN_BEGIN(" + c_hex(instrs[first].pc) + ");\n";
    if (loop_head) out += body_label(instrs[first].pc) + ":;\n";
    for (std::size_t i = first; i < last; ++i) {
        const armv4t::Instr& in = instrs[i];
        const std::uint32_t next = in.pc + (in.thumb ? 2u : 4u);
        if ((i != first || loop_head) && accesses_memory(in))
            out += "    g_cpu.R[15] = " + c_hex(in.pc) + ";\n";
        out += armv4t::ArmCodegen::emit_body(in, ctx);
        out += i + 1 < last || closed ? "    HALVEX_RUN_STEP(" : "    HALVEX_RUN_END(";
        out += armv4t::ArmCodegen::cyc_var(in) + ", " + c_hex(next) + ");\n";
    }
    if (!closed) return;
    // Taken: the branch's cycles, then its target's body while the run's
    // cycles stay below the budget, else R15 at the target, the branch
    // trace, the tick and the target's yield test. Not taken: one cycle.
    const armv4t::Instr& b = instrs[last];
    const std::string cyc = armv4t::ArmCodegen::cyc_var(b);
    const bool conditional = b.cond != armv4t::Cond::AL;
    out += "    uint32_t " + cyc + " = 1u;\n";
    const char* indent = "    ";
    if (conditional) {
        char cond[16];
        std::snprintf(cond, sizeof cond, "(0x%xu)) {\n", static_cast<unsigned>(b.cond));
        out += std::string("    if (") + ctx.names->cond_passes + cond;
        indent = "        ";
    }
    out += indent + cyc + " = " + std::to_string(armv4t::instr_cycle_base(b.op)) + "u;\n";
    out += indent + std::string("HALVEX_RUN_LOOP(") + cyc + ", " + c_hex(b.pc) + ", " + c_hex(b.target) +
           ", " + c_label(b.target) + ", " + body_label(b.target) + ");\n";
    if (conditional) {
        out += "    }\n";
        out += "    HALVEX_RUN_END(" + cyc + ", " + c_hex(b.pc + (b.thumb ? 2u : 4u)) + ");\n";
    }
}

}  // namespace

void emit_routine(std::string& out, const PlannedRoutine& r, const RoutineNames& names, EmitCounts* counts) {
    const std::unordered_set<std::uint32_t> idle_branches = idle_loop_branches(r);
    armv4t::CodegenCtx ctx;
    ctx.func_names = &names;
    ctx.func_start = r.entry;
    ctx.func_end = r.end;
    ctx.thumb = r.thumb;
    ctx.idle_backedges = &idle_branches;
    armv4t::CodegenCtx run_ctx = ctx;
    run_ctx.names = &run_names();

    const std::vector<bool> labelled = entered_by_label(r);
    const RunPlan runs = plan_runs(r, labelled, idle_branches);

    out += "\n/* ";
    out += r.symbol.empty() ? "(no symbol)" : c_comment_text(r.symbol);
    out += r.thumb ? ", Thumb */\nvoid " : ", ARM */\nvoid ";
    out += r.name;
    out += "(void) {\n";
    if (runs.any) out += "    uint32_t _acc = 0u;\n    int64_t _left = 0;\n    uint32_t _f = 0u;\n";
    if (!r.resume_pcs.empty()) {
        out += "    if (g_runtime_resume_pc != 0u) {\n";
        out += "        const uint32_t resume_pc = g_runtime_resume_pc;\n";
        out += "        g_runtime_resume_pc = 0u;\n";
        out += "        switch (resume_pc) {\n";
        for (const std::uint32_t pc : r.resume_pcs)
            out += "            case " + c_hex(pc) + ": goto " + c_label(pc) + ";\n";
        out += "            default: break;\n        }\n    }\n";
    }
    if (is_work_ram(r.entry) && !r.instrs.empty()) emit_code_guard(out, r);
    out += "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(" + c_hex(r.entry) + ");\n";
    for (std::size_t i = 0; i < r.instrs.size();) {
        const armv4t::Instr& in = r.instrs[i];
        if (labelled[i]) out += c_label(in.pc) + ":;\n";
        if (runs.end[i] != 0) {
            const std::size_t last = runs.end[i] + (runs.closed[i] ? 1 : 0);
            emit_run(out, r.instrs, i, runs.end[i], runs.closed[i], runs.loop_head[i], run_ctx);
            if (counts != nullptr) counts->instructions += last - i;
            i = last;
            continue;
        }
        // A BX right after a pop of its register returns to the caller like
        // BX LR: the return goes back through the host call when its target
        // is the pending return address, instead of a nested dispatch.
        ctx.bx_may_return = i > 0 && r.instrs[i - 1].pc + (r.thumb ? 2u : 4u) == in.pc &&
                            armv4t::is_pop_then_bx(r.instrs[i - 1], in);
        bool unimplemented = false;
        out += armv4t::ArmCodegen::emit_instr(in, ctx, &unimplemented);
        if (counts != nullptr) {
            ++counts->instructions;
            if (unimplemented) ++counts->unimplemented;
        }
        ++i;
    }
    if (r.falls_through) {
        // Into the routine that starts there when there is one, else through
        // dispatch.
        out += "    g_cpu.R[15] = " + c_hex(r.end) + ";\n";
        const auto next = names.find(routine_key(r.end, r.thumb));
        if (next != names.end()) {
            out += "    HALVEX_TAIL_CALL(" + next->second + ");\n";
        } else {
            out += "    HALVEX_TAIL_DISPATCH(" + c_hex(r.end) + ");\n";
        }
    }
    out += "}\n";
}

void emit_alias(std::string& out, const RoutineAlias& a) {
    out += "\nvoid " + a.name + "(void) {\n";
    out += "    g_runtime_resume_pc = " + c_hex(a.pc) + ";\n";
    out += "    " + a.parent + "();\n}\n";
}

}  // namespace halvex
