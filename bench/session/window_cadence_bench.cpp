// The game in its window for 20 seconds on a private X server with the dummy
// sound driver: how evenly frames are presented (the present-cadence
// record's gaps against the guest's frame period, 1 / 59.7275 s) and whether
// the sound bridge runs dry (its probe lines). Aim: a p99 frame-gap error of
// at most 1 ms and no underruns after the first second. Skipped without
// Xvfb.

#include <benchmark/benchmark.h>

#if HALVEX_TESTCART_AVAILABLE

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/support/child_process.h"
// Last: Xlib's macros.
#include "session/support/x_server.h"

namespace {

constexpr double kFramePeriodUs = 1e6 / 59.72750056960583;
constexpr int kFrames = 1195;  // 20 seconds

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::floor((v.size() - 1) * q))];
}

// The gaps (microseconds) of the present-cadence CSV.
std::vector<double> gaps_of(const std::string& csv) {
    std::vector<double> gaps;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // idx,t_ms,gap_us,...
        const std::size_t a = line.find(',');
        const std::size_t b = line.find(',', a + 1);
        const std::size_t c = line.find(',', b + 1);
        if (c == std::string::npos) continue;
        const double gap = std::atof(line.substr(b + 1, c - b - 1).c_str());
        if (gap > 0) gaps.push_back(gap);
    }
    return gaps;
}

struct ProbeLine {
    double audio_seconds = 0;
    double underruns = 0;
};

// "[gba-audio-probe] pushes=N audio=S.Ss bridge_underrun=U(...)" lines.
std::vector<ProbeLine> probe_lines(const std::string& err) {
    std::vector<ProbeLine> lines;
    std::size_t at = 0;
    while ((at = err.find("[gba-audio-probe] pushes=", at)) != std::string::npos) {
        const std::size_t audio = err.find("audio=", at);
        const std::size_t under = err.find("bridge_underrun=", at);
        if (audio == std::string::npos || under == std::string::npos) break;
        lines.push_back({std::atof(err.c_str() + audio + 6), std::atof(err.c_str() + under + 16)});
        at = under;
    }
    return lines;
}

void BM_WindowPresentCadence(benchmark::State& state) {
    halvex::test::XServer x;
    std::string why;
    if (!halvex::test::XServer::installed() || !x.start(&why)) {
        state.SkipWithError(
            ("no X server: " + (why.empty() ? std::string("Xvfb is not installed") : why)).c_str());
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "halvex_cadence_bench";
    std::filesystem::create_directories(dir);
    // The game linked into the scratch folder: the sidecars it remembers the
    // images in land there, not beside the build's executable.
    const std::filesystem::path program = dir / "halvex";
    std::error_code ec;
    std::filesystem::remove(program, ec);
    std::filesystem::create_symlink(HALVEX_GAME, program);
    const std::string csv = (dir / "cadence.csv").string();
    std::vector<double> gaps;
    std::vector<ProbeLine> probes;
    for (auto _ : state) {
        halvex::test::ChildProcess game(
            {program.string(), "--rom", HALVEX_TESTCART_ROM, "--bios", HALVEX_TESTBIOS_IMAGE, "--window",
             "--frames", std::to_string(kFrames), "--save", (dir / "cadence.sav").string()},
            {{"DISPLAY", x.name().c_str()},
             {"SDL_VIDEODRIVER", "x11"},
             {"SDL_AUDIODRIVER", "dummy"},
             {"HALVEX_PRESENT_CADENCE", "1"},
             {"HALVEX_PRESENT_CADENCE_DUMP", csv.c_str()},
             {"HALVEX_AUDIO_PROBE", "1"}},
            (dir / "out.txt").string(), (dir / "err.txt").string());
        const halvex::test::ChildExit e = game.wait_for(std::chrono::seconds(60));
        if (!e.exited || e.code != 0) {
            state.SkipWithError(("the game failed: " + read_text(dir / "err.txt")).c_str());
            return;
        }
        gaps = gaps_of(read_text(csv));
        probes = probe_lines(read_text(dir / "err.txt"));
    }
    std::vector<double> errors;
    for (const double g : gaps) errors.push_back(std::fabs(g - kFramePeriodUs));
    double after_first_second = 0;
    if (!probes.empty()) {
        // The first probe line that covers at least a second of sound is the
        // base; the underruns after it count.
        const auto first = std::find_if(probes.begin(), probes.end(),
                                        [](const ProbeLine& p) { return p.audio_seconds >= 1.0; });
        if (first != probes.end()) after_first_second = probes.back().underruns - first->underruns;
    }
    state.counters["presents"] = static_cast<double>(gaps.size() + 1);
    state.counters["gap_p50_ms"] = percentile(gaps, 0.50) / 1000.0;
    state.counters["gap_p99_ms"] = percentile(gaps, 0.99) / 1000.0;
    state.counters["gap_error_p99_ms"] = percentile(errors, 0.99) / 1000.0;
    state.counters["underruns"] = probes.empty() ? 0 : probes.back().underruns;
    state.counters["underruns_after_1s"] = after_first_second;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WindowPresentCadence)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

#endif
