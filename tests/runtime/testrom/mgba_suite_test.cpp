// The public machine test suite (../shared/testroms/mgba-suite/suite.gba)
// through the runtime, one group a test: the menu is driven with the keypad
// (DOWN k times, then A, runs group k) and the group's score is read from
// the text screen when it appears (tile map at 0x06000000, character =
// (tile & 0x3FF) + 0x20; row 1 reads "<group> tests  passes/total"). A test
// fails only when a group's score drops below the score recorded here; a
// higher score is reported, so that the record can be raised.
//
// Recorded on the interpreter over the whole machine with the BIOS intro
// skipped, the high-level BIOS and the public replacement BIOS. Most of the
// failures that remain follow from the machine model: a fixed wait table
// without a prefetch buffer or instruction-fetch cost, DMA transfers done
// whole in one call, whole-scanline rendering and the high-level BIOS.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/testrom/public_rom_session.h"

namespace {

namespace rt = halvex::runtime::testing;

struct Group {
    const char* id;
    const char* title;  // the score row's text before the score
    std::uint32_t passes;
    std::uint32_t total;
};

// The recorded scores, in menu order.
constexpr Group kGroups[] = {
    {"memory", "Memory tests", 1345, 1552},     {"io_read", "I/O read tests", 10, 130},
    {"timing", "Timing tests", 349, 2020},      {"timer_count_up", "Timer count-up tests", 371, 936},
    {"timer_irq", "Timer IRQ tests", 0, 90},    {"shifter", "Shifter tests", 140, 140},
    {"carry", "Carry tests", 93, 93},           {"multiply_long", "Multiply long tests", 52, 72},
    {"bios_math", "BIOS math tests", 615, 615}, {"dma", "DMA tests", 1036, 1256},
    {"misc", "Misc. edge case tests", 4, 10},
};

constexpr std::uint32_t kMenuFrames = 60;    // the menu is up well before
constexpr std::uint32_t kPressFrames = 4;    // a key held, then released as long
constexpr std::uint32_t kGroupFrames = 600;  // every group finishes within

class MgbaSuite : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MgbaSuite, ScoreDoesNotDrop) {
    const std::size_t index = GetParam();
    const Group& g = kGroups[index];
    rt::PublicRomSession session;
    std::string skip;
    if (!session.start(rt::public_testrom("mgba-suite/suite.gba"), &skip)) GTEST_SKIP() << skip;

    session.run_frames(kMenuFrames);
    ASSERT_NE(session.text_row(0, 1, 0x20).find("Select suite"), std::string::npos)
        << "no menu: " << session.text_row(0, 1, 0x20);
    for (std::size_t k = 0; k < index; ++k) {
        session.run_frames(kPressFrames, rt::kKeyDown);
        session.run_frames(kPressFrames);
    }
    session.run_frames(kPressFrames, rt::kKeyA);

    std::string row;
    unsigned passes = 0, total = 0;
    bool scored = false;
    for (std::uint32_t f = 0; f < kGroupFrames && !scored; ++f) {
        session.run_frames(1);
        row = session.text_row(0, 1, 0x20);
        // The score is the row's last word ("I/O read tests" has a slash of its own).
        const std::size_t slash = row.rfind('/');
        if (slash == std::string::npos) continue;
        const std::size_t begin = row.rfind(' ', slash) + 1;
        scored = std::sscanf(row.c_str() + begin, "%u/%u", &passes, &total) == 2;
    }
    ASSERT_TRUE(scored) << "no score within " << kGroupFrames << " frames: \"" << row << "\"";
    ASSERT_EQ(row.compare(0, std::char_traits<char>::length(g.title), g.title), 0) << row;
    EXPECT_EQ(total, g.total) << row;
    EXPECT_GE(passes, g.passes) << g.title << " dropped: " << row;
    std::printf("[ score    ] %s %u/%u (recorded %u/%u)\n", g.title, passes, total, g.passes, g.total);
    if (passes > g.passes) std::printf("[ score    ] %s rose above the record: raise it\n", g.title);
}

INSTANTIATE_TEST_SUITE_P(Groups, MgbaSuite, ::testing::Range<std::size_t>(0, std::size(kGroups)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(kGroups[info.param].id);
                         });

}  // namespace
