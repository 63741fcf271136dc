// Headless frames per second of the test cartridge's CPU workload through
// the whole session driver (halvex::run_game): the cartridge holds L and R
// from the first frame (a key replay), so once its programs are done it runs
// a round of its CPU workload every frame. Translated routines (the test
// cartridge's tables installed, as the game installs generated/) and forced
// interpretation, in one run; the picture of the two is compared.

#include <benchmark/benchmark.h>

#if HALVEX_TESTCART_AVAILABLE

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "platform/env_catalogue.h"
#include "platform/file_reader.h"
#include "routines.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/lifecycle/process_state.h"
#include "session/run_game.h"
#include "session/run_options.h"
#include "translator/overlay/overlay_loader.h"

namespace {

constexpr int kFrames = 600;

std::string file_sha1(const char* path) {
    halvex::platform::FileReader f;
    if (!f.open(path)) return "";
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f.size()));
    if (f.read(bytes.data(), bytes.size()) != bytes.size()) return "";
    return halvex::common::sha1(bytes.data(), bytes.size()).hex();
}

struct Timed {
    int result = 1;
    double seconds = 0;
    std::string picture_sha1;
};

Timed run_session(bool translated, const std::filesystem::path& dir) {
    halvex::runtime::reset_process_state();
    if (translated) {
        halvex::runtime::install_dispatch_tables(kTestcartDispatchTable, kTestcartDispatchTableLen,
                                                 kTestcartBiosDispatchTable, kTestcartBiosDispatchTableLen);
    }
    if (translated) {
        unsetenv("HALVEX_FORCE_INTERP");
    } else {
        setenv("HALVEX_FORCE_INTERP", "1", 1);
    }
    halvex::platform::env_reset();
    const std::string png = (dir / (translated ? "translated.png" : "interpreted.png")).string();
    // The program in the scratch folder: the sidecars the session remembers
    // the images in are written beside it.
    std::vector<std::string> args{(dir / "halvex").string(),
                                  "--rom",
                                  HALVEX_TESTCART_ROM,
                                  "--rom-sha1",
                                  file_sha1(HALVEX_TESTCART_ROM),
                                  "--bios",
                                  HALVEX_TESTBIOS_IMAGE,
                                  "--bios-sha1",
                                  file_sha1(HALVEX_TESTBIOS_IMAGE),
                                  "--bios-hle",
                                  "--no-window",
                                  "--quiet",
                                  "--frames",
                                  std::to_string(kFrames),
                                  "--save",
                                  (dir / "bench.sav").string(),
                                  "--dump-png",
                                  png};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const halvex::RunOptions options = halvex::make_run_options(halvex::TitleIdentity{});
    Timed t;
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    t.result = halvex::run_game(static_cast<int>(args.size()), argv.data(), options);
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.picture_sha1 = file_sha1(png.c_str());
    halvex::overlay_loader_reset();
    halvex::runtime::reset_process_state();
    return t;
}

void BM_RunGameWorkloadFps(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "halvex_run_game_bench";
    std::filesystem::create_directories(dir);
    const std::string keys = (dir / "lr.txt").string();
    std::ofstream(keys) << "0,0x0FF\n";  // L and R held from frame 0
    setenv("HALVEX_INPUT_REPLAY", keys.c_str(), 1);
    double translated = 0, interpreted = 0;
    bool same = true;
    for (auto _ : state) {
        const Timed native = run_session(true, dir);
        const Timed interp = run_session(false, dir);
        if (native.result != 0 || interp.result != 0) {
            state.SkipWithError("a session failed");
            break;
        }
        translated += native.seconds;
        interpreted += interp.seconds;
        same = same && native.picture_sha1 == interp.picture_sha1 && !native.picture_sha1.empty();
    }
    unsetenv("HALVEX_INPUT_REPLAY");
    unsetenv("HALVEX_FORCE_INTERP");
    halvex::platform::env_reset();
    std::filesystem::remove_all(dir);
    const double runs = static_cast<double>(state.iterations());
    state.counters["translated_fps"] = translated > 0 ? kFrames * runs / translated : 0;
    state.counters["interpreted_fps"] = interpreted > 0 ? kFrames * runs / interpreted : 0;
    state.counters["speedup"] = translated > 0 ? interpreted / translated : 0;
    state.counters["same_picture"] = same ? 1 : 0;
}
BENCHMARK(BM_RunGameWorkloadFps)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

#endif
