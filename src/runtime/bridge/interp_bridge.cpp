// The interpreter bridge: guest code without a translated routine runs in
// the reference interpreter until it comes back to code that has one, or to
// the return address the translated caller waits for. It works on a copy of
// the register file, stored back into g_cpu around every instruction, so
// runtime_tick, runtime_swi and interrupts see an up-to-date g_cpu.

#include <cstdio>
#include <cstdlib>

#include "armv4t/instr.h"
#include "platform/env_catalogue.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/trace.h"
#include "runtime/bridge/entry_point_bus.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/bridge/interp_step.h"
#include "runtime/core/fatal_stop.h"
#include "runtime/core/machine_view.h"
#include "runtime/diag/self_heal.h"

namespace {

using halvex::runtime::InterpStep;

constexpr uint64_t kBridgeCap = 200000000;
constexpr uint32_t kRecentRing = 32;

inline bool is_work_ram(uint32_t pc) {
    return pc >= 0x02000000u && pc <= 0x03FFFFFFu;
}

struct RecentInsn {
    uint32_t pc;
    uint32_t raw;
    bool thumb;
};

// The failure report of an instruction the interpreter cannot execute.
[[noreturn]] void report_failure(armv4t::Bus& bus, const InterpStep& st, const RecentInsn* recent,
                                 uint64_t count, uint32_t bridged_pc) {
    std::fprintf(stderr, "bridge_decode: mode=%s pc=0x%08X raw16=0x%04X raw32=0x%08X op=%u\n",
                 st.thumb ? "thumb" : "arm", st.pc, bus.read16(st.pc & ~1u), bus.read32(st.pc & ~3u), st.op);
    const uint32_t shown = count < kRecentRing ? static_cast<uint32_t>(count) : kRecentRing;
    for (uint32_t i = 0; i < shown; ++i) {
        const RecentInsn& r = recent[(count - shown + i) % kRecentRing];
        std::fprintf(stderr, "bridge_recent[%u]: pc=0x%08X mode=%s raw=0x%08X\n", i, r.pc,
                     r.thumb ? "thumb" : "arm", r.raw);
    }
    std::fprintf(stderr,
                 "runtime_arm: SELF-HEAL bridge hit interpreter %s at pc=0x%08X while bridging dispatch miss "
                 "0x%08X. The reference interpreter cannot execute this op; add its lowering in "
                 "src/armv4t/interpreter.\n",
                 st.result == armv4t::StepResult::Undefined ? "Undefined" : "NotImplemented", st.pc,
                 bridged_pc);
    runtime_trace_dump_recent(96);
    halvex::runtime::fatal_stop();
}

bool selfheal_verbose() {
    return halvex::platform::env_on(halvex::platform::Env::kSelfhealVerbose);
}

}  // namespace

