#pragma once
// Device timing inside the runtime core: advancing the guest machine's devices
// in steps that end at their events, the event horizon, the DMA charge, the
// hooks the session installs and the diagnostics that watch the clock. The C
// entry points (runtime_tick, runtime_should_yield, the resync and catch-up)
// are declared in runtime/timing.h.

#include <cstdint>
#include <functional>

#include "runtime/abi/timing.h"

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace halvex::platform {
class HostClock;
}  // namespace halvex::platform

namespace halvex {

// Present-in-place mode: called at each vertical blank that the yield rule
// sees; true asks the session to stop (the guest then yields outside
// interrupt handlers). Installing a hook clears that request.
void runtime_set_frame_present_hook(std::function<bool()> hook);
// Called from runtime_tick at most every 8 ms of host time.
void runtime_set_host_service_hook(std::function<void()> hook);
// Called when the picture processor wraps from line 227 to line 0.
void runtime_set_frame_start_hook(std::function<void()> hook);
// Called at each VBlank start, after the VBlank DMA.
void runtime_set_vblank_input_hook(std::function<void()> hook);

// The call-return depth at which present-in-place mode unwinds anyway:
// HALVEX_PRESENT_IN_PLACE_CALL_DEPTH, read on first use.
std::uint32_t present_in_place_call_depth_limit();

}  // namespace halvex

namespace halvex::runtime {

// True while tick_devices runs (nested device ticks are allowed).
extern bool g_in_device_tick;

// Advances the machine's devices by `cycles` through its device-event
// stepping (machine/system/device_events.h), with the runtime's part of the
// display events: the vertical-blank count, the frame-start and
// vertical-blank hooks, and the "[phase]" profiler's timing of each line.
// Returns the cycles until the devices' nearest event after the advance.
std::uint32_t tick_devices(gba::GbaBus* bus, gba::GbaPpu* ppu, std::uint32_t cycles);
// Hands the pending cycles to the devices. Returns the cycles until their
// nearest event afterwards, or 0 when nothing was pending (not looked at).
std::uint32_t flush_pending(gba::GbaBus* bus, gba::GbaPpu* ppu);
// Hands the devices the pending cycles up to every event they reach; the
// cycles past the last one stay pending (no event lies in them). Returns the
// cycles until the devices' nearest event afterwards.
std::uint32_t run_due_events(gba::GbaBus* bus, gba::GbaPpu* ppu);
// The event budget from the devices' nearest event, at least 1.
void recalculate_horizon(gba::GbaBus* bus, gba::GbaPpu* ppu);
// The same from a nearest event already known (what the devices' last step
// returned, nothing changed since).
void set_horizon(std::uint32_t nearest);

// The last horizon found a device event already due (the devices lagged by
// at least as much as it lay ahead; the budget was raised to 1).
extern bool g_horizon_overdue;

// The devices' nearest event, from their own time: what the horizon holds
// (budget plus pending cycles) while it is not overdue, else asked of the
// devices.
std::uint32_t next_device_event(const gba::GbaBus& bus, const gba::GbaPpu& ppu);

// No device event lies within the cycles the devices lag the processor by:
// the devices as they stand answer a register read as they would after a
// catch-up (the timer counters read that many cycles on).
inline bool devices_event_free() {
    return g_event_budget > 0 && !g_horizon_overdue;
}
// What a guest I/O write runs after it: cycle probe, DMA charge, horizon.
void resync_after_io_write(gba::GbaBus* bus, gba::GbaPpu* ppu);

// Forced unwinds at the present-in-place call-depth limit.
extern std::uint64_t g_present_in_place_unwinds;

// The frame-present hook, for the yield test: false when none is installed,
// else its result in *quit.
bool call_frame_present_hook(bool* quit);

// Cycle probe: with HALVEX_CYC_HI set, prints each clock movement whose
// start lies in [HALVEX_CYC_LO, HALVEX_CYC_HI].
void cyc_probe(const char* label, std::uint32_t n);

// "[phase]" render profiler: on when HALVEX_PHASE_PROF is set and not "0".
extern bool g_phase_prof;
extern std::uint64_t g_prof_scanline_count;
extern std::uint64_t g_prof_scanline_ns;

// The clock behind the host-service cadence and the render profiler (the
// system's steady clock unless a test puts another in place; null restores).
void set_timing_clock(const platform::HostClock* clock);

// HALVEX_PRESENT_IN_PLACE_CALL_DEPTH as read: unset or empty 512; otherwise
// an unsigned number with the base of its prefix, kept in 1..1023, else 512.
std::uint32_t parse_present_in_place_call_depth(const char* value);

// Every timing, yield, bus-access and idle-elision global back to its load
// state, the hooks emptied (the switches read from the environment stay).
void reset_timing_state();

}  // namespace halvex::runtime
