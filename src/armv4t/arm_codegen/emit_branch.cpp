// B, BL, BX, the two halves of the Thumb long branch with link, and SWI.

#include <cstdio>

#include "armv4t/arm_codegen/emit_common.h"

namespace armv4t::codegen {
namespace {

// After a call that came back somewhere other than its return address (a
// yield, a transfer elsewhere, a return that unwound further), the pushed
// entry is dropped and this routine returns too.
void emit_return_check(std::ostringstream& s, u32 return_pc, const char* b) {
    s << b << "if (g_cpu.R[15] != " << hex(return_pc) << ") { runtime_call_cancel_return(" << hex(return_pc)
      << "); return; }\n";
}

const std::string* routine_name(const CodegenCtx& ctx, u32 target, bool thumb) {
    if (!ctx.func_names) return nullptr;
    const auto it = ctx.func_names->find((u64{target} << 1) | (thumb ? 1u : 0u));
    return it == ctx.func_names->end() ? nullptr : &it->second;
}

}  // namespace

std::string emit_direct_branch(u32 target, u32 pc, bool link, u32 return_addr, bool thumb, const CodegenCtx& ctx,
                               const char* b) {
    std::ostringstream s;
    const std::string cyc = cyc_var_at(pc);
    const u32 return_pc = return_addr & ~1u;
    if (link) s << b << "g_cpu.R[14] = " << hex(thumb ? (return_addr | 1u) : return_addr) << ";\n";
    s << b << "g_cpu.R[15] = " << hex(target) << ";\n";
    // A call of the next instruction only reads the address; the frame's end
    // charges its cycles.
    if (link && target == return_addr) return s.str();
    if (link) s << b << "runtime_call_push_return(" << hex(return_pc) << ");\n";

    const u32 loop_end = ctx.func_end < pc ? ctx.func_end : pc;
    if (!link && ctx.func_start <= target && target < loop_end) {
        // A backward branch inside the function stays in the routine.
        char label[16];
        std::snprintf(label, sizeof label, "L_%08X", target);
        s << b << "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, " << hex(pc) << ", "
          << hex(target) << ", 0u, 0u);\n";
        s << b << "runtime_tick(" << cyc << ");\n";
        if (ctx.idle_backedges && ctx.idle_backedges->count(pc)) {
            s << b << "runtime_idle_backedge(" << hex(target) << ");\n";
        }
        s << b << "goto " << label << ";\n";
        return s.str();
    }

    s << b << "runtime_tick(" << cyc << ");\n";
    if (link) s << b << cyc << " = 0u;\n";
    const std::string* name = routine_name(ctx, target, thumb);
    if (link) {
        if (name) {
            s << b << *name << "();\n";
        } else {
            s << b << "runtime_dispatch(" << hex(target) << ");\n";
        }
        emit_return_check(s, return_pc, b);
    } else if (target == ctx.func_start) {
        s << b << "return;\n";  // a branch at the entry to itself
    } else if (name) {
        s << b << "HALVEX_TAIL_CALL(" << *name << ");\n";
    } else {
        s << b << "HALVEX_TAIL_DISPATCH(" << hex(target) << ");\n";
    }
    return s.str();
}

void emit_branch_exchange(std::ostringstream& s, const Instr& in, const CodegenCtx& ctx, const char* b) {
    const std::string v = local_name("_bxt", in);
    s << b << "uint32_t " << v << " = " << read_reg_expr(in.rm, in) << ";\n";
    // Bit 0 selects Thumb and is dropped; an ARM target also drops bit 1.
    s << b << "g_cpu.R[15] = (" << v << " & 1u) ? (" << v << " & ~1u) : (" << v << " & ~3u);\n";
    s << b << "if (" << v << " & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;\n";
    s << b << "runtime_tick(" << cyc_var_for(in) << ");\n";
    if (in.rm == 14 || ctx.bx_may_return) s << b << "if (runtime_call_should_return(g_cpu.R[15])) return;\n";
    s << b << "HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(g_cpu.R[15] | (" << v << " & 1u));\n";
}

void emit_long_branch_half(std::ostringstream& s, const Instr& in, const char* b) {
    if (in.op == IrOp::BL_HI) {
        s << b << "g_cpu.R[14] = " << hex(in.target) << ";\n";
        return;
    }
    // The low half's target is known only at run time, so it never calls by
    // name.
    const std::string v = local_name("_blt", in);
    const std::string cyc = cyc_var_for(in);
    const u32 ret = in.pc + 2;
    s << b << "uint32_t " << v << " = (g_cpu.R[14] + " << hex(in.swi_comment) << ") & ~1u;\n";
    s << b << "g_cpu.R[14] = " << hex(ret | 1u) << ";\n";
    s << b << "g_cpu.R[15] = " << v << ";\n";
    s << b << "runtime_call_push_return(" << hex(ret & ~1u) << ");\n";
    s << b << "runtime_tick(" << cyc << ");\n";
    s << b << cyc << " = 0u;\n";
    s << b << "runtime_dispatch(" << v << ");\n";
    emit_return_check(s, ret & ~1u, b);
}

void emit_software_interrupt(std::ostringstream& s, const Instr& in, const char* b) {
    s << b << "g_cpu.R[15] = " << hex(next_pc(in)) << ";\n";
    s << b << "HALVEX_TAIL_SWI(" << hex(in.swi_comment) << ");\n";
}

}  // namespace armv4t::codegen
