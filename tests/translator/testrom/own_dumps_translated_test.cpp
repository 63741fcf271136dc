// The cartridges the build translates as a player's dumps are
// (tests/fixtures: halvex-translate --find-code-copies, a play on that
// translation with the cartridge's key script, the play's misses fed back
// into a second translation): over the 2,400 frames of the script the
// translated run shows the same picture at every frame as forced
// interpretation and leaves at most 1% of the guest's instructions to the
// interpreter bridge. The game-like cartridge's two overlays take turns at
// one address: the translation holds both, each routine's guard handing
// over to the other's; a translation from a run that saw only the first
// holds one, and the guard of its routines sends the other to the bridge.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harness/own_dumps_programs.h"
#include "harness/scripted_play.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 2400;

ScriptedPlay play(const char* rom, const char* bios, const char* keys, const TranslatedProgram& program,
                  ExecMode mode) {
    ScriptedPlayConfig config;
    config.mode = mode;
    config.frames = kFrames;
    config.key_script = keys;
    return play_scripted(rom, bios, program, config);
}

// The vertical blanks of the script at which two runs hold another machine:
// the first few as failures, and their number.
int differing_frames(const ScriptedPlay& a, const char* a_name, const ScriptedPlay& b, const char* b_name) {
    int differing = 0;
    EXPECT_GE(a.records.size(), static_cast<std::size_t>(kFrames)) << a_name;
    EXPECT_GE(b.records.size(), static_cast<std::size_t>(kFrames)) << b_name;
    for (std::size_t f = 0; f < a.records.size() && f < b.records.size() && f < kFrames; ++f) {
        const FrameRecord& x = a.records[f];
        const FrameRecord& y = b.records[f];
        if ((x.memory_sha1 != y.memory_sha1 || x.io_sha1 != y.io_sha1 || x.picture_sha1 != y.picture_sha1 ||
             x.cycles != y.cycles) &&
            ++differing <= 5) {
            ADD_FAILURE() << "vertical blank " << f << " (frame " << y.frame << "): " << a_name << " and "
                          << b_name << " differ in" << (x.memory_sha1 != y.memory_sha1 ? " memory" : "")
                          << (x.io_sha1 != y.io_sha1 ? " I/O" : "")
                          << (x.picture_sha1 != y.picture_sha1 ? " picture" : "")
                          << (x.cycles != y.cycles ? " clock" : "");
        }
    }
    return differing;
}

struct Coverage {
    double share = 0;
    std::uint64_t guard_trips = 0;
};

// Translated against forced interpretation frame by frame, and the bridged
// share against the all-bridge run.
Coverage check_translated(const char* what, const char* rom, const char* bios, const char* keys,
                          const TranslatedProgram& program) {
    const ScriptedPlay reference = play(rom, bios, keys, program, ExecMode::ForcedInterpretation);
    const ScriptedPlay translated = play(rom, bios, keys, program, ExecMode::Translated);
    Coverage c;
    c.guard_trips = translated.guard_trips;
    const ScriptedPlay bridged = play(rom, bios, keys, program, ExecMode::AllBridge);
    EXPECT_EQ(reference.error, "");
    EXPECT_EQ(translated.error, "");
    EXPECT_EQ(bridged.error, "");
    EXPECT_EQ(differing_frames(translated, "translated", reference, "forced interpretation"), 0);
    EXPECT_EQ(differing_frames(bridged, "all-bridge", reference, "forced interpretation"), 0);
    c.share = bridged_share(translated, bridged);
    std::printf(
        "[ %s ] %d frames: %llu of %llu guest instructions in the bridge (%.4f%%), %zu addresses missed, "
        "%llu guard trips; translated %.2f s, forced interpretation %.2f s, all-bridge %.2f s\n",
        what, kFrames, static_cast<unsigned long long>(translated.interpreted),
        static_cast<unsigned long long>(bridged.interpreted), 100.0 * c.share, translated.misses.size(),
        static_cast<unsigned long long>(c.guard_trips), translated.seconds, reference.seconds,
        bridged.seconds);
    return c;
}

#if HALVEX_VOXELBURG_AVAILABLE
TEST(OwnDumpsTranslated, VoxelburgMatchesForcedInterpretationWithLittleBridged) {
    const Coverage c = check_translated("voxelburg", HALVEX_VOXELBURG_ROM, HALVEX_VOXELBURG_BIOS,
                                        HALVEX_VOXELBURG_KEYS, voxelburg_program());
    EXPECT_LE(c.share, 0.01);
}
#else
TEST(OwnDumpsTranslated, VoxelburgMatchesForcedInterpretationWithLittleBridged) {
    GTEST_SKIP() << HALVEX_VOXELBURG_MISSING;
}
#endif

#if HALVEX_GAMECART_AVAILABLE
TEST(OwnDumpsTranslated, GameCartridgeMatchesForcedInterpretationWithLittleBridged) {
    const Coverage c = check_translated("gamecart", HALVEX_GAMECART_ROM, HALVEX_GAMECART_BIOS,
                                        HALVEX_GAMECART_KEYS, gamecart_program());
    EXPECT_LE(c.share, 0.01);
}

TEST(OwnDumpsTranslated, AnOverwrittenRoutineRunsInTheBridge) {
    const ScriptedPlay reference = play(HALVEX_GAMECART_ROM, HALVEX_GAMECART_BIOS, HALVEX_GAMECART_KEYS,
                                        gamecart_level_one_program(), ExecMode::ForcedInterpretation);
    const ScriptedPlay translated = play(HALVEX_GAMECART_ROM, HALVEX_GAMECART_BIOS, HALVEX_GAMECART_KEYS,
                                         gamecart_level_one_program(), ExecMode::Translated);
    ASSERT_EQ(reference.error, "");
    ASSERT_EQ(translated.error, "");
    EXPECT_EQ(differing_frames(translated, "translated", reference, "forced interpretation"), 0);
    // Level 2's overlay over level 1's: the routines of level 1's at the slot
    // found other bytes there, at every even level's frames.
    EXPECT_GT(translated.guard_trips, 600u);
    bool slot_bridged = false;
    for (const auto& m : translated.misses) slot_bridged = slot_bridged || (m.pc == 0x02030000u && !m.thumb);
    EXPECT_TRUE(slot_bridged) << "the slot's other code ran in the bridge";
    EXPECT_GT(translated.interpreted, 0u);
}
#else
TEST(OwnDumpsTranslated, GameCartridgeMatchesForcedInterpretationWithLittleBridged) {
    GTEST_SKIP() << HALVEX_GAMECART_MISSING;
}
#endif

}  // namespace
