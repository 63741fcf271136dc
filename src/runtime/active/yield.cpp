// The yield test that translated code makes before every guest instruction:
// the guest gives control back to the session loop when a hook claims the
// address, at each new vertical blank in User or System mode outside
// interrupt handlers (or, in present-in-place mode, presents the frame from
// here and goes on), while the CPU is halted and at the break address. The
// hang watchdog looks at every test that reaches the last two rules.

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "machine/bus/gba_bus.h"
#include "platform/env_catalogue.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/timing.h"
#include "runtime/active/active_machine.h"
#include "runtime/active/device_timing.h"
#include "runtime/active/hang_watchdog.h"
#include "runtime/active/inline_views.h"

namespace halvex::runtime {

std::uint64_t g_present_in_place_unwinds = 0;

namespace {

constexpr std::uint32_t kBiosLast = 0x3FFF;
constexpr std::uint32_t kDefaultCallDepthLimit = 512;
constexpr std::uint32_t kMaxCallDepthLimit = 1023;

// HALVEX_YIELD_ON_VBLANK: on unless exactly "0"; read the first time the
// rule is reached.
bool yield_on_vblank() {
    return platform::env_on(platform::Env::kYieldOnVblank);
}

std::uint32_t call_depth_limit_of(std::optional<std::uint64_t> n) {
    return n && *n >= 1 && *n <= kMaxCallDepthLimit ? static_cast<std::uint32_t>(*n) : kDefaultCallDepthLimit;
}

bool user_or_system_mode() {
    const std::uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
    return mode == ARM_MODE_USR || mode == ARM_MODE_SYS;
}

// A new vertical blank has begun while the guest runs in User or System mode
// outside interrupt handlers. Returns the yield result; *decided is false
// when the rule does not apply and the remaining tests follow.
[[gnu::noinline]] bool vblank_rule(bool* decided) {
    *decided = false;
    if (!yield_on_vblank() || g_irq_nest_depth != 0 || !user_or_system_mode()) return false;
    g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
    *decided = true;
    bool quit = false;
    if (!call_frame_present_hook(&quit)) return true;
    if (quit) {
        g_frame_present_quit = true;
        return true;
    }
    // Present-in-place: the guest goes on without unwinding, unless the host
    // stack of nested guest calls has grown to the limit.
    const std::uint32_t depth = runtime_call_stack_depth();
    const std::uint32_t limit = halvex::present_in_place_call_depth_limit();
    if (depth < limit) return false;
    const std::uint64_t n = ++g_present_in_place_unwinds;
    if (std::has_single_bit(n)) {
        std::fprintf(stderr,
                     "runtime: present-in-place call-depth unwind depth=%u limit=%u count=%llu pc=0x%08X\n",
                     depth, limit, static_cast<unsigned long long>(n), g_cpu.R[15]);
    }
    return true;
}

}  // namespace

std::uint32_t parse_present_in_place_call_depth(const char* value) {
    return call_depth_limit_of(value != nullptr ? std::optional(platform::parse_env_unsigned(value))
                                                : std::nullopt);
}

}  // namespace halvex::runtime

namespace halvex {

std::uint32_t present_in_place_call_depth_limit() {
    return runtime::call_depth_limit_of(platform::env_unsigned(platform::Env::kPresentInPlaceCallDepth));
}

}  // namespace halvex

namespace halvex::runtime {
namespace {

// The watchdog's check, then the halted CPU and the break address: the last
// tests, and the whole test when nothing else applies.
inline bool halted_or_at_break(const gba::GbaBus* bus, std::uint32_t pc) {
    const bool halted = bus != nullptr && bus->io.halted;
    halvex::hang_watchdog_check(halted);
    // The debug server writes the break address from its own thread.
    const std::uint32_t break_pc = __atomic_load_n(&g_runtime_break_pc, __ATOMIC_RELAXED);
    return halted || (break_pc != 0 && break_pc == pc);
}

// Every rule in order, for the calls where one of the earlier ones may act.
[[gnu::noinline]] bool should_yield_in_full() {
    gba::GbaBus* const bus = g_active_bus;
    const std::uint32_t pc = g_cpu.R[15];
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    // Code in the BIOS leaves its prefetched word on the bus.
    if (bus != nullptr && pc <= kBiosLast) bus->bios_latch = bus->prefetch_word(pc, thumb);
    if (!g_runtime_force_interp_step_active && g_runtime_force_interp_hook != nullptr &&
        g_runtime_force_interp_hook(pc & ~1u, thumb ? 1u : 0u)) {
        return true;
    }
    if (g_frame_present_quit && g_irq_nest_depth == 0) return true;
    if (g_runtime_vblank_starts != g_runtime_yielded_vblank_start) {
        bool decided = false;
        const bool yield = vblank_rule(&decided);
        if (decided) return yield;
    }
    return halted_or_at_break(bus, pc);
}

}  // namespace
}  // namespace halvex::runtime

extern "C" bool runtime_should_yield(void) {
    using namespace halvex::runtime;
    const gba::GbaBus* const bus = halvex::g_active_bus;
    const uint32_t pc = g_cpu.R[15];
    const bool raised = (g_runtime_inline.attention & RUNTIME_ATTN_YIELD_MASK) != 0;
    bool yield;
    if ((bus != nullptr && pc <= kBiosLast) || g_runtime_force_interp_hook != nullptr ||
        g_frame_present_quit || g_runtime_vblank_starts != g_runtime_yielded_vblank_start) [[unlikely]] {
        yield = should_yield_in_full();
    } else {
        yield = halted_or_at_break(bus, pc);
    }
    // The test has looked at every rule: the attention word says again which
    // of them may still apply.
    if (raised) refresh_attention();
    return yield;
}
