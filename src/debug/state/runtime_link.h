#pragma once
// The save-state container's only contact with the runtime core: the guest
// register file, the call-return stack and the device clock behind them.

#include <cstdint>

#include "debug/state/state_format.h"

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace halvex::debug::runtime_link {

// The call-return stack's capacity; a longer saved stack keeps its bottom.
inline constexpr std::uint32_t kCallStackCapacity = 1024;

// The register file as its 45 words, in the order of the "CPU0" image.
void read_cpu(std::uint32_t (&words)[state_format::kCpuWords]);
void write_cpu(const std::uint32_t (&words)[state_format::kCpuWords]);

std::uint32_t call_stack_depth();
const std::uint32_t* call_stack_entries();
// Keeps at most kCallStackCapacity entries.
void restore_call_stack(const std::uint32_t* entries, std::uint32_t count);

// Before a save of the runtime's active machine: the devices lag the CPU by
// the cycles gathered since their last update, and are brought up to it
// (short of the next device event, so nothing the guest could see happens).
// The saved devices and the saved CPU then describe the same instant.
void settle_devices(const gba::GbaBus* bus, const gba::GbaPpu* ppu);

// After a load into the runtime's active machine: the cycles the devices
// were owed, the DMA debt and the event horizon belonged to the replaced
// state; they are dropped and the horizon is taken from the loaded devices.
// The load also counts as a disturbance for idle-loop elision, whose
// recorded loop sites described the old memory.
void resync_after_load(gba::GbaBus* bus, const gba::GbaPpu* ppu);

}  // namespace halvex::debug::runtime_link
