// The poll-loop cartridge, translated from its images by the build (the copy
// of its waiting code and interrupt handler given to the translation): its
// raster effects land where its polling loops end, so a picture that
// differs in any line shows a wait that ended at another cycle. It runs
// with the same picture at every frame and the same final machine state in
// every way the runtime runs guest code, and with idle-loop elision on and
// off; the translation covers its code.

#include <gtest/gtest.h>

#if HALVEX_POLLCART_AVAILABLE

#include <set>
#include <string>

#include "harness/pollcart_session.h"
#include "support/scoped_env.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 240;

// Every vertical blank alike: the picture of the frame that ended, work RAM
// and the video memories, the I/O registers and the guest clock.
void expect_same_run(const PollcartRun& run, const PollcartRun& reference, const char* what) {
    ASSERT_EQ(run.error, "") << what;
    ASSERT_EQ(run.records.size(), reference.records.size()) << what;
    int differing = 0;
    for (std::size_t f = 0; f < run.records.size(); ++f) {
        const FrameRecord& a = run.records[f];
        const FrameRecord& b = reference.records[f];
        if ((a.picture_sha1 != b.picture_sha1 || a.memory_sha1 != b.memory_sha1 || a.io_sha1 != b.io_sha1 ||
             a.cycles != b.cycles || a.frame != b.frame) &&
            ++differing <= 3) {
            ADD_FAILURE() << what << ": the vertical blank of frame " << b.frame
                          << " differs from the reference"
                          << (a.picture_sha1 != b.picture_sha1 ? " (picture)" : "")
                          << (a.memory_sha1 != b.memory_sha1 ? " (memory)" : "")
                          << (a.io_sha1 != b.io_sha1 ? " (registers)" : "")
                          << (a.cycles != b.cycles ? " (clock)" : "");
        }
    }
    EXPECT_EQ(differing, 0) << what;
}

TEST(PollcartTranslated, EveryModeShowsTheSameFrames) {
    const PollcartRun reference = run_pollcart(ExecMode::ForcedInterpretation, kFrames);
    ASSERT_EQ(reference.error, "");
    ASSERT_EQ(reference.records.size(), static_cast<std::size_t>(kFrames));
    // Every frame moves, and each one took one vertical blank.
    std::set<std::string> pictures;
    for (const FrameRecord& record : reference.records) pictures.insert(record.picture_sha1);
    EXPECT_GT(pictures.size(), static_cast<std::size_t>(kFrames - 4));
    EXPECT_GE(reference.vblanks, static_cast<std::uint32_t>(kFrames - 2));
    EXPECT_GE(reference.frames_done + 3, reference.vblanks);

    const PollcartRun translated = run_pollcart(ExecMode::Translated, kFrames);
    expect_same_run(translated, reference, "translated");
    // The translation covers the code; the bridge takes only the odd
    // instruction between a resume the translation has no entry for and the
    // next entry.
    EXPECT_LT(translated.interpreted, 20u * kFrames) << "the translation left code to the interpreter bridge";
    expect_same_run(run_pollcart(ExecMode::AllBridge, kFrames), reference, "all bridge");
}

TEST(PollcartTranslated, IdleElisionKeepsEveryFrame) {
    for (const ExecMode mode : {ExecMode::Translated, ExecMode::ForcedInterpretation, ExecMode::AllBridge}) {
        SCOPED_TRACE(exec_mode_name(mode));
        PollcartRun without;
        {
            const ScopedEnv off("HALVEX_IDLE_ELISION", "0");
            without = run_pollcart(mode, kFrames);
        }
        ASSERT_EQ(without.error, "");
        EXPECT_EQ(without.elided, 0u);
        const ScopedEnv on("HALVEX_IDLE_ELISION", nullptr);
        const PollcartRun with = run_pollcart(mode, kFrames);
        expect_same_run(with, without, "idle elision on");
        EXPECT_GT(with.elided, 0u) << "no loop was elided";
    }
}

}  // namespace

#else

TEST(PollcartTranslated, EveryModeShowsTheSameFrames) {
    GTEST_SKIP() << HALVEX_POLLCART_MISSING;
}

#endif
