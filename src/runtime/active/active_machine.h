#pragma once
// The one guest bus and the one picture processor the runtime core works on.
// The session driver sets both before the first guest instruction; the
// runtime never owns or frees them, so they must outlive all guest execution.

#include <cstdint>

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace halvex {

// Null until set; read by the timing, bus access and yield paths directly.
extern gba::GbaBus* g_active_bus;
extern gba::GbaPpu* g_active_ppu;

// Also installs the runtime's view of the active machine for the interpreter
// fallback and the diagnostics. Setting the bus starts the program-counter
// sampler when HALVEX_SAMPLE exists (once per process).
void set_active_bus(gba::GbaBus* bus);
void set_active_ppu(gba::GbaPpu* ppu);
gba::GbaBus* active_bus();
gba::GbaPpu* active_ppu();

// Tells the active bus where the CPU is: pc = R[15], pc-in-BIOS when pc is at
// most 0x3FFF, Thumb from cpsr bit 5 (the guest reads do the same inline).
void sync_bios_access();

// Reads above the cartridge space (save memory and beyond) are traced.
inline bool should_trace_unmapped_read(std::uint32_t addr) {
    return addr > 0x0DFFFFFFu;
}
// With tracing on, records event 8 for such a read.
void trace_unmapped_read(std::uint32_t addr, std::uint32_t value, std::uint32_t width_bytes);

}  // namespace halvex
