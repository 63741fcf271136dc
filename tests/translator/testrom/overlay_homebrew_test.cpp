// A public homebrew game with empty dispatch tables heals itself: a warm-up
// session compiles its functions into overlays in the background, a second
// session loads all of them from the cache, and that session agrees frame
// by frame with forced interpretation of the same input script.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "translator/overlay/overlay_loader.h"

#if HALVEX_TESTCART_AVAILABLE
#include "harness/rom_session.h"
#endif

namespace halvex {
namespace {

namespace fs = std::filesystem;

const char* const kHomebrewRom =
    HALVEX_TESTROMS_DIR "/homebrew/the-hat-chooses-the-wizard/the-hat-chooses-the-wizard.gba";
// A free replacement BIOS for the services the high-level BIOS leaves out.
const char* const kBios = HALVEX_TESTROMS_DIR "/bios/cult-of-gba-bios.bin";

std::vector<std::uint8_t> read_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#if HALVEX_TESTCART_AVAILABLE

using runtime::testing::RomMode;
using runtime::testing::RomSession;
using runtime::testing::RomSessionConfig;

constexpr std::uint64_t kFrames = 300;

TEST(OverlayHomebrew, HealsItselfAndAgreesWithInterpretation) {
    if (!fs::exists(kHomebrewRom)) GTEST_SKIP() << "public homebrew ROM not present: " << kHomebrewRom;
    if (!fs::exists(kBios)) GTEST_SKIP() << "public replacement BIOS not present: " << kBios;
    const std::vector<std::uint8_t> rom = read_bytes(kHomebrewRom);
    const std::vector<std::uint8_t> bios = read_bytes(kBios);

    std::string cache = (fs::temp_directory_path() / "halvex-homebrew-XXXXXX").string();
    ASSERT_NE(::mkdtemp(cache.data()), nullptr);
    ScopedEnv recompile("HALVEX_SELFHEAL_RECOMPILE", "1");
    ScopedEnv backend("HALVEX_HEAL_BACKEND", "tcc");
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", nullptr);
    ScopedEnv base("HALVEX_HEAL_CACHE", nullptr);
    using Clock = std::chrono::steady_clock;

    RomSessionConfig config;
    config.mode = RomMode::Overlays;
    config.overlay_cache = cache;
    std::uint64_t healed = 0, calls = 0, failed = 0;
    std::string error;
    {
        // Warm-up: the worker compiles in the background while the game runs.
        RomSession warm;
        ASSERT_TRUE(warm.start(rom, bios, config, &error)) << error;
        const auto t0 = Clock::now();
        warm.run_frames(kFrames);
        overlay_loader_shutdown();
        overlay_counters(&healed, &calls, nullptr, &failed);
        std::printf("warm-up: %llu frames in %.2f s, %llu functions healed, %llu failed, %llu native calls\n",
                    static_cast<unsigned long long>(kFrames),
                    std::chrono::duration<double>(Clock::now() - t0).count(),
                    static_cast<unsigned long long>(healed), static_cast<unsigned long long>(failed),
                    static_cast<unsigned long long>(calls));
        EXPECT_GT(healed, 0u);
    }

    RomSession second;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(second.start(rom, bios, config, &error)) << error;
    const std::string line = ::testing::internal::GetCapturedStdout();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("warm_loaded=([0-9]+)"))) << line;
    EXPECT_EQ(std::stoull(m[1]), healed) << "every overlay of the warm-up loads from the cache";
    auto t0 = Clock::now();
    second.run_frames(kFrames);
    const double healed_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    overlay_counters(nullptr, &calls, nullptr, nullptr);
    EXPECT_GT(calls, 0u);
    const std::vector<std::string> healed_frames = second.frame_hashes();
    second.stop();

    RomSession interpreted;
    RomSessionConfig interpret;
    ASSERT_TRUE(interpreted.start(rom, bios, interpret, &error)) << error;
    t0 = Clock::now();
    interpreted.run_frames(kFrames);
    const double interpreted_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::vector<std::string>& reference = interpreted.frame_hashes();
    ASSERT_GE(reference.size(), kFrames);
    ASSERT_GE(healed_frames.size(), kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(healed_frames[i], reference[i]) << "first difference at frame " << i;
    }
    std::printf("second session: %llu native calls, %.0f frames/s; forced interpretation %.0f frames/s\n",
                static_cast<unsigned long long>(calls), kFrames / healed_seconds,
                kFrames / interpreted_seconds);
    std::error_code ec;
    fs::remove_all(cache, ec);
}

#else

TEST(OverlayHomebrew, NeedsTheHarness) {
    GTEST_SKIP() << "the test harness was not built: " HALVEX_TESTCART_MISSING;
}

#endif

}  // namespace
}  // namespace halvex
