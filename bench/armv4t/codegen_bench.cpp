// Guest instructions per second of generated C against the interpreter on
// the same loops (copy a block, checksum it, branch back; the loops of the
// interpreter's own bench) over the same flat test bus.
//
// Generated against the interpreter, like with like: both run on the
// runtime core with the flat bus as its active machine, under the same
// device timing: `machine` (the clock drives the devices: lines are rendered,
// sound and timers advance, and the guest yields at each vertical blank, as
// in the game) or `shadow` (the clock only counts; the devices stand still).
// The interpreter side is the runtime's forced-interpretation step, the
// interpreter path the game takes; the generated functions are compiled
// with gcc -O2 into a shared object that calls the runtime core, as an
// overlay would. A break address at the loop's last instruction gives
// control back once per round of the loop on both sides. The generated
// benchmarks report `vs_interpreter`, their rate over the forced step's in
// the same timing.
//
// The interpreter core on its own (Interpreter::run with its decode cache,
// no runtime, no devices) is measured too, for reference.
//
// items_per_second is guest instructions per second.

#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <vector>

#include "armv4t/arm_decoder.h"
#include "armv4t/codegen/support/guest_function.h"
#include "armv4t/codegen/support/interpreter_bus.h"
#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "runtime/abi/overlay_runtime_arm.h"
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
        for (u32 i = 0; i < std::size(kThumbLoop); ++i)
            instrs.push_back(ThumbDecoder::decode(kThumbLoop[i], kThumbBase + 2 * i));
    } else {
        for (u32 i = 0; i < std::size(kArmLoop); ++i)
            instrs.push_back(ArmDecoder::decode(kArmLoop[i], kArmBase + 4 * i));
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
        for (u32 i = 0; i < std::size(kThumbLoop); ++i)
            test_bus_write_raw(kThumbBase + 2 * i, kThumbLoop[i], 2);
        for (u32 i = 0; i < 0x400; ++i) test_bus_write_raw(0x1000 + 4 * i, i * 0x9E3779B9u, 4);
        ok = modules.build({loop_function(false), loop_function(true)}, 2, ModuleCompiler{"gcc", "-O2"},
                           &error);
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

// The device timing of a runtime benchmark (its argument).
enum Timing : int { kMachine = 0, kShadow = 1 };

// Guest instructions per second of the forced-interpretation step on each
// loop (ARM 0, Thumb 1) in each timing, measured by its benchmark, which runs
// before the generated one.
double g_forced_rate[2][2];

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

CPUState loop_start_state(bool thumb) {
    CPUState s{};
    s.cpsr.mode = kModeSystem;
    s.cpsr.t = thumb;
    s.cpsr.t = thumb;
    s.r[15] = thumb ? kThumbBase : kArmBase;
    return s;
}

u32 loop_start(bool thumb) {
    return thumb ? kThumbBase : kArmBase;
}

// The loop's last instruction, its branch back to the start: the break
// address, so that a round runs from the start up to it.
u32 loop_end(bool thumb) {
    return thumb ? kThumbBase + 2 * static_cast<u32>(std::size(kThumbLoop) - 1)
                 : kArmBase + 4 * static_cast<u32>(std::size(kArmLoop) - 1);
}

// How many instructions run from the loop's start until `cycles` have been
// charged (the cycles of a round cut short by a yield), or until the break
// address when `cycles` is 0 (a whole round). The interpreter charges the
// cycles the generated code does, over the same bus. 0 when the cycles do not
// end on an instruction.
u64 instructions_from_start(Bench& b, bool thumb, u64 cycles) {
    InterpreterBus bus(b.memory.data(), false);
    bus.raw().log_count = TEST_BUS_LOG_CAP;
    auto cache = DecodeCache::create();
    CPUState s = loop_start_state(thumb);
    u64 count = 0;
    u64 charged = 0;
    while (cycles != 0 ? charged < cycles : s.r[15] != loop_end(thumb)) {
        charged += Interpreter::run(s, bus, *cache, 1).cycles;
        ++count;
    }
    return cycles != 0 && charged != cycles ? 0 : count;
}

void interpreter_loop(benchmark::State& state, bool thumb) {
    Bench& b = bench();
    InterpreterBus bus(b.memory.data(), false);
    bus.raw().log_count = TEST_BUS_LOG_CAP;  // the write log is full from the start: no logging cost
    auto cache = DecodeCache::create();
    CPUState s = loop_start_state(thumb);
    u64 total = 0;
    for (auto _ : state) {
        const RunResult r = Interpreter::run(s, bus, *cache, 1 << 16);
        if (r.exit != RunExit::Budget) state.SkipWithError("the loop left the interpreter");
        total += r.instructions;
    }
    benchmark::DoNotOptimize(s.r[3]);
    state.SetItemsProcessed(static_cast<int64_t>(total));
}

// The flat bus as the runtime's active machine in the given timing, the CPU
// in System mode at the loop's start, the break address at its end.
class ActiveMachine {
public:
    ActiveMachine(Bench& b, bool thumb, Timing timing)
        : machine_(std::make_unique<InterpreterBus>(b.memory.data(), false)) {
        // The write log stays full: no logging cost.
        static_cast<InterpreterBus&>(machine_.bus()).raw().log_count = TEST_BUS_LOG_CAP;
        namespace rt = halvex::runtime::testing;
        rt::reset_support();
        rt::attach_machine(machine_);
        g_runtime_shadow_tick = timing == kShadow ? 1 : 0;
        g_cpu.cpsr = 0x1Fu | (thumb ? CPSR_T_BIT : 0u);
        g_cpu.R[15] = loop_start(thumb);
        g_runtime_break_pc = loop_end(thumb);
    }
    ~ActiveMachine() { halvex::runtime::testing::reset_support(); }
    ActiveMachine(const ActiveMachine&) = delete;
    ActiveMachine& operator=(const ActiveMachine&) = delete;

private:
    gba::GbaMachine machine_;
};

void forced_loop(benchmark::State& state, bool thumb) {
    Bench& b = bench();
    const auto timing = static_cast<Timing>(state.range(0));
    const u64 per_round = instructions_from_start(b, thumb, 0);
    const ActiveMachine machine(b, thumb, timing);
    const u32 start = loop_start(thumb);
    const u32 end = loop_end(thumb);
    u64 rounds = 0;
    const double t0 = thread_seconds();
    for (auto _ : state) {
        // A step at a new vertical blank gives control back without running
        // anything; the round goes on with the next one.
        g_cpu.R[15] = start;
        while (g_cpu.R[15] != end) runtime_force_interp_step();
        ++rounds;
    }
    const u64 total = rounds * per_round;
    g_forced_rate[thumb][timing] = static_cast<double>(total) / (thread_seconds() - t0);
    benchmark::DoNotOptimize(g_cpu.R[3]);
    state.SetItemsProcessed(static_cast<int64_t>(total));
}

void generated_loop(benchmark::State& state, bool thumb) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const auto timing = static_cast<Timing>(state.range(0));
    const u64 per_round = instructions_from_start(b, thumb, 0);
    const CodegenTestEntry fn = b.modules.entry(thumb ? 1 : 0);
    const ActiveMachine machine(b, thumb, timing);
    const u32 end = loop_end(thumb);
    const u64& clock = timing == kShadow ? g_runtime_shadow_cycles : g_runtime_cycles;
    // A call yields at the break address after a whole round, or earlier at
    // a new vertical blank; the next call starts the round afresh. The cut
    // rounds' cycles are kept and their instructions counted afterwards.
    std::vector<u64> cut_cycles;
    cut_cycles.reserve(1 << 16);
    u64 rounds = 0;
    const double t0 = thread_seconds();
    for (auto _ : state) {
        const u64 before = clock;
        fn();
        if (g_cpu.R[15] == end) {
            ++rounds;
        } else if (cut_cycles.size() < cut_cycles.capacity()) {
            cut_cycles.push_back(clock - before);
        } else {
            state.SkipWithError("too many rounds cut short");
            break;
        }
    }
    const double seconds = thread_seconds() - t0;
    u64 total = rounds * per_round;
    for (const u64 cycles : cut_cycles) {
        const u64 n = cycles == 0 ? 0 : instructions_from_start(b, thumb, cycles);
        if (cycles != 0 && n == 0) {
            state.SkipWithError("a cut round's cycles end inside an instruction");
            return;
        }
        total += n;
    }
    const double rate = static_cast<double>(total) / seconds;
    benchmark::DoNotOptimize(g_cpu.R[3]);
    state.SetItemsProcessed(static_cast<int64_t>(total));
    if (g_forced_rate[thumb][timing] > 0)
        state.counters["vs_interpreter"] = rate / g_forced_rate[thumb][timing];
}

