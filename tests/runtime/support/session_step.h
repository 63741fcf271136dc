#pragma once
// One guest step as the session loop makes it: while the CPU is halted the
// devices advance by their nearest event at a time (at most one frame in
// all) until the halt ends; otherwise R[15] is dispatched and the
// call-return stack emptied when the dispatch returns.

#include <algorithm>
#include <cstdint>

#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"
#include "runtime/abi/overlay_runtime_arm.h"

namespace halvex::runtime::testing {

inline constexpr std::uint32_t kFrameCycles = 280'896;

inline void session_step(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    if (!bus.io.halted) {
        runtime_dispatch(g_cpu.R[15]);
        runtime_call_stack_restore(nullptr, 0);
        return;
    }
    std::uint32_t budget = kFrameCycles;
    for (;;) {
        std::uint32_t n = std::min({ppu.cycles_until_next_event(), bus.io.cycles_until_next_timer_event(),
                                    bus.audio.cycles_until_next_sample()});
        if (n == 0 || n == 0xFFFFFFFFu) n = 1;
        n = std::min(n, budget);
        runtime_tick(n);
        if (!bus.io.halted || n == budget) return;
        budget -= n;
    }
}

}  // namespace halvex::runtime::testing
