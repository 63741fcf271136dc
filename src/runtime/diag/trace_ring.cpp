// The runtime event ring: the newest 4,096 dispatches, exchanges, software
// interrupts, stores, backward branches, interrupts, call-stack operations
// and high-memory reads, each with a register snapshot, and the abort
// switches that stop the process with a dump of the ring at a chosen event.

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/env_catalogue.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/diag/reset.h"
#include "runtime/diag/ring.h"
#include "runtime/diag/symbol_suffix.h"

namespace {

using halvex::platform::Env;
using halvex::platform::env_set;

// Setting an abort switch also turns recording on, because the switches are tested only inside
// runtime_trace_event, which returns at once while tracing is off. The minimum-frame, value and
// dump-depth settings merely refine the store switch, so they do not enable anything by
// themselves.
int trace_switch_from_env() {
    return halvex::platform::env_on(Env::kRuntimeTrace) || env_set(Env::kTraceOnDispatchMiss) ||
                   env_set(Env::kAbortOnBiosWrite) || env_set(Env::kAbortOnMemWriteAddr) ||
                   env_set(Env::kAbortOnMemReadHigh) || env_set(Env::kAbortAfterBranches) ||
                   env_set(Env::kAbortOnBranchPc)
               ? 1
               : 0;
}

RuntimeTraceEntry s_ring[RUNTIME_TRACE_RING_SIZE];
halvex::runtime::RingCursor<RuntimeTraceEntry, RUNTIME_TRACE_RING_SIZE> s_cursor;
// Keeps counting when the ring wraps, so a number in a dump tells how many events have been
// recorded since the last reset, up to 32-bit wraparound.
uint32_t s_seq = 0;

constexpr uint32_t kBiosEnd = 0x3FFF;
constexpr uint32_t kHighMemory = 0x0E000000;

// The abort switches, read once on the first recorded event and kept for
// the process.
struct AbortSwitches {
    bool bios_write = false;
    // A separate flag marks the address as given, so that address 0 can be watched too. The value
    // and branch-pc switches work the same way.
    bool store_addr_set = false;
    uint32_t store_addr = 0;
    uint64_t store_min_vblanks = 0;
    bool store_value_set = false;
    uint32_t store_value = 0;
    uint32_t store_dump_depth = 160;
    bool high_read = false;
    // Number of branches still let through before the abort, counted down in place by
    // apply_abort_switches.
    int64_t branches_left = -1;  // negative: off
    bool branch_pc_set = false;
    uint32_t branch_pc = 0;

