// Run-time overlays: how long one function takes to compile with each back
// end (the compiler run alone, and the whole request: finding the function,
// emitting its source, compiling), as p50 and p95 over the test cartridge's
// functions; and how fast a game runs healed by overlays loaded from a warm
// cache, against the offline-translated tables of the same cartridge (the
// test cartridge's CPU workload, and the public homebrew cartridge when
// present), against forced interpretation and, for the homebrew cartridge,
// against the interpreter bridge alone (empty tables, no overlays), with the
// function searches the warm sessions ran after their first frame.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process.h"
#include "runtime/diag/self_heal.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "translator/finder/function_finder.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/overlay_loader.h"
#include "translator/overlay_source.h"

#if HALVEX_TESTCART_AVAILABLE
#include "harness/testcart_session.h"
#endif
#if HALVEX_TESTCART_AVAILABLE && HALVEX_HOMEBREW_AVAILABLE
#include "harness/homebrew_session.h"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using halvex::HealBackend;

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Scratch = halvex::test::TempFolder;

// CPU seconds of the calling thread (the game thread of the sessions below):
// other programs on a loaded machine change the wall time, not this.
double thread_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Frames per second of wall time and of the game thread's CPU time.
struct Rate {
    double wall = 0;
    double cpu = 0;
};

Rate best_of(Rate a, Rate b) {
    return {std::max(a.wall, b.wall), std::max(a.cpu, b.cpu)};
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

#if HALVEX_TESTCART_AVAILABLE

constexpr std::uint32_t kRom = 0x08000000;

// Compiles up to `count` of the test cartridge's functions, one at a time.
void BM_OverlayCompileLatency(benchmark::State& state, HealBackend backend, std::size_t count) {
    const std::vector<std::uint8_t> rom = read_bytes(HALVEX_TESTCART_ROM);
    halvex::FunctionFinder finder(rom.data(), rom.size(), kRom);
    finder.pointer_table_lo = kRom;
    finder.pointer_table_hi = static_cast<std::uint32_t>(kRom + rom.size());
    finder.add_seed({kRom, halvex::CpuMode::Arm, "entry"});
    finder.run(1u << 16);
    std::vector<std::pair<std::uint32_t, bool>> functions;
    for (const halvex::Function& f : finder.functions) {
        if (f.start >= kRom && f.end > f.start)
            functions.emplace_back(f.start, f.mode == halvex::CpuMode::Thumb);
    }
    const std::size_t stride = std::max<std::size_t>(1, functions.size() / count);
    Scratch dir;
    std::vector<double> compile_ms, request_ms;
    for (auto _ : state) {
        compile_ms.clear();
        request_ms.clear();
        for (std::size_t i = 0; i < functions.size() && compile_ms.size() < count; i += stride) {
            const auto t0 = Clock::now();
            std::uint32_t end = 0;
            const std::string text = halvex::emit_overlay_c(functions[i].first, functions[i].second,
                                                            rom.data(), rom.size(), kRom, &end);
            const std::string stem = dir.path() + "/f" + std::to_string(i);
            std::ofstream(stem + ".c") << text;
            const auto t1 = Clock::now();
            const halvex::platform::ProcessResult r = halvex::platform::run_process(
                halvex::overlay_compiler_argv(backend, stem + ".dll", stem + ".c"), {stem + ".log", {}});
            const auto t2 = Clock::now();
            if (!r.succeeded()) {
                state.SkipWithError(("compile failed: " + r.error).c_str());
                return;
            }
            compile_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            request_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        }
    }
    state.counters["functions"] = static_cast<double>(compile_ms.size());
    state.counters["compile_p50_ms"] = percentile(compile_ms, 0.50);
    state.counters["compile_p95_ms"] = percentile(compile_ms, 0.95);
    state.counters["request_p50_ms"] = percentile(request_ms, 0.50);
    state.counters["request_p95_ms"] = percentile(request_ms, 0.95);
    std::printf(
        "%s: compile p50 %.1f ms, p95 %.1f ms; whole request p50 %.1f ms, p95 %.1f ms (%zu functions)\n",
        halvex::heal_backend_name(backend), percentile(compile_ms, 0.5), percentile(compile_ms, 0.95),
        percentile(request_ms, 0.5), percentile(request_ms, 0.95), compile_ms.size());
}
BENCHMARK_CAPTURE(BM_OverlayCompileLatency, tcc, HealBackend::kTcc, 40)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OverlayCompileLatency, gcc, HealBackend::kGcc, 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

using halvex::runtime::testing::ExecMode;
using halvex::runtime::testing::SessionConfig;
using halvex::runtime::testing::TestcartSession;

// The test cartridge's CPU workload, about 64 frames of guest time.
Rate workload_fps(ExecMode mode, const std::string& cache) {
    TestcartSession session;
    SessionConfig config;
    config.mode = mode;
    config.request = 1u << TC_PROG_WORKLOAD;
    config.workload_rounds = 80;
    config.idle_frames = 1;
    config.overlay_cache = cache;
    std::string error;
    if (!session.start(config, &error)) return {};
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_seconds();
    const auto record = session.run();
    const double cpu = thread_cpu_seconds() - c0;
    const auto frames = static_cast<double>(record.frames);
    return {frames / std::chrono::duration<double>(Clock::now() - t0).count(), cpu > 0 ? frames / cpu : 0};
}

// Healed from a warm cache (filled by earlier runs of the same workload)
// against the offline-translated tables.
void BM_TestcartHealedAgainstTranslated(benchmark::State& state, const char* backend) {
    Scratch cache;
    ScopedEnv recompile("HALVEX_SELFHEAL_RECOMPILE", "1");
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    ScopedEnv heal_backend("HALVEX_HEAL_BACKEND", backend);
    ScopedEnv base("HALVEX_HEAL_CACHE", nullptr);
    // Warm-up runs until the cache holds everything the workload reaches.
    for (int i = 0; i < 4; ++i) workload_fps(ExecMode::Overlays, cache.path());
    Rate healed, translated;
    for (auto _ : state) {
        // Best of three alternating runs.
        for (int run = 0; run < 3; ++run) {
            healed = best_of(healed, workload_fps(ExecMode::Overlays, cache.path()));
            translated = best_of(translated, workload_fps(ExecMode::Translated, cache.path()));
        }
    }
    state.counters["healed_fps"] = healed.wall;
    state.counters["translated_fps"] = translated.wall;
    state.counters["healed_cpu_fps"] = healed.cpu;
    state.counters["translated_cpu_fps"] = translated.cpu;
    state.counters["healed_vs_translated_cpu"] = translated.cpu > 0 ? healed.cpu / translated.cpu : 0;
    std::printf(
        "test cartridge workload, %s overlays from a warm cache: %.0f frames/s (%.0f per game-thread CPU "
        "second); translated tables %.0f frames/s (%.0f per CPU second); healed/translated %.2fx wall, "
        "%.2fx CPU\n",
        backend, healed.wall, healed.cpu, translated.wall, translated.cpu,
        translated.wall > 0 ? healed.wall / translated.wall : 0.0,
        translated.cpu > 0 ? healed.cpu / translated.cpu : 0.0);
}
BENCHMARK_CAPTURE(BM_TestcartHealedAgainstTranslated, tcc, "tcc")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TestcartHealedAgainstTranslated, gcc, "gcc")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#if HALVEX_HOMEBREW_AVAILABLE

