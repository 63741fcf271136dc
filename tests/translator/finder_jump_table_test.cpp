// Jump-table recovery: the dispatch sequences the walk recognises, what a
// table must hold to be accepted, what an accepted one leaves behind, and
// the "[jt]" report.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/scoped_env.h"
#include "support/test_image.h"
#include "translator/finder/function_finder.h"

namespace halvex {
namespace {

using test::arm_b;
using test::kArmBxLr;
using test::kArmNop;
using test::kThumbBxLr;
using test::kThumbNop;
using test::TestImage;

// Fixed layout shared by the tests: code from the base, the table at 0x100, then ARM and Thumb
// targets. A table may grow to 0x300 bytes before it would overwrite the first ARM case.
constexpr std::uint32_t kBase = 0x08000000;
constexpr std::uint32_t kTable = kBase + 0x100;
constexpr std::uint32_t kArmCases = kBase + 0x400;    // ARM no-ops, 8 bytes per case
constexpr std::uint32_t kThumbCases = kBase + 0x800;  // Thumb no-ops

// The switch switches the process-wide report on for one test.
class ScopedJtReport : public ScopedEnv {
public:
    // The report goes to stderr, so tests that use this capture stderr around the walk and compare
    // the whole text.
    ScopedJtReport() : ScopedEnv("HALVEX_JT_REPORT", "") {}
};

// Code areas hold long runs of no-ops so that targets in them pass even the six-instruction check.
// What stays unwritten, such as 0x1000 and 0x1F00, reads as undefined, and tests rely on that for
// bad or short cases.
TestImage case_image() {
    TestImage img(kBase, 0x2000);
    for (std::uint32_t a = kArmCases; a < kArmCases + 0x400; a += 4) img.word(a, kArmNop);
    for (std::uint32_t a = kThumbCases; a < kThumbCases + 0x400; a += 2) img.half(a, kThumbNop);
    return img;
}

// An ARM function at `at` that jumps through entry r2 of the table:
//   [cmp r2, #bound; bhi default]   when bound >= 0
//   ldr r3, [pc, #4]                r3 = table
//   ldr r3, [r3, r2, lsl #2]
//   bx r3 | mov pc, r3
//   .word table
// Returns the address of the dispatch instruction.
std::uint32_t arm_switch(TestImage& img, std::uint32_t at, std::uint32_t table, int bound, bool bx_site) {
    // The bound goes into the low eight bits of the cmp encoding, so it must stay within 0 to 255;
    // a larger value would spill into the rotate field.
    if (bound >= 0) {
        img.arm(at, {0xE3520000u | static_cast<std::uint32_t>(bound),
                     arm_b(at + 4, at + 0x80, false, test::kHi)});
        // The two guard instructions move the rest by 8 bytes, so the dispatch lies at offset 0x10
        // with a bound and at 8 without.
        at += 8;
    }
    // In ARM state pc reads as the instruction address plus 8, so [pc, #4] is at + 12, the fourth
    // word here, which holds the table address. Inserting a word in between would break the load.
    img.arm(at, {0xE59F3004, 0xE7933102, bx_site ? 0xE12FFF13 : 0xE1A0F003, table});
    return at + 8;
}

// Walks a single function. The case seeds it produces stay queued in walk_seeds, where the tests
// can inspect them.
FunctionFinder& walk(FunctionFinder& finder, std::uint32_t pc = kBase) {
    finder.discover_one(pc, CpuMode::Arm, "", 0, false);
    return finder;
}

// Without a compare the length is unknown, so want is 0 and the scan runs until an entry is no
// plausible target. One good entry could be chance; two are taken as a table.
TEST(FinderJumpTable, UnboundedTableNeedsTwoEntries) {
    ScopedJtReport report;
    {
        TestImage img = case_image();
        arm_switch(img, kBase, kTable, -1, true);
        // The zero is no address in the image and ends the scan with one entry.
        img.arm(kTable, {kArmCases, 0});
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        testing::internal::CaptureStderr();
        walk(finder);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[jt] base=0x08000100 site=0x08000008 BX     bound=no   want=0 got=1 -> reject\n");
        EXPECT_EQ(finder.stats.jump_tables_tried, 1u);
        // Counts tables refused for too few entries when no bound is known; a rejected table must
        // leave no range and no seed behind.
        EXPECT_EQ(finder.stats.jump_tables_unbounded, 1u);
        EXPECT_TRUE(finder.jump_tables.empty());
        EXPECT_TRUE(finder.data_ranges.empty());
        EXPECT_TRUE(finder.walk_seeds.empty());
    }
    {
        TestImage img = case_image();
        arm_switch(img, kBase, kTable, -1, true);
        // Bit 0 marks a Thumb target, as bx interprets it.
        img.arm(kTable, {kArmCases, kThumbCases + 1, 0});
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        testing::internal::CaptureStderr();
        walk(finder);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[jt] base=0x08000100 site=0x08000008 BX     bound=no   want=0 got=2 -> EMIT\n");
        ASSERT_EQ(finder.jump_tables.size(), 1u);
        const JumpTable& t = finder.jump_tables[0];
        EXPECT_EQ(t.base, kTable);
        EXPECT_EQ(t.entry_size, 4u);
        EXPECT_EQ(t.count, 2u);
        EXPECT_EQ(t.site, kBase + 8);
        EXPECT_EQ(t.mode, static_cast<std::uint8_t>(CpuMode::Arm));
        EXPECT_EQ(t.bx_site, 1);
        EXPECT_EQ(t.bounded, 0);
        ASSERT_EQ(finder.data_ranges.size(), 1u);
        EXPECT_EQ(finder.data_ranges[0].start, kTable);
        // Two entries of four bytes; the zero that ended the scan is not part of the table.
        EXPECT_EQ(finder.data_ranges[0].end, kTable + 8);
        EXPECT_EQ(finder.data_ranges[0].label, "auto jump_table");
        // Each entry's bit 0 picks its set at a BX site.
        ASSERT_EQ(finder.walk_seeds.size(), 2u);
        EXPECT_EQ(finder.walk_seeds[0].address, kArmCases);
        EXPECT_EQ(finder.walk_seeds[0].mode, CpuMode::Arm);
        EXPECT_EQ(finder.walk_seeds[0].name, "autojt_08000100_00");
        // The seed address has bit 0 removed; the bit survives in the mode alone.
        EXPECT_EQ(finder.walk_seeds[1].address, kThumbCases);
        EXPECT_EQ(finder.walk_seeds[1].mode, CpuMode::Thumb);
        EXPECT_EQ(finder.walk_seeds[1].name, "autojt_08000100_01");
        EXPECT_FALSE(finder.walk_seeds[1].speculative);
        EXPECT_EQ(finder.stats.jump_tables_accepted, 1u);
        EXPECT_EQ(finder.stats.jump_table_seeds, 2u);
    }
}

// cmp r2, #5 with bhi lets 0 to 5 through, so six entries are wanted. The scan stops at the first
// bad one, got=3, and the good entries after it do not help: a partial match of a known length is
// a rejection.
TEST(FinderJumpTable, BoundedTableNeedsEveryEntry) {
    ScopedJtReport report;
    TestImage img = case_image();
    const std::uint32_t site = arm_switch(img, kBase, kTable, 5, false);
    // Entry 3 points at an undefined instruction.
    img.arm(kTable, {kArmCases, kArmCases + 8, kArmCases + 16, kBase + 0x1F00, kArmCases, kArmCases});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    testing::internal::CaptureStderr();
    walk(finder);
    EXPECT_EQ(site, kBase + 0x10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[jt] base=0x08000100 site=0x08000010 MOVpc  bound=yes  want=6 got=3 -> reject\n");
    // A separate counter from the unbounded one: here the length was known and the contents
    // disagreed.
    EXPECT_EQ(finder.stats.jump_tables_mismatched, 1u);
    EXPECT_TRUE(finder.jump_tables.empty());
}

// A bound is evidence in itself, so a shallow check per target suffices. Without one each target
// must survive the deep check, and these return at once with undefined words behind them.
TEST(FinderJumpTable, ABoundAsksOneCleanInstructionPerCaseAndNoBoundSix) {
    for (int bound : {1, -1}) {
        TestImage img = case_image();
        arm_switch(img, kBase, kTable, bound, true);
        // Two cases, each one instruction followed by an undefined one.
        img.arm(kBase + 0x1000, {kArmBxLr});
        img.arm(kBase + 0x1010, {kArmBxLr});
        img.arm(kTable, {kBase + 0x1000, kBase + 0x1010, 0});
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        walk(finder);
        // A bound of 1 means indices 0 and 1, hence two entries; the same bytes without the
        // compare are refused.
        EXPECT_EQ(finder.jump_tables.size(), bound >= 0 ? 1u : 0u) << bound;
        if (bound >= 0) {
            EXPECT_EQ(finder.jump_tables[0].count, 2u);
            EXPECT_EQ(finder.jump_tables[0].bounded, 1);
        }
    }
}

TEST(FinderJumpTable, EntryTargetsFollowTheSiteKind) {
    // At a BX site an even entry with bit 1 set is no ARM address: the scan
    // ends there. At a write of r15 in ARM it is aligned down.
    for (bool bx_site : {true, false}) {
        TestImage img = case_image();
        arm_switch(img, kBase, kTable, -1, bx_site);
        // The third entry is 0x08000412, even but 2 modulo 4. The bx scan stops there with two
        // entries; the mov pc scan rounds it to 0x08000410 and stops at the zero with three.
        img.arm(kTable, {kArmCases, kArmCases + 8, kArmCases + 18, 0});
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        walk(finder);
        ASSERT_EQ(finder.jump_tables.size(), 1u);
        EXPECT_EQ(finder.jump_tables[0].count, bx_site ? 2u : 3u);
        if (!bx_site) {
            EXPECT_EQ(finder.walk_seeds[2].address, kArmCases + 16);
        }
    }
}

TEST(FinderJumpTable, CaseNamesKeepEveryDigit) {
    TestImage img = case_image();
    arm_switch(img, kBase, kTable, -1, true);
    // Targets repeat after 64 entries, but each entry still gets its own seed and number. The
    // table takes 0x1F0 bytes, so its terminator at 0x2F0 stays clear of the cases at 0x400.
    for (std::uint32_t i = 0; i < 124; ++i) img.word(kTable + 4 * i, kArmCases + 8 * (i % 64));
    img.word(kTable + 4 * 124, 0);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    walk(finder);
    ASSERT_EQ(finder.walk_seeds.size(), 124u);
    // The index is padded to two digits and grows to three when needed, which keeps entry 123
    // distinct from entry 12.
    EXPECT_EQ(finder.walk_seeds[7].name, "autojt_08000100_07");
    EXPECT_EQ(finder.walk_seeds[123].name, "autojt_08000100_123");
}

// Two switches load the same table. The outcome is remembered per table even when it was a
// rejection, so the second walk counts an attempt but neither scans nor reports again.
TEST(FinderJumpTable, ATableIsExaminedOnce) {
    ScopedJtReport report;
    TestImage img = case_image();
    arm_switch(img, kBase, kTable, -1, true);
    arm_switch(img, kBase + 0x40, kTable, -1, true);
    img.arm(kTable, {kArmCases, 0});  // rejected
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    testing::internal::CaptureStderr();
    walk(finder);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_NE(first.find("-> reject"), std::string::npos);
    // A second capture separates the output of the two walks; the later one must be empty.
    testing::internal::CaptureStderr();
    walk(finder, kBase + 0x40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(finder.stats.jump_tables_tried, 2u);
    EXPECT_EQ(finder.stats.jump_tables_unbounded, 1u);
}

TEST(FinderJumpTable, ATableInsideDataIsAnOverlap) {
    ScopedJtReport report;
    TestImage img = case_image();
    arm_switch(img, kBase, kTable, -1, true);
    img.arm(kTable, {kArmCases, kArmCases, 0});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    // Covers the table before the walk begins. Both entries are good, so without this range the
    // table would be accepted; got=0 shows that the overlap is decided before an entry is read.
    finder.add_data_range(kTable, kTable + 8, "earlier table");
    testing::internal::CaptureStderr();
    walk(finder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[jt] base=0x08000100 site=0x08000008 BX     bound=no   want=0 got=0 -> overlap\n");
    EXPECT_EQ(finder.stats.jump_tables_overlapping, 1u);
}

TEST(FinderJumpTable, ThumbSwitchThroughAScaledIndex) {
    // cmp r0, #5; bhi default; lsls r0, r0, #2; ldr r1, [pc, #8]; adds r0, r0, r1;
    // ldr r0, [r0, #0]; mov pc, r0; .word table
    TestImage img = case_image();
    // Thumb has no scaled register load, so the shift, the add of the base and the load are
    // separate steps, and the finder has to combine them to recover table + index * 4.
    img.thumb(kBase, {0x2805, test::thumb_b_cond(test::kHi, kBase + 2, kBase + 0x40), 0x0080, 0x4902, 0x1840,
                      0x6800, 0x4687});
    // The ldr is at offset 6, where pc reads 0x0A and is aligned down to 0x08; adding 8 gives
    // 0x10, so the literal must be here.
    img.word(kBase + 0x10, kTable);
    for (std::uint32_t i = 0; i < 6; ++i) img.word(kTable + 4 * i, kThumbCases + 4 * i + 1);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.discover_one(kBase, CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(finder.functions.size(), 1u);
    EXPECT_EQ(finder.functions[0].end, kBase + 0x0E);
    // Just the default branch appears as a target; the cases go to walk_seeds.
    EXPECT_EQ(finder.functions[0].targets, std::vector<std::uint32_t>{kBase + 0x40});
    ASSERT_EQ(finder.jump_tables.size(), 1u);
    const JumpTable& t = finder.jump_tables[0];
    EXPECT_EQ(t.base, kTable);
    EXPECT_EQ(t.count, 6u);
    EXPECT_EQ(t.site, kBase + 0x0C);
    EXPECT_EQ(t.bx_site, 0);
    EXPECT_EQ(t.bounded, 1);
    EXPECT_EQ(t.mode, static_cast<std::uint8_t>(CpuMode::Thumb));
    ASSERT_EQ(finder.walk_seeds.size(), 6u);
    EXPECT_EQ(finder.walk_seeds[5].address, kThumbCases + 20);
    // A mov to pc does not change the instruction set on ARMv4T, so the mode is that of the site,
    // and bit 0 of the entry is dropped: 0x800 + 20 + 1 becomes 0x814.
    EXPECT_EQ(finder.walk_seeds[5].mode, CpuMode::Thumb);
}

TEST(FinderJumpTable, ASeedBoundCarriesIntoTheCaseWalk) {
    // cmp r2, #7; bls dispatch; bx lr   and at dispatch the ARM switch.
    TestImage img = case_image();
    const std::uint32_t dispatch = kBase + 0x40;
    // bls is taken for r2 <= 7, so the bound holds on the taken path alone, and the switch at its
    // target has no compare of its own.
    img.arm(kBase, {0xE3520007, arm_b(kBase + 4, dispatch, false, test::kLs), kArmBxLr});
    arm_switch(img, dispatch, kTable, -1, true);
    for (std::uint32_t i = 0; i < 9; ++i) img.word(kTable + 4 * i, kArmCases + 8 * i);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    // This walk must come first: it learns the bound at the branch and hands it to the address
    // that the second walk starts from.
    walk(finder);
    walk(finder, dispatch);
    ASSERT_EQ(finder.jump_tables.size(), 1u);
    EXPECT_EQ(finder.jump_tables[0].count, 8u);  // not 9: the bound holds r2 at 7
    EXPECT_EQ(finder.jump_tables[0].bounded, 1);
}

TEST(FinderJumpTable, NoJtSwitchKeepsTheWalkFromRecovering) {
    // Set to "0" and still in force: the presence of the variable counts, not its value.
    const ScopedEnv no_jt("HALVEX_NO_JT", "0");
    TestImage img = case_image();
    arm_switch(img, kBase, kTable, -1, true);
    img.arm(kTable, {kArmCases, kArmCases + 8, 0});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    walk(finder);
    // The table has two good entries and would otherwise be accepted; zero attempts show that
    // recovery is skipped before anything is counted.
    EXPECT_EQ(finder.stats.jump_tables_tried, 0u);
    EXPECT_TRUE(finder.jump_tables.empty());
}

}  // namespace
}  // namespace halvex
