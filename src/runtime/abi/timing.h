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
/* The steps of runtime_tick after the cycles are counted (device flush at
 * the horizon, DMA charge, interrupt), for the inline tick of translated
 * code, which counts them itself; only with an active bus and picture
 * processor, outside shadow mode. */
void runtime_tick_after_count(void);
/* True when the running routine must return at once; R[15] names the
 * instruction that has not run. */
bool runtime_should_yield(void);
/* Wait cycles of one guest access (width in bytes). */
uint32_t runtime_mem_cycles(uint32_t address, uint32_t width_bytes, uint32_t sequential);
/* base plus the multiplier's extra cycles for the Rs value. */
uint32_t runtime_mul_cycles(uint32_t rs_value, uint32_t is_signed, uint32_t base);

/* Charges the DMA cycle debt and recalculates the event budget; nothing in
 * shadow mode or without an active bus and picture processor. */
void runtime_resync_horizon(void);
/* Hands the pending device cycles to the devices (outside shadow mode, with
 * an active machine). */
void runtime_mmio_catch_up(void);

/* Cycles the CPU has run that the devices have not yet been advanced by. */
extern uint64_t g_pending_cycles;
/* Cycles left until the nearest device event (at least 1 when set); the
 * pending cycles are handed over when it reaches 0. */
extern int64_t g_event_budget;
/* Device ticks, guest bus writes, I/O reads and the other reads that may see
 * a device: what idle-loop elision treats as a disturbance. */
extern uint64_t g_idle_disturb_epoch;
/* Shadow mode: while nonzero runtime_tick only adds to the shadow count; the
 * clock, the devices and interrupts stand still. */
extern int32_t g_runtime_shadow_tick;
extern uint64_t g_runtime_shadow_cycles;
/* State loads since start (the session bumps it). */
extern uint64_t g_runtime_state_epoch;
/* g_runtime_vblank_starts when the vertical-blank yield last fired. */
extern uint64_t g_runtime_yielded_vblank_start;
/* The frame-present hook asked to stop. */
extern bool g_frame_present_quit;

#ifdef __cplusplus
}
#endif

#endif
