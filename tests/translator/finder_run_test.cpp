// Discovery runs: the worklist from the seeds, the function limit, the
// brake, and the end steps (exclude, sort, clip, fold, origin counters);
// and how bad seeds and images are reported.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_image.h"
#include "translator/finder/function_finder.h"

namespace halvex {
namespace {

using test::arm_b;
using test::find_function;
using test::kArmBxLr;
using test::kArmNop;
using test::kArmPushLr;
using test::kThumbBxLr;
using test::TestImage;

// Lays out small ARM and Thumb programs in a byte image, runs a FunctionFinder over them and
// checks the functions, counters, claims, collisions and stderr text that are left. Seeds, code
// copies, data ranges and excludes go in before the run() that is to use them, because run() both
// walks the worklist and does the end steps. Afterwards the function list is in address order, so
// tests that index it rely on the sort, while walk order has to be read from the claimed map. Ends
// are exclusive: a function whose last ARM instruction is at 0x14 ends at 0x18.
constexpr std::uint32_t kBase = 0x08000000;

// Keeps the order of the list, so a comparison with ascending addresses checks the sort as well as
// the contents.
std::vector<std::uint32_t> starts(const FunctionFinder& finder) {
    std::vector<std::uint32_t> out;
    for (const Function& f : finder.functions) out.push_back(f.start);
    return out;
}

// A source of 0 leaves the finder to work out where the bytes lie, in a code copy or in the image
// itself. The two flags mark a speculative seed and an extra entry; with both off this is an
// ordinary caller seed.
FunctionSeed arm_seed(std::uint32_t address, const std::string& name = "") {
    return {address, CpuMode::Arm, name, 0, false, false};
}

TEST(FinderRun, CallerSeedsWalkEverythingReachableWhateverTheLimit) {
    // A calls B, B calls C; each returns.
    TestImage img;
    // arm_b needs the address the branch runs at as well as its target, because the encoded offset
    // is relative to the branch. The last argument makes it a call.
    img.arm(kBase, {arm_b(kBase, kBase + 0x100, true), kArmBxLr});
    img.arm(kBase + 0x100, {arm_b(kBase + 0x100, kBase + 0x200, true), kArmBxLr});
    img.arm(kBase + 0x200, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed(arm_seed(kBase, "entry"));
    // The entry alone uses up a limit of 1, yet B and C are still walked: what a caller seed
    // reaches by calls is mandatory and does not stop at the limit.
    finder.run(1);
    EXPECT_EQ(starts(finder), (std::vector<std::uint32_t>{kBase, kBase + 0x100, kBase + 0x200}));
    EXPECT_EQ(finder.functions[0].name, "entry");
    EXPECT_EQ(finder.functions[1].name, "afunc_08000100");
    EXPECT_EQ(finder.stats.function_count, 3u);
    EXPECT_EQ(finder.stats.arm_function_count, 3u);
    EXPECT_EQ(finder.stats.thumb_function_count, 0u);
    EXPECT_EQ(finder.stats.caller_seed_count, 1u);
    // A came from add_seed only, B and C from calls only. Each function falls under one origin, so
    // the three counters add up to the function count: 1 + 2 + 0 = 3.
    EXPECT_EQ(finder.stats.functions_seeded_only, 1u);
    EXPECT_EQ(finder.stats.functions_found_only, 2u);
    EXPECT_EQ(finder.stats.functions_seeded_and_found, 0u);
}

TEST(FinderRun, DepthFirstOrderOfWalks) {
    // A calls B and C; B calls D. D is walked before C.
    TestImage img;
    img.arm(kBase, {arm_b(kBase, kBase + 0x100, true), arm_b(kBase + 4, kBase + 0x200, true), kArmBxLr});
    img.arm(kBase + 0x100, {arm_b(kBase + 0x100, kBase + 0x300, true), kArmBxLr});
    img.arm(kBase + 0x200, {kArmBxLr});
    img.arm(kBase + 0x300, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed(arm_seed(kBase));
    finder.run(100);
    // The claim records the walk order.
    EXPECT_EQ(finder.claimed.at(seed_key(kBase + 0x100, CpuMode::Arm)), 1u);
    // D is the third function walked and C the fourth. By address C comes before D, so these claim
    // numbers are not positions in the sorted list.
    EXPECT_EQ(finder.claimed.at(seed_key(kBase + 0x300, CpuMode::Arm)), 2u);
    EXPECT_EQ(finder.claimed.at(seed_key(kBase + 0x200, CpuMode::Arm)), 3u);
}

TEST(FinderRun, NoSeedsGoStraightToTheEndSteps) {
    TestImage img;
    img.arm(kBase, {kArmPushLr, kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    // The copied bytes start with a push of LR, which the prologue scan would accept. It still
    // gives no seed, because a copy is scanned only in the modes of the seeds that lie inside it.
    finder.add_code_copy(0x03000000, kBase, 0x40, "iwram");
    finder.run(10);
    EXPECT_TRUE(finder.functions.empty());
    EXPECT_EQ(finder.stats.code_copy_seed_count, 0u);
    EXPECT_EQ(finder.stats.function_count, 0u);
}

TEST(FinderRun, OptionalEntriesStopAtTheLimit) {
    // A code copy holding a caller seed at its start and, unreached, a
    // second function with a prologue: the scan seeds it, not mandatory.
    TestImage img;
    img.arm(kBase, {kArmBxLr});
    img.arm(kBase + 0x20, {kArmPushLr, kArmNop, kArmNop, kArmNop, kArmNop, 0xE8BD8010});  // ...; pop {r4, pc}
    // The same image is run with both limits. At 1 the caller seed has already filled the list
    // when the optional entry comes up; at 10 there is room for it.
    for (std::uint64_t limit : {1u, 10u}) {
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.add_code_copy(0x03000000, kBase, 0x40, "iwram");
        finder.add_seed(arm_seed(0x03000000));
        finder.run(limit);
        EXPECT_EQ(finder.stats.code_copy_seed_count, 1u);
        // run() appends what the scan found to the seed list, behind the caller's own seed.
        ASSERT_EQ(finder.seeds.size(), 2u);
        EXPECT_TRUE(finder.seeds[1].speculative);
        // The source is moved by the offset of the copy: 0x03000020 - 0x03000000 + 0x08000000 =
        // 0x08000020.
        EXPECT_EQ(finder.seeds[1].source, kBase + 0x20);
        if (limit == 1) {
            EXPECT_EQ(starts(finder), std::vector<std::uint32_t>{0x03000000});
        } else {
            EXPECT_EQ(starts(finder), (std::vector<std::uint32_t>{0x03000000, 0x03000020}));
            EXPECT_EQ(finder.functions[1].source, kBase + 0x20);
            // A seed made by the scan counts as found, not as seeded; only caller seeds count as
            // seeded.
            EXPECT_EQ(finder.stats.functions_found_only, 1u);
        }
        // The seed gave no source, so this one was worked out from the configured copy.
        EXPECT_EQ(finder.functions[0].source, kBase);
    }
}

TEST(FinderRun, TargetsOfACopiedFunctionKeepItsCopyOffset) {
    TestImage img;
    // The branch is encoded for the address it runs at, 0x03000000, although its word is stored at
    // ROM offset 0x40. A walk that used the ROM address would get the wrong target.
    img.arm(kBase + 0x40, {arm_b(0x03000000, 0x03000010, true), kArmBxLr});
    img.arm(kBase + 0x50, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    // The seed names its bytes itself; no copy is configured.
    finder.add_seed({0x03000000, CpuMode::Arm, "", kBase + 0x40, false, false});
    finder.run(10);
    ASSERT_EQ(finder.functions.size(), 2u);
    EXPECT_EQ(finder.functions[1].start, 0x03000010u);
    // The callee inherits the caller's distance between source and run address: 0x03000010 +
    // (0x08000040 - 0x03000000) = 0x08000050. Without it the target would lie outside the image,
    // as no copy covers it.
    EXPECT_EQ(finder.functions[1].source, kBase + 0x50);
}

TEST(FinderRun, FunctionsEndWhereTheNextOfTheirModeAndCopyBegins) {
    // A: bl B (inside A); nop; nop; nop; B: nop; bx lr. A Thumb function
    // seeded at A + 8 does not clip A.
    TestImage img;
    img.arm(kBase, {arm_b(kBase, kBase + 0x10, true), kArmNop, kArmNop, kArmNop, kArmNop, kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed(arm_seed(kBase));
    finder.add_seed({kBase + 8, CpuMode::Thumb, "", 0, false, false});
    finder.run(10);
    const Function* a = find_function(finder, kBase, CpuMode::Arm);
    ASSERT_NE(a, nullptr);
    // Clipping changes end but leaves walk_end where the walk stopped. The walk ran through B to
    // the BX at 0x14, so walk_end is 0x18, while end moves back to B's start at 0x10.
    EXPECT_EQ(a->end, kBase + 0x10);
    EXPECT_EQ(a->walk_end, kBase + 0x18);
    EXPECT_NE(find_function(finder, kBase + 8, CpuMode::Thumb), nullptr);
    EXPECT_EQ(find_function(finder, kBase + 0x10, CpuMode::Arm)->end, kBase + 0x18);
}

TEST(FinderRun, AnotherCopyOffsetDoesNotClip) {
    TestImage img;
    img.arm(kBase + 0x100, {kArmNop, kArmNop, kArmNop, kArmNop, kArmNop, kArmBxLr});
    img.arm(kBase + 0x200, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed({0x03000000, CpuMode::Arm, "", kBase + 0x100, false, false});
    // This start lies inside the first function by run address, but its bytes have another offset:
    // 0x050001F8 against 0x05000100 for the first and third seeds. The two are different code that
    // shares addresses, so neither may cut the other.
    finder.add_seed({0x03000008, CpuMode::Arm, "", kBase + 0x200, false, false});
    finder.add_seed({0x03000010, CpuMode::Arm, "", kBase + 0x110, false, false});
    finder.run(10);
    ASSERT_EQ(finder.functions.size(), 3u);
    // Unclipped, the six instructions would end at 0x03000018.
    EXPECT_EQ(finder.functions[0].end, 0x03000010u);  // clipped by the same copy, not by 0x03000008
}

TEST(FinderRun, ExtraEntriesFoldIntoTheFunctionThatHoldsThem) {
    // Outer [0, 0x10) calls Inner [0x10, 0x30); an extra entry at 0x20 and
    // one at 0x100 that no function holds.
    TestImage img;
    img.arm(kBase, {arm_b(kBase, kBase + 0x10, true), kArmNop, kArmNop, kArmBxLr});
    // Inner is seven no-ops from 0x10 to 0x28 and a BX at 0x2C, so that one straight walk passes
    // both extra entries and ends at 0x30.
    for (std::uint32_t a = kBase + 0x10; a < kBase + 0x2C; a += 4) img.word(a, kArmNop);
    img.word(kBase + 0x2C, kArmBxLr);
    img.arm(kBase + 0x100, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed(arm_seed(kBase));
    finder.add_seed({kBase + 0x20, CpuMode::Arm, "", 0, false, true});
    finder.add_seed({kBase + 0x28, CpuMode::Arm, "", 0, false, true});
    finder.add_seed({kBase + 0x100, CpuMode::Arm, "", 0, false, true});
    finder.run(10);
    // The entries at 0x20 and 0x28 are gone as functions of their own. The one at 0x100 stays,
    // since dropping it would lose code that no other function holds.
    EXPECT_EQ(starts(finder), (std::vector<std::uint32_t>{kBase, kBase + 0x10, kBase + 0x100}));
    const Function* inner = find_function(finder, kBase + 0x10, CpuMode::Arm);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->end, kBase + 0x30);  // extra-entry functions never clip
    EXPECT_EQ(inner->extra_entries, (std::vector<std::uint32_t>{kBase + 0x20, kBase + 0x28}));
    EXPECT_TRUE(find_function(finder, kBase, CpuMode::Arm)->extra_entries.empty());
    // Counts folded entries only, so the one at 0x100 is left out.
    EXPECT_EQ(finder.stats.extra_entry_count, 2u);
    EXPECT_EQ(finder.stats.functions_with_extra_entries, 1u);
}

TEST(FinderRun, ResumeAtEveryInstruction) {
    TestImage img;
    img.thumb(kBase, {test::kThumbNop, test::kThumbNop, kThumbBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.resume_every_instruction = true;
    finder.add_seed({kBase, CpuMode::Thumb, "", 0, false, false});
    finder.run(10);
    ASSERT_EQ(finder.functions.size(), 1u);
    // Each instruction after the first becomes an extra entry. The start is left out because it is
    // the function's normal entry: three instructions give two entries.
    EXPECT_EQ(finder.functions[0].extra_entries, (std::vector<std::uint32_t>{kBase + 2, kBase + 4}));
    EXPECT_EQ(finder.stats.extra_entry_count, 2u);
    EXPECT_EQ(finder.stats.functions_with_extra_entries, 1u);
}

TEST(FinderRun, ExcludedStartsAreRemovedEvenWhenSeeded) {
    TestImage img;
    img.arm(kBase, {arm_b(kBase, kBase + 0x100, true), kArmBxLr});
    img.arm(kBase + 0x100, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed(arm_seed(kBase));
    finder.add_exclude(kBase, "entry is handled elsewhere");
    finder.run(10);
    // The callee is present although its only caller is gone. Excludes are applied after the walk,
    // so an excluded function still leads to the code it calls.
    EXPECT_EQ(starts(finder), std::vector<std::uint32_t>{kBase + 0x100});
    EXPECT_EQ(finder.stats.excluded_removed, 1u);
}

TEST(FinderRun, OriginCounters) {
    // A (seeded) calls B (found) and C (seeded and found); D seeded alone.
    TestImage img;
    img.arm(kBase, {arm_b(kBase, kBase + 0x100, true), arm_b(kBase + 4, kBase + 0x200, true), kArmBxLr});
    img.arm(kBase + 0x100, {kArmBxLr});
    img.arm(kBase + 0x200, {kArmBxLr});
    img.arm(kBase + 0x300, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed(arm_seed(kBase));
    finder.add_seed(arm_seed(kBase + 0x200, "c"));
    finder.add_seed(arm_seed(kBase + 0x300));
    finder.run(10);
    // A and D make up the 2. C counts only as seeded and found, so a seed that is also called
    // leaves this counter.
    EXPECT_EQ(finder.stats.functions_seeded_only, 2u);
    EXPECT_EQ(finder.stats.functions_found_only, 1u);
    EXPECT_EQ(finder.stats.functions_seeded_and_found, 1u);
    // The name given with the seed wins over a generated one, although A calls C too.
    EXPECT_EQ(find_function(finder, kBase + 0x200, CpuMode::Arm)->name, "c");
}

TEST(FinderRun, TheBrakeStopsARunThatDoesNotConverge) {
    // X (seeded first) lies inside A; A calls three functions.
    TestImage img;
    img.arm(kBase, {arm_b(kBase, kBase + 0x100, true), arm_b(kBase + 4, kBase + 0x200, true),
                    arm_b(kBase + 8, kBase + 0x300, true), kArmBxLr});
    img.arm(kBase + 0x100, {kArmBxLr});
    img.arm(kBase + 0x200, {kArmBxLr});
    img.arm(kBase + 0x300, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.worklist_brake = 3;
    // The seed order matters. X is walked first and then its callee at 0x300, before A gets its
    // turn, which is why 0x300 is in the result and 0x100 and 0x200 are not.
    finder.add_seed(arm_seed(kBase + 8));
    finder.add_seed(arm_seed(kBase));
    // Capturing has to start before run() writes anything; reading the text back also ends the
    // capture.
    testing::internal::CaptureStderr();
    finder.run(100);
    // The two seeds and 0x300 make 3 entries, which the brake of 3 still allows. A then adds 0x100
    // and 0x200, but not 0x300, which is claimed already, and the worklist stands at 5 with 3
    // entries done.
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[finder] WORKLIST BRAKE at 5 (pos=3 functions=3) \u2014 halting; discovery is not converging\n");
    // Found so far, sorted and clipped: A ends where X begins.
    EXPECT_EQ(starts(finder), (std::vector<std::uint32_t>{kBase, kBase + 8, kBase + 0x300}));
    EXPECT_EQ(finder.functions[0].end, kBase + 8);
    EXPECT_EQ(finder.stats.function_count, 3u);
}

TEST(FinderRun, ASecondRunAddsOnlyWhatIsNew) {
    TestImage img;
    img.arm(kBase, {arm_b(kBase, kBase + 0x100, true), kArmBxLr});
    img.arm(kBase + 0x100, {kArmBxLr});
    img.arm(kBase + 0x200, {kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed(arm_seed(kBase));
    finder.run(10);
    finder.add_seed(arm_seed(kBase + 0x200));
    // This entry was claimed in the first run, so it adds no second function, but it still counts
    // as a caller seed.
    finder.add_seed(arm_seed(kBase));
    finder.run(10);
    EXPECT_EQ(starts(finder), (std::vector<std::uint32_t>{kBase, kBase + 0x100, kBase + 0x200}));
    EXPECT_EQ(finder.stats.caller_seed_count, 3u);
}

TEST(FinderRun, BadSeedsAreReportedAndNothingBreaks) {
    // The size leaves two bytes behind the word at 0x100, half of an ARM instruction.
    TestImage img(kBase, 0x106);
    img.arm(kBase, {kArmBxLr});
    img.arm(kBase + 0x100, {kArmNop});  // then two bytes: the image ends inside the next instruction
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_data_range(kBase + 0x80, kBase + 0x90, "pool");
    finder.add_seed(arm_seed(kBase));
    finder.add_seed(arm_seed(0x09000000, "far"));
    finder.add_seed(arm_seed(kBase + 0x80, "in data"));
    finder.add_seed(arm_seed(kBase + 0x100, "cut"));
    testing::internal::CaptureStderr();
    finder.run(10);
    // The text is compared whole, so it also fixes the order: both seed complaints come before the
    // one from the walk.
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[finder] seed far (ARM): 0x09000000 lies outside the image [0x08000000, 0x08000106)\n"
        "[finder] seed in data (ARM): 0x08000080 lies in the data range [0x08000080, 0x08000090) \"pool\"\n"
        "[finder] cut: the image ends inside the instruction at 0x08000104 (2 of 4 bytes); the function ends "
        "before it\n");
    ASSERT_NE(find_function(finder, kBase, CpuMode::Arm), nullptr);
    // A seed outside the image has no bytes to walk and gives no function, unlike the seed in
    // data, which gives an empty one.
    EXPECT_EQ(find_function(finder, 0x09000000, CpuMode::Arm), nullptr);
    const Function* data = find_function(finder, kBase + 0x80, CpuMode::Arm);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->end, data->start);  // nothing of it could be walked
    EXPECT_EQ(find_function(finder, kBase + 0x100, CpuMode::Arm)->end, kBase + 0x104);
    // Both records come from the one seed in data: the first from checking the seed, where no
    // function is the owner yet, the second from the walk that meets the data at once.
    ASSERT_EQ(finder.collisions.size(), 2u);
    EXPECT_EQ(finder.collisions[0].kind, "seed");
    EXPECT_EQ(finder.collisions[0].owner, 0u);
    EXPECT_EQ(finder.collisions[1].kind, "branch");
}

TEST(FinderRun, AnEmptyImageIsReported) {
    // A null pointer with size 0 has to be caught before any byte is read. The base is still
    // given, because the message names it.
    FunctionFinder finder(nullptr, 0, kBase);
    finder.add_seed(arm_seed(kBase));
    testing::internal::CaptureStderr();
    finder.run(10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[finder] the image at 0x08000000 is empty: no function can be found\n");
    EXPECT_TRUE(finder.functions.empty());
}

}  // namespace
}  // namespace halvex
