#ifndef HALVEX_RUNTIME_TIMING_H
#define HALVEX_RUNTIME_TIMING_H
/* Guest clock, device timing and yielding: the entry points translated code
 * calls around every instruction. C and C++. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The guest clock in CPU cycles (16,777,216 per second). */
extern uint64_t g_runtime_cycles;
/* Vertical-blank starts since the process began. */
extern uint64_t g_runtime_vblank_starts;
/* Nonzero: the yield test is true at the instruction with this address. */
extern uint32_t g_runtime_break_pc;
/* 1 while the interrupt being taken woke a halted CPU. */
extern int32_t g_runtime_irq_from_halt;
/* Who is ticking, for the cycle probe: "gen", "bridge" or "finterp". */
extern const char* g_tick_ctx;

/* The guest has spent `cycles` cycles; may take a pending interrupt through
 * runtime_irq before it returns (R[15] holds the next instruction). */
void runtime_tick(uint32_t cycles);
/* True when the running routine must return at once; R[15] names the
 * instruction that has not run. */
bool runtime_should_yield(void);
/* Wait cycles of one guest access (width in bytes). */
uint32_t runtime_mem_cycles(uint32_t address, uint32_t width_bytes, uint32_t sequential);
/* base plus the multiplier's extra cycles for the Rs value. */
uint32_t runtime_mul_cycles(uint32_t rs_value, uint32_t is_signed, uint32_t base);

#ifdef __cplusplus
}
#endif

#endif
