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
// BM_Effects*Frame*: the effects cartridge of tests/fixtures/effects, in its
// text build (four scrolled text layers) and its affine build (two turned
// and zoomed layers), each with 80 moving objects (affine and
// semi-transparent ones among them), two moving windows, the object window,
// alpha blending and a fade rewritten at every line, so that no line shows
// what it showed the frame before and none can be kept: it runs on the
// interpreter with the test BIOS and 120 of its frames are replayed like the
// homebrew game's. Skipped when the ARM toolchain did not build it.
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

// The effects cartridge comes with the tests (tests/fixtures).
#ifndef HALVEX_EFFECTS_AVAILABLE
#define HALVEX_EFFECTS_AVAILABLE 0
#define HALVEX_EFFECTS_MISSING "the effects cartridge is built with the tests, which this build leaves out"
#endif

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

// A recording's frames in order, over and over, as the machine draws them
// or with every line drawn.
void replay_frames(benchmark::State& state, const machine_test::RecordedLines& rec, bool every_line) {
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
    replay_frames(state, rec, every_line);
}
BENCHMARK_CAPTURE(BM_Homebrew, as_drawn, false)
    ->Name("BM_HomebrewFrame")
    ->ComputeStatistics("min", min_of)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Homebrew, every_line, true)
    ->Name("BM_HomebrewFrameAllLinesDrawn")
    ->ComputeStatistics("min", min_of)
    ->Unit(benchmark::kMicrosecond);

#if HALVEX_EFFECTS_AVAILABLE
machine_test::RecordedLines record_effects(const char* rom) {
    return machine_test::record_lines(rom, HALVEX_EFFECTS_BIOS, 8, 120,
                                      [](gba::u64) { return gba::u16{0x03FF}; });
}

// Each build is run the first time one of its rows asks for it.
const machine_test::RecordedLines& effects_frames(bool affine) {
    if (affine) {
        static const machine_test::RecordedLines affine_build = record_effects(HALVEX_EFFECTS_AFFINE_ROM);
        return affine_build;
    }
    static const machine_test::RecordedLines text = record_effects(HALVEX_EFFECTS_TEXT_ROM);
    return text;
}
#endif

// The effects cartridge's frames in order, as the machine draws them or with
// every line drawn.
void BM_Effects(benchmark::State& state, bool affine, bool every_line) {
#if HALVEX_EFFECTS_AVAILABLE
    const machine_test::RecordedLines& rec = effects_frames(affine);
    if (!rec.error.empty()) {
        state.SkipWithError(("the effects cartridge did not run: " + rec.error).c_str());
        return;
    }
    replay_frames(state, rec, every_line);
#else
    (void)affine;
    (void)every_line;
    state.SkipWithError(HALVEX_EFFECTS_MISSING);
#endif
}
BENCHMARK_CAPTURE(BM_Effects, text_as_drawn, false, false)
    ->Name("BM_EffectsTextFrame")
    ->ComputeStatistics("min", min_of)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effects, text_every_line, false, true)
    ->Name("BM_EffectsTextFrameAllLinesDrawn")
    ->ComputeStatistics("min", min_of)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effects, affine_as_drawn, true, false)
    ->Name("BM_EffectsAffineFrame")
    ->ComputeStatistics("min", min_of)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effects, affine_every_line, true, true)
    ->Name("BM_EffectsAffineFrameAllLinesDrawn")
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
