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
};

}  // namespace armv4t
