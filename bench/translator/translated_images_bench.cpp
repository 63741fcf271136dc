// Guest code translated from the cartridge and BIOS images alone
// (halvex-translate, in the build) against forced interpretation, in a
// headless session of the whole machine, as guest frames per second of
// host time, and the final states of the two runs compared
// (state_hashes_equal 1 when they agree):
// - the test cartridge's CPU workload (checksums, sorting, fixed-point
//   arithmetic and divisions in Thumb code from ROM): mailbox, registers,
//   save memory, picture and guest clock;
// - a public homebrew cartridge, 600 frames of its first level with scripted
//   keys (also all through the bridge): frames per second, and in the ratio
//   row the picture of every frame and the whole final machine state.
// The test cartridge also runs with empty dispatch tables (everything through
// the interpreter bridge). With --benchmark_repetitions=N the "max" rows give
// the best of N runs.

#include <benchmark/benchmark.h>

#if HALVEX_TESTCART_AVAILABLE

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "harness/homebrew_session.h"
#include "harness/testcart_compare.h"
#include "harness/testcart_session.h"

namespace {

using namespace halvex::runtime::testing;

// About 64 frames (a little over a second) of guest time.
constexpr std::uint32_t kRounds = 80;

struct Timed {
    RunRecord record;
    double seconds = 0;
};

Timed run_workload(ExecMode mode) {
    TestcartSession session;
    SessionConfig config;
    config.mode = mode;
    config.request = 1u << TC_PROG_WORKLOAD;
    config.workload_rounds = kRounds;
    config.idle_frames = 1;
    Timed t;
    std::string error;
    if (!session.start(config, &error)) {
        std::fprintf(stderr, "testcart bench: %s\n", error.c_str());
        return t;
    }
    const auto t0 = std::chrono::steady_clock::now();
    t.record = session.run();
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return t;
}

std::string state_hash(const RunRecord& r) {
    std::string bytes(reinterpret_cast<const char*>(&r.mailbox), sizeof r.mailbox);
    bytes.append(reinterpret_cast<const char*>(&r.cpu), sizeof r.cpu);
    bytes.append(reinterpret_cast<const char*>(r.save.data()), r.save.size());
    bytes += r.frame_sha1 + std::to_string(r.cycles);
    return halvex::common::sha1(bytes.data(), bytes.size()).hex().substr(0, 16);
}

void BM_TestcartWorkload(benchmark::State& state, ExecMode mode) {
    double frames = 0, seconds = 0;
    std::string hash;
    for (auto _ : state) {
        const Timed t = run_workload(mode);
        if (!t.record.finished) {
            state.SkipWithError("the workload did not finish");
            return;
        }
        frames += static_cast<double>(t.record.frames);
        seconds += t.seconds;
        hash = state_hash(t.record);
    }
    state.counters["guest_fps"] = frames / seconds;
    state.SetLabel("final state " + hash);
}

// Both modes in each iteration: how many times faster the translated run
// is, and whether the two final states agree.
void BM_TestcartWorkloadRatio(benchmark::State& state) {
    double translated = 0, interpreted = 0;
    bool equal = true;
    for (auto _ : state) {
        const Timed t = run_workload(ExecMode::Translated);
        const Timed i = run_workload(ExecMode::ForcedInterpretation);
        translated += t.seconds;
        interpreted += i.seconds;
        equal = equal && t.record.finished &&
                compare_runs(t.record, "translated", i.record, "interpreted").empty();
    }
    state.counters["translated_speedup"] = interpreted / translated;
    state.counters["state_hashes_equal"] = equal ? 1 : 0;
}

double max_of(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

BENCHMARK_CAPTURE(BM_TestcartWorkload, translated, ExecMode::Translated)
    ->ComputeStatistics("max", max_of)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TestcartWorkload, forced_interpretation, ExecMode::ForcedInterpretation)
    ->ComputeStatistics("max", max_of)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TestcartWorkload, all_bridge, ExecMode::AllBridge)
    ->ComputeStatistics("max", max_of)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestcartWorkloadRatio)->Unit(benchmark::kMillisecond);

#if HALVEX_HOMEBREW_AVAILABLE

namespace {

constexpr int kHomebrewFrames = 600;

void BM_HomebrewFrames(benchmark::State& state, ExecMode mode) {
    double frames = 0, seconds = 0;
    std::string hash;
    std::uint64_t bridged = 0;
    for (auto _ : state) {
        const HomebrewRun r = run_homebrew(mode, kHomebrewFrames, false);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        frames += kHomebrewFrames;
        seconds += r.seconds;
        hash = r.state.substr(0, 16);
        bridged = r.interpreted;
    }
    state.counters["guest_fps"] = frames / seconds;
    state.counters["bridged_insns"] = static_cast<double>(bridged);
    state.SetLabel("final state " + hash);
}

// Both modes in each iteration: how many times faster the translated run
// is, and whether every frame's picture and the final states agree.
void BM_HomebrewRatio(benchmark::State& state) {
    double translated = 0, interpreted = 0;
    bool equal = true;
    for (auto _ : state) {
        const HomebrewRun t = run_homebrew(ExecMode::Translated, kHomebrewFrames);
        const HomebrewRun i = run_homebrew(ExecMode::ForcedInterpretation, kHomebrewFrames);
        translated += t.seconds;
        interpreted += i.seconds;
        equal = equal && t.error.empty() && i.error.empty() && t.frames == i.frames && t.state == i.state;
    }
    state.counters["translated_speedup"] = interpreted / translated;
    state.counters["state_hashes_equal"] = equal ? 1 : 0;
}

}  // namespace

BENCHMARK_CAPTURE(BM_HomebrewFrames, translated, ExecMode::Translated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HomebrewFrames, forced_interpretation, ExecMode::ForcedInterpretation)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HomebrewFrames, all_bridge, ExecMode::AllBridge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomebrewRatio)->Unit(benchmark::kMillisecond);

#else

namespace {
void BM_HomebrewFrames(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError(HALVEX_HOMEBREW_MISSING);
}
}  // namespace
BENCHMARK(BM_HomebrewFrames);

#endif

#else

namespace {
void BM_TestcartWorkload(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("the test cartridge was not built (no arm-none-eabi toolchain at configure time)");
}
}  // namespace
BENCHMARK(BM_TestcartWorkload);

#endif
