#pragma once
// The hang watchdog: a guest that has neither halted nor made frame progress
// through an elided VCOUNT spin for several seconds is most likely stuck in
// a busy loop; the watchdog then writes, once per process, the registers,
// the object at R0, the sound driver's live state, the newest footprints and
// the newest runtime events ("hang_dump.log", "hang_fp_tail.csv",
// "hang_trace.csv" in the current directory). Off unless
// HALVEX_HANG_WATCHDOG is set, not empty and not starting with '0'.

#include <cstdint>

#include "platform/host_clock.h"
#include "runtime/abi/inline_state.h"

namespace halvex {

// The hang report; nothing without an active bus.
void dump_hang_state(const char* reason);

namespace runtime {

struct HangWatchdogSettings {
    bool on = false;
    std::int64_t seconds = 4;  // HALVEX_HANG_SECONDS; 4 when unset or not positive

    static HangWatchdogSettings from_env();
};

class HangWatchdog {
public:
    HangWatchdog(HangWatchdogSettings settings, const platform::HostClock& clock)
        : settings_(settings), clock_(clock) {}

    bool on() const { return settings_.on; }
    // One yield test; true when this check trips the watchdog (at most once
    // per watchdog). The steady clock is read on progress and on every
    // 1,048,576th test without progress.
    bool check(bool halted, std::uint64_t vblank_starts, std::uint64_t vcount_spin_progress);

private:
    HangWatchdogSettings settings_;
    const platform::HostClock& clock_;
    bool started_ = false;
    std::int64_t last_progress_ns_ = 0;
    std::uint64_t last_vcount_spin_vblank_ = 0;
    std::uint64_t last_vcount_spin_progress_ = 0;
    std::uint64_t calls_ = 0;
    bool tripped_ = false;
};

// The process's watchdog; its state (-1 until its settings are read, then 0
// off, 1 on) is g_runtime_inline.hang_watchdog; while it is not 0 the
// attention word keeps the inline yield test out of line.
void hang_watchdog_poll(bool halted);
// No watchdog: the next poll makes one with the settings read again.
void reset_hang_watchdog();

}  // namespace runtime

// The watchdog's part of runtime_should_yield, with the halted flag the yield
// test read; it never changes the yield result.
inline void hang_watchdog_check(bool halted) {
    if (g_runtime_inline.hang_watchdog != 0) runtime::hang_watchdog_poll(halted);
}

}  // namespace halvex
