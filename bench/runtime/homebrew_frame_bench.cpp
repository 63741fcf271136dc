// The picture processor on a real game's frames: the public homebrew game of
// ../shared/testroms/homebrew (mode 0, two text backgrounds and sprites) is
// run through the whole machine and the runtime, with the public
// replacement BIOS for its interrupt and wait services, and scripted A and
// START presses lead it into its first level. The renderer's inputs of 32
// consecutive frames there (registers, video RAM, object memory, palette at
// each frame's start) are kept, and the benchmark renders them line by line:
// milliseconds per frame (the "min" rows of --benchmark_repetitions=N give
// the best of N runs). Skipped when the game or the BIOS is absent.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/ppu/gba_ppu.h"
#include "machine/system/gba_machine.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

namespace {

const std::string kGame =
    std::string(HALVEX_TESTROMS_DIR) + "/homebrew/the-hat-chooses-the-wizard/the-hat-chooses-the-wizard.gba";
const std::string kBios = std::string(HALVEX_TESTROMS_DIR) + "/bios/cult-of-gba-bios.bin";

// Frames the game runs before the kept ones: well inside its first level.
constexpr std::uint64_t kFirstKeptFrame = 480;
constexpr std::uint32_t kKeptFrames = 32;
constexpr std::uint16_t kNoKeys = 0x3FF;
constexpr std::uint16_t kKeyA = 0x001;
constexpr std::uint16_t kKeyStart = 0x008;

struct FrameInputs {
    std::vector<std::uint8_t> io, vram, oam, pal;
    std::uint16_t dispcnt = 0;
};

struct Capture {
    std::vector<FrameInputs> frames;
    std::string error;
};

// The keys held during frame f: A for four frames of every 90, START for
// four of every 180.
std::uint16_t keys_at(std::uint64_t f) {
    std::uint16_t keys = kNoKeys;
    if (f % 90 >= 40 && f % 90 < 44) keys &= static_cast<std::uint16_t>(~kKeyA);
    if (f % 180 >= 130 && f % 180 < 134) keys &= static_cast<std::uint16_t>(~kKeyStart);
    return keys;
}

Capture capture() {
    Capture c;
    gba::GbaMachine machine;
    if (!machine.load_rom_file(kGame, &c.error) || !machine.load_bios_file(kBios, "", &c.error)) return c;
    halvex::runtime::reset_process_state();
    halvex::runtime::AttachOptions options;
    options.bios_mode = gba::BiosHleMode::Hle;
    options.start = halvex::runtime::CpuStart::kAfterBios;
    options.force_interpretation = true;
    halvex::runtime::attach(machine, options);
    gba::GbaBus& bus = machine.bus();
    std::uint64_t frame = machine.ppu().frame_count;
    while (c.frames.size() < kKeptFrames && frame < kFirstKeptFrame + kKeptFrames + 10000) {
        halvex::runtime::guest_step();
        if (machine.ppu().frame_count == frame) continue;
        frame = machine.ppu().frame_count;
        bus.io.set_keyinput(keys_at(frame));
        if (frame < kFirstKeptFrame) continue;
        FrameInputs in;
        in.io.assign(bus.io.regs, bus.io.regs + gba::kIoSize);
        in.vram.assign(bus.vram, bus.vram + gba::kVramSize);
        in.oam.assign(bus.oam, bus.oam + gba::kOamSize);
        in.pal.assign(bus.pal, bus.pal + gba::kPaletteSize);
        in.dispcnt = bus.io.load16(0);
        c.frames.push_back(std::move(in));
    }
    halvex::runtime::reset_process_state();
    if (c.frames.size() < kKeptFrames) c.error = "the game did not reach its first level";
    return c;
}

double min_of(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void BM_HomebrewFrame(benchmark::State& state) {
    static const Capture c = capture();
    if (!c.error.empty()) {
        state.SkipWithError(("homebrew game or BIOS not available: " + c.error).c_str());
        return;
    }
    gba::GbaPpu ppu;
    std::size_t i = 0;
    for (auto _ : state) {
        const FrameInputs& f = c.frames[i];
        for (gba::u32 y = 0; y < gba::kScreenHeight; ++y)
            ppu.render_scanline(y, f.dispcnt, f.io.data(), f.vram.data(), f.oam.data(), f.pal.data());
        benchmark::DoNotOptimize(ppu.working_frame.data());
        benchmark::ClobberMemory();
        if (++i == c.frames.size()) i = 0;
    }
    state.counters["ms/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["dispcnt"] = c.frames[0].dispcnt;
    state.counters["bldcnt"] = static_cast<double>(c.frames[0].io[0x50] | c.frames[0].io[0x51] << 8);
}
BENCHMARK(BM_HomebrewFrame)->ComputeStatistics("min", min_of)->Unit(benchmark::kMicrosecond);

}  // namespace
