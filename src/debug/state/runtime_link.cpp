/*
 * Copies the CPU registers and call stack between the runtime's globals and a saved state, and
 * keeps the device timing consistent around it. The timing calls act only when the given machine
 * is the active one, while the register and stack calls always reach the runtime's own.
 */
#include "debug/state/runtime_link.h"

#include <cstring>

#include "machine/bus/gba_bus.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/timing.h"
#include "runtime/active/active_machine.h"

namespace halvex::debug::runtime_link {

// The two memcpy calls below copy 45 * 4 = 180 bytes, so a changed struct size must stop the
// build.
static_assert(sizeof(ArmCpuState) == state_format::kCpuImageBytes, "the register file is 45 words");
static_assert(kCallStackCapacity == RUNTIME_CALL_STACK_CAPACITY);

namespace {

// Without the null test, a null bus would match while no machine is active.
bool is_active(const gba::GbaBus* bus, const gba::GbaPpu* ppu) {
    return bus != nullptr && bus == halvex::g_active_bus && ppu == halvex::g_active_ppu;
}

}  // namespace

void read_cpu(std::uint32_t (&words)[state_format::kCpuWords]) {
    std::memcpy(words, &g_cpu, sizeof words);
}

void write_cpu(const std::uint32_t (&words)[state_format::kCpuWords]) {
    std::memcpy(&g_cpu, words, sizeof words);
}

std::uint32_t call_stack_depth() {
    return runtime_call_stack_depth();
}

const std::uint32_t* call_stack_entries() {
    return runtime_call_stack_data();
}

void restore_call_stack(const std::uint32_t* entries, std::uint32_t count) {
    runtime_call_stack_restore(entries, count);
}

void settle_devices(const gba::GbaBus* bus, const gba::GbaPpu* ppu) {
    if (is_active(bus, ppu)) runtime_mmio_catch_up();
}

void resync_after_load(gba::GbaBus* bus, const gba::GbaPpu* ppu) {
    // The values reset below are the active machine's; loading into another one must not disturb
    // them.
    if (!is_active(bus, ppu)) return;
    g_pending_cycles = 0;
    bus->io.dma_cycle_debt = 0;
    ++g_idle_disturb_epoch;
    runtime_resync_horizon();
}

}  // namespace halvex::debug::runtime_link
