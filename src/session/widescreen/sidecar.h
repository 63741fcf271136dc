#pragma once
// The widescreen sidecar, a developer tool for a wide view of a game whose
// text backgrounds wrap at 256 pixels. It keeps its own cache of world tiles
// (3 layers x 32 rows x 64 columns of tile-map entries, keyed by world tile
// coordinates) and answers the wide renderer's tile requests for the margin
// columns of backgrounds 1 to 3 from it. The cache is filled passively from
// the game's tile-map buffers (the slots whose drawing the function-entry
// hook saw) or actively, by calling the game's metatile-drawing routine for
// the margin metatiles into scratch video memory between frames with the
// machine's clock held still. Outside the game's field view it can switch
// the margins to pillarbox bars.
//
// Configured only by environment variables naming guest addresses of the
// game (HALVEX_WS_SIDECAR, HALVEX_WS_SC_*); armed only under HALVEX_WS_WIP,
// by the session's set-up. Everything here runs on the game thread.

#include <cstdint>

extern "C" {
// The function-entry hook: records a draw when entry_pc is the routine.
void ws_sidecar_fn_entry_hook(std::uint32_t entry_pc);
// The wide renderer's tile-map provider: 1 with *entry set when the cache
// holds the world tile under screen pixel (x, y) of background bg (1-3);
// 0 (transparent) otherwise.
int ws_sidecar_provider_adapter(std::uint32_t bg, std::int32_t x, std::int32_t y, std::uint16_t* entry);
}

namespace halvex {

// Provider requests and the requests answered from the cache.
extern std::uint64_t g_prov_calls;
extern std::uint64_t g_prov_hits;

// Arms the sidecar when HALVEX_WS_SIDECAR reads as non-zero and both the
// drawing routine (HALVEX_WS_SC_DRAWMETATILE) and the buffer pointers
// (HALVEX_WS_SC_TILEMAP_PTRS) are given: clears the cache, installs the hook
// and the provider and prints an "[ws-sidecar] armed" line; otherwise a
// "NOT armed" line. Once armed, a second call does nothing.
void ws_sidecar_init_from_env();
bool ws_sidecar_enabled();
bool ws_sidecar_active_mode();
// Passive filling: the game's buffers under every slot whose drawing was
// seen go to the cache cells of their world tiles.
void ws_sidecar_sync_frame();
// Active filling: calls the drawing routine for the margin metatiles not
// cached yet, into scratch tile maps, with the registers, the buffer
// pointers, the scratch memory and the clock restored afterwards. Outside
// the field view (when its callback is configured) only the pillarbox
// switch is set.
void ws_sidecar_active_fill();
// The session loop's duty at each new frame: with the sidecar enabled, an
// active fill when active mode is on and the view is wider than 240 pixels,
// a passive sync when active mode is off.
void ws_sidecar_frame_duty(bool wide_view);
// Writes the verification report; false when not enabled, without a path or
// an active bus, or when the file cannot be written.
bool ws_sidecar_dump(const char* path, int extra_px);
// The provider's lookup without its counters; 1 on a hit.
int ws_sidecar_tilemap_entry(int bg, int x, int y, std::uint16_t* entry);
// Back to the load state (disarmed, empty cache, counters 0); the hook and
// the provider are the runtime's and the machine's to reset.
void ws_sidecar_reset();

// Counters of the last arming, for reports and tests.
struct WsSidecarCounters {
    std::uint64_t draws = 0, syncs = 0, active_calls = 0, cache_fills = 0;
};
WsSidecarCounters ws_sidecar_counters();

}  // namespace halvex
