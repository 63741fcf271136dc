#include "armv4t/arm_codegen/arm_codegen.h"

#include <cstdio>

#include "armv4t/arm_codegen/emit_common.h"
#include "armv4t/cycles.h"
#include "armv4t/instr_text.h"

namespace armv4t {
namespace codegen {

Hex hex(u32 value) {
    Hex h;
    std::snprintf(h.text, sizeof h.text, "0x%08Xu", value);
    return h;
}

std::string local_name(const char* tag, const Instr& instr) {
    char suffix[12];
    std::snprintf(suffix, sizeof suffix, "_%08X", instr.pc);
    return std::string(tag) + suffix;
}

std::string cyc_var_at(u32 pc) {
    char name[16];
    std::snprintf(name, sizeof name, "_cyc_%08X", pc);
    return name;
}

const CodegenNames& names_of(const CodegenCtx& ctx) {
    static const CodegenNames kDefaults;
    return ctx.names != nullptr ? *ctx.names : kDefaults;
}

std::string read_reg_expr(u8 reg, const Instr& instr) {
    if (reg == 15) return hex(instr.pc + (instr.thumb ? 4u : 8u)).text;
    return "g_cpu.R[" + std::to_string(reg) + "]";
}

}  // namespace codegen

namespace {

using codegen::dec;
using codegen::hex;

constexpr const char* kFrameIndent = "    ";
constexpr const char* kCondIndent = "        ";

bool is_alu(IrOp op) {
    return op >= IrOp::AND && op <= IrOp::MVN;
}

// Operations whose write of R15 costs the two refill cycles (the test and
// compare operations and the stores write no register).
bool charges_pc_write(IrOp op) {
    switch (op) {
        case IrOp::TST:
        case IrOp::TEQ:
        case IrOp::CMP:
        case IrOp::CMN:
        case IrOp::STR:
        case IrOp::STRB:
        case IrOp::STRH:
            return false;
        default:
            return is_alu(op) || (op >= IrOp::LDR && op <= IrOp::LDRSH);
    }
}

// Base cost of a taken instruction: the operation's fixed part, one more for
// a register-specified shift, two more for a refill after writing R15 (an
// LDM whose list holds R15 or is empty always writes it).
u32 base_cycles(const Instr& in) {
    u32 cycles = instr_cycle_base(in.op);
    if (in.op2.is_reg && in.op2.shift_by_reg) cycles += 1;
    if (in.rd == 15 && charges_pc_write(in.op)) cycles += 2;
    if (in.op == IrOp::LDM && static_cast<s16>(in.blk_list) <= 0) cycles += 2;
    return cycles;
}

// The call that reports an operation the routine cannot run, and the return.
void emit_unimplemented_op(std::ostringstream& s, const char* name, const Instr& in, const char* b) {
    s << b << "runtime_unimplemented_op(\"" << name << "\", " << hex(in.pc) << ");\n";
    s << b << "return;\n";
}

// The operation inside the frame. Returns true when the text holds the
// unimplemented-operation stub.
bool emit_operation(std::ostringstream& s, const Instr& in, const CodegenCtx& ctx, const char* b) {
    if (in.is_undefined) {
        // Only reached for a conditional undefined word: the trap happens
        // only when the condition passes.
        emit_unimplemented_op(s, "undefined", in, b);
        return false;
    }
    bool lowered = true;
    switch (in.op) {
        case IrOp::AND:
        case IrOp::EOR:
        case IrOp::SUB:
        case IrOp::RSB:
        case IrOp::ADD:
        case IrOp::ADC:
        case IrOp::SBC:
        case IrOp::RSC:
        case IrOp::TST:
        case IrOp::TEQ:
        case IrOp::CMP:
        case IrOp::CMN:
        case IrOp::ORR:
        case IrOp::MOV:
        case IrOp::BIC:
        case IrOp::MVN:
            lowered = codegen::emit_data_processing(s, in, ctx, b);
            break;
        case IrOp::B:
            s << codegen::emit_direct_branch(in.target, in.pc, false, 0, in.thumb, ctx, b);
            break;
        case IrOp::BL:
            s << codegen::emit_direct_branch(in.target, in.pc, true, codegen::next_pc(in), in.thumb, ctx, b);
            break;
        case IrOp::BX:
            codegen::emit_branch_exchange(s, in, ctx, b);
            break;
        case IrOp::BL_HI:
        case IrOp::BL_LO:
            codegen::emit_long_branch_half(s, in, b);
            break;
        case IrOp::LDR:
        case IrOp::STR:
        case IrOp::LDRB:
        case IrOp::STRB:
        case IrOp::LDRH:
        case IrOp::STRH:
        case IrOp::LDRSB:
        case IrOp::LDRSH:
            lowered = codegen::emit_memory(s, in, ctx, b);
            break;
        case IrOp::LDM:
        case IrOp::STM:
            codegen::emit_block_transfer(s, in, ctx, b);
            break;
        case IrOp::SWP:
        case IrOp::SWPB:
            codegen::emit_swap(s, in, b);
            break;
        case IrOp::MUL:
        case IrOp::MLA:
        case IrOp::UMULL:
        case IrOp::UMLAL:
        case IrOp::SMULL:
        case IrOp::SMLAL:
            lowered = codegen::emit_multiply(s, in, ctx, b);
            break;
        case IrOp::SWI:
            codegen::emit_software_interrupt(s, in, b);
            break;
        case IrOp::MRS:
        case IrOp::MSR:
            codegen::emit_psr_transfer(s, in, b);
            break;
        default:  // UND without the undefined flag, blx, values outside the enumeration
            lowered = false;
            break;
    }
    if (!lowered) emit_unimplemented_op(s, ir_op_name(in.op), in, b);
    return !lowered;
}

// The cycle variable, the condition test and the operation (the frame's
// steps from the cycle variable to the closing brace of the condition).
// Returns true when the text holds the unimplemented-operation stub.
bool emit_operation_with_cycles(std::ostringstream& s, const Instr& in, const CodegenCtx& ctx) {
    const std::string cyc = codegen::cyc_var_for(in);
    const bool conditional = in.cond != Cond::AL;
    if (!conditional && ctx.names != nullptr && in.op != IrOp::SWI) {
        // Forms other than the runtime's own start the variable at the cost.
        s << "    uint32_t " << cyc << " = " << dec(base_cycles(in)) << "u;\n";
        return emit_operation(s, in, ctx, kFrameIndent);
    }
    s << "    uint32_t " << cyc << " = 1u;\n";
    const char* b = kFrameIndent;
    if (conditional) {
        char c[4];
        std::snprintf(c, sizeof c, "%x", static_cast<u32>(in.cond));
        s << "    if (" << codegen::names_of(ctx).cond_passes << "(0x" << c << "u)) {\n";
        b = kCondIndent;
    }
    if (in.op != IrOp::SWI || in.is_undefined) s << b << cyc << " = " << dec(base_cycles(in)) << "u;\n";
    const bool stub = emit_operation(s, in, ctx, b);
    if (conditional) s << "    }\n";
    return stub;
}

}  // namespace

std::string ArmCodegen::emit_instr(const Instr& in, const CodegenCtx& ctx, bool* out) {
    if (out) *out = false;
    std::ostringstream s;

    if (in.is_undefined && in.cond == Cond::AL) {
        char addr[12];
        std::snprintf(addr, sizeof addr, "%x", in.pc);
        s << "    /* undefined instruction at 0x" << addr << " */\n";
        emit_unimplemented_op(s, "undefined", in, kFrameIndent);
        return s.str();
    }
    if (in.cond == Cond::NV) {
        s << "    /* cond NV: never executes */\n";
        s << "    g_cpu.R[15] = " << hex(in.pc) << ";\n";
        s << "    if (g_runtime_insn_trace) runtime_insn_fp();\n";
        s << "    g_cpu.R[15] = " << hex(codegen::next_pc(in)) << ";\n";
        s << "    runtime_tick(1u);\n";
        return s.str();
    }

    s << "    g_cpu.R[15] = " << hex(in.pc) << ";\n";
    s << "    if (runtime_should_yield()) return;\n";
    s << "    if (g_runtime_insn_trace) runtime_insn_fp();\n";
    const bool stub = emit_operation_with_cycles(s, in, ctx);
    s << "    g_cpu.R[15] = " << hex(codegen::next_pc(in)) << ";\n";
    s << "    runtime_tick(" << codegen::cyc_var_for(in) << ");\n";
    if (out) *out = stub;
    return s.str();
}

std::string ArmCodegen::emit_body(const Instr& in, const CodegenCtx& ctx) {
    std::ostringstream s;
    emit_operation_with_cycles(s, in, ctx);
    return s.str();
}

bool ArmCodegen::runs_inline(const Instr& in) {
    if (in.is_undefined || in.cond == Cond::NV) return false;
    // A write of R15 leaves; a test with Rd = 15 may restore the status
    // register; RRX by a register has no encoding.
    if (is_alu(in.op))
        return in.rd != 15 && !(in.op2.is_reg && in.op2.shift_by_reg && in.op2.shift_type == kShiftRrx);
    const bool writes_back_pc = (in.mem_writeback || !in.mem_pre) && in.mem_rn == 15;
    switch (in.op) {
        case IrOp::MUL:
        case IrOp::MLA:
            return in.rd != 15;
        case IrOp::UMULL:
        case IrOp::UMLAL:
        case IrOp::SMULL:
        case IrOp::SMLAL:
            return in.rd != 15 && in.rn != 15;
        case IrOp::LDR:
        case IrOp::LDRB:
        case IrOp::LDRH:
        case IrOp::LDRSB:
        case IrOp::LDRSH:
            return in.rd != 15 && !writes_back_pc;
        case IrOp::STR:
        case IrOp::STRB:
        case IrOp::STRH:
            return !writes_back_pc;
        case IrOp::LDM:
        case IrOp::STM:
            // Not the user-bank forms, not a load of R15 (or an empty list,
            // which loads it), not R15 as the base.
            return !in.blk_psr_user && in.blk_list != 0 && in.blk_rn != 15 &&
                   !(in.op == IrOp::LDM && (in.blk_list & 0x8000) != 0);
        case IrOp::BL_HI:
            return true;
        default:
            return false;
    }
}

std::string ArmCodegen::cyc_var(const Instr& in) {
    return codegen::cyc_var_for(in);
}

BlockCode ArmCodegen::emit_block(const std::vector<Instr>& instrs, const CodegenCtx& ctx) {
    BlockCode block;
    for (const Instr& in : instrs) {
        bool unimplemented = false;
        block.text += emit_instr(in, ctx, &unimplemented);
        block.has_unimplemented |= unimplemented;
    }
    block.instr_count = instrs.size();
    return block;
}

}  // namespace armv4t
