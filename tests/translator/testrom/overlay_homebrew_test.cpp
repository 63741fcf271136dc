// The public homebrew cartridge with empty dispatch tables heals itself: a
// warm-up session compiles its functions into overlays in the background
// (its work-RAM code too), a second session loads all of them from the
// cache without searching for any function (its work-RAM overlays once work
// RAM holds their code), and that session agrees frame by frame with forced
// interpretation of the same key script.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "translator/finder/function_finder.h"
#include "translator/overlay/overlay_loader.h"

#if HALVEX_HOMEBREW_AVAILABLE && HALVEX_TESTCART_AVAILABLE
#include "harness/homebrew_session.h"
#endif

namespace halvex {
namespace {

#if HALVEX_HOMEBREW_AVAILABLE && HALVEX_TESTCART_AVAILABLE

namespace fs = std::filesystem;
using runtime::testing::ExecMode;
using runtime::testing::FrameRecord;
using runtime::testing::homebrew_keys_at;
using runtime::testing::homebrew_program;
using runtime::testing::ImageSession;
using runtime::testing::ImageSessionConfig;

constexpr int kFrames = 300;

// Starts a session of the homebrew cartridge; its start-up output.
std::string start(ImageSession& session, ExecMode mode, const std::string& cache) {
    ImageSessionConfig config;
    config.mode = mode;
    config.hle = true;
    config.overlay_cache = cache;
    config.record_frames = true;
    std::string error;
    ::testing::internal::CaptureStdout();
    const bool ok =
        session.start(HALVEX_HOMEBREW_ROM, HALVEX_HOMEBREW_BIOS, homebrew_program(), config, &error);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << error;
    return out;
}

// Runs kFrames frames with the key script; the host seconds they took.
// *after_first (when not null) receives the finder's run count after the
// first frame.
double run(ImageSession& session, std::uint64_t* after_first = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
        if (f == 1 && after_first != nullptr) *after_first = FunctionFinder::runs_started();
        session.set_keys(homebrew_keys_at(f));
        if (!session.run_frame()) {
            ADD_FAILURE() << "no frame completed at frame " << f;
            break;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The warm-up, the warm session and the comparison, with the back end
// HALVEX_HEAL_BACKEND names (null: the automatic choice, as a player gets).
void heals_itself_and_agrees(const char* backend_name) {
    std::string cache = (fs::temp_directory_path() / "halvex-homebrew-XXXXXX").string();
    ASSERT_NE(::mkdtemp(cache.data()), nullptr);
    ScopedEnv recompile("HALVEX_SELFHEAL_RECOMPILE", "1");
    ScopedEnv backend("HALVEX_HEAL_BACKEND", backend_name);
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", nullptr);
    ScopedEnv base("HALVEX_HEAL_CACHE", nullptr);
    ScopedEnv ram("HALVEX_RAM_OVERLAY_HEAL", "1");

    std::uint64_t healed = 0, calls = 0, failed = 0;
    // Warm-up sessions until one heals nothing new: the worker compiles in
    // the background while the game runs, and the next session dispatches
    // into those overlays, which meets addresses the bridge ran through
    // (returns, resumes); the cache is full when a session finds none.
    for (int session = 0; session < 20; ++session) {
        ImageSession warm;
        start(warm, ExecMode::Overlays, cache);
        const double seconds = run(warm);
        overlay_finish_queue();
        overlay_loader_shutdown();
        const std::uint64_t before = healed;
        overlay_counters(&healed, &calls, nullptr, &failed);
        std::printf(
            "warm-up %d: %d frames in %.2f s; %llu functions healed, %llu failed, %llu native calls\n",
            session + 1, kFrames, seconds, static_cast<unsigned long long>(healed),
            static_cast<unsigned long long>(failed), static_cast<unsigned long long>(calls));
        EXPECT_GT(healed, 0u);
        if (healed == before) break;
    }

    ImageSession second;
    const std::uint64_t searches_before = FunctionFinder::runs_started();
    const std::string line = start(second, ExecMode::Overlays, cache);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("warm_loaded=([0-9]+)"))) << line;
    EXPECT_GT(std::stoull(m[1]), 0u) << line;
    std::uint64_t searches_after_first = 0;
    const double healed_seconds = run(second, &searches_after_first);
    overlay_finish_queue();
    std::uint64_t warm_healed = 0, warm_failed = 0;
    overlay_counters(&warm_healed, &calls, nullptr, &warm_failed);
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(warm_healed, healed) << "every overlay of the warm-up loads from the cache";
    EXPECT_EQ(FunctionFinder::runs_started(), searches_after_first)
        << "the warm session searched for functions after its first frame";
    EXPECT_EQ(searches_after_first, searches_before) << "the warm start searched for functions";
    const std::vector<FrameRecord> healed_frames = second.frame_records();

    ImageSession interpreted;
    start(interpreted, ExecMode::ForcedInterpretation, cache);
    const double interpreted_seconds = run(interpreted);
    const std::vector<FrameRecord>& reference = interpreted.frame_records();
    ASSERT_GE(reference.size(), static_cast<std::size_t>(kFrames) - 1);
    ASSERT_GE(healed_frames.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(healed_frames[i].memory_sha1, reference[i].memory_sha1)
            << "first difference at frame " << i;
    }
    std::printf("second session: %llu native calls, %.0f frames/s; forced interpretation %.0f frames/s\n",
                static_cast<unsigned long long>(calls), kFrames / healed_seconds,
                kFrames / interpreted_seconds);
    std::error_code ec;
    fs::remove_all(cache, ec);
}

TEST(OverlayHomebrew, HealsItselfAndAgreesWithInterpretation) {
    heals_itself_and_agrees("tcc");
}

// The automatic back end (an optimising compiler where the system has one):
// its slower builds must settle within the warm-up just the same.
TEST(OverlayHomebrew, HealsItselfWithTheAutomaticBackEnd) {
    heals_itself_and_agrees(nullptr);
}

#elif !HALVEX_HOMEBREW_AVAILABLE

TEST(OverlayHomebrew, NeedsTheHomebrewCartridge) {
    GTEST_SKIP() << HALVEX_HOMEBREW_MISSING;
}

#else

TEST(OverlayHomebrew, NeedsTheHarness) {
    GTEST_SKIP() << "the test harness was not built: " HALVEX_TESTCART_MISSING;
}

#endif

}  // namespace
}  // namespace halvex
