// Guest instructions per second of the interpreter on a CPU-bound ARM loop
// and Thumb loop (copy a block, checksum it, branch back) over a flat bus.
// items_per_second is the figure: guest instructions per second.

#include <benchmark/benchmark.h>

#include <memory>

#include "armv4t/arm_decoder.h"
#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/support/flat_bus.h"
#include "armv4t/thumb_decoder.h"

namespace armv4t {
namespace {

using testing::FlatBus;

// ARM, at 0:
//   start: mov r0,#0x1000; mov r1,#0x4000; mov r2,#256; mov r3,#0
//   loop:  ldr r4,[r0],#4; str r4,[r1],#4; add r3,r3,r4; eor r3,r3,r3,ror #7
//          subs r2,r2,#1; bne loop; b start
constexpr u32 kArmLoop[] = {0xE3A00A01, 0xE3A01901, 0xE3A02C01, 0xE3A03000, 0xE4904004, 0xE4814004,
                            0xE0833004, 0xE02333E3, 0xE2522001, 0x1AFFFFF9, 0xEAFFFFF4};

// Thumb, at 0x2C (entered in Thumb state):
//   start: movs r0,#1; lsls r0,#12; movs r1,#1; lsls r1,#14; movs r2,#255; movs r3,#0; movs r5,#7
//   loop:  ldmia r0!,{r4}; stmia r1!,{r4}; adds r3,r3,r4; rors r3,r5; subs r2,#1; bne loop; b start
constexpr u32 kThumbBase = 0x2C;
constexpr u16 kThumbLoop[] = {0x2001, 0x0300, 0x2101, 0x0389, 0x22FF, 0x2300, 0x2507,
                              0xC810, 0xC110, 0x191B, 0x41EB, 0x3A01, 0xD1F9, 0xE7F1};

struct Machine {
    FlatBus bus{0x10000};
    CPUState s{};
    std::unique_ptr<DecodeCache> cache = DecodeCache::create();

    explicit Machine(bool thumb) {
        for (u32 i = 0; i < std::size(kArmLoop); ++i) bus.poke32(4 * i, kArmLoop[i]);
        for (u32 i = 0; i < std::size(kThumbLoop); ++i) bus.poke16(kThumbBase + 2 * i, kThumbLoop[i]);
        for (u32 i = 0; i < 0x400; ++i) bus.poke32(0x1000 + 4 * i, i * 0x9E3779B9u);
        s.cpsr.mode = kModeSystem;
        s.cpsr.t = thumb;
        s.cpsr.t = thumb;
        s.r[15] = thumb ? kThumbBase : 0;
    }
};

void run_loop(benchmark::State& state, bool thumb) {
    Machine m(thumb);
    constexpr u64 kChunk = 1 << 16;
    u64 total = 0;
    for (auto _ : state) {
        const RunResult r = Interpreter::run(m.s, m.bus, *m.cache, kChunk);
        if (r.exit != RunExit::Budget) state.SkipWithError("loop left the interpreter");
        total += r.instructions;
    }
    benchmark::DoNotOptimize(m.s.r[3]);
    state.SetItemsProcessed(static_cast<int64_t>(total));
}

void BM_InterpreterArmLoop(benchmark::State& state) {
    run_loop(state, false);
}
void BM_InterpreterThumbLoop(benchmark::State& state) {
    run_loop(state, true);
}

// The same loops through the plain fetch, decode and step of a caller that
// keeps no cache (the runtime's interpreter bridge does this).
void step_loop(benchmark::State& state, bool thumb) {
    Machine m(thumb);
    u64 total = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) {
            const u32 pc = m.s.r[15];
            const Instr in = m.s.cpsr.t ? ThumbDecoder::decode(m.bus.read16(pc), pc)
                                        : ArmDecoder::decode(m.bus.read32(pc), pc);
            u32 cycles;
            Interpreter::step(m.s, m.bus, in, &cycles);
        }
        total += 4096;
    }
    benchmark::DoNotOptimize(m.s.r[3]);
    state.SetItemsProcessed(static_cast<int64_t>(total));
}

void BM_DecodeAndStepArmLoop(benchmark::State& state) {
    step_loop(state, false);
}
void BM_DecodeAndStepThumbLoop(benchmark::State& state) {
    step_loop(state, true);
}

BENCHMARK(BM_InterpreterArmLoop);
BENCHMARK(BM_InterpreterThumbLoop);
BENCHMARK(BM_DecodeAndStepArmLoop);
BENCHMARK(BM_DecodeAndStepThumbLoop);

}  // namespace
}  // namespace armv4t
