// Start-up of a session whose overlay cache is warm: the session driver
// (the session probe: run_game without the game's entry, which takes any
// ROM whose digest it is given) on the public homebrew cartridge with
// self-healing on and a cache holding a library for each of up to 600 of
// the cartridge's functions (built here with the Tiny C Compiler; by
// default the functions that reach the fewest others, which build fast,
// with HALVEX_WARM_START_SELECTION=address the first ones by address). Figures:
// seconds until the loader's status line (the warm load done; the first
// frame follows), seconds until the process ended after its first frame,
// and the number of libraries loaded. With HALVEX_BASELINE_SESSION_PROBE
// naming another build's session probe, that build starts from the same
// libraries (in the cache folder its own interface names) once, and is
// stopped when its status line appears.

#include <benchmark/benchmark.h>

#if HALVEX_TESTCART_AVAILABLE && defined(HALVEX_SESSION_PROBE)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/crc32.h"
#include "common/sha1.h"
#include "platform/process.h"
#include "session/support/child_process.h"
#include "support/temp_folder.h"
#include "translator/finder/function_finder.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/overlay_build.h"
#include "translator/overlay_source.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRom = 0x08000000;
constexpr std::size_t kOverlays = 600;

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Start {
    double status_line_s = -1;  // until "warm_loaded=" appeared
    double ended_s = -1;        // until the process ended (-1: stopped by the bench)
    long warm_loaded = -1;
};

// Runs `probe` on the cartridge with the cache at `base`; with `stop_at_line`
// the process is killed once its status line appeared.
Start one_start(const std::string& probe, const std::string& base, const std::string& rom,
                const std::string& rom_sha1, const std::string& bios_sha1,
                const halvex::test::TempFolder& dir, bool stop_at_line) {
    const std::string out = dir.file("start.out");
    const std::string err = dir.file("start.err");
    // The last run's output must not be read for this run's.
    std::error_code ec;
    fs::remove(out, ec);
    const auto t0 = Clock::now();
    halvex::test::ChildProcess child(
        {probe, "--rom", rom, "--rom-sha1", rom_sha1, "--bios", HALVEX_TESTBIOS_IMAGE, "--bios-sha1",
         bios_sha1, "--bios-hle", "--no-window", "--frames", "1", "--save", dir.file("start.sav")},
        {{"HALVEX_SELFHEAL_RECOMPILE", "1"},
         {"HALVEX_HEAL_CACHE", base.c_str()},
         {"HALVEX_HEAL_BACKEND", "tcc"},
         {"HALVEX_SYNC_OVERLAY_HEAL", nullptr}},
        out, err);
    Start s;
    const std::regex loaded("warm_loaded=([0-9]+)");
    halvex::test::ChildExit exit;
    bool ended = false;
    for (;;) {
        std::smatch m;
        const std::string text = read_text(out);
        if (std::regex_search(text, m, loaded)) {
            s.status_line_s = std::chrono::duration<double>(Clock::now() - t0).count();
            s.warm_loaded = std::stol(m[1]);
            break;
        }
        // Polled every few milliseconds; ended without the line: a failure.
        if (child.ended_within(std::chrono::milliseconds(0), &exit)) {
            ended = true;
            break;
        }
        if (Clock::now() - t0 > std::chrono::minutes(30)) break;
    }
    if (stop_at_line || s.status_line_s < 0) return s;  // the child is killed as it goes out of scope
    if (!ended) exit = child.wait_for(std::chrono::minutes(5));
    if (exit.exited && exit.code == 0) s.ended_s = std::chrono::duration<double>(Clock::now() - t0).count();
    return s;
}

