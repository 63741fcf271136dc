// Single and halfword transfers (ldr, str, ldrb, strb, ldrh, strh, ldrsb,
// ldrsh) in every addressing form of both decoders. Each is charged as one
// non-sequential access of its size at the unaligned effective address.

#include "armv4t/arm_codegen/emit_common.h"

namespace armv4t::codegen {
namespace {

u32 access_size(IrOp op) {
    switch (op) {
        case IrOp::LDR:
        case IrOp::STR:
            return 4;
        case IrOp::LDRH:
        case IrOp::STRH:
        case IrOp::LDRSH:
            return 2;
        default:
            return 1;
    }
}

bool is_load(IrOp op) {
    return op == IrOp::LDR || op == IrOp::LDRB || op == IrOp::LDRH || op == IrOp::LDRSB || op == IrOp::LDRSH;
}

// The offset register shifted by an immediate amount (the decoder stores
// LSR/ASR #32 as 0 and ROR #0 as RRX).
void emit_offset_shift(std::ostringstream& s, const char* b, const Instr& in, const std::string& o,
                       const std::string& m, const CodegenNames& names) {
    const u32 n = in.mem_shift_amount;
    s << b << o << " = ";
    switch (in.mem_shift_type) {
        case kShiftLsl:
            if (n > 0) {
                s << m << " << " << n;
            } else {
                s << m;
            }
            break;
        case kShiftLsr:
            if (n > 0) {
                s << m << " >> " << n;
            } else {
                s << "0u";
            }
            break;
        case kShiftAsr:
            if (n > 0) {
                s << "(uint32_t)((int32_t)" << m << " >> " << n << ")";
            } else {
                s << "(" << m << " & 0x80000000u) ? 0xFFFFFFFFu : 0u";
            }
            break;
        case kShiftRor:
            if (n > 0) {
                s << "(" << m << " >> " << n << ") | (" << m << " << " << 32 - n << ")";
                break;
            }
            [[fallthrough]];
        default:  // RRX
            s << "(" << m << " >> 1) | (" << names.carry << " << 31)";
            break;
    }
    s << ";\n";
}

void emit_load_access(std::ostringstream& s, const char* b, IrOp op, const std::string& e,
                      const std::string& v, const CodegenNames& names) {
    switch (op) {
        case IrOp::LDR:
            // The aligned word rotated right by 8 times the low address bits.
            s << b << "{ uint32_t _w = " << names.read32 << "(" << e << " & ~3u); uint32_t _rot = (" << e
              << " & 3u) * 8u; " << v << " = (_rot == 0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }\n";
            break;
        case IrOp::LDRB:
            s << b << v << " = " << names.read8 << "(" << e << ");\n";
            break;
        case IrOp::LDRH:
            // At an odd address the halfword below, rotated right by 8.
            s << b << "{ uint32_t _h = " << names.read16 << "(" << e << " & ~1u); if (" << e << " & 1u) " << v
              << " = ((_h >> 8) | (_h << 24)); else " << v << " = _h; }\n";
            break;
        case IrOp::LDRSB:
            s << b << v << " = (uint32_t)(int32_t)(int8_t)" << names.read8 << "(" << e << ");\n";
            break;
        default:  // LDRSH: at an odd address the byte there, sign-extended
            s << b << "if (" << e << " & 1u) " << v << " = (uint32_t)(int32_t)(int8_t)" << names.read8 << "("
              << e << ");\n";
            s << b << "else " << v << " = (uint32_t)(int32_t)(int16_t)" << names.read16 << "(" << e << ");\n";
            break;
    }
}

// The store hands the bus the address as computed, as the interpreter does:
// memories with a 16- or 32-bit bus ignore the low bits, while the 8-bit save
// memory takes the byte lane they select. The trace records the aligned
// address.
void emit_store_access(std::ostringstream& s, const char* b, const Instr& in, const std::string& e,
                       const std::string& x, const CodegenNames& names) {
    const char* trace = names.trace_write;
    switch (in.op) {
        case IrOp::STR:
            s << b << trace << hex(in.pc) << ", " << e << " & ~3u, " << x << ", 4u);\n";
            s << b << names.write32 << "(" << e << ", " << x << ");\n";
            break;
        case IrOp::STRB:
            s << b << trace << hex(in.pc) << ", " << e << ", (uint32_t)(" << x << " & 0xFFu), 1u);\n";
            s << b << names.write8 << "(" << e << ", (uint8_t)(" << x << " & 0xFFu));\n";
            break;
        default:  // STRH
            s << b << trace << hex(in.pc) << ", " << e << " & ~1u, (uint32_t)(" << x << " & 0xFFFFu), 2u);\n";
            s << b << names.write16 << "(" << e << ", (uint16_t)(" << x << " & 0xFFFFu));\n";
            break;
    }
}

}  // namespace

bool emit_memory(std::ostringstream& s, const Instr& in, const CodegenCtx& ctx, const char* b) {
    if (in.op < IrOp::LDR || in.op > IrOp::LDRSH) return false;
    const CodegenNames& names = names_of(ctx);
    const std::string base = local_name("_base", in);
    const std::string off = local_name("_off", in);
    const std::string ea = local_name("_ea", in);
    const std::string post = local_name("_post", in);
    const std::string cyc = cyc_var_for(in);
    const char* sign = in.mem_up ? " + " : " - ";

    // The Thumb PC-relative load uses the word-aligned address + 4.
    s << b << "uint32_t " << base << " = " << read_reg_expr(in.mem_rn, in)
      << ((in.thumb && in.mem_rn == 15) ? " & ~3u" : "") << ";\n";
    s << b << "uint32_t " << off << ";\n";
    if (in.mem_offset_is_reg) {
        const std::string m = local_name("_morm", in);
        s << b << "uint32_t " << m << " = " << read_reg_expr(in.mem_rm, in) << ";\n";
        emit_offset_shift(s, b, in, off, m, names);
        // LSR #32 gives 0 whatever the register holds.
        if (in.mem_shift_type == kShiftLsr && in.mem_shift_amount == 0) s << b << "(void)" << m << ";\n";
    } else {
        s << b << off << " = " << hex(in.mem_imm_offset) << ";\n";
    }
    s << b << "uint32_t " << ea << " = " << base;
    if (in.mem_pre) s << sign << off;
    s << ";\n";
    s << b << "uint32_t " << post << " = " << base << sign << off << ";\n";
    // Only a post-indexed form writes the post address back.
    if (in.mem_pre) s << b << "(void)" << post << ";\n";
    const u32 size = access_size(in.op);
    s << b << cyc << " += runtime_mem_cycles(" << ea << ", " << dec(size) << "u, 0u);\n";

    const bool writeback = in.mem_writeback || !in.mem_pre;
    const std::string& wb = in.mem_pre ? ea : post;
    if (is_load(in.op)) {
        const std::string v = local_name("_v", in);
        s << b << "uint32_t " << v << ";\n";
        emit_load_access(s, b, in.op, ea, v, names);
        // Skipped when the base is also the destination: the loaded value wins.
        if (writeback) {
            s << b << "if (" << dec(in.mem_rn) << "u != " << dec(in.rd) << "u) g_cpu.R[" << dec(in.mem_rn)
              << "] = " << wb << ";\n";
        }
        if (in.rd != 15) {
            s << b << "g_cpu.R[" << dec(in.rd) << "] = " << v << ";\n";
        } else {
            // The instruction set does not change.
            const char* mask = pc_write_mask(in);
            s << b << "g_cpu.R[15] = " << v << mask << ";\n";
            s << b << "runtime_tick(" << cyc << ");\n";
            s << b << "HALVEX_TAIL_DISPATCH(" << v << mask << ");\n";
        }
        return true;
    }
    // The stored value is read before the write-back, so a store of its own
    // base stores the old base. R15 stores its address + 12.
    const std::string x =
        in.rd == 15 ? std::string(hex(in.pc + 12).text) : "g_cpu.R[" + std::to_string(in.rd) + "]";
    emit_store_access(s, b, in, ea, x, names);
    if (writeback) s << b << "g_cpu.R[" << dec(in.mem_rn) << "] = " << wb << ";\n";
    return true;
}

}  // namespace armv4t::codegen