    static AbortSwitches from_env() {
        using halvex::platform::env_signed;
        using halvex::platform::env_unsigned;
        AbortSwitches s;
        s.bios_write = env_set(Env::kAbortOnBiosWrite);
        if (const auto v = env_unsigned(Env::kAbortOnMemWriteAddr)) {
            s.store_addr_set = true;
            s.store_addr = static_cast<uint32_t>(*v);
        }
        if (const auto v = env_unsigned(Env::kAbortOnMemWriteMinFrame)) s.store_min_vblanks = *v;
        if (const auto v = env_unsigned(Env::kAbortOnMemWriteValue)) {
            s.store_value_set = true;
            s.store_value = static_cast<uint32_t>(*v);
        }
        // A depth of 0 is ignored and keeps the default of 160 events. The final dump is also
        // clamped to what the ring holds.
        if (const auto v = env_unsigned(Env::kTraceDumpDepth); v && *v != 0)
            s.store_dump_depth = static_cast<uint32_t>(*v);
        s.high_read = env_set(Env::kAbortOnMemReadHigh);
        // A negative setting leaves the countdown off, while 0 aborts on the first branch event.
        if (const auto n = env_signed(Env::kAbortAfterBranches); n && *n >= 0) s.branches_left = *n;
        if (const auto v = env_unsigned(Env::kAbortOnBranchPc)) {
            s.branch_pc_set = true;
            s.branch_pc = static_cast<uint32_t>(*v);
        }
        return s;
    }
};

// Read at the first recorded event and kept (until a reset).
std::optional<AbortSwitches> s_abort_switches;

// Returns a reference because the branch countdown has to change the kept copy; working on a copy
// would restart the count at each event.
AbortSwitches& abort_switches() {
    if (!s_abort_switches) s_abort_switches = AbortSwitches::from_env();
    return *s_abort_switches;
}

[[noreturn]] void dump_and_abort(uint32_t events) {
    runtime_trace_dump_recent(events);
    std::abort();
}

// Called once the event is in the ring, so the event that triggers an abort is part of its own
// dump. Event types without a switch pass through untouched.
void apply_abort_switches(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux) {
    AbortSwitches& s = abort_switches();
    if (type == RUNTIME_TRACE_MEM_WRITE) {
        // Tested ahead of the address switch, so a store below 0x4000 that matches both stops
        // here, with the shorter dump of 96 events.
        if (s.bios_write && addr <= kBiosEnd) {
            std::fprintf(
                stderr,
                "runtime_trace: generated BIOS-region write pc=0x%08X addr=0x%08X value=0x%08X width=%u\n",
                pc, addr, value, aux);
            dump_and_abort(96);
        }
        // The address has to match exactly; a wider store that merely covers it does not count.
        // The vblank minimum and the optional value narrow the match further: with a minimum of
        // 600 and value 5, a store of 5 at vblank 599 passes and the same store at 600 aborts.
        if (s.store_addr_set && addr == s.store_addr && g_runtime_vblank_starts >= s.store_min_vblanks &&
            (!s.store_value_set || value == s.store_value)) {
            const auto pc_sym = halvex::runtime::code_symbol_suffix(pc);
            const auto addr_sym = halvex::runtime::data_symbol_suffix(addr);
            std::fprintf(
                stderr,
                "runtime_trace: mem-write-addr abort pc=0x%08X%s addr=0x%08X%s value=0x%08X width=%u "
                "(vblanks=%llu)\n",
                pc, pc_sym.text, addr, addr_sym.text, value, aux,
                static_cast<unsigned long long>(g_runtime_vblank_starts));
            dump_and_abort(s.store_dump_depth);
        }
    } else if (type == RUNTIME_TRACE_MEM_READ) {
        if (s.high_read && addr >= kHighMemory) {
            std::fprintf(stderr,
                         "runtime_trace: high mem-read abort pc=0x%08X addr=0x%08X value=0x%08X width=%u\n",
                         pc, addr, value, aux);
            dump_and_abort(160);
        }
    } else if (type == RUNTIME_TRACE_BRANCH) {
        // With a setting of 2 the first two branches lower the count to 1 and 0, and the third
        // aborts. The count never goes below 0, which would read as off.
        if (s.branches_left >= 0) {
            if (s.branches_left == 0) {
                std::fprintf(stderr, "runtime_trace: branch abort at pc=0x%08X target=0x%08X\n", pc, addr);
                dump_and_abort(96);
            }
            --s.branches_left;
        }
        // Compares the address of the branch itself, not its target, which arrives in addr.
        if (s.branch_pc_set && pc == s.branch_pc) {
            std::fprintf(stderr, "runtime_trace: branch-pc abort at pc=0x%08X target=0x%08X\n", pc, addr);
            dump_and_abort(160);
        }
    }
}

const char* type_name(uint32_t type) {
    static const char* const kNames[] = {"dispatch", "exchange", "swi",  "mem_w",
                                         "branch",   "irq",      "call", "mem_r"};
    // Names are positional: type 1 reads kNames[0] and type 8 reads kNames[7]. A new type needs
    // its name at its number minus one and a higher bound here.
    return type >= 1 && type <= 8 ? kNames[type - 1] : "unknown";
}

}  // namespace