void BM_CodegenInterpreterArmLoop(benchmark::State& state) {
    interpreter_loop(state, false);
}
void BM_CodegenInterpreterThumbLoop(benchmark::State& state) {
    interpreter_loop(state, true);
}
void BM_CodegenForcedStepArmLoop(benchmark::State& state) {
    forced_loop(state, false);
}
void BM_CodegenForcedStepThumbLoop(benchmark::State& state) {
    forced_loop(state, true);
}
void BM_CodegenGeneratedArmLoop(benchmark::State& state) {
    generated_loop(state, false);
}
void BM_CodegenGeneratedThumbLoop(benchmark::State& state) {
    generated_loop(state, true);
}

BENCHMARK(BM_CodegenInterpreterArmLoop);
BENCHMARK(BM_CodegenInterpreterThumbLoop);
BENCHMARK(BM_CodegenForcedStepArmLoop)->Arg(kMachine)->Arg(kShadow)->ArgName("shadow");
BENCHMARK(BM_CodegenGeneratedArmLoop)->Arg(kMachine)->Arg(kShadow)->ArgName("shadow");
BENCHMARK(BM_CodegenForcedStepThumbLoop)->Arg(kMachine)->Arg(kShadow)->ArgName("shadow");
BENCHMARK(BM_CodegenGeneratedThumbLoop)->Arg(kMachine)->Arg(kShadow)->ArgName("shadow");

}  // namespace
}  // namespace armv4t::codegen_test
