// Whole-program interpreter mode: one guest instruction per call, its memory
// accesses through the runtime's guest bus entry points, so device time and
// I/O behave as they do for translated code.

#include <cstdio>
#include <cstdlib>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/trace.h"
#include "runtime/bridge/entry_point_bus.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/bridge/interp_step.h"
#include "runtime/core/fatal_stop.h"
#include "runtime/core/machine_view.h"

extern "C" {

int g_force_interp = 0;

void runtime_force_interp_step(void) {
    armv4t::Bus* const bus = halvex::runtime::active_machine_bus();
    if (bus == nullptr || halvex::runtime::interpreter_should_yield()) return;
    armv4t::CPUState s = halvex::interp_state_of(g_cpu);
    halvex::runtime::sync_machine_cpu_view();
    if (g_runtime_insn_trace) runtime_insn_fp();

    halvex::runtime::EntryPointBus exec_bus(bus);
    const halvex::runtime::InterpStep st = halvex::runtime::interpret_one(s, *bus, exec_bus);
    if (st.result == armv4t::StepResult::Undefined || st.result == armv4t::StepResult::NotImplemented) {
        halvex::store_interp_into_arm_cpu(s, g_cpu);
        std::fprintf(
            stderr,
            "runtime_arm: FORCE-INTERP hit interpreter %s at pc=0x%08X. The reference interpreter cannot "
            "execute this op; add its lowering in src/armv4t/interpreter.\n",
            st.result == armv4t::StepResult::Undefined ? "Undefined" : "NotImplemented", st.pc);
        runtime_trace_dump_recent(96);
        halvex::runtime::fatal_stop();
    }
    halvex::runtime::complete_step(s, st, "finterp");
    halvex::runtime::sync_machine_cpu_view();
    halvex::runtime::refresh_halted_bios_latch();
}

}  // extern "C"
