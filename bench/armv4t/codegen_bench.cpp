// Guest instructions per second of generated C against the interpreter on
// the same loops (copy a block, checksum it, branch back; the loops of the
// interpreter's own bench) over the same flat test bus. The generated
// functions are compiled with gcc -O2 into a shared object that calls the
// runtime core (its clock driving the devices, the flat bus as the active
// machine), as an overlay would; the interpreter runs with its decode
// cache. items_per_second is guest instructions per second; the generated
// benchmarks also report `vs_interpreter`, their rate over the interpreter's
// on the same loop.

#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>

#include "armv4t/arm_decoder.h"
#include "armv4t/codegen/support/guest_function.h"
#include "armv4t/codegen/support/interpreter_bus.h"
#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "runtime/overlay_runtime_arm.h"
#include "runtime/support/runtime_support.h"

namespace armv4t::codegen_test {
namespace {

// ARM, at 0x08000000:
//   start: mov r0,#0x1000; mov r1,#0x4000; mov r2,#256; mov r3,#0
//   loop:  ldr r4,[r0],#4; str r4,[r1],#4; add r3,r3,r4; eor r3,r3,r3,ror #7
//          subs r2,r2,#1; bne loop; b start
constexpr u32 kArmLoop[] = {0xE3A00A01, 0xE3A01901, 0xE3A02C01, 0xE3A03000, 0xE4904004, 0xE4814004,
                            0xE0833004, 0xE02333E3, 0xE2522001, 0x1AFFFFF9, 0xEAFFFFF4};

// Thumb, at 0x0800002C:
//   start: movs r0,#1; lsls r0,#12; movs r1,#1; lsls r1,#14; movs r2,#255; movs r3,#0; movs r5,#7
//   loop:  ldmia r0!,{r4}; stmia r1!,{r4}; adds r3,r3,r4; rors r3,r5; subs r2,#1; bne loop; b start
constexpr u32 kArmBase = 0x08000000;  // cartridge ROM, where the game's code runs
constexpr u32 kThumbBase = kArmBase + 0x2C;
constexpr u16 kThumbLoop[] = {0x2001, 0x0300, 0x2101, 0x0389, 0x22FF, 0x2300, 0x2507,
                              0xC810, 0xC110, 0x191B, 0x41EB, 0x3A01, 0xD1F9, 0xE7F1};

std::vector<Instr> loop_instrs(bool thumb) {
    std::vector<Instr> instrs;
    if (thumb) {
        for (u32 i = 0; i < std::size(kThumbLoop); ++i) instrs.push_back(ThumbDecoder::decode(kThumbLoop[i], kThumbBase + 2 * i));
    } else {
        for (u32 i = 0; i < std::size(kArmLoop); ++i) instrs.push_back(ArmDecoder::decode(kArmLoop[i], kArmBase + 4 * i));
    }
    return instrs;
}

// The loop as one translated function; its backward branches stay inside
// the routine.
std::string loop_function(bool thumb) {
    const std::vector<Instr> instrs = loop_instrs(thumb);
    const CodegenCtx ctx = function_ctx(instrs);
    std::string body;
    for (const Instr& in : instrs) body += label_line(instrs, in) + instruction_block(in, ctx);
    return body;
}

struct Bench {
    std::vector<u8> memory = std::vector<u8>(TEST_BUS_SIZE);
    ModuleSet modules;
    std::string error;
    bool ok = false;

    Bench() {
        for (u32 i = 0; i < std::size(kArmLoop); ++i) test_bus_write_raw(kArmBase + 4 * i, kArmLoop[i], 4);
        for (u32 i = 0; i < std::size(kThumbLoop); ++i) test_bus_write_raw(kThumbBase + 2 * i, kThumbLoop[i], 2);
        for (u32 i = 0; i < 0x400; ++i) test_bus_write_raw(0x1000 + 4 * i, i * 0x9E3779B9u, 4);
        ok = modules.build({loop_function(false), loop_function(true)}, 2, ModuleCompiler{"gcc", "-O2"}, &error);
    }

