// What the finder offers a translator of a whole image beyond the discovery
// itself: the stores it saw to watched addresses, the dropping of guesses
// that read as no compiled code, and progress reports.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/test_image.h"
#include "translator/finder/function_finder.h"

namespace halvex {
namespace {

using test::find_function;
using test::kArmBxLr;
using test::kThumbBxLr;
using test::kThumbNop;
using test::TestImage;
using test::thumb_bl_hi;
using test::thumb_bl_lo;

constexpr std::uint32_t kBase = 0x08000000;

TEST(FinderWholeImage, StoresToWatchedAddresses) {
    TestImage img;
    // ldr r0, =0x08000101; ldr r1, =0x03007FFC; str r0, [r1]; mov r2, #0x04000000;
    // strb r3, [r2, #0x301] (r3 unknown); str r0, [r1, #4] (not watched); bx lr
    img.arm(kBase, {0xE59F0014, 0xE59F1014, 0xE5810000, 0xE3A02301, 0xE5C23301, 0xE5810004, kArmBxLr});
    img.word(kBase + 0x1C, kBase + 0x101);
    img.word(kBase + 0x20, 0x03007FFC);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.watched_addresses = {0x03007FFC, 0x04000301};
    finder.discover_one(kBase, CpuMode::Arm, "", 0, false);
    ASSERT_EQ(finder.watched_stores.size(), 2u);
    const FunctionFinder::WatchedStore& handler = finder.watched_stores[0];
    EXPECT_EQ(handler.address, 0x03007FFCu);
    EXPECT_TRUE(handler.value_known);
    EXPECT_EQ(handler.value, kBase + 0x101);
    EXPECT_EQ(handler.width, 4);
    EXPECT_EQ(handler.pc, kBase + 8);
    EXPECT_EQ(handler.mode, CpuMode::Arm);
    const FunctionFinder::WatchedStore& halt = finder.watched_stores[1];
    EXPECT_EQ(halt.address, 0x04000301u);
    EXPECT_FALSE(halt.value_known);
    EXPECT_EQ(halt.width, 1);
    EXPECT_EQ(halt.pc, kBase + 16);

    // Nothing watched: nothing recorded.
    FunctionFinder plain(img.bytes.data(), img.bytes.size(), img.base);
    plain.discover_one(kBase, CpuMode::Arm, "", 0, false);
    EXPECT_TRUE(plain.watched_stores.empty());
}

TEST(FinderWholeImage, ADroppedGuessKeepsNoStores) {
    TestImage img;
    // The store, then code running into data.
    img.arm(kBase, {0xE59F0008, 0xE59F1008, 0xE5810000, 0xE1A00000});
    img.word(kBase + 0x10, kBase + 0x100);
    img.word(kBase + 0x14, 0x03007FFC);
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.watched_addresses = {0x03007FFC};
    finder.add_data_range(kBase + 0x0C, kBase + 0x10, "data");
    finder.discover_one(kBase, CpuMode::Arm, "", 0, true);
    EXPECT_TRUE(finder.functions.empty());
    EXPECT_TRUE(finder.watched_stores.empty());
}

// Data read as Thumb code shows long-branch halves out of their pairs; a
// guess that meets one is dropped like one that met data, when asked.
TEST(FinderWholeImage, GuessesThatReadAsNoCompiledCodeAreDropped) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> code;
        bool plausible;
    };
    const std::vector<Case> cases = {
        {"a whole long branch",
         {thumb_bl_hi(kBase, kBase + 0x200), thumb_bl_lo(kBase, kBase + 0x200), kThumbBxLr},
         true},
        {"a second half alone", {kThumbNop, 0xF8F0, kThumbBxLr}, false},
        {"a first half without its second", {0xF000, kThumbNop, kThumbBxLr}, false},
        {"a first half at the image end", {kThumbNop, kThumbNop, 0xF000}, false},
    };
    for (const Case& c : cases) {
        TestImage img(kBase, 2 * c.code.size());
        for (std::size_t i = 0; i < c.code.size(); ++i)
            img.half(kBase + 2 * static_cast<std::uint32_t>(i), c.code[i]);
        for (const bool reject : {false, true}) {
            for (const bool speculative : {false, true}) {
                FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
                finder.reject_implausible_guesses = reject;
                finder.discover_one(kBase, CpuMode::Thumb, "", 0, speculative);
                const bool kept = c.plausible || !reject || !speculative;
                EXPECT_EQ(finder.functions.size(), kept ? 1u : 0u)
                    << c.what << (reject ? ", rejecting" : "") << (speculative ? ", a guess" : "");
                EXPECT_EQ(finder.claimed.count(seed_key(kBase, CpuMode::Thumb)), kept ? 1u : 0u) << c.what;
            }
        }
    }
}

// A literal that points at data is a guess; with the rejection on, the
// walk of the data is dropped with what only it led to.
TEST(FinderWholeImage, ALiteralIntoDataLeadsNowhere) {
    TestImage img;
    img.thumb(kBase, {0x4800, kThumbBxLr});  // ldr r0, [pc, #0]; bx lr
    img.word(kBase + 4, kBase + 0x101);
    // "Samples": a call to kBase + 0x300, then a lone second half.
    img.thumb(kBase + 0x100, {thumb_bl_hi(kBase + 0x100, kBase + 0x300),
                              thumb_bl_lo(kBase + 0x100, kBase + 0x300), 0x0102, 0xF9FE, 0x0304, 0x0506});
    img.thumb(kBase + 0x300, {kThumbBxLr});
    for (const bool reject : {false, true}) {
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.reject_implausible_guesses = reject;
        finder.add_seed({kBase, CpuMode::Thumb, "entry"});
        finder.run(100);
        EXPECT_EQ(find_function(finder, kBase + 0x100, CpuMode::Thumb) != nullptr, !reject);
        EXPECT_EQ(find_function(finder, kBase + 0x300, CpuMode::Thumb) != nullptr, !reject);
        EXPECT_NE(find_function(finder, kBase, CpuMode::Thumb), nullptr);
    }
}

TEST(FinderWholeImage, ProgressIsReportedEveryIntervalOfWalks) {
    TestImage img;
    // Five functions in a chain of calls.
    for (std::uint32_t i = 0; i < 5; ++i) {
        const std::uint32_t at = kBase + 0x100 * i;
        img.arm(at, {test::arm_b(at, at + 0x100, true), kArmBxLr});
    }
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    finder.progress_interval = 2;
    finder.progress_context = &reports;
    finder.progress = [](void* context, std::size_t functions, std::size_t queued) {
        static_cast<std::vector<std::pair<std::size_t, std::size_t>>*>(context)->emplace_back(functions,
                                                                                              queued);
    };
    finder.add_seed({kBase, CpuMode::Arm});
    finder.run(100);
    EXPECT_EQ(finder.functions.size(), 6u);  // the call after the last function's walk reaches one more
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);
}

}  // namespace
}  // namespace halvex
