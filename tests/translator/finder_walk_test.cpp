// The control-flow walk of one function: where it ends, what it reaches,
// what it learns from compares, constants and the stack.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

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
using test::thumb_b_cond;
using test::thumb_bl_hi;
using test::thumb_bl_lo;

// Walks one function at a time with discover_one() and checks what the walk records: the end, the
// targets, the queued seeds, the bounds from compares, the counters and the collisions. Nothing
// here calls run(), so targets and seeds stay in their lists without being walked, and end is not
// clipped. A table covers the ways control can leave a function; the later tests cover claims, the
// instruction budget, data ranges and compares. Data ranges have to be added before the walk,
// because they are looked up while it goes on.
constexpr std::uint32_t kBase = 0x08000000;

using Targets = std::vector<std::uint32_t>;
using Seeds = std::vector<std::pair<std::uint32_t, CpuMode>>;

// Reduces seeds to address and mode, which pairs can compare directly. The speculative flag is
// checked separately.
Seeds seeds_of(const std::vector<FunctionSeed>& list) {
    Seeds out;
    for (const FunctionSeed& s : list) out.emplace_back(s.address, s.mode);
    return out;
}

// One function walked from kBase; the image is built by the case.
struct WalkCase {
    const char* what;
    CpuMode mode;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*build)(TestImage&);
    // Exclusive, and expected for both end and walk_end.
    std::uint32_t end;
    // Addresses to go on from in the function's own mode, in the order the walk notes them. Return
    // points and fall-throughs count too.
    Targets targets;
    // Targets whose mode is known to differ from the function's; they need a seed because a plain
    // target carries no mode.
    Seeds walk_seeds;
    // Guesses from constants the function loads but does not branch to.
    Seeds literal_seeds;
    // A return through BX LR counts as indirect, so this is false only where the walk ends at a
    // direct branch or an undefined instruction.
    bool has_indirect;
};

