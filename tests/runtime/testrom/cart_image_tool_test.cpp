// The image step of the test cartridge's build on bad and good input: a
// program too short for a header, a wrong game code and a missing file are
// refused with a message and leave no image; a good program is padded to
// the full size with the header complement set.

#include <gtest/gtest.h>

#include "armv4t/codegen/support/c_toolchain.h"
#include "machine/cart/rom_header.h"
#include "testcart_files.h"

namespace {

using armv4t::codegen_test::run_tool;
using armv4t::codegen_test::ScratchDir;
using armv4t::codegen_test::write_file;
using halvex::runtime::testing::read_binary;

const std::string kTool = std::string(HALVEX_BINARY_DIR) + "/tools/halvex-cart-image";

// The first 0xC0 bytes of the test cartridge with the complement zeroed.
std::string cartridge_header() {
    std::vector<std::uint8_t> rom = read_binary(HALVEX_TESTCART_ROM);
    rom.resize(0xC0);
    rom[0xBD] = 0;
    return {rom.begin(), rom.end()};
}

TEST(CartImageTool, RefusesBadProgramsAndLeavesNoImage) {
    TESTCART_REQUIRE_PROGRAMS();
    ScratchDir dir;
    const std::string out = dir.file("out.gba");
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> extra;
        const char* message;
    };
    std::string other_code = cartridge_header();
    other_code.replace(0xAC, 4, "ABCD");
    const Case cases[] = {
        {"too short", std::string(0x80, '\0'), {}, "a cartridge program needs"},
        {"other game code", other_code, {"--game-code", "BKZP"}, "the game code at 0xAC is not BKZP"},
        {"too large", cartridge_header() + std::string(0x100, '\0'), {"--size", "256"}, "a cartridge program needs"},
        {"no entry branch", std::string(0xC0, '\x5A'), {}, "does not pass the machine's checks"},
    };
    for (const Case& c : cases) {
        const std::string in = dir.file("in.bin");
        ASSERT_TRUE(write_file(in, c.input));
        std::vector<std::string> argv = {kTool, in, out};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        const auto run = run_tool(argv, dir.file("log"));
        EXPECT_EQ(run.exit_code, 1) << c.what;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
        EXPECT_TRUE(read_binary(out).empty()) << c.what;
    }
    const auto missing = run_tool({kTool, dir.file("missing.bin"), out}, dir.file("log"));
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos);
}

TEST(CartImageTool, PadsAndCompletesTheHeader) {
    TESTCART_REQUIRE_PROGRAMS();
    ScratchDir dir;
    const std::string in = dir.file("in.bin");
    const std::string out = dir.file("out.gba");
    ASSERT_TRUE(write_file(in, cartridge_header()));
    const auto run = run_tool({kTool, in, out, "--size", "0x10000", "--game-code", "BKZP"}, dir.file("log"));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::uint8_t> image = read_binary(out);
    ASSERT_EQ(image.size(), 0x10000u);
    EXPECT_EQ(image[0xC0], 0xFF);
    EXPECT_EQ(image.back(), 0xFF);
    const gba::RomHeader h = gba::parse_rom(image.data(), image.size());
    EXPECT_TRUE(h.ok) << h.error;
    EXPECT_TRUE(h.complement_ok);
    EXPECT_EQ(image[0xBD], read_binary(HALVEX_TESTCART_ROM)[0xBD]);
}

}  // namespace
