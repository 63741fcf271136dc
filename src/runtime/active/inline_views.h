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
// Recomputes the attention word from everything its bits stand for: the
// active machine and its I/O state, the status register's I bit, the
// vertical-blank counts, the force-interpretation and session hooks, shadow
// mode, the cycle probe and the hang watchdog (device_timing.cpp).
void refresh_attention();

}  // namespace halvex::runtime
