// The interpreter bridge: guest code without a translated routine runs in
// the reference interpreter until it comes back to code that has one, or to
// the return address the translated caller waits for. It runs in the
// fallback's step loop on a copy of the register file, which the loop stores
// into g_cpu wherever runtime_tick, runtime_swi and interrupts look at it.

#include <cstdio>
#include <cstdlib>

#include "armv4t/instr.h"
#include "platform/env_catalogue.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/trace.h"
#include "runtime/bridge/fallback_loop.h"
#include "runtime/core/call_stack_state.h"
#include "runtime/core/fatal_stop.h"
#include "runtime/core/machine_view.h"
#include "runtime/diag/self_heal.h"

namespace {

using halvex::runtime::FallbackExit;
using halvex::runtime::FallbackRun;
using halvex::runtime::kRecentInsns;
using halvex::runtime::RecentInsn;

constexpr uint64_t kBridgeCap = 200000000;

inline bool is_work_ram(uint32_t pc) {
    return pc >= 0x02000000u && pc <= 0x03FFFFFFu;
}

// The last instructions the bridge ran, oldest first.
void report_recent(const FallbackRun& run) {
    const uint64_t count = run.count;
    const uint32_t shown = count < kRecentInsns ? static_cast<uint32_t>(count) : kRecentInsns;
    for (uint32_t i = 0; i < shown; ++i) {
        const RecentInsn& r = run.recent[(count - shown + i) % kRecentInsns];
        std::fprintf(stderr, "bridge_recent[%u]: pc=0x%08X mode=%s raw=0x%08X\n", i, r.pc,
                     r.thumb ? "thumb" : "arm", r.raw);
    }
}

bool selfheal_verbose() {
    return halvex::platform::env_on(halvex::platform::Env::kSelfhealVerbose);
}

}  // namespace

extern "C" {

uint32_t runtime_bridge_interpret(uint32_t pc, uint32_t thumb, uint32_t stop_pc, uint64_t max_insns) {
    const uint32_t start = pc & ~1u;
    armv4t::Bus* const bus = halvex::runtime::active_machine_bus();
    if (bus == nullptr) {
        std::fprintf(
            stderr,
            "runtime_arm: bridge interpret for pc=0x%08X with no active bus \xE2\x80\x94 cannot bridge.\n",
            pc);
        runtime_trace_dump_recent(96);
        halvex::runtime::fatal_stop();
    }

    FallbackRun run;
    run.bridge = true;
    run.start = start;
    run.cap = max_insns != 0 ? max_insns : kBridgeCap;
    run.explicit_limit = max_insns != 0;
    run.tick_label = "bridge";

    // The stop: the caller's explicit one, else the return address the
    // innermost translated caller waits for, else (top level) the link
    // register as a fallback.
    const uint32_t depth = halvex::runtime::g_call_return_depth;
    if (stop_pc != 0 || depth > 0) {
        run.stop = (stop_pc != 0 ? stop_pc : halvex::runtime::g_call_return_stack[depth - 1]) & ~1u;
        run.irq_entry = stop_pc == 0 && g_irq_nest_depth != 0;
    } else {
        run.stop = g_cpu.R[14] & ~1u;
        if (halvex::runtime::self_heal_note_top_level(start) && selfheal_verbose()) {
            std::fprintf(stderr,
                         "runtime_arm: SELF-HEAL bridge entered at top level (empty call-return stack) for "
                         "pc=0x%08X; LR=0x%08X (fallback stop) - will heal to the next static entry. [logged "
                         "once/PC; see exit miss-report for counts]\n",
                         start, run.stop);
        }
        run.irq_entry = g_irq_nest_depth != 0;
    }
    run.stop_at_any_translated = is_work_ram(start) || depth == 0;
    run.caller_waits = depth > 0;

    g_cpu.R[15] = start;
    g_cpu.cpsr = (thumb & 1u) != 0 ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
    // Loads and stores through the entry points, so bridged I/O sees and
    // drives device time exactly as translated code does (a timer read is
    // current, a timer started here starts at the present cycle and its
    // event is not missed).
    halvex::runtime::run_fallback(run);
    halvex::runtime::self_heal_add_interpreted(run.count);

    switch (run.exit) {
        case FallbackExit::kOverCap:
            if (max_insns != 0) return 0;
            report_recent(run);
            std::fprintf(
                stderr,
                "runtime_arm: SELF-HEAL bridge for 0x%08X exceeded %llu instructions without returning to "
                "stop_pc=0x%08X (current pc=0x%08X). Aborting rather than spinning silently.\n",
                start, static_cast<unsigned long long>(kBridgeCap), run.stop, g_cpu.R[15]);
            runtime_trace_dump_recent(96);
            halvex::runtime::fatal_stop();
        case FallbackExit::kReachedStop:
            // The awaited return has happened: the top entry is popped (the
            // run's own calls into translated code have all returned).
            if (depth > 0 && !run.irq_entry) runtime_call_stack_restore(runtime_call_stack_data(), depth - 1);
            return 1;
        default:
            return 1;
    }
}

}  // extern "C"
