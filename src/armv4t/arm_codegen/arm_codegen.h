#pragma once
// C code generator: turns one decoded instruction into a block of C text that
// has the instruction's effect on the runtime's register file `g_cpu` through
// the runtime's C entry points, in the shape of the ahead-of-time translated
// routines (address store, yield check, condition, body, cycle charge, exits).
// Stateless: every function is a pure function of its arguments, so the
// overlay compile worker may call it from any thread.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/instr.h"

namespace armv4t {

// The names an instruction's operation calls for guest memory, wait cycles,
// store traces, conditions and flags, and the status register it reads and
// writes. The defaults are the runtime's entry points and g_cpu.cpsr, the
// text of every emit_instr; the translator's runs of instructions (see
// emit_body) pass forms of its own that keep the run's cycles and flags in
// locals.
struct CodegenNames {
    const char* read32 = "bus_read_u32";
    const char* read16 = "bus_read_u16";
    const char* read8 = "bus_read_u8";
    const char* write32 = "bus_write_u32";
    const char* write16 = "bus_write_u16";
    const char* write8 = "bus_write_u8";
    // The opening of a store's trace statement; the arguments follow, then
    // ");".
    const char* trace_write = "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, ";
    const char* cond_passes = "arm_cond_passes";
    const char* carry = "cpsr_c()";
    const char* cpsr = "g_cpu.cpsr";
    const char* set_nz = "arm_set_nz";
    const char* set_nzc_logic = "arm_set_nzc_logic";
    const char* set_nzcv_add = "arm_set_nzcv_add";
    const char* set_nzcv_adc = "arm_set_nzcv_adc";
    const char* set_nzcv_sub = "arm_set_nzcv_sub";
    const char* set_nzcv_sbc = "arm_set_nzcv_sbc";
};

// Per-function context, filled by the translator; read-only here.
struct CodegenCtx {
    // (guest address << 1) | thumb -> C identifier of the routine entered
    // there. Branches to a listed target call the routine by name.
    const std::unordered_map<u64, std::string>* func_names = nullptr;
    u32 func_start = 0;  // address of the function's first instruction
    u32 func_end = 0;    // address just past its last instruction
    bool thumb = false;
    // For the instruction being emitted: a BX here may be a return.
    bool bx_may_return = false;
    // Addresses of backward branches that get an idle-loop probe.
    const std::unordered_set<u32>* idle_backedges = nullptr;
    // Data-processing instructions whose immediate is read at run time.
    const std::unordered_set<u32>* alu_imm_override_pcs = nullptr;
    // The names the operations call; null: the defaults.
    const CodegenNames* names = nullptr;
};

struct BlockCode {
    std::string text;
    bool has_unimplemented = false;  // some instruction got the unimplemented-operation stub
    u64 instr_count = 0;
};

class ArmCodegen {
public:
    // The complete text of one instruction; every line ends in a newline.
    // `out` (may be null) becomes true only when the text holds the
    // unimplemented-operation stub.
    static std::string emit_instr(const Instr& instr, const CodegenCtx& ctx, bool* out);

    // emit_instr for each instruction in order, texts concatenated.
    static BlockCode emit_block(const std::vector<Instr>& instrs, const CodegenCtx& ctx);

    // The instruction's operation without the frame: its cycle variable
    // (cyc_var) set to what the instruction costs, the condition test and
    // the operation, but no store of R15, yield test, trace test or tick.
    // Only for instructions that run_inline accepts; the caller charges the
    // cycle variable and keeps R15 as the runtime expects it.
    static std::string emit_body(const Instr& instr, const CodegenCtx& ctx);

    // True when the instruction's text stays in the routine and calls
    // nothing out of line but guest memory, wait and multiplier cycles and
    // the store trace: no transfer, no status-register transfer, no write of
    // R15, no user-bank access, no stub. A run of such instructions can
    // charge its cycles together.
    static bool runs_inline(const Instr& instr);

    // The name of the instruction's cycle variable.
    static std::string cyc_var(const Instr& instr);
};

}  // namespace armv4t