extern "C" {

int g_runtime_trace_enabled = trace_switch_from_env();
// Stays 0 at load, whatever the environment says, until runtime_trace_reset reads the switch.
int g_runtime_insn_trace = 0;

// Empties the ring by clearing the cursor; the old entries stay in memory but can no longer be
// reached through it. The guest clock restarts with the sequence numbers. The cached abort
// switches and their branch countdown survive, and reset_abort_switches drops those separately.
void runtime_trace_reset(void) {
    s_cursor.clear();
    s_seq = 0;
    g_runtime_cycles = 0;
    g_runtime_trace_enabled = trace_switch_from_env();
    g_runtime_insn_trace = halvex::platform::env_on(Env::kInsnTrace) ? 1 : 0;
    runtime_fp_reset();
}

void runtime_trace_event(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux) {
    if (!g_runtime_trace_enabled) return;
    // Takes the next slot, overwriting an old event once the ring is full, so every field has to
    // be assigned below or a stale value would remain.
    RuntimeTraceEntry& e = s_ring[s_cursor.advance()];
    e.seq = ++s_seq;
    e.cycles = g_runtime_cycles;
    e.type = type;
    e.pc = pc;
    e.cpsr = g_cpu.cpsr;
    e.addr = addr;
    e.value = value;
    e.aux = aux;
    // The registers are read from g_cpu at this moment, so the snapshot is only as current as what
    // the caller has already written back there.
    e.r0 = g_cpu.R[0];
    e.r1 = g_cpu.R[1];
    e.r2 = g_cpu.R[2];
    e.r3 = g_cpu.R[3];
    e.r4 = g_cpu.R[4];
    e.r5 = g_cpu.R[5];
    e.r12 = g_cpu.R[12];
    e.sp = g_cpu.R[13];
    e.lr = g_cpu.R[14];
    // Has to stay last, since it may dump the ring and abort, and the dump would otherwise show a
    // half-filled entry.
    apply_abort_switches(type, pc, addr, value, aux);
}

void runtime_trace_dump_recent(uint32_t n) {
    // With tracing off nothing is reported, even if events were recorded earlier. Otherwise the
    // request shrinks to what is held: 160 asked with 40 recorded prints 40.
    const uint32_t held = g_runtime_trace_enabled ? s_cursor.count : 0;
    if (n > held) n = held;
    std::fprintf(stderr, "runtime_trace: last %u event(s)\n", n);
    for (uint32_t i = 0; i < n; ++i) {
        const RuntimeTraceEntry& e = s_ring[s_cursor.recent(n, i)];
        const auto pc_sym = halvex::runtime::code_symbol_suffix(e.pc);
        const auto addr_sym = halvex::runtime::data_symbol_suffix(e.addr);
        std::fprintf(
            stderr,
            "  #%u %-8s pc=0x%08X%s cpsr=0x%08X addr=0x%08X%s value=0x%08X aux=0x%X r0=0x%08X r1=0x%08X "
            "r2=0x%08X r3=0x%08X r4=0x%08X r5=0x%08X r12=0x%08X sp=0x%08X lr=0x%08X\n",
            e.seq, type_name(e.type), e.pc, pc_sym.text, e.cpsr, e.addr, addr_sym.text, e.value, e.aux, e.r0,
            e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    }
}

uint32_t runtime_trace_copy_recent(RuntimeTraceEntry* dst, uint32_t max) {
    // dst is left unwritten in these cases, so callers have to rely on the returned count.
    if (dst == nullptr || max == 0 || !g_runtime_trace_enabled) return 0;
    return s_cursor.copy_recent(s_ring, dst, max);
}

uint32_t runtime_current_pc(void) {
    return g_cpu.R[15];
}

}  // extern "C"

namespace halvex::runtime {

// The next recorded event reads the environment again, which also restarts the branch countdown
// from its configured value.
void reset_abort_switches() {
    s_abort_switches.reset();
}

}  // namespace halvex::runtime
