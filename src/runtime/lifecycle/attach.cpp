#include "runtime/lifecycle/attach.h"

#include <algorithm>
#include <cstring>

#include "machine/bus/gba_bus.h"
#include "machine/io/cpu_clock.h"
#include "machine/system/device_events.h"
#include "machine/system/gba_machine.h"
#include "machine/system/post_boot.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/active/active_machine.h"
#include "runtime/active/boot_skip.h"
#include "runtime/active/device_timing.h"
#include "runtime/active/inline_views.h"
#include "runtime/diag/self_heal.h"

namespace halvex::runtime {

namespace {

gba::GbaMachine* s_attached = nullptr;

// What the machine's I/O diagnostics read: the guest clock and R[15].
constexpr gba::CpuClockHooks kRuntimeClock{nullptr, [](void*) -> std::uint64_t { return g_runtime_cycles; },
                                           [](void*) -> std::uint32_t { return g_cpu.R[15]; }};

void power_on_registers() {
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpsr = ARM_MODE_SVC | CPSR_I_BIT | CPSR_F_BIT;
    g_cpu.R[13] = 0x03007FE0;
    g_cpu.r13_bank[0] = 0x03007F00;
    g_cpu.r13_bank[runtime_bank_index(ARM_MODE_IRQ)] = 0x03007FA0;
    g_cpu.r13_bank[runtime_bank_index(ARM_MODE_SVC)] = 0x03007FE0;
}

}  // namespace

void attach(gba::GbaMachine& machine, const AttachOptions& options) {
    s_attached = &machine;
    set_active_bus(&machine.bus());
    set_active_ppu(&machine.ppu());
    runtime_init(&machine.bus());
    runtime_trace_reset();
    self_heal_reset();
    gba::set_cpu_clock_hooks(kRuntimeClock);
    gba::bios_hle_set_mode(options.bios_mode);
    g_force_interp = options.force_interpretation ? 1 : 0;
    switch (options.start) {
        case CpuStart::kPowerOn:
            power_on_registers();
            break;
        case CpuStart::kAfterBios:
            power_on_registers();
            gba::bios_hle_boot_skip(gba::kCartridgeEntry);
            break;
        case CpuStart::kUnchanged:
            break;
    }
}

void detach() {
    set_active_bus(nullptr);
    set_active_ppu(nullptr);
    runtime_shutdown();
    gba::set_cpu_clock_hooks(gba::CpuClockHooks{});
    gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
    g_force_interp = 0;
    s_attached = nullptr;
}

gba::GbaMachine* attached_machine() {
    return s_attached;
}

GuestStep guest_step(std::uint32_t forced_batch) {
    GuestStep step;
    const gba::GbaBus* bus = active_bus();
    if (bus == nullptr) return step;
    // The session may have changed the machine, the registers or the hooks
    // since the last step: the runtime looks again before the guest runs (a
    // dispatch asks for that itself).
    if (bus->io.halted) {
        refresh_attention();
        step.halted = true;
        std::uint32_t budget = kGuestStepHaltBudget;
        for (;;) {
            const gba::GbaPpu* ppu = active_ppu();
            const std::uint32_t next = ppu != nullptr ? next_device_event(*bus, *ppu) : budget;
            const std::uint32_t n = std::min(next, budget);
            runtime_tick(n);
            step.idle_cycles += n;
            // A hook run by the devices may have changed the active machine.
            bus = active_bus();
            if (bus == nullptr || !bus->io.halted || n == budget) return step;
            budget -= n;
        }
    }
    if (g_force_interp) {
        refresh_attention();
        step.interpreted = runtime_force_interp_run(forced_batch);
    } else {
        runtime_dispatch(g_cpu.R[15]);
    }
    runtime_call_stack_restore(nullptr, 0);
    // Between steps the devices stand where the processor does, for whoever
    // looks at them (the session's reports, the debug server, a state).
    runtime_mmio_catch_up();
    return step;
}

}  // namespace halvex::runtime
