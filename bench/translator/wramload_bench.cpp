// The work-RAM workload cartridge (tests/fixtures/wramload: an ARM interrupt
// handler and sound mixer copied to internal work RAM, four layers, 64
// sprites, a window and alpha blending), 600 frames with scripted keys in a
// headless session of the whole machine, as guest frames per second of host
// time in every way the runtime runs guest code: translated (with the copy
// given to the translation), forced interpretation, and empty dispatch
// tables (everything through the interpreter bridge); the ROM-only build of
// the same code beside it. bridged_per_frame counts the instructions the
// interpreter bridge ran per frame (0 when the translation covers the
// program). With --benchmark_repetitions=N the "max" rows give the best of
// N runs.

#include <benchmark/benchmark.h>

#if HALVEX_WRAMLOAD_AVAILABLE

#include <algorithm>
#include <string>
#include <vector>

#include "harness/wramload_session.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 600;

double max_of(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

void BM_WramloadFrames(benchmark::State& state, WramloadBuild build, ExecMode mode) {
    double seconds = 0;
    WramloadRun last;
    for (auto _ : state) {
        last = run_wramload(build, mode, kFrames, false);
        if (!last.error.empty()) {
            state.SkipWithError(last.error.c_str());
            return;
        }
        seconds += last.seconds;
        state.SetIterationTime(last.seconds);
    }
    state.counters["guest_fps"] = kFrames * static_cast<double>(state.iterations()) / seconds;
    state.counters["bridged_per_frame"] = static_cast<double>(last.interpreted) / kFrames;
    state.counters["irqs_per_frame"] = static_cast<double>(last.vblanks + last.hblanks) / kFrames;
    state.SetLabel("final state " + last.state.substr(0, 16));
}

}  // namespace

#define HALVEX_WRAMLOAD_BENCH(name, build, mode)            \
    BENCHMARK_CAPTURE(BM_WramloadFrames, name, build, mode) \
        ->UseManualTime()                                   \
        ->Iterations(1)                                     \
        ->ComputeStatistics("max", max_of)                  \
        ->Unit(benchmark::kMillisecond)

HALVEX_WRAMLOAD_BENCH(wram_translated, WramloadBuild::WorkRam, ExecMode::Translated);
HALVEX_WRAMLOAD_BENCH(rom_only_translated, WramloadBuild::RomOnly, ExecMode::Translated);
HALVEX_WRAMLOAD_BENCH(wram_forced_interpretation, WramloadBuild::WorkRam, ExecMode::ForcedInterpretation);
HALVEX_WRAMLOAD_BENCH(rom_only_forced_interpretation, WramloadBuild::RomOnly, ExecMode::ForcedInterpretation);
HALVEX_WRAMLOAD_BENCH(wram_all_bridge, WramloadBuild::WorkRam, ExecMode::AllBridge);
HALVEX_WRAMLOAD_BENCH(rom_only_all_bridge, WramloadBuild::RomOnly, ExecMode::AllBridge);

#else

namespace {
void BM_WramloadFrames(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError(HALVEX_WRAMLOAD_MISSING);
}
}  // namespace
BENCHMARK(BM_WramloadFrames);

#endif