// The search behind one overlay request on The Hat, as the overlay source
// runs it: one seed, everything it reaches. From most functions that is the
// whole cartridge (thousands of walks, most of them guesses through data),
// so this is what a warm-up session of the healing benchmark below spends
// its time on. Seeds spread over the functions the whole-cartridge search
// finds.
void BM_OverlaySearchHomebrew(benchmark::State& state) {
    const std::vector<std::uint8_t> rom = read_bytes(HALVEX_HOMEBREW_ROM);
    halvex::FunctionFinder whole(rom.data(), rom.size(), kRom);
    whole.add_seed({kRom, halvex::CpuMode::Arm, "entry"});
    whole.run(1u << 16);
    std::vector<double> ms;
    std::size_t found = 0;
    for (auto _ : state) {
        ms.clear();
        for (std::size_t i = 0; i < whole.functions.size() && ms.size() < 6;
             i += whole.functions.size() / 6) {
            const halvex::Function& f = whole.functions[i];
            const auto t0 = Clock::now();
            halvex::FunctionFinder finder(rom.data(), rom.size(), kRom);
            finder.add_seed(halvex::FunctionSeed(f.start, f.mode, std::string(), 0, false, false));
            finder.run(halvex::kOverlayFinderLimit);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            found = std::max(found, finder.functions.size());
        }
    }
    state.counters["search_p50_ms"] = percentile(ms, 0.5);
    state.counters["functions"] = static_cast<double>(found);
    std::printf("homebrew: one overlay request's search p50 %.0f ms, worst %.0f ms (%zu functions found)\n",
                percentile(ms, 0.5), percentile(ms, 1.0), found);
}
BENCHMARK(BM_OverlaySearchHomebrew)->Iterations(1)->Unit(benchmark::kMillisecond);

