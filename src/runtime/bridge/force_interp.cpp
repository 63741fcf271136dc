// Whole-program interpreter mode: guest instructions in the interpreter, a
// batch per call, their memory accesses through the runtime's guest bus
// entry points, so device time and I/O behave as they do for translated
// code.

#include <cstdio>
#include <cstdlib>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/trace.h"
#include "runtime/bridge/fallback_loop.h"
#include "runtime/core/machine_view.h"

extern "C" {

int g_force_interp = 0;

uint64_t runtime_force_interp_run(uint64_t max_insns) {
    if (max_insns == 0 || halvex::runtime::active_machine_bus() == nullptr) return 0;
    halvex::runtime::FallbackRun run;
    run.cap = max_insns;
    run.tick_label = "finterp";
    halvex::runtime::run_fallback(run);
    // With the CPU halted in the BIOS the bus holds the word prefetched there.
    halvex::runtime::refresh_halted_bios_latch();
    return run.count;
}

void runtime_force_interp_step(void) {
    runtime_force_interp_run(1);
}

}  // extern "C"
