// A public homebrew cartridge translated from its image by halvex-translate
// (the build's translation, linked into this test) runs through the runtime
// (attach and guest_step, as a program drives it) for 600 frames with the
// same picture at every frame as forced interpretation, with the same keys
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
#include "harness/image_session.h"
#include "harness/read_file.h"
#include "platform/process.h"
#include "routines.h"
#include "runtime/diag/self_heal.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 600;

halvex::runtime::testing::TranslatedProgram homebrew_program() {
    TranslatedProgram p;
    p.cart = kHomebrewDispatchTable;
    p.cart_count = kHomebrewDispatchTableLen;
    p.bios = kHomebrewBiosDispatchTable;
    p.bios_count = kHomebrewBiosDispatchTableLen;
    p.cart_symbols = kHomebrewCartSymbols;
    p.cart_symbol_count = kHomebrewCartSymbolCount;
    p.bios_symbols = kHomebrewBiosSymbols;
    p.bios_symbol_count = kHomebrewBiosSymbolCount;
    p.rom_sha1 = kHomebrewRomSha1;
    p.bios_sha1 = kHomebrewBiosSha1;
    return p;
}

// The keypad at a frame: A held for two frames every 90 from frame 120,
// which leads from the splash screens into the first level; from frame 300
// on, a round of 120 frames walks right, jumps on the way and walks back.
std::uint16_t keys_at(int frame) {
    constexpr std::uint16_t kA = 1u << 0, kRight = 1u << 4, kLeft = 1u << 5;
    std::uint16_t pressed = 0;
    if (frame >= 120 && frame < 300) {
        if (frame % 90 < 2) pressed = kA;
    } else if (frame >= 300) {
        const int t = (frame - 300) % 120;
        if (t < 90) pressed = kRight;
        if (t >= 40 && t < 52) pressed |= kA;
        if (t >= 90) pressed = kLeft;
    }
    return static_cast<std::uint16_t>(0x03FF & ~pressed);
}

struct FrameRun {
    std::vector<std::string> frames;
    std::string state;
    std::uint64_t steps = 0;
    std::uint64_t interpreted = 0;
    std::vector<halvex::SelfHealMiss> misses;
    double seconds = 0;
};

FrameRun run(ExecMode mode) {
    FrameRun r;
    ImageSession session;
    std::string error;
    if (!session.start(HALVEX_HOMEBREW_ROM, HALVEX_HOMEBREW_BIOS, homebrew_program(), {mode, true}, &error)) {
        ADD_FAILURE() << error;
        return r;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
        session.set_keys(keys_at(f));
        if (!session.run_frame()) {
            ADD_FAILURE() << exec_mode_name(mode) << ": no frame completed at frame " << f;
            break;
        }
        r.frames.push_back(session.frame_sha1());
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.state = session.state_sha1();
    r.steps = session.steps();
    r.interpreted = halvex::self_heal_interpreted_insns();
    r.misses = halvex::runtime::self_heal_snapshot();
    return r;
}

TEST(HomebrewTranslated, ToolRunAgainWritesTheBuildsFiles) {
    armv4t::codegen_test::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string out = dir.file("translated");
    std::filesystem::create_directory(out);
    halvex::platform::ProcessOptions options;
    options.log_path = dir.file("log.txt");
    const auto t0 = std::chrono::steady_clock::now();
    const halvex::platform::ProcessResult result = halvex::platform::run_process(
        {HALVEX_BINARY_DIR "/tools/halvex-translate", "--rom", HALVEX_HOMEBREW_ROM, "--bios", HALVEX_HOMEBREW_BIOS,
         "--out", out, "--table-prefix", "kHomebrew", "--shards", "8"},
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
    EXPECT_EQ(files, 10u);
}

TEST(HomebrewTranslated, SixHundredFramesMatchForcedInterpretation) {
    const FrameRun reference = run(ExecMode::ForcedInterpretation);
    const FrameRun translated = run(ExecMode::Translated);
    ASSERT_EQ(reference.frames.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(translated.frames.size(), static_cast<std::size_t>(kFrames));
    int differing = 0;
    for (int f = 0; f < kFrames; ++f) {
        if (translated.frames[f] != reference.frames[f] && ++differing <= 5) {
            ADD_FAILURE() << "frame " << f << ": translated " << translated.frames[f] << ", forced interpretation "
                          << reference.frames[f];
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(translated.state, reference.state);
    EXPECT_EQ(reference.interpreted, 0u);

    std::string missed;
    for (std::size_t i = 0; i < translated.misses.size() && i < 24; ++i) {
        char text[48];
        std::snprintf(text, sizeof text, " 0x%08X%s x%llu", translated.misses[i].pc, translated.misses[i].thumb ? "T" : "A",
                      static_cast<unsigned long long>(translated.misses[i].count));
        missed += text;
    }
    const std::set<std::string> pictures(reference.frames.begin(), reference.frames.end());
    std::printf("[ homebrew ] %d frames (%zu different pictures): translated %.2f s (%llu steps), forced interpretation %.2f s (%llu steps); "
                "%zu addresses missed, %llu instructions bridged;%s%s\n",
                kFrames, pictures.size(), translated.seconds, static_cast<unsigned long long>(translated.steps), reference.seconds,
                static_cast<unsigned long long>(reference.steps), translated.misses.size(),
                static_cast<unsigned long long>(translated.interpreted), missed.c_str(),
                translated.misses.size() > 24 ? " ..." : "");
}

}  // namespace

#else

TEST(HomebrewTranslated, SixHundredFramesMatchForcedInterpretation) {
    GTEST_SKIP() << HALVEX_HOMEBREW_MISSING;
}

#endif