using halvex::runtime::testing::homebrew_keys_at;
using halvex::runtime::testing::homebrew_program;
using halvex::runtime::testing::ImageSession;
using halvex::runtime::testing::ImageSessionConfig;

struct HomebrewFigures {
    std::uint64_t healed = 0;        // overlays installed at the end
    std::uint64_t native_calls = 0;  // dispatches into them
    std::uint64_t interpreted = 0;   // instructions the interpreter bridge ran
};

// Frames of the public homebrew cartridge with its key script, in `mode`;
// frames per second of host time (0 when the session did not run).
// *searches_after_first (when not null) receives the function searches run
// after the first frame.
Rate homebrew_fps(ExecMode mode, const std::string& cache, int frames, HomebrewFigures* figures = nullptr,
                  std::uint64_t* searches_after_first = nullptr) {
    ImageSession session;
    ImageSessionConfig config;
    config.mode = mode;
    config.hle = true;
    config.overlay_cache = cache;
    std::string error;
    if (!session.start(HALVEX_HOMEBREW_ROM, HALVEX_HOMEBREW_BIOS, homebrew_program(), config, &error)) {
        std::fprintf(stderr, "homebrew bench: %s\n", error.c_str());
        return {};
    }
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_seconds();
    std::uint64_t searches = 0;
    for (int f = 0; f < frames; ++f) {
        if (f == 1) searches = halvex::FunctionFinder::runs_started();
        session.set_keys(homebrew_keys_at(f));
        if (!session.run_frame()) return {};
    }
    const double cpu = thread_cpu_seconds() - c0;
    const Rate fps{frames / std::chrono::duration<double>(Clock::now() - t0).count(),
                   cpu > 0 ? frames / cpu : 0};
    if (mode == ExecMode::Overlays) {
        halvex::overlay_finish_queue();
        halvex::overlay_loader_shutdown();
    }
    if (searches_after_first != nullptr)
        *searches_after_first = halvex::FunctionFinder::runs_started() - searches;
    if (figures != nullptr) {
        halvex::overlay_counters(&figures->healed, &figures->native_calls, nullptr, nullptr);
        figures->interpreted = halvex::self_heal_interpreted_insns();
    }
    return fps;
}

