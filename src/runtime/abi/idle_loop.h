#ifndef HALVEX_RUNTIME_IDLE_LOOP_H
#define HALVEX_RUNTIME_IDLE_LOOP_H
/* Idle-loop elision: translated code reports a marked backward branch. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Skips made under the VCOUNT spin rule (frame progress of a VCOUNT spin). */
extern uint64_t g_vcount_spin_progress;

void runtime_idle_backedge(uint32_t target_pc);

#ifdef __cplusplus
}
#endif

#endif
