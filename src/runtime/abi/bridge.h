#ifndef HALVEX_RUNTIME_BRIDGE_H
#define HALVEX_RUNTIME_BRIDGE_H
/* Interpreter fallback for guest code without a translated routine, forced
 * interpretation and the stop for untranslated instruction forms. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whole-program interpreter mode. */
extern int g_force_interp;

/* The miss handler: dispatch found no routine and no overlay for pc (as
 * given, bit 0 included). Returns what the bridge returns. */
uint32_t runtime_dispatch_miss(uint32_t pc);
uint32_t runtime_bridge_interpret(uint32_t pc, uint32_t thumb, uint32_t stop_pc, uint64_t max_insns);
/* One interpreted instruction (nothing when the yield test says so). */
void runtime_force_interp_step(void);
/* Interpreted instructions, at most max_insns, until the yield test holds
 * the next one, the interrupt handler being run returns, or a software
 * interrupt or an interrupt leaves the call-return stack changed; returns
 * how many ran. The same instructions, ticks and services as that many
 * calls of runtime_force_interp_step. */
uint64_t runtime_force_interp_run(uint64_t max_insns);
/* "undefined": the guest takes its Undefined exception and the calling
 * routine returns at once. Anything else never returns (a translation gap
 * stops the session). */
void runtime_unimplemented_op(const char* what, uint32_t pc);

#ifdef __cplusplus
}
#endif

#endif
