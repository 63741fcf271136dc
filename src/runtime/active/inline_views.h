#pragma once
// Keeping the inline fast paths' views (runtime/abi/inline_state.h) in step
// with what they are derived from.

namespace gba {
class GbaBus;
}  // namespace gba

namespace halvex::runtime {

// Points the machine views at `bus` (null: none active). Called whenever the
// active bus changes.
void inline_state_set_bus(gba::GbaBus* bus);
// Recomputes tick_detour from the active machine, the host-service hook and
// the cycle probe (device_timing.cpp).
void refresh_tick_detour();

}  // namespace halvex::runtime
