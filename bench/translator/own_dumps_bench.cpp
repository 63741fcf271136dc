// The cartridges translated as a player's dumps are (tests/fixtures:
// halvex-translate with --find-code-copies, a play on that translation with
// its key script, the misses of the play fed back into a second
// translation): a public game whose renderer runs from internal work RAM
// (attack-on-voxelburg) and the project's game-like cartridge, each over a
// scripted play of 2,400 frames. Per cartridge:
// - guest frames per second of host time translated, under forced
//   interpretation and all through the interpreter bridge;
// - the coverage row: the share of the guest's instructions that ran in
//   the bridge (bridged_share, in percent) with the translation before the
//   play step ("first") and after it, the instructions bridged, the
//   addresses missed, the times a work-RAM routine's guard found other code
//   there, and whether the machine at every vertical blank (memory, I/O,
//   picture, clock) equals that of the all-bridge run (frames_equal 1).

#include <benchmark/benchmark.h>

#if HALVEX_TESTCART_AVAILABLE

#include <string>

#include "harness/own_dumps_programs.h"
#include "harness/scripted_play.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 2400;

struct Cartridge {
    const char* rom;
    const char* bios;
    const char* keys;
    TranslatedProgram (*first)();
    TranslatedProgram (*program)();
};

ScriptedPlay play(const Cartridge& c, const TranslatedProgram& program, ExecMode mode, bool record_frames) {
    ScriptedPlayConfig config;
    config.mode = mode;
    config.frames = kFrames;
    config.key_script = c.keys;
    config.record_frames = record_frames;
    return play_scripted(c.rom, c.bios, program, config);
}

bool same_machine(const ScriptedPlay& a, const ScriptedPlay& b) {
    if (a.records.size() < kFrames || b.records.size() < kFrames) return false;
    for (int f = 0; f < kFrames; ++f) {
        const FrameRecord& x = a.records[f];
        const FrameRecord& y = b.records[f];
        if (x.memory_sha1 != y.memory_sha1 || x.io_sha1 != y.io_sha1 || x.picture_sha1 != y.picture_sha1 ||
            x.cycles != y.cycles) {
            return false;
        }
    }
    return true;
}

void BM_OwnDumpsFrames(benchmark::State& state, const Cartridge* c, ExecMode mode) {
    double frames = 0, seconds = 0;
    std::uint64_t bridged = 0;
    for (auto _ : state) {
        const ScriptedPlay r = play(*c, c->program(), mode, false);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        frames += kFrames;
        seconds += r.seconds;
        bridged = r.interpreted;
    }
    state.counters["guest_fps"] = frames / seconds;
    state.counters["bridged_insns"] = static_cast<double>(bridged);
}

void BM_OwnDumpsCoverage(benchmark::State& state, const Cartridge* c) {
    for (auto _ : state) {
        const ScriptedPlay all = play(*c, c->program(), ExecMode::AllBridge, true);
        const ScriptedPlay first = play(*c, c->first(), ExecMode::Translated, true);
        const ScriptedPlay final_run = play(*c, c->program(), ExecMode::Translated, true);
        for (const ScriptedPlay* r : {&all, &first, &final_run}) {
            if (!r->error.empty()) {
                state.SkipWithError(r->error.c_str());
                return;
            }
        }
        state.counters["bridged_share_first_pct"] = 100.0 * bridged_share(first, all);
        state.counters["bridged_share_pct"] = 100.0 * bridged_share(final_run, all);
        state.counters["bridged_insns"] = static_cast<double>(final_run.interpreted);
        state.counters["guest_insns"] = static_cast<double>(all.interpreted);
        state.counters["missed_addresses"] = static_cast<double>(final_run.misses.size());
        state.counters["guard_trips"] = static_cast<double>(final_run.guard_trips);
        state.counters["frames_equal"] = same_machine(first, all) && same_machine(final_run, all) ? 1 : 0;
    }
}

}  // namespace

#if HALVEX_VOXELBURG_AVAILABLE
namespace {
const Cartridge kVoxelburg{HALVEX_VOXELBURG_ROM, HALVEX_VOXELBURG_BIOS, HALVEX_VOXELBURG_KEYS,
                           voxelburg_first_program, voxelburg_program};
}  // namespace
BENCHMARK_CAPTURE(BM_OwnDumpsFrames, voxelburg_translated, &kVoxelburg, ExecMode::Translated)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OwnDumpsFrames, voxelburg_forced_interpretation, &kVoxelburg,
                  ExecMode::ForcedInterpretation)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OwnDumpsFrames, voxelburg_all_bridge, &kVoxelburg, ExecMode::AllBridge)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OwnDumpsCoverage, voxelburg, &kVoxelburg)->Unit(benchmark::kMillisecond)->Iterations(1);
#else
namespace {
void BM_OwnDumpsVoxelburg(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError(HALVEX_VOXELBURG_MISSING);
}
}  // namespace
BENCHMARK(BM_OwnDumpsVoxelburg);
#endif

#if HALVEX_GAMECART_AVAILABLE
namespace {
const Cartridge kGamecart{HALVEX_GAMECART_ROM, HALVEX_GAMECART_BIOS, HALVEX_GAMECART_KEYS,
                          gamecart_first_program, gamecart_program};
}  // namespace
BENCHMARK_CAPTURE(BM_OwnDumpsFrames, gamecart_translated, &kGamecart, ExecMode::Translated)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OwnDumpsFrames, gamecart_forced_interpretation, &kGamecart,
                  ExecMode::ForcedInterpretation)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OwnDumpsFrames, gamecart_all_bridge, &kGamecart, ExecMode::AllBridge)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OwnDumpsCoverage, gamecart, &kGamecart)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

#else

namespace {
void BM_OwnDumps(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("the test programs were not built (no arm-none-eabi toolchain at configure time)");
}
}  // namespace
BENCHMARK(BM_OwnDumps);

#endif
