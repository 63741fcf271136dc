// A cartridge or BIOS translated from its bytes alone: the seeds a
// translator knows of any image (the entry, the vectors) and those the
// program's own stores tell (its interrupt handler, the resumes after a
// halt), the finder's functions as a code source, the images' identity, and
// the faults of bad images and seeds.

#include "translator/image/image_translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/sha1.h"
#include "support/test_image.h"
#include "translator/image/finder_code_source.h"

namespace halvex {
namespace {

using test::arm_b;
using test::kArmBxLr;
using test::kArmNop;
using test::TestImage;

constexpr std::uint32_t kBase = kCartridgeBase;

// A small cartridge: the entry branches over the header to code that
// installs an interrupt handler in ROM and halts; the handler returns.
TestImage small_cartridge(std::size_t size = 0x400) {
    TestImage img(kBase, size);
    img.word(kBase, arm_b(kBase, kBase + 0xC0));
    std::memcpy(img.bytes.data() + 0xA0, "SMALL CART\0\0TEST", 16);
    img.arm(kBase + 0xC0, {
                              0xE59F0010,  // ldr r0, [pc, #16]    = handler
                              0xE59F1010,  // ldr r1, [pc, #16]    = 0x03007FFC
                              0xE5810000,  // str r0, [r1]
                              0xE3A02301,  // mov r2, #0x04000000
                              0xE5C22301,  // strb r2, [r2, #0x301]  halt
                              0xEAFFFFFE,  // b .
                          });
    img.word(kBase + 0xD8, kBase + 0x200);
    img.word(kBase + 0xDC, 0x03007FFC);
    img.arm(kBase + 0x200, {kArmBxLr});
    return img;
}

bool has_routine(const ImageTranslation& t, std::uint32_t pc, bool thumb) {
    return t.plan.names.count(routine_key(pc, thumb)) != 0;
}

TEST(ImageTranslation, CartridgeFromItsEntryAndItsOwnStores) {
    const TestImage img = small_cartridge();
    ImageTranslation t;
    std::string error;
    ASSERT_TRUE(translate_image(ImageKind::Cartridge, img.bytes, {}, &t, &error)) << error;
    EXPECT_TRUE(has_routine(t, kBase, false));
    EXPECT_TRUE(has_routine(t, kBase + 0xC0, false));
    // The handler is known only from the store at the BIOS's pointer, the
    // instruction after the halt only from the write of the halt control.
    EXPECT_EQ(t.irq_handler, kBase + 0x200);
    EXPECT_TRUE(has_routine(t, kBase + 0x200, false));
    EXPECT_TRUE(has_routine(t, kBase + 0xD4, false));
    ASSERT_EQ(t.notes.size(), 2u);
    EXPECT_EQ(t.notes[0],
              "the interrupt handler 0x08000200 (stored at 0x080000C8) is translated from the image");
    EXPECT_EQ(t.notes[1], "1 write(s) of the halt control found: the instruction after each is an entry");
    // Every routine lies in code the finder walked; the literal pool does not.
    EXPECT_FALSE(t.source->is_code(kBase + 0xD8, false));
    for (const PlannedRoutine& r : t.plan.routines)
        EXPECT_TRUE(t.source->is_code(r.entry, r.thumb)) << r.name;
}

TEST(ImageTranslation, AHandlerInWorkRamIsReportedAndNotTranslated) {
    TestImage img = small_cartridge();
    img.word(kBase + 0xD8, 0x03000000);
    ImageTranslation t;
    std::string error;
    ASSERT_TRUE(translate_image(ImageKind::Cartridge, img.bytes, {}, &t, &error)) << error;
    EXPECT_EQ(t.irq_handler, 0x03000000u);
    ASSERT_FALSE(t.notes.empty());
    EXPECT_EQ(
        t.notes[0],
        "the interrupt handler 0x03000000 (stored at 0x080000C8) is not translated: 0x03000000 lies outside "
        "the image [0x08000000, 0x08000400); without a code copy that holds it, it runs in the interpreter");

    // With the copy the program makes of it, it is translated.
    ImageOptions options;
    options.code_copies.push_back({0x03000000, kBase + 0x200, 4, "iwram"});
    ASSERT_TRUE(translate_image(ImageKind::Cartridge, img.bytes, options, &t, &error)) << error;
    EXPECT_TRUE(has_routine(t, 0x03000000, false));
}

TEST(ImageTranslation, BiosFromItsVectors) {
    TestImage img(kBiosBase, kBiosBytes);
    for (std::uint32_t v = 0; v < 0x20; v += 4) img.word(v, arm_b(v, 0x100 + 8 * v));
    for (std::uint32_t v = 0; v < 0x20; v += 4) img.arm(0x100 + 8 * v, {kArmNop, kArmBxLr});
    ImageTranslation t;
    std::string error;
    ASSERT_TRUE(translate_image(ImageKind::Bios, img.bytes, {}, &t, &error)) << error;
    for (std::uint32_t v = 0; v < 0x20; v += 4) {
        EXPECT_TRUE(has_routine(t, v, false)) << v;
        EXPECT_TRUE(has_routine(t, 0x100 + 8 * v, false)) << v;
    }
    EXPECT_EQ(t.plan.names.at(routine_key(0x18, false)), "bios_irq");
}

TEST(ImageTranslation, BadImagesAreRefusedWithAMessage) {
    struct Case {
        ImageKind kind;
        std::size_t size;
        const char* message;
    };
    const Case cases[] = {
        {ImageKind::Cartridge, 0, "the cartridge image is empty"},
        {ImageKind::Cartridge, 0xBF,
         "the cartridge image holds 191 bytes, fewer than its 192-byte header: not a "
         "cartridge image"},
        {ImageKind::Cartridge, (32u << 20) + 4,
         "the cartridge image holds 33554436 bytes, more than the 32 MiB a "
         "cartridge can map"},
        {ImageKind::Bios, 0, "the BIOS image is empty"},
        {ImageKind::Bios, 0x2000, "the BIOS image holds 8192 bytes; a BIOS holds exactly 16384"},
    };
    for (const Case& c : cases) {
        ImageTranslation t;
        std::string error;
        EXPECT_FALSE(translate_image(c.kind, std::vector<std::uint8_t>(c.size, 0), {}, &t, &error)) << c.size;
        EXPECT_EQ(error, c.message);
    }
    // A cartridge whose entry is no code.
    ImageTranslation t;
    std::string error;
    EXPECT_FALSE(
        translate_image(ImageKind::Cartridge, std::vector<std::uint8_t>(0x400, 0xEE), {}, &t, &error));
    EXPECT_EQ(error, "no function could be found in the cartridge image from its entry");
}

// Seeds a user gives that cannot be walked are noted and left out; the
// translation goes on. A function that runs into the image's end stops
// before the cut instruction, with a message.
TEST(ImageTranslation, BadSeedsAndACutImageEndAreReported) {
    TestImage img = small_cartridge(0x302);
    img.arm(kBase + 0x2F8, {kArmNop, kArmNop});  // then two bytes of the next instruction
    ImageOptions options;
    options.data_ranges.push_back({kBase + 0x100, kBase + 0x110, "table"});
    options.seeds = {{kBase + 0x1000, CpuMode::Arm, "far"},
                     {kBase + 0x104, CpuMode::Arm, "in data"},
                     {kBase + 0x300, CpuMode::Arm, "cut"},
                     {kBase + 0x2F8, CpuMode::Arm, "to the end"}};
    ImageTranslation t;
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(translate_image(ImageKind::Cartridge, img.bytes, options, &t, &error)) << error;
    const std::string stderr_text = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        stderr_text.find("[finder] to the end: the image ends inside the instruction at 0x08000300 (2 of 4 "
                         "bytes); the function ends before it\n"),
        std::string::npos)
        << stderr_text;
    const std::vector<std::string> want = {
        "seed far not used: 0x08001000 lies outside the image [0x08000000, 0x08000302)",
        "seed in data not used: 0x08000104 lies in the data range [0x08000100, 0x08000110) \"table\"",
        "seed cut not used: 0x08000300: the image ends inside its first instruction (2 of 4 bytes)",
    };
    for (const std::string& note : want) {
        EXPECT_NE(std::find(t.notes.begin(), t.notes.end(), note), t.notes.end()) << note;
    }
    EXPECT_TRUE(has_routine(t, kBase + 0x2F8, false));
    EXPECT_FALSE(has_routine(t, kBase + 0x300, false));
    EXPECT_FALSE(has_routine(t, kBase + 0x104, false));
}

TEST(ImageTranslation, IdentityOfTheImages) {
    const TestImage rom = small_cartridge();
    const std::vector<std::uint8_t> bios(kBiosBytes, 0x5A);
    const TitleIdentity id = make_title_identity(rom.bytes, &bios);
    EXPECT_EQ(id.title, "SMALL CART");
    EXPECT_EQ(id.game_code, "TEST");
    EXPECT_EQ(id.rom_sha1, common::sha1(rom.bytes.data(), rom.bytes.size()).hex());
    EXPECT_EQ(id.rom_crc32, common::crc32(rom.bytes.data(), rom.bytes.size()));
    EXPECT_EQ(id.rom_size, rom.bytes.size());
    EXPECT_EQ(id.bios_sha1, common::sha1(bios.data(), bios.size()).hex());
    EXPECT_EQ(make_title_identity(rom.bytes, nullptr).bios_sha1, "");
}

// The finder's functions as the planner sees them: runs merged per set,
// nothing outside them is code, and in the cartridge form a function's
// extent reaches the end of its run, so a routine goes on past a
// conditional return.
TEST(FinderCodeSource, RunsAndExtents) {
    TestImage img;
    // cmp r0, #0; bxeq lr; add r0, r0, #1; b back to the cmp
    img.arm(kBase, {0xE3500000, 0x012FFF1E, 0xE2800001, arm_b(kBase + 12, kBase)});
    FunctionFinder finder(img.bytes.data(), img.bytes.size(), img.base);
    finder.add_seed({kBase, CpuMode::Arm, "loop"});
    finder.run(10);
    ASSERT_EQ(finder.functions.size(), 2u);  // the walk stops at the conditional return
    EXPECT_EQ(finder.functions[0].end, kBase + 8);

    const FinderCodeSource fragments(finder, kBase, false);
    ASSERT_EQ(fragments.functions().size(), 2u);
    EXPECT_EQ(fragments.functions()[0].end, kBase + 8);
    ASSERT_EQ(fragments.code_runs().size(), 1u);
    EXPECT_EQ(fragments.code_runs()[0].end, kBase + 16);
    EXPECT_EQ(fragments.code_run_end(kBase + 4), kBase + 16);
    EXPECT_TRUE(fragments.is_code(kBase + 12, false));
    EXPECT_FALSE(fragments.is_code(kBase + 16, false));
    EXPECT_FALSE(fragments.is_code(kBase + 4, true));
    EXPECT_FALSE(fragments.is_code(kBase + 2, false));
    EXPECT_EQ(fragments.read32(kBase + 4), 0x012FFF1Eu);
    EXPECT_EQ(fragments.read32(kBase + 0x1000), std::nullopt);
    EXPECT_EQ(fragments.symbol_at(kBase), "loop");

    const FinderCodeSource whole(finder, kBase, true);
    EXPECT_EQ(whole.functions()[0].end, kBase + 16);
    const RoutinePlan plan = plan_routines(whole, RoutineFamily::Game);
    const auto loop = std::find_if(plan.routines.begin(), plan.routines.end(),
                                   [](const PlannedRoutine& r) { return r.entry == kBase; });
    ASSERT_NE(loop, plan.routines.end());
    EXPECT_EQ(loop->instrs.size(), 4u);  // the backward branch stays inside the routine
}

}  // namespace
}  // namespace halvex
