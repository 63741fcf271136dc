// Scanline renderer throughput: lines per second on a typical mode-0 scene and
// frame time on a worst-case mode-2 scene (scenes in tests/machine/ppu).

#include <benchmark/benchmark.h>

#include "machine/ppu/ppu_scene.h"

namespace {

using ppu_test::Scene;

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
BENCHMARK(BM_Mode0Typical)->Unit(benchmark::kMicrosecond);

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
