// The work-RAM workload cartridge, translated from its images by the build
// (the copy of its interrupt handler and mixer given to the translation),
// runs 360 frames with keys with the same picture at every frame and the
// same final machine state in every way the runtime runs guest code, in the
// work-RAM build and the ROM-only build alike; the translation covers its
// code, and the cartridge's own interrupt counts show its handler ran at
// every vertical and horizontal blank.

#include <gtest/gtest.h>

#if HALVEX_WRAMLOAD_AVAILABLE

#include <set>
#include <string>

#include "harness/wramload_session.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 360;

void expect_same_frames(const WramloadRun& run, const WramloadRun& reference, const char* what) {
    ASSERT_EQ(run.error, "") << what;
    ASSERT_EQ(run.frames.size(), reference.frames.size()) << what;
    int differing = 0;
    for (std::size_t f = 0; f < run.frames.size(); ++f) {
        if (run.frames[f] != reference.frames[f] && ++differing <= 3)
            ADD_FAILURE() << what << ": frame " << f << " differs from forced interpretation";
    }
    EXPECT_EQ(differing, 0) << what;
    EXPECT_EQ(run.state, reference.state) << what;
}

TEST(WramloadTranslated, EveryModeShowsTheSameFramesInBothBuilds) {
    for (const WramloadBuild build : {WramloadBuild::WorkRam, WramloadBuild::RomOnly}) {
        SCOPED_TRACE(build == WramloadBuild::WorkRam ? "work-RAM build" : "ROM-only build");
        const WramloadRun reference = run_wramload(build, ExecMode::ForcedInterpretation, kFrames);
        ASSERT_EQ(reference.error, "");
        ASSERT_EQ(reference.frames.size(), static_cast<std::size_t>(kFrames));
        // The picture moves, and the handler ran at every blank (the first
        // frames are the start-up's).
        EXPECT_GT(std::set<std::string>(reference.frames.begin(), reference.frames.end()).size(), 300u);
        EXPECT_GE(reference.vblanks, static_cast<std::uint32_t>(kFrames - 2));
        EXPECT_GE(reference.hblanks, 228u * (kFrames - 2));

        const WramloadRun translated = run_wramload(build, ExecMode::Translated, kFrames);
        expect_same_frames(translated, reference, "translated");
        // The handler and the mixer alone run tens of thousands of
        // instructions a frame: the translation covers them. (The bridge
        // still takes the few instructions after an unwind of the host
        // nesting limit.)
        EXPECT_LT(translated.interpreted, 1000u) << "the translation left code to the interpreter bridge";
        expect_same_frames(run_wramload(build, ExecMode::AllBridge, kFrames), reference, "all bridge");
    }
}

}  // namespace

#else

TEST(WramloadTranslated, EveryModeShowsTheSameFramesInBothBuilds) {
    GTEST_SKIP() << HALVEX_WRAMLOAD_MISSING;
}

#endif
