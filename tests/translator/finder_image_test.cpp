// The finder's image model, readers and code heuristics, and the checks of
// bad seeds.

#include <gtest/gtest.h>

#include "support/test_image.h"
#include "translator/finder/function_finder.h"

namespace halvex {
namespace {

using test::kArmBxLr;
using test::kArmNop;
using test::kArmPushLr;
using test::kThumbPushLr;
using test::TestImage;

// A null pointer with length zero means a stray dereference would crash the test, so each query
// has to fail on the bounds before it touches the buffer.
TEST(FinderImage, EmptyImageReadsNothing) {
    FunctionFinder finder(nullptr, 0, 0x08000000);
    std::uint32_t mapped = 0;
    EXPECT_FALSE(finder.map_addr_to_source(0x08000000, &mapped));
    EXPECT_FALSE(finder.can_read_at(0x08000000, 2));
    EXPECT_FALSE(finder.looks_like_code(0x08000000, CpuMode::Arm, false));
    EXPECT_FALSE(finder.looks_like_code(0x08000000, CpuMode::Thumb, true));
    // The checked read reports a failure as 0, which a caller cannot tell from a stored zero; ask
    // can_read_at first where the difference matters.
    EXPECT_EQ(finder.read_u32_public(0x08000000), 0u);
    EXPECT_EQ(finder.read_u32(0x08000000), 0u);  // a careless unchecked read stays inside the buffer
}

// Sixteen bytes cover 0x08000000 to 0x0800000F. A read passes when its last byte is inside: 4
// bytes at 0x0800000C end exactly at the limit, 4 bytes at 0x0800000E would run two past it.
TEST(FinderImage, ReadsAtTheImageEnd) {
    TestImage img(0x08000000, 16);
    // Stored low byte first as 11 22 33 44, so the halfword at the odd address 0x0800000D takes 22
    // 33 and reads 0x3322.
    img.word(0x0800000C, 0x44332211);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    EXPECT_TRUE(finder.can_read_at(0x0800000C, 4));
    EXPECT_FALSE(finder.can_read_at(0x0800000E, 4));
    EXPECT_TRUE(finder.can_read_at(0x0800000E, 2));
    EXPECT_FALSE(finder.can_read_at(0x08000010, 1));
    // Below the base the unsigned offset wraps: 0x07FFFFFE - 0x08000000 is 0xFFFFFFFE, and adding
    // the size 2 in 32 bits gives 0. A bounds test written as offset + size <= length would let
    // this through.
    EXPECT_FALSE(finder.can_read_at(0x07FFFFFE, 2));
    // Any alignment, little-endian.
    EXPECT_EQ(finder.read_u16(0x0800000D), 0x3322);
    EXPECT_EQ(finder.read_u32_public(0x0800000C), 0x44332211u);
    // Two of the four bytes exist, yet the result is 0 and not a partial value.
    EXPECT_EQ(finder.read_u32_public(0x0800000E), 0u);
}

// A copy maps a run address to source + (address - run start), and its end is exclusive. Copies
// may overlap, so the order of the add_code_copy calls decides the result.
TEST(FinderImage, CodeCopiesMapRunAddresses) {
    TestImage img(0x08000000, 0x100);
    img.word(0x08000040, 0xAAAAAAAA);
    img.word(0x08000080, 0xBBBBBBBB);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_code_copy(0x03000000, 0x08000040, 0x20, "first");
    // Covers 0x03000000 to 0x0300003F, while the first copy stops before 0x03000020. At that
    // address the second one answers with 0x08000080 + 0x20 = 0x080000A0.
    finder.add_code_copy(0x03000000, 0x08000080, 0x40, "overlapping, added later");
    finder.add_code_copy(0x03001000, 0x09000000, 0x20, "source outside the image");

    std::uint32_t mapped = 0;
    ASSERT_TRUE(finder.map_addr_to_source(0x03000000, &mapped));
    EXPECT_EQ(mapped, 0x08000040u);  // the copy added first wins
    EXPECT_EQ(finder.read_u32(0x03000000), 0xAAAAAAAAu);
    ASSERT_TRUE(finder.map_addr_to_source(0x03000020, &mapped));
    EXPECT_EQ(mapped, 0x080000A0u);  // only the second copy covers it
    // Not in a copy: the address itself.
    ASSERT_TRUE(finder.map_addr_to_source(0x08000004, &mapped));
    EXPECT_EQ(mapped, 0x08000004u);

    // A copy whose source lies outside the image: mapping fails, the
    // unchecked read falls back to the address itself (here outside too).
    mapped = 0x12345678;
    // The sentinel set above must survive: a failed mapping leaves the output argument alone, so
    // callers have to test the return value before using it.
    EXPECT_FALSE(finder.map_addr_to_source(0x03001000, &mapped));
    EXPECT_EQ(mapped, 0x12345678u);
    EXPECT_FALSE(finder.can_read_at(0x03001000, 4));
    EXPECT_EQ(finder.read_u32_public(0x03001000), 0u);
}

// Here the run address is itself an image address, so the fallback of the unchecked read has real
// bytes to return. The checked query still says no, because it goes by the failed mapping; the two
// kinds of read may disagree on one address.
TEST(FinderImage, CodeCopyFallbackReadsTheAddressItself) {
    TestImage img(0x08000000, 0x100);
    img.word(0x08000010, 0xCAFEF00D);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_code_copy(0x08000010, 0x0A000000, 0x10, "source outside the image");
    EXPECT_FALSE(finder.can_read_at(0x08000010, 4));
    EXPECT_EQ(finder.read_u32(0x08000010), 0xCAFEF00Du);
}

// Ranges are half-open and may overlap. 0x0800010C lies in both and gets the label added first;
// 0x08000110 is the end of the first range, so the search goes on to the second.
TEST(FinderImage, DataRangesExcludeTheirEnd) {
    TestImage img;
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_data_range(0x08000100, 0x08000110, "table");
    finder.add_data_range(0x08000108, 0x08000120, "later");
    EXPECT_FALSE(finder.addr_in_data_range(0x080000FF));
    EXPECT_TRUE(finder.addr_in_data_range(0x08000100));
    // Asserted, not expected, because the next line dereferences the pointer; an address in no
    // range yields null.
    ASSERT_NE(finder.find_data_range(0x0800010C), nullptr);
    EXPECT_EQ(finder.find_data_range(0x0800010C)->label, "table");  // first in insertion order
    EXPECT_EQ(finder.find_data_range(0x08000110)->label, "later");
    EXPECT_FALSE(finder.addr_in_data_range(0x08000120));
}

// Excluding an address again replaces its reason without adding a second entry, so the excluded
// addresses and their reasons stay in step.
TEST(FinderImage, ExcludeKeepsTheLastReason) {
    TestImage img;
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_exclude(0x08000010, "first");
    finder.add_exclude(0x08000010, "second");
    EXPECT_EQ(finder.excluded.size(), 1u);
    EXPECT_EQ(finder.exclude_reasons.at(0x08000010), "second");
}

TEST(FinderImage, CollisionsAreLoggedUnlessTheWalkIsAGuess) {
    TestImage img;
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_data_range(0x08000100, 0x08000200, "pool");
    // The caller passes the address, the owner and the kind; the bounds and label checked below
    // are looked up from the data range that holds the address.
    finder.record_collision(0x08000104, 0x08000000, "owner", "branch");
    ASSERT_EQ(finder.collisions.size(), 1u);
    const Collision& c = finder.collisions[0];
    EXPECT_EQ(c.address, 0x08000104u);
    EXPECT_EQ(c.owner_name, "owner");
    EXPECT_EQ(c.kind, "branch");
    EXPECT_EQ(c.range_start, 0x08000100u);
    EXPECT_EQ(c.range_end, 0x08000200u);
    EXPECT_EQ(c.range_label, "pool");

    // An address outside the ranges is still logged. Its range_end of 0 marks the missing range,
    // since the entry has no other range to quote.
    finder.record_collision(0x08000300, 0, "", "seed");
    EXPECT_EQ(finder.collisions.back().range_end, 0u);  // no range holds it

    // During a speculative walk the log must stay at two entries; the collision raises a flag
    // instead, which tells that the guess ran into data without reporting it as a conflict.
    finder.walk_is_speculative = true;
    finder.record_collision(0x08000104, 0x08000000, "guess", "branch");
    EXPECT_EQ(finder.collisions.size(), 2u);
    EXPECT_TRUE(finder.speculative_collision);
}

struct LooksLikeCodeCase {
    const char* what;
    std::uint32_t address;
    CpuMode mode;
    // Deep decodes up to six instructions from the address, shallow just the first.
    bool deep;
    bool expected;
};

TEST(FinderImage, LooksLikeCode) {
    // 0x000: six clean ARM instructions; 0x018: undefined.
    // 0x100: three clean ARM instructions, then the image ends.
    // 0x040: Thumb code, the fourth halfword undefined.
    // 0x080: clean ARM code inside a data range.
    TestImage img(0x08000000, 0x10C);
    // These fill 0x000 to 0x014. A deep check from 0x000 stops right before the undefined word at
    // 0x018, while one from 0x004 has that word as its sixth instruction and fails.
    img.arm(0x08000000,
            {0xE3A00001, 0xE3A01002, 0xE0800001, kArmNop, kArmNop, kArmBxLr});  // mov; mov; add; ...
    img.thumb(0x08000040, {0x2001, 0x2102, 0x1840, 0xE800});                    // movs; movs; adds; undefined
    // Six no-ops would pass the deep check on their own, so the refusal of this address can come
    // from nothing but the data range added below.
    img.arm(0x08000080, {kArmNop, kArmNop, kArmNop, kArmNop, kArmNop, kArmNop});
    // Ends exactly at the image end, 0x0800010C. A deep check that runs out of image after clean
    // instructions accepts what it has seen. The upper half of the last word, 0xE12F, also decodes
    // as a Thumb branch, which the final case uses.
    img.arm(0x08000100, {kArmNop, kArmNop, kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_data_range(0x08000080, 0x08000098, "literal pool");

    // Alignment depends on the mode: 2 modulo 4 is refused for ARM but would be fine for Thumb,
    // where just bit 0 counts. Both alignment cases are shallow, so no later instruction can be
    // the cause of the refusal.
    const LooksLikeCodeCase cases[] = {
        {"six clean ARM instructions", 0x08000000, CpuMode::Arm, true, true},
        {"ARM address 2 modulo 4", 0x08000002, CpuMode::Arm, false, false},
        {"odd Thumb address", 0x08000041, CpuMode::Thumb, false, false},
        {"undefined within six (deep)", 0x08000004, CpuMode::Arm, true, false},
        {"undefined beyond the first (shallow)", 0x08000004, CpuMode::Arm, false, true},
        {"Thumb with an undefined fourth halfword (deep)", 0x08000040, CpuMode::Thumb, true, false},
        {"Thumb shallow", 0x08000040, CpuMode::Thumb, false, true},
        {"undefined first instruction", 0x08000018, CpuMode::Arm, false, false},
        {"clean code inside a data range", 0x08000080, CpuMode::Arm, true, false},
        {"three clean instructions then the image end", 0x08000100, CpuMode::Arm, true, true},
        {"outside the image", 0x0800010C, CpuMode::Arm, false, false},
        {"a Thumb halfword in the last two bytes", 0x0800010A, CpuMode::Thumb, false, true},
    };
    for (const LooksLikeCodeCase& c : cases) {
        EXPECT_EQ(finder.looks_like_code(c.address, c.mode, c.deep), c.expected) << c.what;
    }
}

// An ARM prologue is a decrementing store to the stack with lr in its list, at the address or in
// the word after it. Each block below changes one of these properties, and the blocks are spaced
// so that no two-word window reaches the next one.
TEST(FinderImage, Prologues) {
    TestImage img;
    img.arm(0x08000000, {kArmPushLr});
    // The register list 0xD800 has bits 11, 12, 14 and 15 set; bit 14 is lr, the bit the check
    // needs. The preceding mov is why the second word is examined at all.
    img.arm(0x08000010, {0xE1A0C00D, 0xE92DD800});          // mov ip, sp; push {fp, ip, lr, pc}
    img.arm(0x08000020, {0x092D4010});                      // pusheq {r4, lr}: the condition is not examined
    // The list 0x0010 has bit 4 alone. Leaf helpers can push registers like this in mid-function,
    // so it is no sign of an entry.
    img.arm(0x08000030, {0xE92D0010, kArmNop});             // push {r4}: no link register
    img.arm(0x08000040, {kArmNop, kArmNop, kArmPushLr});    // too far
    img.arm(0x08000050, {0xE8AD4010});                      // stmia sp!, {r4, lr}: not decrementing
    img.thumb(0x08000060, {kThumbPushLr, 0xB410, 0x4770});  // push {r4, lr}; push {r4}; bx lr
    // The last word of the image is no push, so the check has to move on to 0x08001000 and must
    // stop there without reading.
    img.arm(0x08000FFC, {kArmNop});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);

    EXPECT_TRUE(finder.is_arm_func_prologue(0x08000000));
    EXPECT_TRUE(finder.is_arm_func_prologue(0x08000010));  // the push at address + 4
    EXPECT_TRUE(finder.is_arm_func_prologue(0x08000020));
    EXPECT_FALSE(finder.is_arm_func_prologue(0x08000030));
    EXPECT_FALSE(finder.is_arm_func_prologue(0x08000040));
    EXPECT_FALSE(finder.is_arm_func_prologue(0x08000050));
    EXPECT_FALSE(finder.is_arm_func_prologue(0x08000FFC));  // the second word lies past the end
    EXPECT_TRUE(finder.is_thumb_func_prologue(0x08000060));
    // Starts at push {r4}, which saves no lr, followed by bx lr; neither halfword makes a Thumb
    // prologue.
    EXPECT_FALSE(finder.is_thumb_func_prologue(0x08000062));
    EXPECT_FALSE(finder.is_thumb_func_prologue(0x08001000));
}

// A function may run at one address while its bytes lie at another. The fetch reads source + (pc -
// start), here 0x08000100 + 4, the bx lr.
TEST(FinderImage, FetchReadsThroughTheFunctionsSource) {
    TestImage img;
    img.arm(0x08000100, {0xE3A00001, kArmBxLr});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    Function f;
    f.start = 0x03000000;
    f.source = 0x08000100;
    f.mode = CpuMode::Arm;
    armv4t::Instr in{};
    ASSERT_TRUE(finder.fetch_instr(f, 0x03000004, &in));
    EXPECT_EQ(in.op, armv4t::IrOp::BX);
    // The decoded pc is the run address, not 0x08000104: pc-relative loads and branches must be
    // resolved where the code executes.
    EXPECT_EQ(in.pc, 0x03000004u);
    // One word before the start gives 0x07FFFFFC, just below the image. The offset is negative
    // here, so the bounds check has to cope with wrap-around.
    f.source = 0x08000000;
    EXPECT_FALSE(finder.fetch_instr(f, 0x02FFFFFC, &in));  // before the image
    // One word after the start gives 0x08001000, the first address past the image.
    f.source = 0x08000FFC;
    EXPECT_FALSE(finder.fetch_instr(f, 0x03000004, &in));
}

struct SeedCheckCase {
    const char* what;
    std::uint32_t address;
    CpuMode mode;
    // Zero means no explicit source, and the bytes are then found through the code copies or at
    // the address itself. A nonzero value takes precedence, even over a copy that covers the
    // address.
    std::uint32_t source;
    const char* message;  // empty: the seed is fine
};

TEST(FinderImage, CheckSeedExplainsWhatIsWrong) {
    // The odd size leaves two bytes from 0x08000100 on: half an ARM instruction but a whole Thumb
    // one, so the same address fails in one mode and passes in the other.
    TestImage img(0x08000000, 0x102);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_data_range(0x08000080, 0x08000090, "pool");
    finder.add_code_copy(0x03000000, 0x08000000, 0x40, "iwram");
    const SeedCheckCase cases[] = {
        {"in the image", 0x08000000, CpuMode::Arm, 0, ""},
        {"run address of a code copy", 0x03000010, CpuMode::Arm, 0, ""},
        {"outside", 0x09000000, CpuMode::Arm, 0,
         "0x09000000 lies outside the image [0x08000000, 0x08000102)"},
        {"source outside", 0x03000000, CpuMode::Arm, 0x07000000,
         "0x03000000: its bytes at 0x07000000 lie outside the image [0x08000000, 0x08000102)"},
        {"misaligned", 0x08000002, CpuMode::Arm, 0, "0x08000002 is not aligned for ARM code"},
        {"data", 0x08000084, CpuMode::Thumb, 0,
         "0x08000084 lies in the data range [0x08000080, 0x08000090) \"pool\""},
        {"cut by the image end", 0x08000100, CpuMode::Arm, 0,
         "0x08000100: the image ends inside its first instruction (2 of 4 bytes)"},
        {"Thumb fits the end", 0x08000100, CpuMode::Thumb, 0, ""},
    };
    for (const SeedCheckCase& c : cases) {
        // A preset text shows that success leaves the string alone; on failure it is replaced as a
        // whole.
        std::string error = "untouched";
        const bool ok = finder.check_seed(c.address, c.mode, c.source, &error);
        EXPECT_EQ(ok, c.message[0] == '\0') << c.what;
        EXPECT_EQ(error, ok ? std::string("untouched") : std::string(c.message)) << c.what;
    }
    // An empty image gets its own message, as the bounds [0, 0) would explain nothing.
    FunctionFinder empty(nullptr, 0, 0);
    std::string error;
    EXPECT_FALSE(empty.check_seed(0, CpuMode::Arm, 0, &error));
    EXPECT_EQ(error, "0x00000000: the image is empty");
    // The error pointer is optional; a caller who needs just the verdict may pass null.
    EXPECT_FALSE(empty.check_seed(0, CpuMode::Arm, 0, nullptr));
}

}  // namespace
}  // namespace halvex
