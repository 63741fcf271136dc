/*
 * Holds the pointers to the active bus and picture processor and gives the runtime core a table of
 * functions that reach them. Each setter stores its pointer, recomputes the attention word and
 * installs the table again. The table's functions read the pointers when called, so the setters
 * may run in either order.
 */
#include "runtime/active/active_machine.h"

#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/inline_state.h"
#include "runtime/abi/trace.h"
#include "runtime/active/inline_views.h"
#include "runtime/core/machine_view.h"
#include "runtime/diag/pc_sampler.h"

namespace halvex {

gba::GbaBus* g_active_bus = nullptr;
gba::GbaPpu* g_active_ppu = nullptr;

namespace {

constexpr std::uint32_t kBiosLast = 0x3FFF;

armv4t::Bus* view_bus() {
    return g_active_bus;
}

void view_refresh_halted_bios_latch() {
    gba::GbaBus* bus = g_active_bus;
    // The latch is refilled only while the CPU is halted with R[15] at 0x3FFF or below; at 0x4000
    // it keeps its old value.
    if (bus && bus->io.halted && g_cpu.R[15] <= kBiosLast)
        bus->bios_latch = bus->prefetch_word(g_cpu.R[15], (g_cpu.cpsr & CPSR_T_BIT) != 0);
}

// Also read by the sampler's reports from its own thread while the game
// thread advances the picture processor: aligned loads that see either the
// old or the new value, which is all a report needs. The sanitizer is told so.
__attribute__((no_sanitize("thread"))) bool view_ppu_position(std::uint64_t* frames, std::uint32_t* vcount) {
    // Loaded once, so the null test and both reads use the same object even if the setter runs
    // meanwhile.
    const gba::GbaPpu* ppu = __atomic_load_n(&g_active_ppu, __ATOMIC_RELAXED);
    if (!ppu) return false;
    *frames = __atomic_load_n(&ppu->frame_count, __ATOMIC_RELAXED);
    *vcount = __atomic_load_n(&ppu->vcount, __ATOMIC_RELAXED);
    return true;
}

void install_view() {
    runtime::MachineView view;
    view.bus = view_bus;
    view.sync_cpu_view = sync_bios_access;
    view.refresh_halted_bios_latch = view_refresh_halted_bios_latch;
    view.ppu_position = view_ppu_position;
    runtime::set_machine_view(view);
}

}  // namespace

void set_active_bus(gba::GbaBus* bus) {
    g_active_bus = bus;
    runtime::inline_state_set_bus(bus);
    // Must follow the store: the tick detour bit stays set while either pointer is null.
    runtime::refresh_attention();
    install_view();
    sampler_start_from_env();
}

void set_active_ppu(gba::GbaPpu* ppu) {
    g_active_ppu = ppu;
    runtime::refresh_attention();
    install_view();
}

gba::GbaBus* active_bus() {
    return g_active_bus;
}

gba::GbaPpu* active_ppu() {
    return g_active_ppu;
}

void sync_bios_access() {
    gba::GbaBus* bus = g_active_bus;
    if (!bus) return;
    bus->pc = g_cpu.R[15];
    bus->pc_in_bios = g_cpu.R[15] <= kBiosLast;
    bus->thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
}

void trace_unmapped_read(std::uint32_t addr, std::uint32_t value, std::uint32_t width_bytes) {
    // A read at 0x0E000000 is recorded, one at 0x0DFFFFFF is not; the width becomes the event's
    // aux value.
    if (g_runtime_trace_enabled && should_trace_unmapped_read(addr))
        runtime_trace_event(RUNTIME_TRACE_MEM_READ, g_cpu.R[15], addr, value, width_bytes);
}

}  // namespace halvex
