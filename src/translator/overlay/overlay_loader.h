#pragma once
// The run-time end of self-healing. When dispatch finds no translated routine
// for a guest address, the runtime's miss handler interprets the code and
// asks for an overlay: a shared library compiled at run time from C emitted
// for that one guest function. The loader decides at start-up whether
// overlays are on, prepares the overlay cache and the callback table, loads
// the overlays earlier runs left in the cache, and starts the compile worker.
// While the game runs it installs finished overlays on the game thread and
// lets dispatch run them; at the end it stops the worker.
//
// Overlay key: ((pc & ~1) << 1) | thumb. The ARM and the Thumb function at one
// address are different overlays.
//
// Compiles run on the worker, also for work-RAM code (compiled from the copy
// taken at the miss and installed only while the memory still holds those
// bytes); only HALVEX_SYNC_OVERLAY_HEAL compiles on the game thread. A
// compile that runs past the time limit fails that function for a while, not
// for the session: it is asked for again after twice the limit, and fails
// for good at its third time-out. The warm load of a later session checks
// each cached library against the code image with the function end the
// library reports, without searching for the function again.
//
// Start-up (overlay_loader_init) prints one status line on stdout:
//   strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED interpreter_bridge=ABORT
//   self_heal_recompile=DISABLED (<reason> - pure Stage-1 interpreter bridge this session)
//   self_heal_recompile=ENABLED backend=<gcc|tcc> cache="<folder>" warm_loaded=<n>
// The switches: HALVEX_STRICT_STATIC, HALVEX_SELFHEAL_RECOMPILE (off when
// unset, empty, "0", "false" or "off"), HALVEX_HEAL_CACHE, HALVEX_HEAL_BACKEND,
// HALVEX_HEAL_TCC, HALVEX_HEAL_CXX, HALVEX_HEAL_TIMEOUT_MS,
// HALVEX_RAM_OVERLAY_HEAL, HALVEX_SYNC_OVERLAY_HEAL, HALVEX_SELFHEAL_VERBOSE.
//
// Threads: everything here runs on the game thread except the compile
// worker; the worker hands its results over through the ready queue, and
// overlay_query and overlay_counters may also be called from another thread
// (the debug server) while the game runs.

#include <cstdint>
#include <string>

#include "runtime/abi/overlay_callbacks.h"

namespace gba {
class GbaBios;
}

// Dispatch's hook: runs the overlay installed for (pc with bit 0 clear,
// instruction set) and returns 1, or returns 0 when there is none or
// overlays are off.
extern "C" int overlay_try_dispatch(std::uint32_t pc, std::uint32_t thumb);

namespace halvex {

// Once per session, after the machine is attached (the warm load reads the
// cartridge of the active bus): `cache_base` "vantry_cache" (HALVEX_HEAL_CACHE
// replaces it), the ROM's SHA-1 in hex, the BIOS of the running game (may be
// null). Installs the dispatch hook and the runtime's overlay services.
void overlay_loader_init(const std::string& cache_base, const std::string& rom_sha1_hex,
                         const gba::GbaBios* bios);
// Stops the worker, installs what is ready and turns overlays off; the
// installed table stays readable. Requests still queued are dropped and a
// compiler still running is killed, so the end of a game never waits for a
// compile (what was compiled before stays in the cache for the next
// session).
void overlay_loader_shutdown();
// Waits until the worker has finished every queued request, then installs
// the results: for tools and tests that need every requested overlay before
// they go on. Game thread.
void overlay_finish_queue();
// Installs the worker's finished overlays; at the start of every guest step.
void overlay_drain_ready();

// Asks for native code for the function at pc: true when it is installed
// (already, or by a synchronous compile now).
bool overlay_request_compile(std::uint32_t pc, bool thumb);
bool overlay_query(std::uint32_t pc, bool thumb, std::uint64_t* calls);
void overlay_counters(std::uint64_t* healed, std::uint64_t* native_calls, std::uint64_t* in_flight,
                      std::uint64_t* failed);
// True when dispatch would run an overlay for (pc, instruction set) now; the
// interpreter bridge stops there as at a translated routine. Game thread.
bool overlay_routine_installed(std::uint32_t pc, bool thumb);
bool overlay_enabled();
bool overlay_was_enabled();
// Nanoseconds the game thread spent in synchronous compiles (and loads).
std::uint64_t overlay_game_thread_compile_ns();

// The table every overlay receives (filled by a start-up that turned
// overlays on).
const GbaOverlayCallbacks* overlay_callback_table();
// The cache folder of the chosen back end ("" while overlays never started).
const std::string& overlay_active_cache_dir();

// Every loader global back to its load state, after a shutdown (tests and
// harnesses that start several sessions in one process). Libraries that were
// loaded stay loaded.
void overlay_loader_reset();

}  // namespace halvex
