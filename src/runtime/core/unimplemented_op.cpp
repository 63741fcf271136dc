// Where translated code meets an operation it does not run itself: an
// undefined instruction, which takes the guest's Undefined exception as the
// processor does, and the forms the code generator has no lowering for, a
// gap in the translation (not a dispatch miss, so nothing can heal it) that
// stops the session.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/core/bank_switch.h"
#include "runtime/core/fatal_stop.h"
#include "runtime/core/undefined_instruction.h"

namespace {

constexpr uint32_t kUndefinedVector = 0x04;

// R14_und holds the instruction after the undefined one and SPSR_und the
// status; the vector fetch refills the pipeline. The routine that called
// returns at once, as after a software interrupt: the handler's return
// (movs pc, lr) is dispatched like any other.
void take_undefined(uint32_t pc) {
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    halvex::runtime::note_undefined_instruction(pc, thumb, nullptr);
    halvex::runtime::enter_exception_mode(ARM_MODE_UND, pc + (thumb ? 2u : 4u));
    g_cpu.R[15] = kUndefinedVector;
    runtime_tick(3);
    runtime_dispatch(kUndefinedVector);
}

}  // namespace

extern "C" {

void runtime_unimplemented_op(const char* what, uint32_t pc) {
    if (what != nullptr && std::strcmp(what, "undefined") == 0) {
        take_undefined(pc);
        return;
    }
    std::fprintf(stderr,
                 "runtime_arm: unimplemented op %s at pc=0x%08X (a CODEGEN gap, not a dispatch miss — NOT "
                 "self-healed). Add the lowering in src/armv4t/arm_codegen.\n",
                 what ? what : "(null)", pc);
    runtime_trace_dump_recent(96);
    halvex::runtime::fatal_stop();
}

}  // extern "C"
