// The per-instruction entry points over the real machine: runtime_tick on its
// common path (the devices are advanced in batches at their events, so most
// ticks only count), the yield test, and guest loads and stores of work RAM
// and of an I/O register (items_per_second: calls per second).

#include <benchmark/benchmark.h>

#include <memory>

#include "machine/system/gba_machine.h"
#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/support/runtime_support.h"

namespace {

namespace rt = halvex::runtime::testing;

// The whole machine, active, its CPU in System mode outside interrupt
// handlers; the vertical-blank yield is kept from firing.
struct Machine {
    gba::GbaMachine machine;
    Machine() {
        rt::reset_support();
        rt::attach_machine(machine);
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x08000100;
    }
    ~Machine() { rt::reset_support(); }
};

void BM_TickOneCycle(benchmark::State& state) {
    Machine m;
    for (auto _ : state) runtime_tick(1);
    benchmark::DoNotOptimize(g_runtime_cycles);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TickOneCycle);

// Three cycles a tick: a load's or a branch's charge.
void BM_TickThreeCycles(benchmark::State& state) {
    Machine m;
    for (auto _ : state) runtime_tick(3);
    benchmark::DoNotOptimize(g_runtime_cycles);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TickThreeCycles);

void BM_ShouldYield(benchmark::State& state) {
    Machine m;
    g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
    bool any = false;
    for (auto _ : state) any |= runtime_should_yield();
    benchmark::DoNotOptimize(any);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ShouldYield);

void BM_WorkRamLoadStore(benchmark::State& state) {
    Machine m;
    uint32_t a = 0;
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += bus_read_u32(0x03000000 + (a & 0x7FFC));
        bus_write_u32(0x02000000 + (a & 0x3FFFC), sum);
        a += 4;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_WorkRamLoadStore);

// A VCOUNT poll: every read hands the pending cycles to the devices.
void BM_VcountReadAfterTick(benchmark::State& state) {
    Machine m;
    uint32_t sum = 0;
    for (auto _ : state) {
        runtime_tick(4);
        sum += bus_read_u16(0x04000006);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_VcountReadAfterTick);

}  // namespace
