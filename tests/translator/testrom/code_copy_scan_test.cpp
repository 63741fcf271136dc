// Code copies found by running a cartridge: the work-RAM workload copies its
// interrupt handler and mixer (.hot, stored at 0x08040000) to 0x03000000 at
// start-up; the scan finds that copy from the image alone, with entries the
// program ran there, and the translation made with them has routines in
// work RAM. The ROM-only build of the same code copies nothing.

#include <gtest/gtest.h>

#if HALVEX_WRAMLOAD_AVAILABLE

#include <string>
#include <vector>

#include "translator/copy_scan/code_copy_scan.h"
#include "translator/image/image_translation.h"

namespace {

std::vector<std::uint8_t> load(const char* path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(halvex::load_image_file(path, 32u << 20, &bytes, &error)) << error;
    return bytes;
}

TEST(CodeCopyScan, FindsTheStartUpCopyAndTheEntriesRunInIt) {
    const std::vector<std::uint8_t> rom = load(HALVEX_WRAMLOAD_ROM);
    halvex::CodeCopyScan scan;
    std::string error;
    halvex::CodeCopyScanOptions options;
    options.frames = 60;
    ASSERT_TRUE(halvex::scan_code_copies(rom, load(HALVEX_WRAMLOAD_BIOS), options, &scan, &error)) << error;
    EXPECT_EQ(scan.frames, 60u);
    ASSERT_EQ(scan.copies.size(), 1u);
    const halvex::CodeCopy& copy = scan.copies[0];
    EXPECT_EQ(copy.dest, 0x03000000u);
    EXPECT_EQ(copy.src, 0x08040000u);
    EXPECT_GE(copy.length, 0x100u);
    EXPECT_LE(copy.length, 0x1000u);
    ASSERT_FALSE(scan.seeds.empty());
    for (const halvex::ImageSeed& seed : scan.seeds) {
        EXPECT_LT(seed.address - copy.dest, copy.length) << std::hex << seed.address;
        EXPECT_EQ(seed.mode, halvex::CpuMode::Arm) << "the copied code is ARM";
    }

    halvex::ImageOptions image;
    image.code_copies = scan.copies;
    image.seeds = scan.seeds;
    halvex::ImageTranslation t;
    ASSERT_TRUE(halvex::translate_image(halvex::ImageKind::Cartridge, rom, image, &t, &error)) << error;
    std::size_t in_work_ram = 0;
    for (const auto& entry : t.plan.table) in_work_ram += (entry.pc >> 24) == 0x03 ? 1 : 0;
    EXPECT_GE(in_work_ram, scan.seeds.size()) << "every entry run in the copy has a routine";
}

TEST(CodeCopyScan, TheRomOnlyBuildCopiesNoCode) {
    halvex::CodeCopyScan scan;
    std::string error;
    halvex::CodeCopyScanOptions options;
    options.frames = 30;
    ASSERT_TRUE(halvex::scan_code_copies(load(HALVEX_WRAMLOAD_ROM_ONLY_ROM), load(HALVEX_WRAMLOAD_BIOS),
                                         options, &scan, &error))
        << error;
    EXPECT_TRUE(scan.copies.empty());
    EXPECT_TRUE(scan.seeds.empty());
}

TEST(CodeCopyScan, AnImageThatIsNoCartridgeIsRefused) {
    halvex::CodeCopyScan scan;
    std::string error;
    EXPECT_FALSE(halvex::scan_code_copies(std::vector<std::uint8_t>(100, 0), load(HALVEX_WRAMLOAD_BIOS), {},
                                          &scan, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

#else

TEST(CodeCopyScan, Skipped) {
    GTEST_SKIP() << "the work-RAM workload cartridge was not built (no arm-none-eabi toolchain)";
}

#endif

#if HALVEX_GAMECART_AVAILABLE

#include "common/key_trace.h"
#include "harness/read_file.h"

namespace {

// The game-like cartridge copies its interrupt handler and row renderer at
// start-up, code of its own after the first press of Start, and at every
// level change one of two overlays to the same address. Without keys the
// run sees only the start-up copy; with the cartridge's key script it sees
// all four, the two overlays as two copies at the slot, and each entry run
// there with the cartridge address of the copy it ran in.
TEST(CodeCopyScan, AKeyScriptShowsTheLaterCopiesAndBothVersionsOfTheSlot) {
    using halvex::runtime::testing::read_binary;
    const std::vector<std::uint8_t> rom = read_binary(HALVEX_GAMECART_ROM);
    const std::vector<std::uint8_t> bios = read_binary(HALVEX_GAMECART_BIOS);
    std::string error;
    halvex::CodeCopyScan idle;
    halvex::CodeCopyScanOptions options;
    options.frames = 400;
    ASSERT_TRUE(halvex::scan_code_copies(rom, bios, options, &idle, &error)) << error;
    ASSERT_EQ(idle.copies.size(), 1u);
    EXPECT_EQ(idle.copies[0].dest, 0x03000000u);
    EXPECT_FALSE(idle.entries.empty()) << "entries run in the cartridge";

    const std::vector<std::uint8_t> text = read_binary(HALVEX_GAMECART_KEYS);
    std::string bad;
    ASSERT_TRUE(halvex::common::parse_key_trace(std::string(text.begin(), text.end()), &options.keys, &bad))
        << bad;
    halvex::CodeCopyScan keyed;
    ASSERT_TRUE(halvex::scan_code_copies(rom, bios, options, &keyed, &error)) << error;
    ASSERT_EQ(keyed.copies.size(), 4u);
    EXPECT_EQ(keyed.copies[0].dest, 0x03000000u);
    EXPECT_EQ(keyed.copies[1].dest, 0x03006000u) << "copied after Start";
    EXPECT_EQ(keyed.copies[2].dest, 0x02030000u) << "level 1's overlay";
    EXPECT_EQ(keyed.copies[3].dest, 0x02030000u) << "level 2's overlay, over level 1's";
    EXPECT_NE(keyed.copies[2].src, keyed.copies[3].src);
    std::size_t in_first = 0, in_second = 0;
    for (const halvex::ImageSeed& seed : keyed.seeds) {
        if (seed.address != 0x02030000u) continue;
        in_first += seed.source == keyed.copies[2].src ? 1 : 0;
        in_second += seed.source == keyed.copies[3].src ? 1 : 0;
    }
    EXPECT_EQ(in_first, 1u) << "the slot's entry, run in level 1's overlay";
    EXPECT_EQ(in_second, 1u) << "the slot's entry, run in level 2's overlay";
}

}  // namespace

#endif
