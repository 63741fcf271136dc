// The guest clock and the counters that device timing, idle-loop elision and
// the interrupt path keep, read by the trace ring, the logs, the hang
// watchdog and the sampler. Zero at load.

#include "runtime/abi/idle_loop.h"
#include "runtime/abi/timing.h"

extern "C" {
uint64_t g_runtime_cycles = 0;
uint64_t g_runtime_vblank_starts = 0;
uint32_t g_runtime_break_pc = 0;
int32_t g_runtime_irq_from_halt = 0;
const char* g_tick_ctx = "gen";
uint64_t g_vcount_spin_progress = 0;
}
