// Scanline renderer throughput: lines per second and milliseconds per frame
// on a typical mode-0 scene (with WIN0 and alpha blending), on the same scene
// as most game frames are drawn (no windows, effects or semi-transparent
// sprites), on a blank frame (backdrop only) and on a worst-case mode-2 scene
// (scenes in tests/machine/ppu), and on the frames of a real game.
//
// Each frame is drawn as the machine draws it: the renderer is told which
// memories were written (here: none, the scenes stand still), so lines
// that cannot have changed keep their pixels. The "AllLinesDrawn" rows draw
// every line from scratch, as when every line changed.
//
// BM_HomebrewFrame*: the public homebrew game of ../shared/testroms/homebrew
// runs on the interpreter with the public replacement BIOS, is led into its
// first level and walks and jumps there; the renderer's inputs of 120 of its
// frames, line by line with the bus's notes of memory writes, are replayed.
// Skipped when the game or the BIOS is absent.
//
// With --benchmark_repetitions=N the "min" rows give the best ms/frame of N
// runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "machine/ppu/ppu_scene.h"
#include "machine/support/recorded_lines.h"

namespace {

using ppu_test::Scene;

double min_of(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void frame_counters(benchmark::State& state) {
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * gba::kScreenHeight, benchmark::Counter::kIsRate);
    state.counters["ms/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// kAllLines: every line drawn (no notes of writes given); otherwise as the
// machine draws a scene that stands still.
template <bool kAllLines>
void render_lines(benchmark::State& state, const Scene& s) {
    gba::GbaPpu ppu;
    gba::VideoWrites writes;
    for (auto _ : state) {
        for (gba::u32 y = 0; y < gba::kScreenHeight; ++y) {
            if constexpr (kAllLines)
                ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
            else
                ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data(),
                                    writes);
        }
        benchmark::DoNotOptimize(ppu.working_frame.data());
        benchmark::ClobberMemory();
    }
    frame_counters(state);
}

// A scene drawn frame after frame, as the machine draws it or every line.
void BM_SceneAsDrawn(benchmark::State& state, void (*build)(Scene&)) {
    Scene s;
    build(s);
    render_lines<false>(state, s);
}
void BM_SceneAllLines(benchmark::State& state, void (*build)(Scene&)) {
    Scene s;
    build(s);
    render_lines<true>(state, s);
}
#define SCENE_BENCHMARKS(name, build)                \
    BENCHMARK_CAPTURE(BM_SceneAsDrawn, name, build)  \
        ->Name("BM_" #name)                          \
        ->ComputeStatistics("min", min_of)           \
        ->Unit(benchmark::kMicrosecond);             \
    BENCHMARK_CAPTURE(BM_SceneAllLines, name, build) \
        ->Name("BM_" #name "AllLinesDrawn")          \
        ->ComputeStatistics("min", min_of)           \
        ->Unit(benchmark::kMicrosecond)

// Four text layers, 64 sprites, WIN0 and alpha blending.
SCENE_BENCHMARKS(Mode0Typical, ppu_test::build_typical_mode0_scene);
// The same layers and sprites, no window, no effect, no semi-transparency.
SCENE_BENCHMARKS(Mode0Plain, ppu_test::build_plain_mode0_scene);
// Mode 2: two affine layers and 128 affine double-size 64 x 64 sprites.
SCENE_BENCHMARKS(Mode2WorstCase, ppu_test::build_worst_mode2_scene);

// Mode 0 with nothing enabled: every line is the backdrop.
void BM_BlankFrameAllLinesDrawn(benchmark::State& state) {
    Scene s;
    ppu_test::build_plain_mode0_scene(s);
    s.dispcnt = 0;
    render_lines<true>(state, s);
}
BENCHMARK(BM_BlankFrameAllLinesDrawn)->ComputeStatistics("min", min_of)->Unit(benchmark::kMicrosecond);

// The typical scene through the wide view (40/40 margins, no hooks), every
// line drawn.
void BM_Mode0TypicalWideAllLinesDrawn(benchmark::State& state) {
    Scene s;
    ppu_test::build_typical_mode0_scene(s);
    gba::GbaPpu ppu;
    ppu.set_view_margins(40, 40, 0, 0);
    for (auto _ : state) {
        for (gba::u32 y = 0; y < gba::kScreenHeight; ++y)
            ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
        benchmark::DoNotOptimize(ppu.working_frame.data());
    }
    frame_counters(state);
}
BENCHMARK(BM_Mode0TypicalWideAllLinesDrawn)->Unit(benchmark::kMicrosecond);

const machine_test::RecordedLines& homebrew_frames() {
    static const machine_test::RecordedLines rec = machine_test::record_lines(
        machine_test::homebrew_game_path(), machine_test::testrom_path(machine_test::kReplacementBios), 600,
        120, machine_test::homebrew_keys);
    return rec;
}

// The game's frames in the order it drew them, as the machine draws them, or
// with every line drawn.
void BM_Homebrew(benchmark::State& state, bool every_line) {
    const machine_test::RecordedLines& rec = homebrew_frames();
    if (!rec.error.empty()) {
        state.SkipWithError(("homebrew game or BIOS not available: " + rec.error).c_str());
        return;
    }
    gba::GbaPpu ppu;
    std::size_t f = 0;
    for (auto _ : state) {
        rec.replay_frame(ppu, f, every_line);
        benchmark::DoNotOptimize(ppu.working_frame.data());
        benchmark::ClobberMemory();
        if (++f == rec.frames()) f = 0;
    }
    frame_counters(state);
}
BENCHMARK_CAPTURE(BM_Homebrew, as_drawn, false)
    ->Name("BM_HomebrewFrame")
    ->ComputeStatistics("min", min_of)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Homebrew, every_line, true)
    ->Name("BM_HomebrewFrameAllLinesDrawn")
    ->ComputeStatistics("min", min_of)
    ->Unit(benchmark::kMicrosecond);

// Timing alone: one frame of device stepping bounded by the event horizon.
void BM_TickFrame(benchmark::State& state) {
    gba::GbaPpu ppu;
    for (auto _ : state) {
        gba::u32 events = 0;
        do {
            events = ppu.tick(ppu.cycles_until_next_event(), 100);
        } while (!(events & gba::kEventFrameWrap));
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_TickFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
