// MRS, MSR, SWP and SWPB. Their registers are read as stored: R15 there is
// the current instruction's own address, which the frame has put in R15.

#include "armv4t/arm_codegen/emit_common.h"

namespace armv4t::codegen {

void emit_psr_transfer(std::ostringstream& s, const Instr& in, const char* b) {
    if (in.op == IrOp::MRS) {
        s << b << "g_cpu.R[" << dec(in.rd) << "] = " << (in.psr_spsr ? "runtime_mrs_spsr" : "runtime_mrs_cpsr")
          << "();\n";
        return;
    }
    const std::string v = local_name("_msrv", in);
    s << b << "uint32_t " << v << ";\n";
    if (in.op2.is_reg) {
        s << b << v << " = g_cpu.R[" << dec(in.op2.rm) << "];\n";
    } else {
        s << b << v << " = " << hex(in.op2.imm) << ";\n";
    }
    s << b << (in.psr_spsr ? "runtime_msr_spsr" : "runtime_msr_cpsr") << "(" << v << ", " << dec(in.psr_mask)
      << "u);\n";
}

// The old value is read before the new one is written and the destination
// is written last, so rd may equal rm or rn. No wait cycles are added: the
// base count is all.
void emit_swap(std::ostringstream& s, const Instr& in, const char* b) {
    const std::string a = local_name("_a", in);
    const std::string o = local_name("_o", in);
    const unsigned rm = dec(in.rm);
    s << b << "uint32_t " << a << " = g_cpu.R[" << dec(in.rn) << "];\n";
    if (in.op == IrOp::SWP) {
        s << b << "uint32_t " << o << " = bus_read_u32(" << a << " & ~3u);\n";
        // An unaligned address rotates the loaded word.
        s << b << "{ uint32_t _rot = (" << a << " & 3u) * 8u; if (_rot) " << o << " = (" << o << " >> _rot) | ("
          << o << " << (32u - _rot)); }\n";
        s << b << "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << hex(in.pc)
          << ", " << a << " & ~3u, g_cpu.R[" << rm << "], 4u);\n";
        s << b << "bus_write_u32(" << a << " & ~3u, g_cpu.R[" << rm << "]);\n";
    } else {
        s << b << "uint8_t " << o << " = bus_read_u8(" << a << ");\n";
        s << b << "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << hex(in.pc)
          << ", " << a << ", (uint32_t)(g_cpu.R[" << rm << "] & 0xFFu), 1u);\n";
        s << b << "bus_write_u8(" << a << ", (uint8_t)(g_cpu.R[" << rm << "] & 0xFFu));\n";
    }
    s << b << "g_cpu.R[" << dec(in.rd) << "] = " << o << ";\n";
}

}  // namespace armv4t::codegen
