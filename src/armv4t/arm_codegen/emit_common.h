#pragma once
// Pieces shared by the code generator's per-class emitters: number formats,
// local names, the register read expression and the emitters' entry points.

#include <sstream>
#include <string>

#include "armv4t/arm_codegen/arm_codegen.h"
#include "armv4t/instr.h"

namespace armv4t::codegen {

// "0x%08Xu": guest addresses and 32-bit constants.
struct Hex {
    char text[12];
};
Hex hex(u32 value);
inline std::ostream& operator<<(std::ostream& out, const Hex& h) {
    return out << h.text;
}

// A register number, mask or count streamed in decimal (never as a char).
inline unsigned dec(u32 value) {
    return value;
}

// A local of the instruction: tag + "_%08X" of its address.
std::string local_name(const char* tag, const Instr& instr);

// The cycle variable of the instruction at `pc`, "_cyc_%08X".
std::string cyc_var_at(u32 pc);
inline std::string cyc_var_for(const Instr& instr) {
    return cyc_var_at(instr.pc);
}

// A register read as an operand: "g_cpu.R[n]", or for R15 the constant of
// the instruction's address + 8 (ARM) or + 4 (Thumb), unaligned.
std::string read_reg_expr(u8 reg, const Instr& instr);

// Mask that a write of R15 applies: Thumb drops bit 0, ARM bits 1..0.
inline const char* pc_write_mask(const Instr& instr) {
    return instr.thumb ? " & ~1u" : " & ~3u";
}

// True outside User and System mode, as C text.
inline constexpr const char* kPrivilegedModeTest =
    "((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)";

// Address of the following instruction.
inline u32 next_pc(const Instr& instr) {
    return instr.pc + (instr.thumb ? 2u : 4u);
}

// The names of the context, or the defaults.
const CodegenNames& names_of(const CodegenCtx& ctx);

// Per-class emitters, called inside the instruction's frame after the cycle
// variable holds the base cost. A false result means "no lowering": the frame
// then appends the unimplemented-operation stub.
bool emit_data_processing(std::ostringstream& out, const Instr& instr, const CodegenCtx& ctx,
                          const char* indent);
bool emit_memory(std::ostringstream& out, const Instr& instr, const CodegenCtx& ctx, const char* indent);
bool emit_multiply(std::ostringstream& out, const Instr& instr, const CodegenCtx& ctx, const char* indent);
void emit_block_transfer(std::ostringstream& out, const Instr& instr, const CodegenCtx& ctx,
                         const char* indent);

// Operations emitted in place by the frame (emit_branch.cpp,
// emit_psr_swap.cpp).
std::string emit_direct_branch(u32 target, u32 pc, bool link, u32 return_addr, bool thumb,
                               const CodegenCtx& ctx, const char* indent);
void emit_branch_exchange(std::ostringstream& out, const Instr& instr, const CodegenCtx& ctx,
                          const char* indent);
void emit_long_branch_half(std::ostringstream& out, const Instr& instr, const char* indent);
void emit_software_interrupt(std::ostringstream& out, const Instr& instr, const char* indent);
void emit_psr_transfer(std::ostringstream& out, const Instr& instr, const char* indent);
void emit_swap(std::ostringstream& out, const Instr& instr, const char* indent);

}  // namespace armv4t::codegen
