#include "translator/routine_emitter.h"

#include "armv4t/arm_codegen/arm_codegen.h"
#include "translator/c_text.h"

namespace halvex {

void emit_routine(std::string& out, const PlannedRoutine& r, const RoutineNames& names, EmitCounts* counts) {
    armv4t::CodegenCtx ctx;
    ctx.func_names = &names;
    ctx.func_start = r.entry;
    ctx.func_end = r.end;
    ctx.thumb = r.thumb;

    out += "\n/* ";
    out += r.symbol.empty() ? "(no symbol)" : c_comment_text(r.symbol);
    out += r.thumb ? ", Thumb */\nvoid " : ", ARM */\nvoid ";
    out += r.name;
    out += "(void) {\n";
    if (!r.resume_pcs.empty()) {
        out += "    if (g_runtime_resume_pc != 0u) {\n";
        out += "        const uint32_t resume_pc = g_runtime_resume_pc;\n";
        out += "        g_runtime_resume_pc = 0u;\n";
        out += "        switch (resume_pc) {\n";
        for (const std::uint32_t pc : r.resume_pcs)
            out += "            case " + c_hex(pc) + ": goto " + c_label(pc) + ";\n";
        out += "            default: break;\n        }\n    }\n";
    }
    out += "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(" + c_hex(r.entry) + ");\n";
    for (const armv4t::Instr& in : r.instrs) {
        bool unimplemented = false;
        out += c_label(in.pc) + ":;\n";
        out += armv4t::ArmCodegen::emit_instr(in, ctx, &unimplemented);
        if (counts != nullptr) {
            ++counts->instructions;
            if (unimplemented) ++counts->unimplemented;
        }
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
