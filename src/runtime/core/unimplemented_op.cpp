// The stop for instruction forms the code generator has no lowering for:
// a gap in the translation, not a dispatch miss, so nothing can heal it.

#include <cstdio>
#include <cstdlib>

#include "runtime/abi/bridge.h"
#include "runtime/abi/trace.h"
#include "runtime/core/fatal_stop.h"

extern "C" {

void runtime_unimplemented_op(const char* what, uint32_t pc) {
    std::fprintf(stderr,
                 "runtime_arm: unimplemented op %s at pc=0x%08X (a CODEGEN gap, not a dispatch miss — NOT "
                 "self-healed). Add the lowering in src/armv4t/arm_codegen.\n",
                 what ? what : "(null)", pc);
    runtime_trace_dump_recent(96);
    halvex::runtime::fatal_stop();
}

}  // extern "C"
