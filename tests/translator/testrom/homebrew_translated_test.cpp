// A public homebrew cartridge translated from its image by halvex-translate
// (the build's translation, linked into this test) runs through the runtime
// (attach and guest_step, as a program drives it) for 600 frames with the
// same picture at every frame as forced interpretation and as the
// interpreter bridge alone, with the same keys
// pressed at the same frames. The tool run again as a user runs it writes
// the same files as the build's translation. The misses, the instructions
// the interpreter bridge ran and the translation time are printed.

#include <gtest/gtest.h>

#if HALVEX_HOMEBREW_AVAILABLE

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "armv4t/codegen/support/c_toolchain.h"
#include "harness/homebrew_session.h"
#include "harness/read_file.h"
#include "platform/process.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 600;

TEST(HomebrewTranslated, ToolRunAgainWritesTheBuildsFiles) {
    armv4t::codegen_test::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string out = dir.file("translated");
    std::filesystem::create_directory(out);
    halvex::platform::ProcessOptions options;
    options.log_path = dir.file("log.txt");
    const auto t0 = std::chrono::steady_clock::now();
    const halvex::platform::ProcessResult result = halvex::platform::run_process(
        {HALVEX_BINARY_DIR "/tools/halvex-translate", "--rom", HALVEX_HOMEBREW_ROM, "--bios",
         HALVEX_HOMEBREW_BIOS, "--out", out, "--table-prefix", "kHomebrew", "--routine-prefix", "hb_",
         "--shards", std::to_string(HALVEX_HOMEBREW_SHARDS)},
        options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::vector<std::uint8_t> log = read_binary(options.log_path);
    ASSERT_TRUE(result.succeeded()) << result.error << "\n" << std::string(log.begin(), log.end());
    std::printf("[ translate] homebrew translated by halvex-translate in %.2f s:\n%s", seconds,
                std::string(log.begin(), log.end()).c_str());
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HALVEX_HOMEBREW_TRANSLATED)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp")) continue;
        ++files;
        EXPECT_EQ(read_binary(out + "/" + name), read_binary(entry.path().string())) << name;
    }
    // The header, the tables, the title's data and the shards.
    EXPECT_EQ(files, 3u + HALVEX_HOMEBREW_SHARDS);
}

TEST(HomebrewTranslated, SixHundredFramesMatchForcedInterpretation) {
    const HomebrewRun reference = run_homebrew(ExecMode::ForcedInterpretation, kFrames);
    const HomebrewRun translated = run_homebrew(ExecMode::Translated, kFrames);
    ASSERT_EQ(reference.error, "");
    ASSERT_EQ(translated.error, "");
    ASSERT_EQ(reference.frames.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(translated.frames.size(), static_cast<std::size_t>(kFrames));
    int differing = 0;
    for (int f = 0; f < kFrames; ++f) {
        if (translated.frames[f] != reference.frames[f] && ++differing <= 5) {
            ADD_FAILURE() << "frame " << f << ": translated " << translated.frames[f]
                          << ", forced interpretation " << reference.frames[f];
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(translated.state, reference.state);
    EXPECT_EQ(reference.interpreted, 0u);
    // Everything through the interpreter bridge shows the same frames too.
    const HomebrewRun bridged = run_homebrew(ExecMode::AllBridge, kFrames);
    ASSERT_EQ(bridged.error, "");
    EXPECT_TRUE(bridged.frames == reference.frames) << "the all-bridge run shows other frames";
    EXPECT_EQ(bridged.state, reference.state);

    std::string missed;
    for (std::size_t i = 0; i < translated.misses.size() && i < 24; ++i) {
        char text[48];
        std::snprintf(text, sizeof text, " 0x%08X%s x%llu", translated.misses[i].pc,
                      translated.misses[i].thumb ? "T" : "A",
                      static_cast<unsigned long long>(translated.misses[i].count));
        missed += text;
    }
    const std::set<std::string> pictures(reference.frames.begin(), reference.frames.end());
    std::printf(
        "[ homebrew ] %d frames (%zu different pictures): translated %.2f s (%llu steps), forced "
        "interpretation %.2f s (%llu steps); "
        "%zu addresses missed, %llu instructions bridged;%s%s\n",
        kFrames, pictures.size(), translated.seconds, static_cast<unsigned long long>(translated.steps),
        reference.seconds, static_cast<unsigned long long>(reference.steps), translated.misses.size(),
        static_cast<unsigned long long>(translated.interpreted), missed.c_str(),
        translated.misses.size() > 24 ? " ..." : "");
}

// With the test BIOS as the low-level BIOS (its start-up, interrupts and
// services run as BIOS code) and the same keys, the machine is the same at
// every vertical blank: memory, I/O registers, the picture and the clock.
TEST(HomebrewTranslated, LowLevelBiosRunMatchesForcedInterpretationAtEveryVerticalBlank) {
    constexpr int kLowLevelFrames = 1200;
    const HomebrewRun reference = run_homebrew(ExecMode::ForcedInterpretation, kLowLevelFrames, false, true);
    const HomebrewRun translated = run_homebrew(ExecMode::Translated, kLowLevelFrames, false, true);
    ASSERT_EQ(reference.error, "");
    ASSERT_EQ(translated.error, "");
    ASSERT_EQ(translated.records.size(), reference.records.size());
    ASSERT_GE(reference.records.size(), static_cast<std::size_t>(kLowLevelFrames));
    for (std::size_t i = 0; i < reference.records.size(); ++i) {
        const FrameRecord& t = translated.records[i];
        const FrameRecord& f = reference.records[i];
        ASSERT_TRUE(t.memory_sha1 == f.memory_sha1 && t.io_sha1 == f.io_sha1 &&
                    t.picture_sha1 == f.picture_sha1 && t.cycles == f.cycles)
            << "vertical blank " << i << " (frame " << f.frame
            << "):" << (t.memory_sha1 != f.memory_sha1 ? " memory" : "")
            << (t.io_sha1 != f.io_sha1 ? " I/O" : "") << (t.picture_sha1 != f.picture_sha1 ? " picture" : "")
            << (t.cycles != f.cycles ? " clock" : "");
    }
    EXPECT_EQ(translated.state, reference.state);
}

}  // namespace

#else

TEST(HomebrewTranslated, SixHundredFramesMatchForcedInterpretation) {
    GTEST_SKIP() << HALVEX_HOMEBREW_MISSING;
}

#endif