void BM_WarmStartWithCachedOverlays(benchmark::State& state) {
    const std::string rom_path = std::string(HALVEX_TESTROMS_DIR) +
                                 "/homebrew/the-hat-chooses-the-wizard/the-hat-chooses-the-wizard.gba";
    const std::vector<std::uint8_t> rom = read_bytes(rom_path);
    if (rom.empty() || halvex::platform::find_executable("tcc").empty()) {
        state.SkipWithError(("needs tcc and the public homebrew cartridge at " + rom_path).c_str());
        return;
    }
    const std::string rom_sha1 = halvex::common::sha1(rom.data(), rom.size()).hex();
    const std::vector<std::uint8_t> bios = read_bytes(HALVEX_TESTBIOS_IMAGE);
    const std::string bios_sha1 = halvex::common::sha1(bios.data(), bios.size()).hex();
    const halvex::test::TempFolder dir("halvex-warm-start-bench");
    const std::string base = dir.file("cache");
    const std::string folder = halvex::cache_dir_for(base + "/" + rom_sha1, halvex::HealBackend::kTcc);
    fs::create_directories(folder);

    // The cartridge's functions, as a whole-image search finds them.
    halvex::FunctionFinder finder(rom.data(), rom.size(), kRom);
    finder.pointer_table_lo = kRom;
    finder.pointer_table_hi = static_cast<std::uint32_t>(kRom + rom.size());
    finder.add_seed({kRom, halvex::CpuMode::Arm, "entry"});
    finder.run(1u << 16);
    // Building a library searches from its function for everything it
    // reaches, which takes long for functions high in the call graph: the
    // functions that reach the fewest others are taken (for this build's
    // warm load, which functions they are does not matter).
    std::map<std::uint64_t, const halvex::Function*> by_key;
    for (const halvex::Function& f : finder.functions) {
        if (f.start >= kRom && f.end > f.start)
            by_key[(std::uint64_t{f.start} << 1) | (f.mode == halvex::CpuMode::Thumb ? 1u : 0u)] = &f;
    }
    std::vector<std::pair<std::size_t, std::uint64_t>> reach;
    for (const auto& [key, f] : by_key) {
        std::set<std::uint64_t> seen{key};
        std::vector<const halvex::Function*> todo{f};
        while (!todo.empty() && seen.size() < 4096) {
            const halvex::Function* g = todo.back();
            todo.pop_back();
            for (const std::uint32_t t : g->targets) {
                const std::uint64_t k = (std::uint64_t{t} << 1) | (key & 1);
                const auto it = by_key.find(k);
                if (it != by_key.end() && seen.insert(k).second) todo.push_back(it->second);
            }
        }
        reach.emplace_back(seen.size(), key);
    }
    // HALVEX_WARM_START_SELECTION=address takes the first functions by
    // address instead, high in the call graph or not, as a session meets
    // them; building their libraries then takes minutes.
    const char* selection = std::getenv("HALVEX_WARM_START_SELECTION");
    if (selection == nullptr || std::string(selection) != "address") std::sort(reach.begin(), reach.end());
    std::vector<std::pair<std::uint32_t, bool>> functions;
    for (std::size_t i = 0; i < reach.size() && functions.size() < kOverlays; ++i)
        functions.emplace_back(static_cast<std::uint32_t>(reach[i].second >> 1), (reach[i].second & 1) != 0);

    // A library for each, named and built as the cache builds them.
    const auto setup0 = Clock::now();
    std::atomic<std::size_t> next{0}, built{0};
    auto build = [&] {
        for (std::size_t i = next++; i < functions.size(); i = next++) {
            const auto [pc, thumb] = functions[i];
            std::uint32_t end = 0;
            const std::string text = halvex::emit_overlay_c(pc, thumb, rom.data(), rom.size(), kRom, &end);
            if (text.empty() || end <= pc) continue;
            const std::uint32_t crc = halvex::common::crc32(rom.data() + (pc - kRom), end - pc);
            halvex::ObtainedLibrary got;
            if (halvex::obtain_overlay_library(folder, halvex::overlay_file_stem(pc, crc, thumb), text, end,
                                               halvex::HealBackend::kTcc, true, &got, nullptr))
                ++built;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency() / 2); ++t)
        threads.emplace_back(build);
    for (std::thread& t : threads) t.join();
    const double setup_s = std::chrono::duration<double>(Clock::now() - setup0).count();

    // The same libraries where an older build looks for them.
    const char* baseline = std::getenv("HALVEX_BASELINE_SESSION_PROBE");
    if (baseline != nullptr) {
        const std::string old_folder = fs::path(folder).parent_path().string() + "/abi5-ram3";
        fs::create_directories(old_folder);
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
            if (e.path().extension() == ".dll") {
                std::error_code ec;
                fs::create_hard_link(e.path(), old_folder + "/" + e.path().filename().string(), ec);
            }
        }
    }

    Start best;
    Start theirs;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const Start s = one_start(HALVEX_SESSION_PROBE, base, rom_path, rom_sha1, bios_sha1, dir, false);
            if (best.status_line_s < 0 || (s.status_line_s >= 0 && s.status_line_s < best.status_line_s))
                best = s;
        }
        if (baseline != nullptr) theirs = one_start(baseline, base, rom_path, rom_sha1, bios_sha1, dir, true);
    }
    state.counters["libraries"] = static_cast<double>(built.load());
    state.counters["warm_loaded"] = static_cast<double>(best.warm_loaded);
    state.counters["status_line_s"] = best.status_line_s;
    state.counters["first_frame_and_exit_s"] = best.ended_s;
    std::printf(
        "warm start with %zu cached overlays (built in %.1f s): %ld loaded, status line after %.3f s, first "
        "frame and exit after %.3f s (best of 3)",
        built.load(), setup_s, best.warm_loaded, best.status_line_s, best.ended_s);
    if (baseline != nullptr) {
        state.counters["baseline_status_line_s"] = theirs.status_line_s;
        std::printf("; baseline %s: %ld loaded, status line after %.3f s", baseline, theirs.warm_loaded,
                    theirs.status_line_s);
    }
    std::printf("\n");
}
BENCHMARK(BM_WarmStartWithCachedOverlays)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
