// Speculative seeds from raw bytes: prologues inside code copies, tables of
// code pointers, and code pointers anywhere in the image's data.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/test_image.h"
#include "translator/finder/function_finder.h"

namespace halvex {
namespace {

using test::kArmBxLr;
using test::kArmNop;
using test::kArmPushLr;
using test::kThumbBxLr;
using test::kThumbNop;
using test::kThumbPushLr;
using test::TestImage;

constexpr std::uint32_t kBase = 0x08000000;
constexpr std::uint32_t kCopy = 0x03000000;

using Found = std::vector<std::pair<std::uint32_t, CpuMode>>;

Found found_of(const std::vector<FunctionSeed>& seeds) {
    Found out;
    for (const FunctionSeed& s : seeds) out.emplace_back(s.address, s.mode);
    return out;
}

constexpr std::uint32_t kCopySource = kBase + 0x100;

// ROM [0x100, 0x180) runs at kCopy:
//   0x0FC mov ip, sp   (just before the copy)
//   0x100 push {r4, lr}; four no-ops; bx lr
//   0x120 mov ip, sp; push {r4}; four no-ops; bx lr
//   0x140 Thumb: push {r4}; push {r4, lr}; push {} (0xB400); no-ops; bx lr
TestImage copy_image() {
    TestImage img;
    img.word(kBase + 0xFC, 0xE1A0C00D);
    img.arm(kBase + 0x100, {kArmPushLr, kArmNop, kArmNop, kArmNop, kArmNop, kArmBxLr});
    img.arm(kBase + 0x120, {0xE1A0C00D, 0xE92D0010, kArmNop, kArmNop, kArmNop, kArmNop, kArmBxLr});
    img.thumb(kBase + 0x140,
              {0xB410, kThumbPushLr, 0xB400, kThumbNop, kThumbNop, kThumbNop, kThumbNop, kThumbBxLr});
    return img;
}

TEST(FinderSeedScan, CodeCopiesAreScannedInTheModesOfTheirSeeds) {
    TestImage img = copy_image();
    struct ScanCase {
        const char* what;
        std::vector<FunctionSeed> seeds;
        Found expected;
    };
    const ScanCase cases[] = {
        {"no seed inside the copy", {{kBase, CpuMode::Arm}}, {}},
        {"an ARM seed: the ARM scan; mov ip, sp counts inside the copy only",
         {{kCopy + 0x10, CpuMode::Arm}},
         {{kCopy, CpuMode::Arm}, {kCopy + 0x20, CpuMode::Arm}}},
        {"a Thumb seed: the Thumb scan; a push without LR counts, an empty list does not",
         {{kCopy + 0x4E, CpuMode::Thumb}},
         {{kCopy + 0x40, CpuMode::Thumb}, {kCopy + 0x42, CpuMode::Thumb}}},
        {"both: ARM first; a candidate that is a seed already gives nothing",
         {{kCopy + 0x42, CpuMode::Thumb}, {kCopy + 0x20, CpuMode::Arm}},
         {{kCopy, CpuMode::Arm}, {kCopy + 0x40, CpuMode::Thumb}}},
    };
    for (const ScanCase& c : cases) {
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.add_code_copy(kCopy, kCopySource, 0x80, "iwram");
        for (const FunctionSeed& s : c.seeds) finder.add_seed(s);
        const std::vector<FunctionSeed> found = finder.collect_code_copy_seeds();
        EXPECT_EQ(found_of(found), c.expected) << c.what;
        for (const FunctionSeed& s : found) {
            EXPECT_TRUE(s.speculative) << c.what;
            EXPECT_EQ(s.source, s.address - kCopy + kCopySource) << c.what;
        }
        EXPECT_EQ(finder.seeds.size(), c.seeds.size()) << c.what;  // the finder is not changed
    }
}

struct TableCase {
    const char* what;
    std::vector<std::uint32_t> table;
    Found expected;
};

// Targets: ARM functions with a push of LR at 0x400 + 0x20 * i, Thumb
// functions with one at 0x800 + 0x10 * i, plain Thumb code at 0xC00.
TestImage table_image() {
    TestImage img(kBase, 0x2000);
    for (std::uint32_t i = 0; i < 8; ++i) {
        img.arm(kBase + 0x400 + 0x20 * i, {kArmPushLr, kArmNop, kArmNop, kArmNop, kArmNop, 0xE8BD8010});
        img.thumb(kBase + 0x800 + 0x10 * i,
                  {kThumbPushLr, kThumbNop, kThumbNop, kThumbNop, kThumbNop, 0xBD10});
    }
    for (std::uint32_t a = kBase + 0xC00; a < kBase + 0xD00; a += 2) img.half(a, kThumbNop);
    return img;
}

TEST(FinderSeedScan, PointerTables) {
    const std::uint32_t arm0 = kBase + 0x400, arm1 = kBase + 0x420, arm2 = kBase + 0x440;
    const std::uint32_t th0 = kBase + 0x800, th1 = kBase + 0x810;
    const std::uint32_t plain = kBase + 0xC00;
    const TableCase cases[] = {
        {"one word", {arm0}, {}},
        {"ARM prologues",
         {arm0, arm1, arm2, 0},
         {{arm0, CpuMode::Arm}, {arm1, CpuMode::Arm}, {arm2, CpuMode::Arm}}},
        {"cut at the first entry outside the window", {arm0, 0x02000000, arm1}, {}},
        {"ARM prologues and one Thumb prologue: nothing", {arm0, arm1, arm2, th0}, {}},
        {"Thumb prologues by even words", {th0, th1, 0}, {{th0, CpuMode::Thumb}, {th1, CpuMode::Thumb}}},
        {"mixed: odd entries by their own mode, even ones need an ARM prologue",
         {plain + 1, th0 + 1, arm0, plain + 0x21, plain + 0x40},
         {{plain, CpuMode::Thumb},
          {th0, CpuMode::Thumb},
          {arm0, CpuMode::Arm},
          {plain + 0x20, CpuMode::Thumb}}},
        {"an even word that is not a multiple of 4 ends the table", {arm0, arm1 + 2, arm2}, {}},
    };
    for (const TableCase& c : cases) {
        TestImage img = table_image();
        std::uint32_t at = kBase + 0x100;
        for (std::uint32_t w : c.table) {
            img.word(at, w);
            at += 4;
        }
        FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
        finder.pointer_table_lo = kBase;
        finder.pointer_table_hi = kBase + 0x2000;
        finder.harvest_aot_pointer_table(kBase + 0x100);
        EXPECT_EQ(found_of(finder.table_seeds), c.expected) << c.what;
        EXPECT_EQ(finder.stats.tables_harvested, c.expected.empty() ? 0u : 1u) << c.what;
        EXPECT_EQ(finder.harvested_tables.count(kBase + 0x100), 1u) << c.what;
        for (const FunctionSeed& s : finder.table_seeds) EXPECT_TRUE(s.speculative) << c.what;
    }
}

TEST(FinderSeedScan, PointerTableCountersAndRepeats) {
    TestImage img = table_image();
    const std::uint32_t plain = kBase + 0xC00;
    img.arm(kBase + 0x100, {plain + 1, kBase + 0x801, kBase + 0x811, 0});
    img.arm(kBase + 0x200, {kBase + 0x801, kBase + 0x821, 0});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.harvest_aot_pointer_table(kBase + 0x100);  // off by default
    EXPECT_TRUE(finder.harvested_tables.empty());
    EXPECT_TRUE(finder.table_seeds.empty());

    finder.pointer_table_lo = kBase;
    finder.pointer_table_hi = kBase + 0x2000;
    finder.harvest_aot_pointer_table(kBase + 0x102);  // not aligned
    finder.harvest_aot_pointer_table(0x03000000);     // outside the image
    EXPECT_TRUE(finder.harvested_tables.empty());

    finder.harvest_aot_pointer_table(kBase + 0x100);
    finder.harvest_aot_pointer_table(kBase + 0x100);
    finder.harvest_aot_pointer_table(kBase + 0x200);  // shares one target with the first table
    EXPECT_EQ(finder.table_seeds.size(), 4u);
    EXPECT_EQ(finder.stats.table_seeds_with_prologue, 3u);
    EXPECT_EQ(finder.stats.table_seeds_without_prologue, 1u);
    EXPECT_EQ(finder.stats.tables_harvested, 2u);
}

TEST(FinderSeedScan, PointerTablesStopAt1024Words) {
    TestImage img(kBase, 0x3000);
    img.arm(kBase + 0x2000, {kArmPushLr, kArmNop, kArmNop, kArmNop, kArmNop, 0xE8BD8010});
    img.arm(kBase + 0x2020, {kArmPushLr, kArmNop, kArmNop, kArmNop, kArmNop, 0xE8BD8010});
    for (std::uint32_t i = 0; i < 1100; ++i) img.word(kBase + 4 * i, kBase + 0x2000);
    img.word(kBase + 4 * 1023, kBase + 0x2020);
    img.word(kBase + 4 * 1024, kBase + 0x2040);  // past the cap: not read
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.pointer_table_lo = kBase;
    finder.pointer_table_hi = kBase + 0x3000;
    finder.harvest_aot_pointer_table(kBase);
    EXPECT_EQ(found_of(finder.table_seeds),
              (Found{{kBase + 0x2000, CpuMode::Arm}, {kBase + 0x2020, CpuMode::Arm}}));
}

TEST(FinderSeedScan, LiteralsFeedThePointerTableHarvest) {
    // ldr r0, [pc, #0]; bx lr; .word table   with a table of Thumb entries.
    TestImage img = table_image();
    img.thumb(kBase, {0x4800, kThumbBxLr});
    img.word(kBase + 4, kBase + 0x100);
    img.arm(kBase + 0x100, {kBase + 0x801, kBase + 0x811, 0});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.pointer_table_lo = kBase;
    finder.pointer_table_hi = kBase + 0x2000;
    finder.add_seed({kBase, CpuMode::Thumb});
    finder.run(100);
    EXPECT_NE(test::find_function(finder, kBase + 0x800, CpuMode::Thumb), nullptr);
    EXPECT_NE(test::find_function(finder, kBase + 0x810, CpuMode::Thumb), nullptr);
    EXPECT_EQ(finder.stats.functions_found_only, 2u);
}

// Functions reached only through data (each followed by no-ops, as code
// follows code: an entry must decode cleanly for six instructions): Thumb A
// (a PUSH of lr) at 0x100 whose own code holds the word 0x08000181 at 0x104,
// a Thumb leaf B at 0x120, ARM C (a store of lr) at 0x140, a Thumb leaf E at
// 0x160, Thumb D at 0x180; in data, a table {A, B, C, 0x12345678} at 0x200
// and E alone among other words at 0x300.
TestImage data_pointer_image() {
    TestImage img(kBase, 0x400);
    img.thumb(kBase + 0x100, {kThumbPushLr, kThumbNop, 0x0181, 0x0800, 0xBD10, kThumbNop, kThumbNop});
    img.thumb(kBase + 0x120, {0x2001, kThumbBxLr, kThumbNop, kThumbNop, kThumbNop, kThumbNop});
    img.arm(kBase + 0x140, {kArmPushLr, kArmNop, kArmNop, kArmNop, kArmNop, 0xE8BD8010});
    img.thumb(kBase + 0x160, {0x2002, kThumbBxLr, kThumbNop, kThumbNop, kThumbNop, kThumbNop});
    img.thumb(kBase + 0x180, {kThumbPushLr, kThumbNop, kThumbNop, 0xBD10, kThumbNop, kThumbNop});
    img.arm(kBase + 0x200, {kBase + 0x101, kBase + 0x121, kBase + 0x140, 0x12345678});
    img.arm(kBase + 0x2F8, {0x00000010, 0xFFFFFFFF, kBase + 0x161, 0x00000020});
    return img;
}

TEST(FinderSeedScan, CodePointersInData) {
    const TestImage img = data_pointer_image();
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.pointer_table_lo = kBase;
    finder.pointer_table_hi = kBase + 0x400;
    // Before any function is walked, the word inside A reads as a pointer
    // too; the leaf E without a strong neighbour does not count.
    EXPECT_EQ(found_of(finder.collect_data_pointer_seeds()), (Found{{kBase + 0x180, CpuMode::Thumb},
                                                                    {kBase + 0x100, CpuMode::Thumb},
                                                                    {kBase + 0x120, CpuMode::Thumb},
                                                                    {kBase + 0x140, CpuMode::Arm}}));
    for (const FunctionSeed& s : finder.collect_data_pointer_seeds()) EXPECT_TRUE(s.speculative);
    // Once A is walked its bytes are code: the word in it is no pointer.
    finder.add_seed({kBase + 0x100, CpuMode::Thumb});
    finder.run(100);
    EXPECT_EQ(found_of(finder.collect_data_pointer_seeds()),
              (Found{{kBase + 0x120, CpuMode::Thumb}, {kBase + 0x140, CpuMode::Arm}}));
    // Outside the window nothing is a pointer.
    finder.pointer_table_hi = kBase + 0x100;
    EXPECT_TRUE(finder.collect_data_pointer_seeds().empty());
}

TEST(FinderSeedScan, CodePointersIntoACodeCopy) {
    // Code at ROM 0x100 runs at kCopy; a table in data names it there.
    TestImage img = copy_image();
    img.arm(kBase + 0x200, {kCopy, kCopy + 0x41, 0});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.pointer_table_lo = kBase;
    finder.pointer_table_hi = kBase + 0x1000;
    finder.add_code_copy(kCopy, kCopySource, 0x80, "copy");
    EXPECT_EQ(found_of(finder.collect_data_pointer_seeds()),
              (Found{{kCopy, CpuMode::Arm}, {kCopy + 0x40, CpuMode::Thumb}}));
}

}  // namespace
}  // namespace halvex
