// The public homebrew game's frames drawn three ways agree: by the machine
// itself (which keeps lines that did not change), by a fresh picture
// processor replaying the recorded lines with the bus's notes of memory
// writes, and by one that draws every line. The game walks and jumps, so
// sprites move and animate and the camera moves on.

#include <gtest/gtest.h>

#include "common/crc32.h"
#include "support/recorded_lines.h"

namespace {

using machine_test::RecordedLines;

TEST(HomebrewLines, KeptLinesMatchEveryLineDrawn) {
    const RecordedLines rec = machine_test::record_lines(
        machine_test::homebrew_game_path(), machine_test::testrom_path(machine_test::kReplacementBios), 600,
        60, machine_test::homebrew_keys);
    if (rec.error == "cartridge or BIOS image not found") GTEST_SKIP() << "homebrew game or BIOS absent";
    ASSERT_TRUE(rec.error.empty()) << rec.error;
    ASSERT_EQ(rec.frames(), 60u);
    gba::GbaPpu kept, drawn;
    std::size_t differing_frames = 0;
    gba::u32 last_crc = 0;
    for (std::size_t f = 0; f < rec.frames(); ++f) {
        rec.replay_frame(kept, f);
        rec.replay_frame(drawn, f, true);
        const gba::u32 kept_crc = halvex::common::crc32(kept.working_frame.data(), gba::kNativeFrameBytes);
        const gba::u32 drawn_crc = halvex::common::crc32(drawn.working_frame.data(), gba::kNativeFrameBytes);
        EXPECT_EQ(kept_crc, drawn_crc) << "frame " << f;
        EXPECT_EQ(drawn_crc, rec.frame_crcs[f]) << "frame " << f;
        if (f > 0 && drawn_crc != last_crc) ++differing_frames;
        last_crc = drawn_crc;
    }
    // The recording is worth the comparison only if the picture moves.
    EXPECT_GT(differing_frames, 20u);
}

}  // namespace
