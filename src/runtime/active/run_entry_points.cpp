// The out-of-line halves of the run forms of translated routines
// (runtime/abi/run_entry_points.h): what an instruction of a run does when
// its cycles reach the event budget, when its loop branch leaves the fast
// path, and when a guest access leaves the inline fast path.

#include "runtime/abi/run_entry_points.h"

#include "runtime/abi/bus_access.h"
#include "runtime/abi/inline_entry_points.h"
#include "runtime/abi/trace.h"

extern "C" {

int64_t runtime_run_sync(uint32_t next, uint32_t cycles, uint32_t flags) {
    g_cpu.R[15] = next;
    g_cpu.cpsr = flags;
    runtime_tick_inline(cycles);
    if (runtime_should_yield_inline()) return -1;
    if (g_runtime_insn_trace) runtime_insn_fp();
    return runtime_run_budget();
}

void runtime_run_loop_exit(uint32_t pc, uint32_t target, uint32_t cycles, uint32_t flags) {
    g_cpu.R[15] = target;
    g_cpu.cpsr = flags;
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_BRANCH, pc, target, 0u, 0u);
    runtime_tick_inline(cycles);
}

namespace {

// The cycles the run collected before this access go to the clock (they end
// before the next device event) and the flags to the register file, so the
// access sees both as the per-instruction form leaves them.
void hand_over(uint32_t cycles, uint32_t flags) {
    runtime_run_charge(cycles);
    g_cpu.cpsr = flags;
}

}  // namespace

uint32_t runtime_run_read32(uint32_t addr, uint32_t cycles, uint32_t flags) {
    hand_over(cycles, flags);
    return bus_read_u32(addr);
}

uint16_t runtime_run_read16(uint32_t addr, uint32_t cycles, uint32_t flags) {
    hand_over(cycles, flags);
    return bus_read_u16(addr);
}

uint8_t runtime_run_read8(uint32_t addr, uint32_t cycles, uint32_t flags) {
    hand_over(cycles, flags);
    return bus_read_u8(addr);
}

void runtime_run_write32(uint32_t addr, uint32_t value, uint32_t cycles, uint32_t flags) {
    hand_over(cycles, flags);
    bus_write_u32(addr, value);
}

void runtime_run_write16(uint32_t addr, uint16_t value, uint32_t cycles, uint32_t flags) {
    hand_over(cycles, flags);
    bus_write_u16(addr, value);
}

void runtime_run_write8(uint32_t addr, uint8_t value, uint32_t cycles, uint32_t flags) {
    hand_over(cycles, flags);
    bus_write_u8(addr, value);
}

}  // extern "C"
