/*
 * Stores the load values straight into the globals that the core headers expose, then calls a
 * reset function for state kept behind other modules. Dispatch tables, symbols and the event ring
 * keep their contents.
 */
#include "runtime/lifecycle/core_state.h"

#include <cstring>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/active/device_timing.h"
#include "runtime/active/hang_watchdog.h"
#include "runtime/bridge/reset.h"
#include "runtime/core/call_stack_state.h"
#include "runtime/diag/reset.h"

namespace halvex::runtime {

void reset_core_state() {
    // This leaves CPSR at 0 too, without a processor mode, so the start registers have to be set
    // afterwards, as attach does for kPowerOn.
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_runtime_fn_entry_hook = nullptr;
    g_runtime_resume_pc = 0;
    g_runtime_thumb_alu_imm_override = nullptr;

    // Depth 0 alone empties the stack; its old entries are not erased.
    g_call_return_depth = 0;
    g_call_return_floor = 0;
    g_runtime_dispatch_nesting = 0;
    g_runtime_nesting_unwinds = 0;
    g_runtime_force_interp_hook = nullptr;
    g_runtime_ram_dispatch_hook = nullptr;
    g_runtime_overlay_dispatch_hook = nullptr;
    g_runtime_force_interp_step_active = 0;

    g_irq_nest_depth = 0;
    g_irq_iret_depth = 0;
    g_runtime_irq_entries = 0;
    g_runtime_irq_max_depth = 0;
    g_bios_hle_hook = nullptr;

    reset_timing_state();
    reset_miss_handler();
    reset_interpreter_decode_cache();
    reset_abort_switches();
    reset_interrupt_logs();
    reset_hang_watchdog();
}

}  // namespace halvex::runtime
