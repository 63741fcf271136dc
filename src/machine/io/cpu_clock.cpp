/*
 * Holds one process-wide hook record; each callback is checked separately, so either may be
 * installed without the other.
 */
#include "machine/io/cpu_clock.h"

namespace gba {

namespace {
CpuClockHooks s_hooks;
}

void set_cpu_clock_hooks(const CpuClockHooks& hooks) {
    s_hooks = hooks;
}

std::uint64_t cpu_clock_cycles() {
    return s_hooks.cycles != nullptr ? s_hooks.cycles(s_hooks.context) : 0;
}

std::uint32_t cpu_clock_pc() {
    return s_hooks.pc != nullptr ? s_hooks.pc(s_hooks.context) : 0;
}

}  // namespace gba
