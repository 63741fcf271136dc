#pragma once
// The widescreen provenance probe, a developer tool. For every slot of the
// 32 x 32 text tile map it records which map position the game last drew
// into it, by watching the entry of the game's metatile-drawing routine
// through the runtime's function-entry hook; at the end of a session it
// writes a report that classifies every column of the widened span (green:
// the expected world column, yellow: an alias of a column already seen,
// red: another world column, magenta: never drawn). The report shows that
// the margins of a wide view cannot come from the hardware's 256-pixel map,
// which wraps.
//
// Configured only by environment variables naming guest addresses of the
// game: HALVEX_WS_PROBE_DRAWMETATILE arms it; _FIELDCAMERA, _GMAIN and
// _CB2_OVERWORLD add lines to the report.

#include <cstdint>

extern "C" {
// The function-entry hook: records a draw when entry_pc is the routine.
void ws_prov_fn_entry_hook(std::uint32_t entry_pc);
}

namespace halvex {

// Arms the probe when HALVEX_WS_PROBE_DRAWMETATILE reads as a non-zero
// address (bit 0 dropped): clears the owner grid, installs the hook and
// prints an "[ws-probe] armed" line. Once armed, a second call does nothing.
void ws_provenance_init_from_env();
bool ws_provenance_armed();
// Writes the report to `path` for a view `extra_px` pixels wider on each
// side. False without writing when the probe is not armed, the path is null
// or empty, no bus is active or the file cannot be written.
bool ws_provenance_dump(const char* path, int extra_px);
// Draws recorded since arming.
std::uint64_t ws_provenance_draws();
// Back to the load state (disarmed, nothing recorded); the hook is the
// runtime's to reset.
void ws_provenance_reset();

}  // namespace halvex
