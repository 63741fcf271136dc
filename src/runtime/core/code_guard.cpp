// The failed guard of a translated work-RAM routine (runtime/abi/code_guard.h):
// work RAM no longer holds the code the routine was translated from, so the
// entry goes stale and the code there now runs in the interpreter bridge,
// through the miss handler as any untranslated address does (recorded for
// the self-heal reports, offered to the overlay translator).

#include "runtime/abi/code_guard.h"

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/core/dispatch_tables.h"

extern "C" {

uint64_t g_runtime_code_guard_trips = 0;

void runtime_code_changed(uint32_t pc, uint32_t thumb) {
    ++g_runtime_code_guard_trips;
    halvex::runtime::mark_static_entry_stale(pc, thumb != 0);
    g_cpu.R[15] = pc;
    g_cpu.cpsr = thumb != 0 ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
    runtime_dispatch_miss(pc);
}

}  // extern "C"