// The homebrew cartridge with empty tables healed by overlays: warm-up
// sessions fill the cache (the worker compiles in the background) until one
// heals nothing new, then sessions from the warm cache against the
// offline-translated build of the same cartridge, forced interpretation and
// the interpreter bridge alone.
void BM_HomebrewHealedAgainstTranslated(benchmark::State& state, const char* backend) {
    constexpr int kFrames = 600;
    Scratch cache;
    ScopedEnv recompile("HALVEX_SELFHEAL_RECOMPILE", "1");
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", nullptr);
    ScopedEnv heal_backend("HALVEX_HEAL_BACKEND", backend);
    ScopedEnv base("HALVEX_HEAL_CACHE", nullptr);
    ScopedEnv ram("HALVEX_RAM_OVERLAY_HEAL", "1");
    const auto t0 = Clock::now();
    HomebrewFigures warm, healed;
    int warm_sessions = 0;
    for (std::uint64_t before = ~std::uint64_t{0}; warm_sessions < 8 && warm.healed != before;
         ++warm_sessions) {
        before = warm.healed;
        homebrew_fps(ExecMode::Overlays, cache.path(), kFrames, &warm);
    }
    const double warm_up = std::chrono::duration<double>(Clock::now() - t0).count();
    Rate healed_fps, translated_fps, interpreted_fps, bridge_fps;
    std::uint64_t searches_after_first = 0;
    for (auto _ : state) {
        // Best of three alternating runs.
        for (int run = 0; run < 3; ++run) {
            std::uint64_t searches = 0;
            healed_fps = best_of(healed_fps,
                                 homebrew_fps(ExecMode::Overlays, cache.path(), kFrames, &healed, &searches));
            searches_after_first += searches;
            translated_fps =
                best_of(translated_fps, homebrew_fps(ExecMode::Translated, cache.path(), kFrames));
            interpreted_fps =
                best_of(interpreted_fps, homebrew_fps(ExecMode::ForcedInterpretation, cache.path(), kFrames));
            bridge_fps = best_of(bridge_fps, homebrew_fps(ExecMode::AllBridge, cache.path(), kFrames));
        }
    }
    state.counters["healed_functions"] = static_cast<double>(healed.healed);
    state.counters["native_calls"] = static_cast<double>(healed.native_calls);
    state.counters["bridged_insns"] = static_cast<double>(healed.interpreted);
    state.counters["healed_fps"] = healed_fps.wall;
    state.counters["translated_fps"] = translated_fps.wall;
    state.counters["interpreted_fps"] = interpreted_fps.wall;
    state.counters["bridge_fps"] = bridge_fps.wall;
    state.counters["healed_vs_bridge"] = bridge_fps.wall > 0 ? healed_fps.wall / bridge_fps.wall : 0;
    state.counters["healed_vs_bridge_cpu"] = bridge_fps.cpu > 0 ? healed_fps.cpu / bridge_fps.cpu : 0;
    state.counters["searches_after_first_frame"] = static_cast<double>(searches_after_first);
    state.counters["healed_cpu_fps"] = healed_fps.cpu;
    state.counters["translated_cpu_fps"] = translated_fps.cpu;
    state.counters["healed_vs_translated_cpu"] =
        translated_fps.cpu > 0 ? healed_fps.cpu / translated_fps.cpu : 0;
    std::printf(
        "homebrew: warm-up of %.0f s (%d sessions) healed %llu functions with %s; from the warm cache %llu "
        "overlays, "
        "%llu native calls, %llu instructions bridged: %.0f frames/s (%.0f per game-thread CPU second); "
        "offline-translated %.0f frames/s (%.0f per CPU second); healed/offline %.2fx wall, %.2fx CPU; "
        "forced interpretation %.0f frames/s (%.0f per CPU second); the bridge alone %.0f frames/s (%.0f per "
        "CPU "
        "second); %llu function searches after the first frame of the warm sessions\n",
        warm_up, warm_sessions, static_cast<unsigned long long>(warm.healed), backend,
        static_cast<unsigned long long>(healed.healed), static_cast<unsigned long long>(healed.native_calls),
        static_cast<unsigned long long>(healed.interpreted), healed_fps.wall, healed_fps.cpu,
        translated_fps.wall, translated_fps.cpu,
        translated_fps.wall > 0 ? healed_fps.wall / translated_fps.wall : 0.0,
        translated_fps.cpu > 0 ? healed_fps.cpu / translated_fps.cpu : 0.0, interpreted_fps.wall,
        interpreted_fps.cpu, bridge_fps.wall, bridge_fps.cpu,
        static_cast<unsigned long long>(searches_after_first));
}
BENCHMARK_CAPTURE(BM_HomebrewHealedAgainstTranslated, tcc, "tcc")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HomebrewHealedAgainstTranslated, gcc, "gcc")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#endif

#endif

}  // namespace
