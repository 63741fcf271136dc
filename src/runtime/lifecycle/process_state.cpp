/*
 * Returns the process to its load state in stages: environment and machine first, then the
 * attachment, then the runtime's globals, registrations and diagnostics. It covers the same core
 * globals as reset_core_state and adds what that one leaves alone, such as the dispatch tables,
 * symbol tables, overlay services and event ring. Whoever needs those afterwards has to install
 * them again.
 */
#include "runtime/lifecycle/process_state.h"

#include <cstring>

#include "machine/system/process_state.h"
#include "platform/env_catalogue.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/code_guard.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/symbols.h"
#include "runtime/abi/trace.h"
#include "runtime/active/active_machine.h"
#include "runtime/active/device_timing.h"
#include "runtime/active/hang_watchdog.h"
#include "runtime/bios_hle/bios_hle.h"
#include "runtime/bridge/reset.h"
#include "runtime/core/call_stack_state.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/fatal_stop.h"
#include "runtime/core/mod_registry.h"
#include "runtime/core/overlay_services.h"
#include "runtime/diag/reset.h"
#include "runtime/diag/self_heal.h"
#include "runtime/lifecycle/attach.h"

namespace halvex::runtime {

void reset_process_state() {
    // First: every reset below reads its switches afresh.
    platform::env_reset();
    gba::reset_machine_process_state();

    // Lets go of the machine before the globals are cleared, so whatever runtime_shutdown leaves
    // in them is overwritten below.
    detach();

    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_runtime_fn_entry_hook = nullptr;
    g_runtime_resume_pc = 0;
    g_runtime_thumb_alu_imm_override = nullptr;

    // Clears the stored entries as well as the depth, whereas reset_core_state resets only the
    // depth and floor.
    std::memset(g_call_return_stack, 0, sizeof g_call_return_stack);
    g_call_return_depth = 0;
    g_call_return_floor = 0;
    clear_dispatch_tables();
    g_runtime_code_guard_trips = 0;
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
    gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
    g_force_interp = 0;

    reset_timing_state();

    reset_mod_hooks();
    // A null table also sets its count to 0, so lookups find nothing and the caller's tables may
    // be freed.
    gba_symbol_register_cart(nullptr, 0);
    gba_symbol_register_bios(nullptr, 0);
    gba_data_symbol_register_cart(nullptr, 0);
    set_overlay_services(OverlayServices{});
    self_heal_reset();
    self_heal_set_program_identity(nullptr, nullptr, nullptr);
    reset_miss_handler();
    reset_interpreter_decode_cache();
    // Recomputes the trace switches from the environment, so it has to come after env_reset.
    runtime_trace_reset();
    // Needed besides the trace reset, which keeps the cached abort switches.
    reset_abort_switches();
    reset_interrupt_logs();
    reset_hang_watchdog();
    set_fatal_stop_hook(nullptr, nullptr);
}

}  // namespace halvex::runtime