const WalkCase kWalkCases[] = {
    {"a conditional return ends the function and notes the fall-through",
     CpuMode::Arm,
     [](TestImage& img) {
         // The third word is code, but the walk stops behind the BXEQ at offset 4. Offset 8 is
         // noted as a target so that the path where the condition fails is not lost.
         img.arm(kBase, {0xE3A00001, 0x012FFF1E, 0xE3A00002});
     },  // mov r0, #1; bxeq lr; mov r0, #2
     kBase + 8,
     {kBase + 8},
     {},
     {},
     true},
    {"an unconditional branch ends the function",
     CpuMode::Arm,
     [](TestImage& img) {
         // The no-op shows that the walk does not run past the branch: nothing in this function
         // reaches it.
         img.arm(kBase, {0xE3A00001, arm_b(kBase + 4, kBase + 0x100), kArmNop});
     },
     kBase + 8,
     {kBase + 0x100},
     {},
     {},
     false},
    {"a call does not end the function",
     CpuMode::Arm,
     [](TestImage& img) {
         // An ARM call notes only its callee. The return point needs no note, as the walk simply
         // goes on there.
         img.arm(kBase, {arm_b(kBase, kBase + 0x100, true), 0xE3A00001, kArmBxLr});
     },
     kBase + 12,
     {kBase + 0x100},
     {},
     {},
     true},
    {"a conditional branch does not end the function",
     CpuMode::Arm,
     [](TestImage& img) {
         img.arm(kBase, {arm_b(kBase, kBase + 0x100, false, test::kEq), kArmBxLr});
     },
     kBase + 8,
     {kBase + 0x100},
     {},
     {},
     true},
    {"an undefined instruction ends the function before it",
     CpuMode::Arm,
     [](TestImage& img) { img.arm(kBase, {0xE3A00001}); },
     kBase + 4,
     {},
     {},
     {},
     false},
    {"a Thumb long branch gives its target and its return point",
     CpuMode::Thumb,
     [](TestImage& img) {
         // A Thumb call is two halfwords, and both helpers take the address of the first one. The
         // return point is therefore offset 4, and the BX there brings the end to 6.
         img.thumb(kBase, {thumb_bl_hi(kBase, kBase + 0x100), thumb_bl_lo(kBase, kBase + 0x100), kThumbBxLr});
     },
     kBase + 6,
     {kBase + 0x100, kBase + 4},
     {},
     {},
     true},
    {"execution resumes after a software interrupt",
     CpuMode::Thumb,
     [](TestImage& img) {
         // Offset 2 is noted as a target and also walked, so the function includes the BX and ends
         // at 4.
         img.thumb(kBase, {0xDF05, kThumbBxLr});
     },  // swi 5; bx lr
     kBase + 4,
     {kBase + 2},
     {},
     {},
     true},
    {"a target loaded by POP from a stack slot keeps the function's mode",
     CpuMode::Thumb,
     [](TestImage& img) {
         // push {r0, r1}; ldr r0, [pc, #4]; str r0, [sp, #4]; pop {r0, pc}; .word X
         img.thumb(kBase, {0xB403, 0x4801, 0x9001, 0xBD01});
         // The load at offset 2 reads the pc as 4, rounded down to a word, and adds 4, which gives
         // offset 8. STR puts the constant in the slot at sp + 4, and POP takes r0 from sp and the
         // pc from sp + 4. Bit 0 is dropped from the target.
         img.word(kBase + 8, kBase + 0x101);
     },
     kBase + 8,
     {kBase + 0x100},
     {},
     {},
     true},
    {"STMDB with write-back and LDMIA agree on the slots",
     CpuMode::Arm,
     [](TestImage& img) {
         // ldr r3, [pc, #4]; push {r2, r3}; pop {r2, pc}; .word X
         img.arm(kBase, {0xE59F3004, 0xE92D000C, 0xE8BD8004});
         // The load at offset 0 sees the pc as 8 and adds 4, hence offset 12. Registers are stored
         // in ascending order, so r3 lies at sp + 4, where the POP finds the pc. The odd value
         // does not turn the target into Thumb.
         img.word(kBase + 12, kBase + 0x201);
     },
     kBase + 12,
     {kBase + 0x200},
     {},
     {},
     true},
    {"a store through a copy of SP fills the slot a load from SP reads",
     CpuMode::Arm,
     [](TestImage& img) {
         // ldr r3, [pc, #8]; mov r7, sp; str r3, [r7, #8]; ldr pc, [sp, #8]; .word X
         img.arm(kBase, {0xE59F3008, 0xE1A0700D, 0xE5873008, 0xE59DF008});
         // The literal is at 8 + 8 = 16. The slot is found only if the walk knows that r7 equals
         // SP, since the store and the load name different base registers.
         img.word(kBase + 16, kBase + 0x300);
     },
     kBase + 16,
     {kBase + 0x300},
     {},
     {},
     true},
    {"LR set before a BX through an unknown register is a return point",
     CpuMode::Arm,
     [](TestImage& img) {
         // In ARM mode the pc reads as the instruction's address plus 8, so LR becomes offset 8,
         // just behind the BX. Without this note the code after such a call would be missed,
         // because r3 is unknown.
         img.arm(kBase, {0xE1A0E00F, 0xE12FFF13});
     },  // mov lr, pc; bx r3
     kBase + 8,
     {kBase + 8},
     {},
     {},
     true},
    {"a BX through a known constant of the other set queues a seed",
     CpuMode::Arm,
     [](TestImage& img) {
         img.arm(kBase, {0xE59F0000, 0xE12FFF10});  // ldr r0, [pc]; bx r0
         // Bit 0 of a BX operand selects Thumb, so 0x101 means Thumb code at 0x100. That differs
         // from the ARM function here, and the address goes to walk_seeds instead of targets.
         img.word(kBase + 8, kBase + 0x101);
     },
     kBase + 8,
     {},
     {{kBase + 0x100, CpuMode::Thumb}},
     {},
     true},
    {"a data-processing write of the pc from the pc",
     CpuMode::Arm,
     [](TestImage& img) { img.arm(kBase, {0xE28FF004}); },  // add pc, pc, #4
     kBase + 4,
     {kBase + 12},
     {},
     {},
     true},
    {"LDR of the pc from a literal",
     CpuMode::Arm,
     [](TestImage& img) {
         img.arm(kBase, {0xE59FF000});  // ldr pc, [pc]
         // The pc reads as 8 with no offset added, so the literal sits at offset 8, behind the end
         // of the function.
         img.word(kBase + 8, kBase + 0x200);
     },
     kBase + 4,
     {kBase + 0x200},
     {},
     {},
     true},
    {"an odd literal with clean Thumb code behind it is a speculative Thumb seed",
     CpuMode::Thumb,
     [](TestImage& img) {
         img.thumb(kBase, {0x4800, kThumbBxLr});  // ldr r0, [pc, #0]; bx lr
         img.word(kBase + 4, kBase + 0x101);
         // Six instructions that decode cleanly are laid out here, because a guessed entry is
         // accepted only if the code behind it looks like code.
         img.thumb(kBase + 0x100, {kThumbNop, kThumbNop, kThumbNop, kThumbNop, kThumbNop, kThumbBxLr});
     },
     kBase + 4,
     {},
     {},
     {{kBase + 0x100, CpuMode::Thumb}},
     true},
    {"an ARM literal needs a push of LR in its first two words",
     CpuMode::Thumb,
     [](TestImage& img) {
         img.thumb(kBase, {0x4801, 0x4902, kThumbBxLr});  // ldr r0, [pc, #4]; ldr r1, [pc, #8]; bx lr
         img.word(kBase + 8, kBase + 0x100);
         // The second load is at offset 2, where the pc rounds down to 4; 4 + 8 = 12. The first
         // one reads 4 + 4 = 8.
         img.word(kBase + 12, kBase + 0x200);
         // Decodes cleanly but has no push of LR, so it is turned down. Data can look like valid
         // ARM code, which makes clean decoding alone too weak.
         img.arm(kBase + 0x100, {kArmNop, kArmNop, kArmNop, kArmNop, kArmNop, kArmBxLr});
         // The push is the second word here, behind a copy of SP to ip, and still counts.
         img.arm(kBase + 0x200, {0xE1A0C00D, test::kArmPushLr, kArmNop, kArmNop, kArmNop, kArmBxLr});
     },
     kBase + 6,
     {},
     {},
     {{kBase + 0x200, CpuMode::Arm}},
     true},
    {"a literal that is even but not a multiple of 4 is no candidate",
     CpuMode::Thumb,
     [](TestImage& img) {
         img.thumb(kBase, {0x4800, kThumbBxLr});
         img.word(kBase + 4, kBase + 0x102);
         // There is valid Thumb code at this address, but an even literal is read as an ARM
         // address, and those are multiples of 4.
         img.thumb(kBase + 0x100, {kThumbNop, kThumbNop, kThumbNop, kThumbNop, kThumbNop, kThumbBxLr});
     },
     kBase + 4,
     {},
     {},
     {},
     true},
};