    void test_bus_write_raw(u32 addr, u32 value, u32 width) {
        TestBus bus{};
        bus.mem = memory.data();
        bus.log_count = TEST_BUS_LOG_CAP;  // not logged
        test_bus_write(&bus, addr, width, value);
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// Guest instructions per second of the interpreter on each loop (ARM 0,
// Thumb 1), measured by its benchmark, which runs first.
double g_interpreter_rate[2];

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

CPUState loop_start_state(bool thumb) {
    CPUState s{};
    s.cpsr.mode = kModeSystem;
    s.cpsr.t = thumb;
    s.thumb = thumb;
    s.r[15] = thumb ? kThumbBase : kArmBase;
    return s;
}

// How many instructions a call of the generated loop runs: it starts at the
// loop's entry and yields before the first instruction that finds the
// charged cycles at the limit. The interpreter charges the same cycles.
u64 instructions_per_call(Bench& b, bool thumb, u64 cycle_limit) {
    InterpreterBus bus(b.memory.data(), false);
    bus.raw().log_count = TEST_BUS_LOG_CAP;
    auto cache = DecodeCache::create();
    CPUState s = loop_start_state(thumb);
    u64 count = 0;
    for (u64 cycles = 0; cycles < cycle_limit; ++count) cycles += Interpreter::run(s, bus, *cache, 1).cycles;
    return count;
}

void interpreter_loop(benchmark::State& state, bool thumb) {
    Bench& b = bench();
    InterpreterBus bus(b.memory.data(), false);
    bus.raw().log_count = TEST_BUS_LOG_CAP;  // the write log is full from the start, as for the generated side
    auto cache = DecodeCache::create();
    CPUState s = loop_start_state(thumb);
    u64 total = 0;
    const double start = thread_seconds();
    for (auto _ : state) {
        const RunResult r = Interpreter::run(s, bus, *cache, 1 << 16);
        if (r.exit != RunExit::Budget) state.SkipWithError("the loop left the interpreter");
        total += r.instructions;
    }
    g_interpreter_rate[thumb] = static_cast<double>(total) / (thread_seconds() - start);
    benchmark::DoNotOptimize(s.r[3]);
    state.SetItemsProcessed(static_cast<int64_t>(total));
}

void generated_loop(benchmark::State& state, bool thumb) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    // The flat bus is the runtime's active machine, whose devices run with
    // the clock: each call runs until the guest yields at the next vertical
    // blank, one frame of guest cycles after the previous one.
    constexpr u64 kFrameCycles = 280'896;
    const u64 per_call = instructions_per_call(b, thumb, kFrameCycles);
    const CodegenTestEntry fn = b.modules.entry(thumb ? 1 : 0);
    InterpreterBus bus(b.memory.data(), false);
    bus.raw().log_count = TEST_BUS_LOG_CAP;  // the write log stays full: no logging cost
    gba::GbaPpu ppu;
    namespace rt = halvex::runtime::testing;
    rt::reset_support();
    rt::attach_machine(bus, ppu);
    g_cpu.cpsr = 0x1Fu | (thumb ? CPSR_T_BIT : 0u);
    fn();  // up to the first vertical blank
    u64 total = 0;
    const double start = thread_seconds();
    for (auto _ : state) {
        fn();
        total += per_call;
    }
    const double rate = static_cast<double>(total) / (thread_seconds() - start);
    benchmark::DoNotOptimize(g_cpu.R[3]);
    rt::reset_support();
    state.SetItemsProcessed(static_cast<int64_t>(total));
    if (g_interpreter_rate[thumb] > 0) state.counters["vs_interpreter"] = rate / g_interpreter_rate[thumb];
}

void BM_CodegenInterpreterArmLoop(benchmark::State& state) { interpreter_loop(state, false); }
void BM_CodegenInterpreterThumbLoop(benchmark::State& state) { interpreter_loop(state, true); }
void BM_CodegenGeneratedArmLoop(benchmark::State& state) { generated_loop(state, false); }
void BM_CodegenGeneratedThumbLoop(benchmark::State& state) { generated_loop(state, true); }

BENCHMARK(BM_CodegenInterpreterArmLoop);
BENCHMARK(BM_CodegenGeneratedArmLoop);
BENCHMARK(BM_CodegenInterpreterThumbLoop);
BENCHMARK(BM_CodegenGeneratedThumbLoop);

}  // namespace
}  // namespace armv4t::codegen_test
