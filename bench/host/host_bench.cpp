// Host layer figures: frame pacer wake accuracy on the real clock, the audio
// bridge's pull cost, and colour correction per frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/audio/rate_adaptive_bridge.h"
#include "host/color_lut.h"
#include "host/frame_pacer.h"
#include "platform/monotonic_clock.h"

namespace {

// 1,000 paced frames at the guest rate on the real clock (about 16.7 s). Reports how late each
// wait returned past its deadline.
void BM_FramePacerWakeOvershoot(benchmark::State& state) {
    auto& clock = halvex::platform::system_monotonic_clock();
    std::vector<double> overshoot_us;
    overshoot_us.reserve(1000);
    for (auto _ : state) {
        halvex::FramePacer pacer(halvex::kGuestFrameRate, clock);
        for (int frame = 0; frame < 1000; ++frame) {
            const std::int64_t deadline = pacer.next_deadline_ns();
            pacer.wait_for_next_frame();
            overshoot_us.push_back(static_cast<double>(clock.now_ns() - deadline) / 1000.0);
        }
    }
    std::sort(overshoot_us.begin(), overshoot_us.end());
    auto at = [&](double q) { return overshoot_us[static_cast<std::size_t>((overshoot_us.size() - 1) * q)]; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = overshoot_us.back();
}
BENCHMARK(BM_FramePacerWakeOvershoot)->Iterations(1)->Unit(benchmark::kMillisecond);

// One 1,024-frame device callback at 48 kHz from the window's bridge (65,536 Hz mono in).
void BM_BridgePull1024(benchmark::State& state) {
    rab_config c;
    rab_config_defaults(&c);
    c.channels = 1;
    c.input_rate = 65536.0;
    c.output_rate = 48000.0;
    c.target_fill_ms = 60.0;
    c.prime_ms = 250.0;
    rab_bridge b{};
    rab_init(&b, &c);
    std::vector<std::int16_t> in(1400), out(1024);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
    for (int i = 0; i < 14; ++i) rab_push(&b, in.data(), static_cast<int>(in.size()));
    for (auto _ : state) {
        rab_push(&b, in.data(), 1398);  // about one pull's worth of input
        rab_pull(&b, out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    state.counters["underruns"] = static_cast<double>(b.stats.underrun_frames);
    rab_free(&b);
}
BENCHMARK(BM_BridgePull1024);

// Colour correction of one 240 x 160 frame.
void BM_ColorLutMapFrame(benchmark::State& state) {
    halvex::runtime::ColorSettings s;
    s.kind = static_cast<int>(halvex::runtime::ScreenKind::unlit);
    const halvex::runtime::ColorLut lut(s);
    std::vector<std::uint8_t> src(240 * 160 * 3), dst(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 37);
    for (auto _ : state) {
        lut.map_rgb888(src.data(), dst.data(), 240, 160);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * 240 * 160);
}
BENCHMARK(BM_ColorLutMapFrame);

// Building the table of a lit screen kind (done once when the window opens).
void BM_ColorLutBuild(benchmark::State& state) {
    halvex::runtime::ColorSettings s;
    s.kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        halvex::runtime::ColorLut lut(s);
        benchmark::DoNotOptimize(lut.entry(0x7FFF));
    }
}
BENCHMARK(BM_ColorLutBuild)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
