#pragma once
// What the interpreter fallback and the diagnostics need of the active guest
// machine. The code that holds the active bus and picture processor installs
// this view of them (over gba::GbaBus and gba::GbaPpu) whenever either is
// set. Without a view there is no active machine.

#include <cstdint>

#include "armv4t/cpu_state.h"

namespace halvex::runtime {

struct MachineView {
    // The active bus as the interpreter's memory (null when none): the bus
    // object's own accesses, without the runtime entry points' device
    // catch-up, resync, disturbance count or read trace.
    armv4t::Bus* (*bus)() = nullptr;
    // Tells the bus where the CPU is: pc = g_cpu.R[15], the pc-in-BIOS flag
    // (pc at most 0x3FFF) and the Thumb flag (cpsr bit 5).
    void (*sync_cpu_view)() = nullptr;
    // With the CPU halted and R[15] in the BIOS, refreshes the bus's BIOS
    // open-bus latch with the word the CPU would have prefetched there.
    void (*refresh_halted_bios_latch)() = nullptr;
    // The active picture processor's completed frames and current line;
    // false when none is active.
    bool (*ppu_position)(std::uint64_t* frames, std::uint32_t* vcount) = nullptr;
};

void set_machine_view(const MachineView& view);

// The view's parts; each does nothing (or answers "none") when unset.
armv4t::Bus* active_machine_bus();
void sync_machine_cpu_view();
void refresh_halted_bios_latch();
bool active_ppu_position(std::uint64_t* frames, std::uint32_t* vcount);

}  // namespace halvex::runtime
