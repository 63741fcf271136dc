// ldm and stm in all four addressing modes with write-back, the S bit and
// R15 in the list; Thumb PUSH, POP, LDMIA and STMIA arrive as the same
// operations. Registers always go to ascending addresses, the lowest-numbered
// register at the lowest; the first access is non-sequential, the rest
// sequential.

#include <bit>

#include "armv4t/arm_codegen/emit_common.h"

namespace armv4t::codegen {
namespace {

struct BlockNames {
    std::string base, addr, final_base, pc_value, cyc;
    const CodegenNames& calls;
};

// The value a block store writes for R15: ARM the address + 12; Thumb the
// word-aligned address + 4, plus 4.
u32 stored_pc(const Instr& in) {
    return in.thumb ? ((in.pc + 4) & ~2u) + 4 : in.pc + 12;
}

// A loaded R15: a load never changes the instruction set, so Thumb drops bit
// 0 and ARM bits 1..0. In an exception mode with the S bit the load is an
// exception return: it ticks, restores the status register from the SPSR and
// leaves the routine; the runtime aligns the address for the restored
// instruction set.
void emit_pc_load(std::ostringstream& s, const char* b, const Instr& in, const BlockNames& n,
                  bool writeback) {
    const char* mask = pc_write_mask(in);
    s << b << "uint32_t " << n.pc_value << " = " << n.calls.read32 << "(" << n.addr << " & ~3u);\n";
    if (writeback) s << b << "g_cpu.R[" << dec(in.blk_rn) << "] = " << n.final_base << ";\n";
    if (in.blk_psr_user) {
        s << b << "if (" << kPrivilegedModeTest << ") { runtime_tick(" << n.cyc
          << "); runtime_exception_return(" << n.pc_value << " & ~1u); return; }\n";
    }
    s << b << "g_cpu.R[15] = " << n.pc_value << mask << ";\n";
}

void emit_store_word(std::ostringstream& s, const char* b, const Instr& in, const BlockNames& n,
                     const std::string& value) {
    s << b << n.calls.trace_write << hex(in.pc) << ", " << n.addr << " & ~3u, " << value << ", 4u);\n";
    s << b << n.calls.write32 << "(" << n.addr << " & ~3u, " << value << ");\n";
}

void emit_writeback(std::ostringstream& s, const char* b, const Instr& in, const BlockNames& n,
                    bool writeback) {
    if (writeback) s << b << "g_cpu.R[" << dec(in.blk_rn) << "] = " << n.final_base << ";\n";
}

// An empty list transfers one word, R15, and moves the base by 0x40 as if
// the list held all sixteen registers.
void emit_empty_list(std::ostringstream& s, const char* b, const Instr& in, const BlockNames& n) {
    const char* first = in.blk_up ? (in.blk_pre ? " + 4u" : "") : (in.blk_pre ? " - 0x40u" : " - 0x3Cu");
    s << b << "uint32_t " << n.addr << " = " << n.base << first << ";\n";
    s << b << "uint32_t " << n.final_base << " = " << n.base << (in.blk_up ? " + 0x40u" : " - 0x40u")
      << ";\n";
    if (!in.blk_writeback) s << b << "(void)" << n.final_base << ";\n";
    s << b << n.cyc << " += runtime_mem_cycles(" << n.addr << " & ~3u, 4u, 0u);\n";
    if (in.blk_load) {
        emit_pc_load(s, b, in, n, in.blk_writeback);
        s << b << "runtime_tick(" << n.cyc << ");\n";
        s << b << "HALVEX_TAIL_DISPATCH(g_cpu.R[15]);\n";
        return;
    }
    emit_store_word(s, b, in, n, hex(stored_pc(in)).text);
    emit_writeback(s, b, in, n, in.blk_writeback);
}

}  // namespace

void emit_block_transfer(std::ostringstream& s, const Instr& in, const CodegenCtx& ctx, const char* b) {
    const BlockNames n{local_name("_b", in),  local_name("_a", in), local_name("_fb", in),
                       local_name("_pc", in), cyc_var_for(in),      names_of(ctx)};
    const unsigned rn = dec(in.blk_rn);
    s << b << "uint32_t " << n.base << " = g_cpu.R[" << rn << "];\n";
    if (in.blk_list == 0) {
        emit_empty_list(s, b, in, n);
        return;
    }

    const u32 count = static_cast<u32>(std::popcount(in.blk_list));
    const bool has_pc = (in.blk_list & 0x8000) != 0;
    const bool has_base = (in.blk_list >> in.blk_rn) & 1;
    // A load that includes its base leaves the loaded value in it.
    const bool writeback = in.blk_writeback && !(in.blk_load && has_base);
    const bool user_bank = in.blk_psr_user && !(in.blk_load && has_pc);

    s << b << "uint32_t " << n.addr << " = " << n.base;
    if (in.blk_up) {
        if (in.blk_pre) s << " + 4u";
    } else {
        const u32 down = in.blk_pre ? 4 * count : 4 * (count - 1);
        s << " - " << dec(down) << "u";
    }
    s << ";\n";
    s << b << "uint32_t " << n.final_base << " = " << n.base << (in.blk_up ? " + " : " - ") << dec(4 * count)
      << "u;\n";
    if (!writeback) s << b << "(void)" << n.final_base << ";\n";

    bool first = true;
    for (u32 j = 0; j < 16; ++j) {
        if (!((in.blk_list >> j) & 1)) continue;
        s << b << n.cyc << " += runtime_mem_cycles(" << n.addr << " & ~3u, 4u, " << (first ? "0u" : "1u")
          << ");\n";
        if (in.blk_load) {
            if (j == 15) {
                emit_pc_load(s, b, in, n, writeback);
            } else if (user_bank) {
                s << b << "runtime_write_user_reg(" << j << "u, " << n.calls.read32 << "(" << n.addr
                  << " & ~3u));\n";
            } else {
                s << b << "g_cpu.R[" << j << "] = " << n.calls.read32 << "(" << n.addr << " & ~3u);\n";
            }
        } else {
            // A base that is not the first register stored stores its
            // written-back value.
            const bool lower_listed = (in.blk_list & ((1u << j) - 1)) != 0;
            std::string value;
            if (j == 15) {
                value = hex(stored_pc(in)).text;
            } else if (in.blk_writeback && j == in.blk_rn && lower_listed) {
                value = n.final_base;
            } else if (in.blk_psr_user) {
                value = "runtime_read_user_reg(" + std::to_string(j) + "u)";
            } else {
                value = "g_cpu.R[" + std::to_string(j) + "]";
            }
            emit_store_word(s, b, in, n, value);
        }
        s << b << n.addr << " += 4u;\n";
        first = false;
    }

    if (in.blk_load && has_pc) {
        s << b << "runtime_tick(" << n.cyc << ");\n";
        if (in.blk_rn == 13) s << b << "if (runtime_call_should_return(g_cpu.R[15])) return;\n";
        s << b << "HALVEX_TAIL_DISPATCH(g_cpu.R[15]);\n";
        return;
    }
    emit_writeback(s, b, in, n, writeback);
}

}  // namespace armv4t::codegen
