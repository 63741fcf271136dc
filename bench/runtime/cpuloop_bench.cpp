// Guest instructions per second of one CPU-bound loop run through the whole
// machine (the benchmark cartridge of runtime/cpuloop: seven instructions an
// iteration, an ARM loop in internal work RAM or a Thumb loop in ROM), on
// the three ways the runtime executes guest code: translated routines,
// forced interpretation, and empty dispatch tables (every instruction
// through the interpreter bridge). Each run is a headless session of its own:
// the machine attached with the high-level BIOS and the boot skipped, driven
// by the runtime's guest step until the cartridge reports the rounds done
// and halts; the devices, the picture processor and the vertical-blank
// yields run as in a game. items_per_second is guest instructions per
// second of host time; pass --benchmark_repetitions=N and read the "max"
// rows for the best of N runs on a loaded machine.

#include <benchmark/benchmark.h>

#if HALVEX_CPULOOP_AVAILABLE

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpuloop_translated/routines.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/diag/self_heal.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

namespace {

using halvex::runtime::AttachOptions;
using halvex::runtime::CpuStart;

enum class Path { Translated, Forced, Bridge };
enum class Loop : std::uint32_t { ArmIwram = 1, ThumbRom = 2 };

constexpr std::uint32_t kInstructionsPerIteration = 7;
constexpr std::uint32_t kIterationsPerRound = 256;
constexpr std::uint32_t kDone = 0x454E4F44;  // "DONE"

std::vector<std::uint8_t> read_rom() {
    std::ifstream in(HALVEX_CPULOOP_ROM, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Run {
    bool finished = false;
    double seconds = 0;
    std::uint64_t frames = 0;
    std::uint64_t bridged = 0;  // instructions the bridge interpreted
};

Run run_loop(Path path, Loop loop, std::uint32_t rounds) {
    Run run;
    gba::GbaMachine machine;
    std::string error;
    if (!machine.load_rom(read_rom(), &error)) {
        std::fprintf(stderr, "cpuloop bench: %s\n", error.c_str());
        return run;
    }
    halvex::runtime::reset_process_state();
    if (path != Path::Bridge) {
        halvex::runtime::install_dispatch_tables(kCpuloopDispatchTable, kCpuloopDispatchTableLen, nullptr, 0);
    }
    AttachOptions options;
    options.bios_mode = gba::BiosHleMode::Hle;
    options.start = CpuStart::kAfterBios;
    options.force_interpretation = path == Path::Forced;
    halvex::runtime::attach(machine, options);
    gba::GbaBus& bus = machine.bus();
    const std::uint32_t request[2] = {static_cast<std::uint32_t>(loop), rounds};
    std::memcpy(bus.ewram, request, sizeof request);

    const auto done = [&bus] {
        std::uint32_t word;
        std::memcpy(&word, bus.ewram + 8, 4);
        return word == kDone && bus.io.halted;
    };
    // Far more frames than any path needs; a run that does not finish is
    // reported as an error.
    const std::uint64_t frame_limit = machine.ppu().frame_count + 100000;
    const auto t0 = std::chrono::steady_clock::now();
    while (!done() && machine.ppu().frame_count < frame_limit) halvex::runtime::guest_step();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.finished = done();
    run.frames = machine.ppu().frame_count;
    run.bridged = halvex::self_heal_interpreted_insns();
    halvex::runtime::reset_process_state();
    return run;
}

void BM_CpuLoop(benchmark::State& state, Path path, Loop loop) {
    // About 40 million instructions translated, 8 million interpreted.
    const std::uint32_t rounds = path == Path::Translated ? 22000 : 4500;
    const double instructions = static_cast<double>(rounds) * kIterationsPerRound * kInstructionsPerIteration;
    double seconds = 0;
    Run last;
    for (auto _ : state) {
        last = run_loop(path, loop, rounds);
        if (!last.finished) {
            state.SkipWithError("the loop did not finish");
            return;
        }
        seconds += last.seconds;
        state.SetIterationTime(last.seconds);
    }
    state.counters["guest_ips"] =
        benchmark::Counter(instructions * static_cast<double>(state.iterations()) / seconds);
    state.counters["guest_frames"] = static_cast<double>(last.frames);
    state.counters["bridged_share"] = static_cast<double>(last.bridged) / instructions;
    state.SetItemsProcessed(static_cast<std::int64_t>(instructions) * state.iterations());
}

double max_of(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

#define HALVEX_CPULOOP_BENCH(name, path, loop)      \
    BENCHMARK_CAPTURE(BM_CpuLoop, name, path, loop) \
        ->UseManualTime()                           \
        ->Iterations(1)                             \
        ->ComputeStatistics("max", max_of)          \
        ->Unit(benchmark::kMillisecond)

HALVEX_CPULOOP_BENCH(translated_arm_iwram, Path::Translated, Loop::ArmIwram);
HALVEX_CPULOOP_BENCH(translated_thumb_rom, Path::Translated, Loop::ThumbRom);
HALVEX_CPULOOP_BENCH(forced_arm_iwram, Path::Forced, Loop::ArmIwram);
HALVEX_CPULOOP_BENCH(forced_thumb_rom, Path::Forced, Loop::ThumbRom);
HALVEX_CPULOOP_BENCH(bridge_arm_iwram, Path::Bridge, Loop::ArmIwram);
HALVEX_CPULOOP_BENCH(bridge_thumb_rom, Path::Bridge, Loop::ThumbRom);

#else

namespace {
void BM_CpuLoop(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError(
        "the CPU-bound benchmark cartridge was not built (no arm-none-eabi toolchain at configure time)");
}
}  // namespace
BENCHMARK(BM_CpuLoop);

#endif
