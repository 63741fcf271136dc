#pragma once
// One-line text of a decoded instruction, as written into comments of
// generated code and by the tools.

#include <string>

#include "armv4t/instr.h"

namespace armv4t {

// "eq" .. "le" for 0..13, "" for always, "nv" for 15, "??" otherwise.
const char* cond_text(Cond cond);

// The operation's text ("UND", "and", ... "msr"); "?" above the enumeration.
const char* ir_op_name(IrOp op);

// The instruction's text without a line end, for example
// "00000100 A addne r0,r1,r2,lsl #2".
std::string format_ir(const Instr& in);

}  // namespace armv4t
