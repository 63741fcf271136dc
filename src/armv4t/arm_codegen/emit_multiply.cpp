// mul, mla and the four long multiplies, with the multiplier's
// early-termination cycles and N/Z when the S bit is set.

#include "armv4t/arm_codegen/emit_common.h"

namespace armv4t::codegen {

bool emit_multiply(std::ostringstream& s, const Instr& in, const CodegenCtx& ctx, const char* b) {
    const CodegenNames& names = names_of(ctx);
    struct Timing {
        unsigned is_signed;
        unsigned base;
    };
    Timing timing;
    switch (in.op) {
        case IrOp::MUL:
            timing = {1, 0};
            break;
        case IrOp::MLA:
            timing = {1, 1};
            break;
        case IrOp::UMULL:
            timing = {0, 1};
            break;
        case IrOp::UMLAL:
            timing = {0, 2};
            break;
        case IrOp::SMULL:
            timing = {1, 1};
            break;
        case IrOp::SMLAL:
            timing = {1, 2};
            break;
        default:
            return false;
    }
    const std::string cyc = cyc_var_for(in);
    const unsigned rd = dec(in.rd), rn = dec(in.rn), rs = dec(in.rs), rm = dec(in.rm);
    // Thumb MUL Rd, Rm computes Rm * Rd; the multiplier operand is the old Rd,
    // which the decoder puts in rm.
    const unsigned wait_reg = (in.op == IrOp::MUL && in.thumb) ? rm : rs;
    s << b << cyc << " += runtime_mul_cycles(g_cpu.R[" << wait_reg << "], " << timing.is_signed << "u, "
      << timing.base << "u);\n";

    if (in.op == IrOp::MUL || in.op == IrOp::MLA) {
        const std::string r = local_name("_r", in);
        s << b << "uint32_t " << r << " = g_cpu.R[" << rm << "] * g_cpu.R[" << rs << "]";
        if (in.op == IrOp::MLA) s << " + g_cpu.R[" << rn << "]";
        s << ";\n";
        s << b << "g_cpu.R[" << rd << "] = " << r << ";\n";
        if (in.set_flags) s << b << names.set_nz << "(" << r << ");\n";
        return true;
    }

    const bool is_signed = in.op == IrOp::SMULL || in.op == IrOp::SMLAL;
    const bool accumulate = in.op == IrOp::UMLAL || in.op == IrOp::SMLAL;
    const std::string p = local_name("_p", in);
    const std::string k = local_name("_acc", in);
    const std::string u = local_name("_sum", in);
    if (is_signed) {
        s << b << "int64_t " << p << " = (int64_t)(int32_t)g_cpu.R[" << rm << "] * (int64_t)(int32_t)g_cpu.R["
          << rs << "];\n";
    } else {
        s << b << "uint64_t " << p << " = (uint64_t)g_cpu.R[" << rm << "] * (uint64_t)g_cpu.R[" << rs
          << "];\n";
    }
    // The low word is written before the high word, so RdLo == RdHi keeps
    // the high word.
    if (accumulate) {
        s << b << "uint64_t " << k << " = ((uint64_t)g_cpu.R[" << rd << "] << 32) | g_cpu.R[" << rn << "];\n";
        s << b << "uint64_t " << u << " = " << k << " + " << (is_signed ? "(uint64_t)" : "") << p << ";\n";
        s << b << "g_cpu.R[" << rn << "] = (uint32_t)(" << u << " & 0xFFFFFFFFu);\n";
        s << b << "g_cpu.R[" << rd << "] = (uint32_t)(" << u << " >> 32);\n";
    } else if (is_signed) {
        s << b << "g_cpu.R[" << rn << "] = (uint32_t)((uint64_t)" << p << " & 0xFFFFFFFFu);\n";
        s << b << "g_cpu.R[" << rd << "] = (uint32_t)((uint64_t)" << p << " >> 32);\n";
    } else {
        s << b << "g_cpu.R[" << rn << "] = (uint32_t)(" << p << " & 0xFFFFFFFFu);\n";
        s << b << "g_cpu.R[" << rd << "] = (uint32_t)(" << p << " >> 32);\n";
    }
    if (in.set_flags) {
        // N is bit 63 and Z the whole 64-bit result; C and V stay.
        const std::string& x = accumulate ? u : p;
        const std::string n_test = in.op == IrOp::SMULL ? "(uint64_t)" + p : x;
        s << b << "{ uint32_t _c = " << names.cpsr << " & ~(CPSR_N_BIT|CPSR_Z_BIT); if (" << n_test
          << " >> 63) _c |= CPSR_N_BIT; if (" << x << " == 0) _c |= CPSR_Z_BIT; " << names.cpsr
          << " = _c; }\n";
    }
    return true;
}

}  // namespace armv4t::codegen
