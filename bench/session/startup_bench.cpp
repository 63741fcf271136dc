// Start-up to the first frame: the game executable as a player starts it
// with a tool's options (the pre-run validation of the 16 MiB test cartridge
// and the test BIOS, then the session: the ROM resolved and verified, the
// machine built, the sound driver looked for, the save loaded), one frame
// headless, then its exit. Wall time of the whole process, median of
// alternating rounds. With HALVEX_BASELINE_GAME naming another build's game
// executable, the two are paired round by round on the same files.

#include <benchmark/benchmark.h>

#if HALVEX_TESTCART_AVAILABLE

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 11;

// Seconds of one run of `game` to its end, or a negative value when it failed.
double one_start(const std::string& game, const halvex::test::TempFolder& dir) {
    const std::vector<std::string> argv{
        game, "--rom",  HALVEX_TESTCART_ROM,    "--bios", HALVEX_TESTBIOS_IMAGE, "--no-window", "--frames",
        "1",  "--save", dir.file("startup.sav")};
    halvex::platform::ProcessOptions options;
    options.log_path = dir.file("startup.log");
    options.timeout = std::chrono::seconds(60);
    const auto t0 = Clock::now();
    const halvex::platform::ProcessResult r = halvex::platform::run_process(argv, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r.succeeded() ? seconds : -1.0;
}

// The game as a link in the scratch folder ("<dir>/<name>/halvex"): the
// sidecars a start with --rom and --bios remembers its files in land there,
// never beside the build's own executable.
std::string linked_game(const halvex::test::TempFolder& dir, const char* name, const std::string& game) {
    const fs::path link = fs::path(dir.path()) / name / "halvex";
    std::error_code ec;
    fs::create_directories(link.parent_path(), ec);
    fs::create_symlink(game, link, ec);
    return link.string();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    const halvex::test::TempFolder dir("halvex-startup-bench");
    const std::string game = linked_game(dir, "program", HALVEX_GAME);
    const char* baseline_game = std::getenv("HALVEX_BASELINE_GAME");
    const std::string baseline_link =
        baseline_game != nullptr ? linked_game(dir, "baseline", baseline_game) : std::string();
    const char* baseline = baseline_game != nullptr ? baseline_link.c_str() : nullptr;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        // The files in the page cache first, as after any earlier start.
        one_start(game, dir);
        if (baseline != nullptr) one_start(baseline, dir);
        for (int round = 0; round < kRounds; ++round) {
            const double s = one_start(game, dir);
            if (s < 0) {
                state.SkipWithError("the game did not start (see startup.log)");
                return;
            }
            ours.push_back(s);
            if (baseline != nullptr) {
                const double b = one_start(baseline, dir);
                if (b >= 0) theirs.push_back(b);
            }
        }
    }
    state.counters["startup_s"] = median(ours);
    std::printf(
        "start-up to the first frame (whole process, --frames 1, 16 MiB ROM): median %.3f s, best %.3f s",
        median(ours), *std::min_element(ours.begin(), ours.end()));
    if (!theirs.empty()) {
        state.counters["baseline_startup_s"] = median(theirs);
        std::printf("; baseline %s: median %.3f s, best %.3f s", baseline_game, median(theirs),
                    *std::min_element(theirs.begin(), theirs.end()));
    }
    std::printf(" (%d rounds)\n", kRounds);
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