TEST(FinderWalk, Cases) {
    for (const WalkCase& c : kWalkCases) {
        TestImage img;
        c.build(img);
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        // The empty name asks for a generated one, the source of 0 for the bytes at the address
        // itself, and false makes this a firm entry, not a guess.
        finder.discover_one(kBase, c.mode, "", 0, false);
        ASSERT_EQ(finder.functions.size(), 1u) << c.what;
        const Function& f = finder.functions[0];
        EXPECT_EQ(f.start, kBase) << c.what;
        EXPECT_EQ(f.source, kBase) << c.what;
        EXPECT_EQ(f.end, c.end) << c.what;
        // The two ends can differ only after clipping, which is an end step of run().
        EXPECT_EQ(f.walk_end, c.end) << c.what;
        EXPECT_EQ(f.targets, c.targets) << c.what;
        EXPECT_EQ(f.has_indirect_branch, c.has_indirect) << c.what;
        EXPECT_EQ(seeds_of(finder.walk_seeds), c.walk_seeds) << c.what;
        EXPECT_EQ(seeds_of(finder.literal_seeds), c.literal_seeds) << c.what;
        for (const FunctionSeed& s : finder.literal_seeds) EXPECT_TRUE(s.speculative) << c.what;
        EXPECT_TRUE(f.extra_entries.empty());
        EXPECT_FALSE(f.absorbed);
    }
}

