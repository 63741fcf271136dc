#pragma once
// Idle-loop elision: at a marked backward branch, an iteration that changed
// nothing the game can see (same registers and flags, no disturbance, the
// same cycle count as the iteration before) lets the clock move forward by
// as many whole iterations as fit before the next device event.

#include <cstdint>
#include <unordered_map>

namespace halvex::runtime {

// One loop head.
struct IdleSite {
    std::uint32_t r[15] = {};  // R0-R14 at the last visit
    std::uint32_t cpsr = 0;
    std::uint64_t clock = 0;   // g_runtime_cycles at the last visit, after any skip made then
    std::uint64_t epoch = 0;   // g_idle_disturb_epoch at the last visit
    std::uint64_t period = 0;  // clock difference between the last two visits
    std::int32_t repeats = 0;  // visits in a row that confirmed the period
    bool period_valid = false;
    bool valid = false;  // a snapshot exists
};

// Sites by branch target, created on first visit and kept for the process.
extern std::unordered_map<std::uint32_t, IdleSite> g_idle_sites;

// On unless HALVEX_IDLE_ELISION is exactly "0"; read before main and at
// each reset.
extern bool g_idle_elision_on;

// Skips made, iterations and cycles skipped (for the exit summary).
extern std::uint64_t g_idle_confirmed_sites;
extern std::uint64_t g_idle_skipped_iters;
extern std::uint64_t g_idle_skipped_cycles;

// The reading of HALVEX_IDLE_ELISION and HALVEX_VCOUNT_SPIN_ELISION: on
// unless the value is exactly "0".
bool idle_switch_on(const char* value);

// No sites, counters zero, the switch read again.
void reset_idle_elision();

}  // namespace halvex::runtime
