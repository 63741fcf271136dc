// Scanline renderer throughput: lines per second and milliseconds per frame
// on a typical mode-0 scene (with WIN0 and alpha blending), on the same scene
// as most game frames are drawn (no windows, effects or semi-transparent
// sprites), on a blank frame (backdrop only) and on a worst-case mode-2 scene
// (scenes in tests/machine/ppu). With --benchmark_repetitions=N the "min"
// rows give the best ms/frame of N runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "machine/ppu/ppu_scene.h"

namespace {

using ppu_test::Scene;

double min_of(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void render_lines(benchmark::State& state, const Scene& s) {
    gba::GbaPpu ppu;
    for (auto _ : state) {
        for (gba::u32 y = 0; y < gba::kScreenHeight; ++y)
            ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
        benchmark::DoNotOptimize(ppu.working_frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * gba::kScreenHeight, benchmark::Counter::kIsRate);
    state.counters["ms/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Four text layers, 64 sprites, WIN0 and alpha blending.
void BM_Mode0Typical(benchmark::State& state) {
    Scene s;
    ppu_test::build_typical_mode0_scene(s);
    render_lines(state, s);
}
BENCHMARK(BM_Mode0Typical)->ComputeStatistics("min", min_of)->Unit(benchmark::kMicrosecond);

// The same layers and sprites, no window, no effect, no semi-transparency.
void BM_Mode0Plain(benchmark::State& state) {
    Scene s;
    ppu_test::build_plain_mode0_scene(s);
    render_lines(state, s);
}
BENCHMARK(BM_Mode0Plain)->ComputeStatistics("min", min_of)->Unit(benchmark::kMicrosecond);

// Mode 0 with nothing enabled: every line is the backdrop.
void BM_BlankFrame(benchmark::State& state) {
    Scene s;
    ppu_test::build_plain_mode0_scene(s);
    s.dispcnt = 0;
    render_lines(state, s);
}
BENCHMARK(BM_BlankFrame)->ComputeStatistics("min", min_of)->Unit(benchmark::kMicrosecond);

// Mode 2: two affine layers and 128 affine double-size 64 x 64 sprites.
void BM_Mode2WorstCase(benchmark::State& state) {
    Scene s;
    ppu_test::build_worst_mode2_scene(s);
    render_lines(state, s);
}
BENCHMARK(BM_Mode2WorstCase)->Unit(benchmark::kMillisecond);

// The typical scene through the wide view (40/40 margins, no hooks).
void BM_Mode0TypicalWide(benchmark::State& state) {
    Scene s;
    ppu_test::build_typical_mode0_scene(s);
    gba::GbaPpu ppu;
    ppu.set_view_margins(40, 40, 0, 0);
    for (auto _ : state) {
        for (gba::u32 y = 0; y < gba::kScreenHeight; ++y)
            ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
        benchmark::DoNotOptimize(ppu.working_frame.data());
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * gba::kScreenHeight, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mode0TypicalWide)->Unit(benchmark::kMicrosecond);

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