TEST(FinderWalk, NamesAndClaims) {
    TestImage img;
    img.arm(kBase, {kArmBxLr});
    img.thumb(kBase + 0xA0, {kThumbBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.discover_one(kBase, CpuMode::Arm, "", 0, false);
    finder.discover_one(kBase + 0xA0, CpuMode::Thumb, "", 0, false);
    // The same address as the Thumb function before it. Claims are keyed by address and mode
    // together, so both are kept.
    finder.discover_one(kBase + 0xA0, CpuMode::Arm, "given", 0, false);
    ASSERT_EQ(finder.functions.size(), 3u);
    // Generated names are a prefix for the mode and the address as eight upper-case hex digits.
    EXPECT_EQ(finder.functions[0].name, "afunc_08000000");
    EXPECT_EQ(finder.functions[1].name, "tfunc_080000A0");
    EXPECT_EQ(finder.functions[2].name, "given");
    EXPECT_EQ(finder.claimed.at(seed_key(kBase + 0xA0, CpuMode::Thumb)), 1u);
    EXPECT_EQ(finder.claimed.at(seed_key(kBase + 0xA0, CpuMode::Arm)), 2u);

    // A claimed entry is walked once.
    const FinderStats before = finder.stats;
    // The counter of indirect branches shows that the code is not even decoded again; a second
    // walk would count the BX once more.
    finder.discover_one(kBase, CpuMode::Arm, "again", 0, false);
    EXPECT_EQ(finder.functions.size(), 3u);
    EXPECT_EQ(finder.stats.indirect_branches, before.indirect_branches);

    // Entries that cannot be placed leave no trace.
    finder.discover_one(0x09000000, CpuMode::Arm, "", 0, false);
    // Here the given source is outside the image, as the address itself is in the call before.
    finder.discover_one(0x03000000, CpuMode::Arm, "", 0x07000000, false);
    EXPECT_EQ(finder.functions.size(), 3u);
    EXPECT_EQ(finder.claimed.size(), 3u);
}

TEST(FinderWalk, BudgetLimitsAFunction) {
    for (CpuMode mode : {CpuMode::Arm, CpuMode::Thumb}) {
        // The image has no instruction that ends a function, so only the budget can stop the walk.
        // Its size leaves room behind the limit in both modes.
        TestImage img(kBase, 0x8000);
        for (std::uint32_t a = kBase; a < kBase + 0x8000; a += 4) {
            if (mode == CpuMode::Arm) {
                img.word(a, kArmNop);
            } else {
                img.thumb(a, {kThumbNop, kThumbNop});
            }
        }
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.discover_one(kBase, mode, "", 0, false);
        ASSERT_EQ(finder.functions.size(), 1u);
        // The budget counts instructions, not bytes: 4096 of them end at 0x4000 in ARM mode and at
        // 0x2000 in Thumb mode.
        EXPECT_EQ(finder.functions[0].end, kBase + 4096 * instruction_size(mode));
    }
}

TEST(FinderWalk, CountersOfOneWalk) {
    TestImage img;
    // bl; swi 0; (undefined)
    img.arm(kBase, {arm_b(kBase, kBase + 0x100, true), 0xEF000000});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.discover_one(kBase, CpuMode::Arm, "", 0, false);
    // The callee at 0x100 and the resume point behind the software interrupt, offset 8.
    EXPECT_EQ(finder.stats.targets_noted, 2u);
    EXPECT_EQ(finder.stats.undefined_stops, 1u);
    EXPECT_EQ(finder.stats.indirect_branches, 0u);
    // The undefined word at offset 8 is where the walk stops, and it is not part of the function.
    EXPECT_EQ(finder.functions[0].end, kBase + 8);
}

TEST(FinderWalk, TargetsInDataAreCollisions) {
    TestImage img;
    img.arm(kBase, {arm_b(kBase, kBase + 0x104, true), kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_data_range(kBase + 0x100, kBase + 0x110, "pool");
    finder.discover_one(kBase, CpuMode::Arm, "caller", 0, false);
    ASSERT_EQ(finder.functions.size(), 1u);
    // A target in data is recorded as a collision and then dropped, so it is never queued. The
    // caller itself stays.
    EXPECT_TRUE(finder.functions[0].targets.empty());
    ASSERT_EQ(finder.collisions.size(), 1u);
    EXPECT_EQ(finder.collisions[0].address, kBase + 0x104);
    EXPECT_EQ(finder.collisions[0].owner, kBase);
    EXPECT_EQ(finder.collisions[0].owner_name, "caller");
    EXPECT_EQ(finder.collisions[0].kind, "branch");
    EXPECT_EQ(finder.collisions[0].range_label, "pool");
    EXPECT_EQ(finder.stats.targets_noted, 0u);
}

TEST(FinderWalk, DataEndsTheWalkAndDropsAGuess) {
    TestImage img;
    img.arm(kBase, {kArmNop, kArmNop, kArmNop, kArmBxLr});
    {
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.add_data_range(kBase + 8, kBase + 16, "pool");
        finder.discover_one(kBase, CpuMode::Arm, "", 0, false);
        ASSERT_EQ(finder.functions.size(), 1u);
        // The two no-ops before the range are kept; the walk ends at the first address in data and
        // reports it as a collision.
        EXPECT_EQ(finder.functions[0].end, kBase + 8);
        ASSERT_EQ(finder.collisions.size(), 1u);
        EXPECT_EQ(finder.collisions[0].address, kBase + 8);
    }
    {
        // The entry itself lies in data.
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.add_data_range(kBase, kBase + 16, "pool");
        finder.discover_one(kBase, CpuMode::Arm, "", 0, false);
        ASSERT_EQ(finder.functions.size(), 1u);
        // A firm entry is kept even when nothing of it can be walked: an empty function, its end
        // equal to its start.
        EXPECT_EQ(finder.functions[0].end, kBase);
    }
    {
        // A guess that meets data disappears, claim and queued seeds too.
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.add_data_range(kBase + 8, kBase + 16, "pool");
        // Put in by hand to show that dropping a guess empties the whole queue of walk seeds,
        // since seeds from a wrong guess are worth nothing.
        finder.walk_seeds.push_back({kBase + 0x40, CpuMode::Thumb, {}, 0, true, false});
        finder.discover_one(kBase, CpuMode::Arm, "", 0, true);
        EXPECT_TRUE(finder.functions.empty());
        EXPECT_TRUE(finder.claimed.empty());
        // For a guess, meeting data only means the guess was wrong, so no collision is reported.
        EXPECT_TRUE(finder.collisions.empty());
        EXPECT_TRUE(finder.walk_seeds.empty());
        // The flag has to be down again, or the next walk would start as if it had already met
        // data.
        EXPECT_FALSE(finder.speculative_collision);
        EXPECT_TRUE(finder.walk_is_speculative);
    }
}

TEST(FinderWalk, CompareBoundsTheTakenSide) {
    struct BoundCase {
        const char* what;
        std::vector<std::uint32_t> code;
        bool stored;
        // The register and the largest value it can hold on the taken side, inclusive.
        FunctionFinder::SeedBound bound;
    };
    // BLS after a compare with 7 allows 7 itself, while BCC means strictly below and gives 6.
    // Below 0 there is no unsigned value, so that case must store nothing instead of wrapping
    // around to a huge bound. The compare has to stand directly before the branch and use a
    // constant.
    const BoundCase cases[] = {
        {"CMP r2, #7; BLS",
         {0xE3520007, arm_b(kBase + 4, kBase + 0x100, false, test::kLs), kArmBxLr},
         true,
         {2, 7}},
        {"CMP r2, #7; BCC",
         {0xE3520007, arm_b(kBase + 4, kBase + 0x100, false, test::kCc), kArmBxLr},
         true,
         {2, 6}},
        {"CMP r0, #0; BCC",
         {0xE3500000, arm_b(kBase + 4, kBase + 0x100, false, test::kCc), kArmBxLr},
         false,
         {}},
        {"CMP r2, #7; BHI bounds the fall-through only",
         {0xE3520007, arm_b(kBase + 4, kBase + 0x100, false, test::kHi), kArmBxLr},
         false,
         {}},
        {"a compare, then another instruction",
         {0xE3520007, kArmNop, arm_b(kBase + 8, kBase + 0x100, false, test::kLs), kArmBxLr},
         false,
         {}},
        {"a compare with a register",
         {0xE1520003, arm_b(kBase + 4, kBase + 0x100, false, test::kLs), kArmBxLr},
         false,
         {}},
    };
    for (const BoundCase& c : cases) {
        TestImage img;
        std::uint32_t a = kBase;
        for (std::uint32_t w : c.code) {
            img.word(a, w);
            a += 4;
        }
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.discover_one(kBase, CpuMode::Arm, "", 0, false);
        // Bounds are filed under the address the branch goes to, because they hold only for code
        // entered that way.
        const auto it = finder.seed_bounds.find(kBase + 0x100);
        // Has to be an ASSERT, as the checks below read through the iterator.
        ASSERT_EQ(it != finder.seed_bounds.end(), c.stored) << c.what;
        if (c.stored) {
            EXPECT_EQ(it->second.reg, c.bound.reg) << c.what;
            EXPECT_EQ(it->second.bound, c.bound.bound) << c.what;
        }
    }
}

}  // namespace
}  // namespace halvex
