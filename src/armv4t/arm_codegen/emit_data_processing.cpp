// The sixteen ALU operations, ARM and Thumb alike: operand 2 with the
// shifter's carry-out, the first operand, the result, the flags through the
// runtime's helpers, and the destination (a write of R15 leaves the routine).
// The whole cost is set by the frame; nothing is added here.

#include "armv4t/arm_codegen/emit_common.h"

namespace armv4t::codegen {
namespace {

// Operand 2 as C text, built by build_op2. setup has to be written out first: for a register
// operand, value and carry are the names of locals that setup declares. For an ordinary immediate
// setup stays empty and both are complete expressions.
struct Op2Code {
    std::string setup;  // statements before the operation
    std::string value;  // operand 2's value
    std::string carry;  // the shifter's carry-out, 0 or 1
};

// These operations produce flags but no register result, so emit_data_processing stops before the
// destination write for them and gives Rd = 15 a different meaning.
bool is_test(IrOp op) {
    return op == IrOp::TST || op == IrOp::TEQ || op == IrOp::CMP || op == IrOp::CMN;
}

// The operations whose C flag comes from the shifter. They are the same eight that reach the
// default case of emit_flags; the arithmetic ones leave carry to their helper.
bool is_logical(IrOp op) {
    switch (op) {
        case IrOp::AND:
        case IrOp::EOR:
        case IrOp::TST:
        case IrOp::TEQ:
        case IrOp::ORR:
        case IrOp::MOV:
        case IrOp::BIC:
        case IrOp::MVN:
            return true;
        default:
            return false;
    }
}

// Shift of M by an immediate amount. The decoder stores LSR and ASR by 32 as
// amount 0 and ROR #0 as RRX.
void immediate_shift(std::ostringstream& s, const char* b, u32 type, u32 a, const std::string& m,
                     const std::string& p, const std::string& k, const char* carry) {
    switch (type) {
        case kShiftLsl:
            // LSL #0 is the plain register operand: C passes through unchanged. It needs its own
            // text because the general form would shift right by 32, which C leaves undefined.
            if (a == 0) {
                s << b << p << " = " << m << ";\n" << b << k << " = " << carry << ";\n";
            } else {
                s << b << p << " = " << m << " << " << a << ";\n";
                // The carry is the last bit shifted out, bit 32 - a of M. LSL #4 reads bit 28.
                s << b << k << " = (" << m << " >> " << 32 - a << ") & 1u;\n";
            }
            return;
        case kShiftLsr:
            // Amount 0 means 32 here, so every bit is gone and the last one out was bit 31. The
            // result is a constant because C has no defined 32-bit shift by 32.
            if (a == 0) {
                s << b << p << " = 0u;\n" << b << k << " = (" << m << " >> 31) & 1u;\n";
            } else {
                s << b << p << " = " << m << " >> " << a << ";\n";
                // The last bit out on the right is bit a - 1: LSR #1 reads bit 0.
                s << b << k << " = (" << m << " >> " << a - 1 << ") & 1u;\n";
            }
            return;
        case kShiftAsr:
            if (a == 0) {
                s << b << p << " = (" << m << " & 0x80000000u) ? 0xFFFFFFFFu : 0u;\n";
                s << b << k << " = (" << m << " >> 31) & 1u;\n";
            } else {
                // The cast to a signed type makes the right shift copy the sign bit; the cast back
                // keeps the local unsigned.
                s << b << p << " = (uint32_t)((int32_t)" << m << " >> " << a << ");\n";
                s << b << k << " = (" << m << " >> " << a - 1 << ") & 1u;\n";
            }
            return;
        case kShiftRor:
            if (a != 0) {
                s << b << p << " = (" << m << " >> " << a << ") | (" << m << " << " << 32 - a << ");\n";
                // After a rotation the last bit moved out sits in bit 31 of the result, so this
                // reads the result and not M. 0x000000FF rotated by 8 gives 0xFF000000 and C = 1.
                s << b << k << " = (" << p << " >> 31) & 1u;\n";
                return;
            }
            [[fallthrough]];
        default:  // RRX
            // A 33-bit rotation by one: the old C enters at bit 31 and bit 0 becomes the new
            // carry. With M = 1 and C = 1 the result is 0x80000000 and the carry-out is 1.
            s << b << p << " = (" << m << " >> 1) | (" << carry << " << 31);\n";
            s << b << k << " = " << m << " & 1u;\n";
            return;
    }
}

// Shift of M by the low byte of a register: 0 leaves value and carry, 32 and
// above follow the shift type.
void register_shift(std::ostringstream& s, const char* b, const Instr& in, const std::string& m,
                    const std::string& p, const std::string& k, const char* carry) {
    const std::string n = local_name("_cnt", in);
    const u8 reg = in.op2.shift_amount;
    // A count taken from R15 is a constant known now, one word beyond what read_reg_expr gives:
    // address + 12 in ARM, + 8 in Thumb.
    const std::string count = reg == 15 ? std::string(hex(in.pc + (in.thumb ? 8u : 12u)).text)
                                        : "g_cpu.R[" + std::to_string(reg) + "]";
    // Upper bits of the count register have no effect: 0x120 counts as 32, and 0x100 as 0.
    s << b << "uint32_t " << n << " = (" << count << ") & 0xFFu;\n";
    if (in.op2.shift_type == kShiftRrx) {
        // No encoding combines RRX with a count register.
        char pc[12];
        std::snprintf(pc, sizeof pc, "%x", in.pc);
        s << b << "runtime_unimplemented_op(\"reg-shift RRX\", 0x" << pc << "u);\n";
        // The text that follows still reads both locals, so they must hold a value.
        s << b << p << " = 0u; " << k << " = 0u;\n";
        return;
    }
    // The count is known only at run time, so the cases become an if chain. Zero must be tested
    // first: the branches below would otherwise compute 32 - 0 or 0 - 1 as a shift amount.
    s << b << "if (" << n << " == 0)      { " << p << " = " << m << "; " << k << " = " << carry << "; }\n";
    switch (in.op2.shift_type) {
        case kShiftLsl:
            s << b << "else if (" << n << " < 32) { " << p << " = " << m << " << " << n << "; " << k << " = ("
              << m << " >> (32u - " << n << ")) & 1u; }\n";
            // At exactly 32 the result is already 0 but the last bit out, bit 0, still reaches the
            // carry; from 33 on the carry is 0 too.
            s << b << "else if (" << n << " == 32){ " << p << " = 0u; " << k << " = " << m << " & 1u; }\n";
            s << b << "else                                { " << p << " = 0u; " << k << " = 0u; }\n";
            break;
        case kShiftLsr:
            s << b << "else if (" << n << " < 32) { " << p << " = " << m << " >> " << n << "; " << k << " = ("
              << m << " >> (" << n << " - 1u)) & 1u; }\n";
            s << b << "else if (" << n << " == 32){ " << p << " = 0u; " << k << " = (" << m
              << " >> 31) & 1u; }\n";
            s << b << "else                                { " << p << " = 0u; " << k << " = 0u; }\n";
            break;
        case kShiftAsr:
            s << b << "else if (" << n << " < 32) { " << p << " = (uint32_t)((int32_t)" << m << " >> " << n
              << "); " << k << " = (" << m << " >> (" << n << " - 1u)) & 1u; }\n";
            // ASR needs no separate case for 32: from there on result and carry both consist of
            // copies of the sign bit.
            s << b << "else                                { " << p << " = (" << m
              << " & 0x80000000u) ? 0xFFFFFFFFu : 0u; " << k << " = (" << m << " >> 31) & 1u; }\n";
            break;
        default:  // ROR: a non-zero multiple of 32 keeps the value and sets C to bit 31
            // A count of 36 rotates by 4. The inner test for 0 avoids a left shift by 32, and the
            // braces keep the fixed name _n local to this instruction.
            s << b << "else { uint32_t _n = " << n << " & 31u; if (_n == 0) { " << p << " = " << m << "; "
              << k << " = (" << m << " >> 31) & 1u; } else { " << p << " = (" << m << " >> _n) | (" << m
              << " << (32u - _n)); " << k << " = (" << p << " >> 31) & 1u; } }\n";
            break;
    }
}

// Returns text and writes nothing to the caller's stream. carry_used only decides whether the
// carry local gets a void cast against an unused-variable warning; the value is computed either
// way.
Op2Code build_op2(const Instr& in, const CodegenCtx& ctx, const char* b, bool carry_used) {
    Op2Code code;
    const Op2& op2 = in.op2;
    if (!op2.is_reg) {
        // For a listed address the routine asks the runtime for the immediate, passing the decoded
        // one along. The carry below still comes from the decoded operand.
        if (ctx.alu_imm_override_pcs && ctx.alu_imm_override_pcs->count(in.pc)) {
            const std::string imm = local_name("_imm", in);
            code.setup = std::string(b) + "uint32_t " + imm + " = runtime_thumb_alu_immediate(" +
                         hex(in.pc).text + ", " + hex(op2.imm).text + ");\n";
            code.value = imm;
        } else {
            code.value = hex(op2.imm).text;
        }
        // Either the immediate leaves C alone, and the carry is the current flag's expression, or
        // bit 0 of imm_carry is the constant carry-out.
        code.carry =
            op2.imm_carry == kImmCarryUnchanged ? names_of(ctx).carry : ((op2.imm_carry & 1) ? "1u" : "0u");
        return code;
    }
    const std::string m = local_name("_rm", in);
    const std::string p = local_name("_op2", in);
    const std::string k = local_name("_co", in);
    // With a register-specified shift, ARM reads R15 one word further on.
    const std::string rm = (!in.thumb && op2.shift_by_reg && op2.rm == 15) ? std::string(hex(in.pc + 12).text)
                                                                           : read_reg_expr(op2.rm, in);
    std::ostringstream s;
    // M is copied to a local once, since the shift text names it several times.
    s << b << "uint32_t " << m << " = " << rm << ";\n";
    s << b << "uint32_t " << p << ";\n";
    s << b << "uint32_t " << k << ";\n";
    if (op2.shift_by_reg) {
        register_shift(s, b, in, m, p, k, names_of(ctx).carry);
    } else {
        immediate_shift(s, b, op2.shift_type, op2.shift_amount, m, p, k, names_of(ctx).carry);
    }
    // The carry-out feeds only the flags of a logical operation.
    if (!carry_used) s << b << "(void)" << k << ";\n";
    code.setup = s.str();
    code.value = p;
    code.carry = k;
    return code;
}

// ARM code at 0x08000100 reads R15 as 0x08000108, or 0x0800010C with a register-specified shift. A
// Thumb immediate form at 0x08000102 yields 0x08000106 & ~3, which is 0x08000104.
std::string first_operand(const Instr& in) {
    if (in.rn == 15) {
        if (!in.thumb && in.op2.is_reg && in.op2.shift_by_reg) return hex(in.pc + 12).text;
        // Thumb ADD Rd, PC, #imm reads the word-aligned address + 4.
        if (in.thumb && !in.op2.is_reg) return read_reg_expr(15, in) + " & ~3u";
    }
    return read_reg_expr(in.rn, in);
}

// For MOV and MVN the name rn is not declared in the emitted text, so their cases must not use it.
void emit_result(std::ostringstream& s, const char* b, IrOp op, const std::string& r, const std::string& rn,
                 const std::string& v, const char* carry) {
    s << b << r << " = ";
    switch (op) {
        case IrOp::AND:
        case IrOp::TST:
            s << rn << " & " << v;
            break;
        case IrOp::EOR:
        case IrOp::TEQ:
            s << rn << " ^ " << v;
            break;
        case IrOp::SUB:
        case IrOp::CMP:
            s << rn << " - " << v;
            break;
        case IrOp::RSB:
            s << v << " - " << rn;
            break;
        case IrOp::ADD:
        case IrOp::CMN:
            s << rn << " + " << v;
            break;
        case IrOp::ADC:
            s << rn << " + " << v << " + " << carry;
            break;
        case IrOp::SBC:
            // C clear means a borrow: 5 - 3 gives 2 with C = 1 and 1 with C = 0.
            s << rn << " - " << v << " - (1u - " << carry << ")";
            break;
        case IrOp::RSC:
            s << v << " - " << rn << " - (1u - " << carry << ")";
            break;
        case IrOp::ORR:
            s << rn << " | " << v;
            break;
        case IrOp::MOV:
            s << v;
            break;
        case IrOp::BIC:
            s << rn << " & ~(" << v << ")";
            break;
        default:
            s << "~(" << v << ")";
            break;  // MVN
    }
    s << ";\n";
}

// The carry-in of ADC, SBC and RSC is still the old C: the flag call is the
// first statement that changes the status register.
void emit_flags(std::ostringstream& s, const char* b, IrOp op, const std::string& r, const std::string& rn,
                const Op2Code& op2, const CodegenNames& n) {
    const std::string& v = op2.value;
    const char* c = n.carry;
    switch (op) {
        case IrOp::SUB:
        case IrOp::CMP:
            s << b << n.set_nzcv_sub << "(" << rn << ", " << v << ", " << r;
            break;
        case IrOp::RSB:
            // Reverse subtraction shares the subtract helper with its operands swapped, matching
            // the order in emit_result.
            s << b << n.set_nzcv_sub << "(" << v << ", " << rn << ", " << r;
            break;
        case IrOp::ADD:
        case IrOp::CMN:
            s << b << n.set_nzcv_add << "(" << rn << ", " << v << ", " << r;
            break;
        case IrOp::ADC:
            s << b << n.set_nzcv_adc << "(" << rn << ", " << v << ", " << c << ", " << r;
            break;
        case IrOp::SBC:
            s << b << n.set_nzcv_sbc << "(" << rn << ", " << v << ", " << c << ", " << r;
            break;
        case IrOp::RSC:
            s << b << n.set_nzcv_sbc << "(" << v << ", " << rn << ", " << c << ", " << r;
            break;
        default:
            // Logical operations pass only the result and the shifter's carry-out; no operand is
            // needed.
            s << b << n.set_nzc_logic << "(" << r << ", " << op2.carry;
            break;
    }
    s << ");\n";
}

}  // namespace

bool emit_data_processing(std::ostringstream& s, const Instr& in, const CodegenCtx& ctx, const char* b) {
    // Relies on the enumeration keeping the ALU operations contiguous from AND to MVN. Nothing has
    // been written yet, so the frame's stub stands alone.
    if (in.op < IrOp::AND || in.op > IrOp::MVN) return false;
    const std::string cyc = cyc_var_for(in);
    const std::string rn = local_name("_rn", in);
    const std::string r = local_name("_r", in);
    // Arithmetic operations ignore the shifter's carry-out, as do operations that set no flags.
    const Op2Code op2 = build_op2(in, ctx, b, in.set_flags && is_logical(in.op));

    s << op2.setup;
    // The first operand is copied to a local because the flag helpers read it again after the
    // result is computed.
    if (in.op != IrOp::MOV && in.op != IrOp::MVN)
        s << b << "uint32_t " << rn << " = " << first_operand(in) << ";\n";
    s << b << "uint32_t " << r << ";\n";
    emit_result(s, b, in.op, r, rn, op2.value, names_of(ctx).carry);

    if (in.set_flags) {
        // This exit comes before the flag update, so the flags below are set only when the mode
        // test fails. It charges the cycles itself because the frame's closing tick is not
        // reached.
        if (in.rd == 15 && !is_test(in.op)) {
            // MOVS PC, LR / SUBS PC, LR, #4 in an exception mode: leave it with
            // R15 = the unmasked result.
            s << b << "if (" << kPrivilegedModeTest << ") {\n";
            s << b << "    runtime_tick(" << cyc << ");\n";
            s << b << "    runtime_exception_return(" << r << ");\n";
            s << b << "    return;\n";
            s << b << "}\n";
        }
        emit_flags(s, b, in.op, r, rn, op2, names_of(ctx));
        // Placed after the flag call, so in an exception mode the restored status replaces the
        // flags just computed.
        if (in.rd == 15 && is_test(in.op) && !in.thumb) {
            // The ARM test and compare forms with Rd = 15 restore the status
            // from the SPSR outside User and System mode. Thumb's high-register
            // CMP PC, Rm is an ordinary compare.
            s << b << "if (" << kPrivilegedModeTest << ") {\n";
            s << b << "    runtime_restore_cpsr_from_spsr();\n";
            s << b << "}\n";
        }
    }
    if (is_test(in.op)) return true;

    if (in.rd != 15) {
        s << b << "g_cpu.R[" << dec(in.rd) << "] = " << r << ";\n";
        return true;
    }
    const std::string t = local_name("_pc", in);
    // An ARM result of 0x08000103 becomes 0x08000100, a Thumb one 0x08000102.
    s << b << "uint32_t " << t << " = " << r << pc_write_mask(in) << ";\n";
    s << b << "g_cpu.R[15] = " << t << ";\n";
    // Cycles are charged before leaving, since the dispatch does not come back to the frame's own
    // tick.
    s << b << "runtime_tick(" << cyc << ");\n";
    const Op2& o = in.op2;
    // Only an unshifted MOV from R14 counts as a possible subroutine return. It first asks the
    // runtime whether to return to the calling routine; other writes of R15 go straight to the
    // dispatch.
    const bool mov_pc_lr = in.op == IrOp::MOV && o.is_reg && o.rm == 14 && !o.shift_by_reg &&
                           o.shift_type == kShiftLsl && o.shift_amount == 0;
    if (mov_pc_lr) s << b << "if (runtime_call_should_return(" << t << ")) return;\n";
    s << b << "HALVEX_TAIL_DISPATCH(" << t << ");\n";
    return true;
}

}  // namespace armv4t::codegen
