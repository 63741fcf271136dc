#ifndef HALVEX_RUNTIME_OVERLAY_RUNTIME_ARM_H
#define HALVEX_RUNTIME_OVERLAY_RUNTIME_ARM_H
/* Everything a translated routine or a generated overlay routine uses: the
 * register file, the runtime's C entry points (in C, the per-instruction ones
 * through their inline fast paths: runtime/inline_entry_points.h), the TAIL
 * transfer forms and the small helpers the code generator's text expects.
 * C and C++. */

#include <stdbool.h>
#include <stdint.h>

#include "arm_cpu_state.h"
#include "bridge.h"
#include "bus_access.h"
#include "dispatch.h"
#include "exceptions.h"
#include "flags.h"
#include "idle_loop.h"
#include "inline_entry_points.h"
#include "mod_hooks.h"
#include "timing.h"
#include "trace.h"

/* The C flag as 0 or 1. */
static inline uint32_t cpsr_c(void) {
    return (g_cpu.cpsr >> 29) & 1u;
}

static inline int runtime_trace_enabled(void) {
    return g_runtime_trace_enabled;
}

/* The immediate operand of the Thumb ALU instruction at pc: unchanged unless
 * an override is installed. */
static inline uint32_t runtime_thumb_alu_immediate(uint32_t pc, uint32_t imm) {
    return g_runtime_thumb_alu_imm_override ? g_runtime_thumb_alu_imm_override(pc, imm) : imm;
}

/* A nested call of a known routine; R[15] already holds its entry. At the
 * host nesting limit the call is skipped and R[15] keeps the target, so the
 * caller's return check unwinds to the session loop. */
#define HALVEX_CALL(routine)           \
    do {                               \
        if (runtime_nesting_enter()) { \
            routine();                 \
            runtime_nesting_leave();   \
        }                              \
    } while (0)

/* TAIL forms: transfer, then leave the routine. */
#define HALVEX_TAIL_CALL(routine) \
    do {                          \
        HALVEX_CALL(routine);     \
        return;                   \
    } while (0)
#define HALVEX_TAIL_DISPATCH(pc) \
    do {                         \
        runtime_dispatch(pc);    \
        return;                  \
    } while (0)
#define HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(value) \
    do {                                          \
        runtime_dispatch_with_exchange(value);    \
        return;                                   \
    } while (0)
#define HALVEX_TAIL_SWI(comment) \
    do {                         \
        runtime_swi(comment);    \
        return;                  \
    } while (0)

#endif
