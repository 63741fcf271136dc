// The effects cartridge, translated from its images by the build, shows the
// same picture, memories and registers at the start of every vertical
// blank, at the same guest cycle, and leaves the same machine state whether
// it runs translated, under forced interpretation or all through the
// interpreter bridge, in its text build and its affine build; its handler
// installed a new frame at every vertical blank.

#include <gtest/gtest.h>

#if HALVEX_EFFECTS_AVAILABLE

#include <set>
#include <string>

#include "harness/effects_session.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 240;

void expect_same_frames(const EffectsRun& run, const EffectsRun& reference, const char* what) {
    ASSERT_EQ(run.error, "") << what;
    ASSERT_EQ(run.frames.size(), reference.frames.size()) << what;
    int differing = 0;
    for (std::size_t f = 0; f < run.frames.size(); ++f) {
        const FrameRecord &a = run.frames[f], &b = reference.frames[f];
        const char* part = a.cycles != b.cycles               ? "the guest clock"
                           : a.picture_sha1 != b.picture_sha1 ? "the picture"
                           : a.memory_sha1 != b.memory_sha1   ? "the memories"
                           : a.io_sha1 != b.io_sha1           ? "the I/O registers"
                                                              : nullptr;
        if (part != nullptr && ++differing <= 3)
            ADD_FAILURE() << what << ": at vertical blank " << f << " " << part
                          << " differs from forced interpretation";
    }
    EXPECT_EQ(differing, 0) << what;
    EXPECT_EQ(run.state, reference.state) << what;
}

TEST(EffectsTranslated, EveryModeShowsTheSameFramesInBothBuilds) {
    for (const EffectsBuild build : {EffectsBuild::Text, EffectsBuild::Affine}) {
        SCOPED_TRACE(effects_build_name(build));
        const EffectsRun reference = run_effects(build, ExecMode::ForcedInterpretation, kFrames);
        ASSERT_EQ(reference.error, "");
        ASSERT_GE(reference.frames.size(), static_cast<std::size_t>(kFrames));
        // A new picture at every frame once the cartridge has set up, and a
        // frame installed at every vertical blank.
        std::set<std::string> pictures;
        for (const FrameRecord& r : reference.frames) pictures.insert(r.picture_sha1);
        EXPECT_GE(pictures.size(), static_cast<std::size_t>(kFrames - 4));
        EXPECT_GE(reference.installed, static_cast<std::uint32_t>(kFrames - 4));
        EXPECT_LE(reference.vblanks - reference.installed, 4u);

        expect_same_frames(run_effects(build, ExecMode::Translated, kFrames), reference, "translated");
        expect_same_frames(run_effects(build, ExecMode::AllBridge, kFrames), reference, "all bridge");
    }
}

}  // namespace

#else

TEST(EffectsTranslated, EveryModeShowsTheSameFramesInBothBuilds) {
    GTEST_SKIP() << HALVEX_EFFECTS_MISSING;
}

#endif
