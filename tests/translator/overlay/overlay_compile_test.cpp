// Emitted overlay sources of real guest code compile with both back ends'
// command lines (the Tiny C Compiler as C, g++ as C++), link nothing of the
// program, and load against the callback table. The guest code is every
// function the finder reaches from the test cartridge's entry.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "translator/finder/function_finder.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/overlay_fixture.h"
#include "translator/overlay/overlay_library.h"
#include "translator/overlay_source.h"

namespace halvex::overlay_test {
namespace {

struct Emitted {
    std::uint32_t pc = 0;
    bool thumb = false;
    std::string source;
};

std::vector<Emitted> testcart_overlays(const std::vector<std::uint8_t>& rom) {
    FunctionFinder finder(rom.data(), rom.size(), kRom);
    finder.pointer_table_lo = kRom;
    finder.pointer_table_hi = static_cast<std::uint32_t>(kRom + rom.size());
    finder.add_seed({kRom, CpuMode::Arm, "entry"});
    finder.run(1u << 16);
    std::vector<Emitted> out;
    for (const Function& f : finder.functions) {
        if (f.start < kRom || f.end <= f.start) continue;  // code copied to work RAM
        Emitted e{f.start, f.mode == CpuMode::Thumb, {}};
        e.source = emit_overlay_c(e.pc, e.thumb, rom.data(), rom.size(), kRom, nullptr);
        if (!e.source.empty()) out.push_back(std::move(e));
    }
    return out;
}

// Runs job(i) for i in [0, n) on a few threads.
template <class Job>
void parallel(std::size_t n, Job job) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < n; i = next++) job(i);
        });
    }
    for (std::thread& t : threads) t.join();
}

TEST_F(OverlayTest, TestCartridgeOverlaysCompileWithBothBackEnds) {
#if !HALVEX_TESTCART_AVAILABLE
    GTEST_SKIP() << "the test cartridge was not built";
#else
    std::ifstream in(HALVEX_TESTCART_ROM, std::ios::binary);
    const std::vector<std::uint8_t> rom((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    ASSERT_GT(rom.size(), 0xC0u);
    const std::vector<Emitted> overlays = testcart_overlays(rom);
    ASSERT_GT(overlays.size(), 15u);
    std::size_t thumb = 0;
    for (const Emitted& e : overlays) thumb += e.thumb ? 1 : 0;
    EXPECT_GT(thumb, 0u);
    EXPECT_LT(thumb, overlays.size());

    // Every function with tcc; a spread of them with g++ (each g++ run costs
    // a few hundred milliseconds).
    GbaOverlayCallbacks table{};
    const std::string nm = platform::find_executable("nm");
    std::mutex report_mtx;
    std::vector<std::string> failures;
    for (HealBackend backend : {HealBackend::kTcc, HealBackend::kGcc}) {
        const std::string program = backend == HealBackend::kTcc ? "tcc" : "g++";
        if (platform::find_executable(program).empty()) {
            ADD_FAILURE() << program << " is not on PATH";
            continue;
        }
        const std::size_t stride =
            backend == HealBackend::kTcc ? 1 : std::max<std::size_t>(1, overlays.size() / 16);
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < overlays.size(); i += stride) chosen.push_back(i);
        parallel(chosen.size(), [&](std::size_t k) {
            const Emitted& e = overlays[chosen[k]];
            const std::string stem = scratch_.file(std::string(heal_backend_name(backend)) + "_" +
                                                   overlay_export_name(e.pc) + (e.thumb ? "_t" : "_a"));
            write_text(stem + ".c", e.source);
            const platform::ProcessResult r =
                platform::run_process(overlay_compiler_argv(backend, stem + ".dll", stem + ".c"),
                                      {stem + ".log", std::chrono::seconds(120)});
            std::string why;
            if (!r.succeeded()) {
                std::ifstream log(stem + ".log");
                why = r.error + "\n" + std::string(std::istreambuf_iterator<char>(log), {}).substr(0, 2000);
            }
            std::lock_guard<std::mutex> lock(report_mtx);
            if (!why.empty()) failures.push_back(stem + ".c: " + why);
        });
        // Each library loads on its own (nothing unresolved) and takes the table.
        for (std::size_t i : chosen) {
            const Emitted& e = overlays[i];
            const std::string stem = scratch_.file(std::string(heal_backend_name(backend)) + "_" +
                                                   overlay_export_name(e.pc) + (e.thumb ? "_t" : "_a"));
            if (!fs::exists(stem + ".dll")) continue;
            record_built(stem + ".dll");
            void* module = nullptr;
            void (*fn)() = nullptr;
            std::string error;
            if (!load_and_resolve(stem + ".dll", e.pc, &table, &module, &fn, &error))
                failures.push_back(error);
            // The program's names reach an overlay only through the table:
            // the library leaves none of them for the dynamic linker.
            if (!nm.empty()) {
                const platform::ProcessResult r =
                    platform::run_process({nm, "-D", "--undefined-only", stem + ".dll"}, {stem + ".nm", {}});
                std::ifstream listing(stem + ".nm");
                for (std::string line; std::getline(listing, line);) {
                    const std::string name = line.substr(line.find_last_of(' ') + 1);
                    for (const char* prefix : {"g_", "runtime_", "bus_", "arm_", "gba_"}) {
                        if (name.rfind(prefix, 0) == 0)
                            failures.push_back(stem + ".dll leaves " + name + " unresolved");
                    }
                }
                if (!r.succeeded()) failures.push_back("nm " + stem + ".dll: " + r.error);
            }
        }
        std::printf("%s: %zu of %zu overlay sources compiled and loaded\n", heal_backend_name(backend),
                    chosen.size(), overlays.size());
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
#endif
}

}  // namespace
}  // namespace halvex::overlay_test
