// Software interrupts and hardware interrupt entry. A hardware interrupt runs
// the guest handler (the BIOS vector at 0x18 and whatever it calls) as a
// nested loop of top-level dispatches inside the runtime_tick that noticed
// it, until the handler's exception return from IRQ mode marks its depth.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/env_catalogue.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/core/bank_switch.h"
#include "runtime/core/call_stack_state.h"
#include "runtime/core/fatal_stop.h"

extern "C" {
uint32_t g_irq_nest_depth = 0;
uint32_t g_irq_iret_depth = 0;
uint64_t g_runtime_irq_entries = 0;
uint64_t g_runtime_irq_max_depth = 0;
RuntimeBiosHleHook g_bios_hle_hook = nullptr;
}

namespace {

constexpr uint32_t kIrqVector = 0x18;
constexpr uint32_t kSwiVector = 0x08;
constexpr uint32_t kBiosIrqCheckFlags = 0x03007FF8;  // interrupt-wait flags the BIOS keeps
constexpr uint32_t kRegIe = 0x04000200;
constexpr uint32_t kRegIf = 0x04000202;

// Each nested interrupt is a nested host call (a few kilobytes of host
// stack, more when its handler runs a chain of routines): nesting that
// deep has run away (a handler that enables interrupts before it
// acknowledges its own, or one slower than its interrupt's period), and
// the runtime stops with a message instead of overflowing the host stack.
// Games nest a few levels: one per interrupt source at most.
constexpr uint32_t kIrqDepthGate = 64;
constexpr uint32_t kIrqDepthGateMax = 256;

// HALVEX_ABORT_ON_IRQ_DEPTH, decimal: 1 to kIrqDepthGateMax; a deeper limit
// is clamped to kIrqDepthGateMax (asked for deep nesting, the player gets the
// deepest the host stack bears); anything else (unset, 0, negative, not a
// number) keeps kIrqDepthGate.
uint32_t irq_depth_gate() {
    const int64_t n =
        halvex::platform::env_signed(halvex::platform::Env::kAbortOnIrqDepth).value_or(kIrqDepthGate);
    if (n > static_cast<int64_t>(kIrqDepthGateMax)) return kIrqDepthGateMax;
    return n >= 1 ? static_cast<uint32_t>(n) : kIrqDepthGate;
}

// Steps of the handler, `left` at most; returns how many it took. With
// whole-program interpretation a batch of interpreted instructions, one step
// each (a batch that the yield test holds at once still counts as a step);
// one interpreted instruction when the hook claims the address (the hook is
// asked again for the next one); else a top-level dispatch of R[15].
uint32_t irq_handler_steps(uint32_t left) {
    if (g_force_interp) {
        const uint64_t n = runtime_force_interp_run(left);
        return n != 0 ? static_cast<uint32_t>(n) : 1u;
    }
    if (g_runtime_force_interp_hook &&
        g_runtime_force_interp_hook(g_cpu.R[15] & ~1u, (g_cpu.cpsr >> 5) & 1u)) {
        runtime_force_interp_step();
    } else {
        runtime_dispatch(g_cpu.R[15]);
    }
    return 1;
}

}  // namespace

extern "C" {

void runtime_swi(uint32_t comment) {
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_SWI, g_cpu.R[15], comment, g_cpu.cpsr, 0);
    runtime_swi_log_record(comment, g_cpu.R[15], g_cpu.R[0], g_cpu.R[1], g_cpu.R[2], g_cpu.R[14],
                           bus_read_u32(kBiosIrqCheckFlags));
    if (g_bios_hle_hook) {
        // Thumb carries the number in the 8-bit field, ARM in bits 16-23.
        const uint32_t number = (g_cpu.cpsr & CPSR_T_BIT) ? comment & 0xFFu : (comment >> 16) & 0xFFu;
        if (g_bios_hle_hook(number, comment & 0xFFu)) return;
    }
    halvex::runtime::enter_exception_mode(ARM_MODE_SVC, g_cpu.R[15]);
    g_cpu.R[15] = kSwiVector;
    runtime_tick(3);
    runtime_dispatch(kSwiVector);
}

void runtime_irq(uint32_t return_pc) {
    using halvex::runtime::g_call_return_depth;
    using halvex::runtime::g_call_return_floor;

    const uint32_t depth = ++g_irq_nest_depth;
    ++g_runtime_irq_entries;
    if (depth > g_runtime_irq_max_depth) g_runtime_irq_max_depth = depth;

    if (depth >= irq_depth_gate()) {
        std::fprintf(stderr, "runtime_irq: nesting depth %u reached (entries=%llu) ret=0x%08X cpsr=0x%08X\n",
                     depth, static_cast<unsigned long long>(g_runtime_irq_entries), return_pc, g_cpu.cpsr);
        runtime_trace_dump_recent(160);
        halvex::runtime::fatal_stop();
    }

    const uint32_t saved_r0_r3[4] = {g_cpu.R[0], g_cpu.R[1], g_cpu.R[2], g_cpu.R[3]};
    const uint32_t saved_r12 = g_cpu.R[12];

    const uint32_t source = static_cast<uint32_t>(bus_read_u16(kRegIe) & bus_read_u16(kRegIf));
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_IRQ, return_pc, source, g_cpu.cpsr, depth);
    runtime_irq_log_record(source, return_pc, g_cpu.cpsr);

    halvex::runtime::enter_exception_mode(ARM_MODE_IRQ, return_pc + 4);
    g_cpu.R[15] = kIrqVector;

    const uint32_t saved_iret = g_irq_iret_depth;
    const uint32_t saved_floor = g_call_return_floor;
    // The handler's transfers nest afresh: the loop below is its session loop.
    const uint32_t saved_nesting = g_runtime_dispatch_nesting;
    g_irq_iret_depth = 0;
    g_call_return_floor = g_call_return_depth;
    g_runtime_dispatch_nesting = 0;

    uint32_t steps = 0;
    do {
        steps += irq_handler_steps(RUNTIME_IRQ_STEP_LIMIT - steps);
    } while (g_irq_iret_depth != depth && steps < RUNTIME_IRQ_STEP_LIMIT);
    if (g_irq_iret_depth != depth) {
        std::fprintf(
            stderr,
            "runtime_irq: handler at depth %u did not iret after %u dispatches (R15=0x%08X, cpsr=0x%08X) "
            "\xE2\x80\x94 abandoning\n",
            depth, RUNTIME_IRQ_STEP_LIMIT, g_cpu.R[15], g_cpu.cpsr);
        runtime_trace_dump_recent(160);
    }

    --g_irq_nest_depth;
    g_cpu.R[0] = saved_r0_r3[0];
    g_cpu.R[1] = saved_r0_r3[1];
    g_cpu.R[2] = saved_r0_r3[2];
    g_cpu.R[3] = saved_r0_r3[3];
    g_cpu.R[12] = saved_r12;
    g_irq_iret_depth = saved_iret;
    g_call_return_floor = saved_floor;
    g_runtime_dispatch_nesting = saved_nesting;
}

}  // extern "C"