extern "C" {

uint32_t runtime_bridge_interpret(uint32_t pc, uint32_t thumb, uint32_t stop_pc, uint64_t max_insns) {
    const uint64_t cap = max_insns != 0 ? max_insns : kBridgeCap;
    const uint32_t start = pc & ~1u;
    armv4t::Bus* const bus = halvex::runtime::active_machine_bus();
    if (bus == nullptr) {
        std::fprintf(stderr,
                     "runtime_arm: bridge interpret for pc=0x%08X with no active bus — cannot bridge.\n", pc);
        runtime_trace_dump_recent(96);
        halvex::runtime::fatal_stop();
    }

    // The stop: the caller's explicit one, else the return address the
    // innermost translated caller waits for, else (top level) the link
    // register as a fallback.
    const uint32_t depth = runtime_call_stack_depth();
    uint32_t stop = 0;
    bool irq_entry = false;
    bool snapshot_taken = false;
    uint32_t snapshot[RUNTIME_CALL_STACK_CAPACITY];
    if (stop_pc != 0 || depth > 0) {
        stop = (stop_pc != 0 ? stop_pc : runtime_call_stack_data()[depth - 1]) & ~1u;
        irq_entry = stop_pc == 0 && g_irq_nest_depth != 0;
        if (depth > 0) {
            for (uint32_t i = 0; i < depth; ++i) snapshot[i] = runtime_call_stack_data()[i];
            snapshot_taken = true;
        }
    } else {
        stop = g_cpu.R[14] & ~1u;
        if (halvex::runtime::self_heal_note_top_level(start) && selfheal_verbose()) {
            std::fprintf(stderr,
                         "runtime_arm: SELF-HEAL bridge entered at top level (empty call-return stack) for "
                         "pc=0x%08X; LR=0x%08X (fallback stop) - will heal to the next static entry. [logged "
                         "once/PC; see exit miss-report for counts]\n",
                         start, stop);
        }
        irq_entry = g_irq_nest_depth != 0;
    }

    armv4t::CPUState s = halvex::interp_state_of(g_cpu);
    s.r[15] = start;
    s.thumb = (thumb & 1u) != 0;
    s.cpsr.t = thumb & 1u;
    const bool stop_at_any_translated = is_work_ram(start) || depth == 0;

    // Fetches from the bus object; loads and stores through the entry
    // points, so bridged I/O sees and drives device time exactly as
    // translated code does (a timer read is current, a timer started here
    // starts at the present cycle and its event is not missed).
    halvex::runtime::EntryPointBus exec_bus(bus);
    RecentInsn recent[kRecentRing];
    uint64_t count = 0;
    bool reached_stop = false;
    // g_cpu holds the state at the top of every iteration: stored here, then
    // reloaded after each step (a SWI or an interrupt may change it).
    halvex::store_interp_into_arm_cpu(s, g_cpu);
    for (;;) {
        // Code after a HALT, at a break address or past a new frame does not
        // run on: the bridge gives control back as a translated routine does.
        if (halvex::runtime::interpreter_should_yield()) break;
        halvex::runtime::sync_machine_cpu_view();
        if (g_runtime_insn_trace) runtime_insn_fp();

        const InterpStep st = halvex::runtime::interpret_one(s, *bus, exec_bus);
        recent[count % kRecentRing] = {st.pc, st.raw, st.thumb};
        ++count;
        if (st.result == armv4t::StepResult::Undefined || st.result == armv4t::StepResult::NotImplemented) {
            halvex::store_interp_into_arm_cpu(s, g_cpu);
            report_failure(*bus, st, recent, count, start);
        }
        halvex::runtime::complete_step(s, st, "bridge");
        s = halvex::interp_state_of(g_cpu);
        if (st.returned_from_irq) break;

        const uint32_t h = s.r[15] & ~1u;
        if (!irq_entry && h == stop) {
            reached_stop = true;
            break;
        }
        const bool flow_changed = ((s.r[15] ^ st.next) & ~1u) != 0;
        if ((irq_entry || stop_at_any_translated || (max_insns == 0 && flow_changed)) && h != start &&
            runtime_has_static_entry(s.r[15], s.thumb ? 1u : 0u)) {
            break;
        }
        if (count > cap) {
            halvex::store_interp_into_arm_cpu(s, g_cpu);
            halvex::runtime::self_heal_add_interpreted(count);
            if (max_insns != 0) return 0;
            std::fprintf(
                stderr,
                "runtime_arm: SELF-HEAL bridge for 0x%08X exceeded %llu instructions without returning to "
                "stop_pc=0x%08X (current pc=0x%08X). Aborting rather than spinning silently.\n",
                start, static_cast<unsigned long long>(kBridgeCap), stop, s.r[15]);
            runtime_trace_dump_recent(96);
            halvex::runtime::fatal_stop();
        }
    }

    halvex::runtime::self_heal_add_interpreted(count);
    halvex::store_interp_into_arm_cpu(s, g_cpu);
    halvex::runtime::sync_machine_cpu_view();
    if (reached_stop && snapshot_taken && !irq_entry) runtime_call_stack_restore(snapshot, depth - 1);
    return 1;
}

}  // extern "C"
