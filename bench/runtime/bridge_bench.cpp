// The interpreter fallback and the recorders (items_per_second: guest
// instructions or recorded events per second): the bridge over a Thumb loop
// in ROM, the forced-interpretation step over the same loop, the event ring
// switched off and on, and the instruction footprint.

#include <benchmark/benchmark.h>

#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/diag/self_heal.h"
#include "runtime/support/guest_code.h"
#include "runtime/support/runtime_support.h"

namespace {

namespace rt = halvex::runtime::testing;

constexpr uint32_t kLoop = 0x08000100;

// adds r0, #1; lsls r1, r0, #2; str r1, [r2]; b kLoop (r2 in work RAM)
void load_loop(rt::TestBus& bus) {
    rt::load_thumb(bus, kLoop, {0x3001, 0x0081, 0x6011, 0xE7FB});
    g_cpu.cpsr = CPSR_T_BIT | ARM_MODE_SYS;
    g_cpu.R[2] = 0x02000000;
    g_cpu.R[15] = kLoop;
}

void BM_BridgeInstructions(benchmark::State& state) {
    rt::reset_support();
    gba::GbaMachine machine(std::make_unique<rt::TestBus>());
    rt::attach_machine(machine);
    load_loop(static_cast<rt::TestBus&>(machine.bus()));
    constexpr uint64_t kChunk = 100000;
    const uint64_t before = halvex::self_heal_interpreted_insns();
    for (auto _ : state) {
        // A chunk also ends at each new VBlank, as the bridge yields there.
        runtime_bridge_interpret(g_cpu.R[15], 1, 0, kChunk);
    }
    state.SetItemsProcessed(static_cast<int64_t>(halvex::self_heal_interpreted_insns() - before));
    rt::reset_support();
}
BENCHMARK(BM_BridgeInstructions);

void BM_ForcedSteps(benchmark::State& state) {
    rt::reset_support();
    gba::GbaMachine machine(std::make_unique<rt::TestBus>());
    rt::attach_machine(machine);
    load_loop(static_cast<rt::TestBus&>(machine.bus()));
    for (auto _ : state) runtime_force_interp_step();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    rt::reset_support();
}
BENCHMARK(BM_ForcedSteps);

void BM_TraceEvent(benchmark::State& state) {
    rt::reset_support();
    g_runtime_trace_enabled = static_cast<int>(state.range(0));
    uint32_t pc = 0x08000000;
    for (auto _ : state) {
        runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, pc, 0x03000000, pc, 4);
        ++pc;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    rt::reset_support();
}
BENCHMARK(BM_TraceEvent)->Arg(0)->Arg(1)->ArgName("tracing");

void BM_InstructionFootprint(benchmark::State& state) {
    rt::reset_support();
    g_runtime_insn_trace = 1;
    runtime_insn_fp();  // allocates the ring outside the timing
    for (auto _ : state) {
        ++g_cpu.R[15];
        runtime_insn_fp();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    rt::reset_support();
}
BENCHMARK(BM_InstructionFootprint);

}  // namespace
