// The poll-loop cartridge (tests/fixtures/pollcart: a frame of game work,
// then raster effects placed by polling VCOUNT, timer counters, the VBlank
// flag of DISPSTAT and a flag its interrupt handler sets, from Thumb and ARM
// code in ROM and in internal work RAM), 600 frames in a headless session of
// the whole machine, as guest frames per second of host time in every way
// the runtime runs guest code: translated, forced interpretation, and empty
// dispatch tables (everything through the interpreter bridge); each also
// with idle-loop elision off (HALVEX_IDLE_ELISION=0), to show what the
// elision adds. elided_per_frame counts the loop iterations the elision
// skipped; bridged_per_frame the instructions the interpreter bridge ran.
// With --benchmark_repetitions=N the "max" rows give the best of N runs.

#include <benchmark/benchmark.h>

#if HALVEX_POLLCART_AVAILABLE

#include <algorithm>
#include <string>
#include <vector>

#include "harness/pollcart_session.h"
#include "support/scoped_env.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 600;

double max_of(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

void BM_PollcartFrames(benchmark::State& state, ExecMode mode, bool elision) {
    const ScopedEnv env("HALVEX_IDLE_ELISION", elision ? nullptr : "0");
    double seconds = 0;
    PollcartRun last;
    for (auto _ : state) {
        last = run_pollcart(mode, kFrames, false);
        if (!last.error.empty()) {
            state.SkipWithError(last.error.c_str());
            return;
        }
        seconds += last.seconds;
        state.SetIterationTime(last.seconds);
    }
    state.counters["guest_fps"] = kFrames * static_cast<double>(state.iterations()) / seconds;
    state.counters["elided_per_frame"] = static_cast<double>(last.elided) / kFrames;
    state.counters["bridged_per_frame"] = static_cast<double>(last.interpreted) / kFrames;
}

}  // namespace

#define HALVEX_POLLCART_BENCH(name, mode, elision)            \
    BENCHMARK_CAPTURE(BM_PollcartFrames, name, mode, elision) \
        ->UseManualTime()                                     \
        ->Iterations(1)                                       \
        ->ComputeStatistics("max", max_of)                    \
        ->Unit(benchmark::kMillisecond)

HALVEX_POLLCART_BENCH(translated, ExecMode::Translated, true);
HALVEX_POLLCART_BENCH(forced_interpretation, ExecMode::ForcedInterpretation, true);
HALVEX_POLLCART_BENCH(all_bridge, ExecMode::AllBridge, true);
HALVEX_POLLCART_BENCH(translated_no_elision, ExecMode::Translated, false);
HALVEX_POLLCART_BENCH(forced_interpretation_no_elision, ExecMode::ForcedInterpretation, false);
HALVEX_POLLCART_BENCH(all_bridge_no_elision, ExecMode::AllBridge, false);

#else

namespace {
void BM_PollcartFrames(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError(HALVEX_POLLCART_MISSING);
}
}  // namespace
BENCHMARK(BM_PollcartFrames);

#endif
