// The images the build makes of the project's own guest programs: a BIOS of
// exactly 16 KiB that starts with its exception vectors, and a 16 MiB
// cartridge whose header the machine accepts.

#include <gtest/gtest.h>

#include "machine/cart/rom_header.h"
#include "testcart_files.h"

namespace {

using halvex::runtime::testing::read_binary;

TEST(TestcartImages, BiosIs16KiBOfExceptionVectors) {
    TESTCART_REQUIRE_PROGRAMS();
    const std::vector<std::uint8_t> bios = read_binary(HALVEX_TESTBIOS_IMAGE);
    ASSERT_EQ(bios.size(), 16384u);
    // Eight ARM branches (condition "always", bits 27-25 = 101) at 0x00-0x1C.
    for (std::size_t v = 0; v < 8; ++v) {
        const std::uint32_t word = bios[v * 4] | bios[v * 4 + 1] << 8 | bios[v * 4 + 2] << 16 |
                                   static_cast<std::uint32_t>(bios[v * 4 + 3]) << 24;
        EXPECT_EQ(word >> 25, 0x75u) << "vector " << v;
    }
}

TEST(TestcartImages, CartridgeHeaderPassesTheMachinesChecks) {
    TESTCART_REQUIRE_PROGRAMS();
    const std::vector<std::uint8_t> rom = read_binary(HALVEX_TESTCART_ROM);
    ASSERT_EQ(rom.size(), 16u << 20);
    const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
    EXPECT_TRUE(h.ok) << h.error;
    EXPECT_TRUE(h.complement_ok);
    EXPECT_TRUE(h.logo_plausible);
    EXPECT_EQ(h.game_code, "BKZP");
    EXPECT_EQ(h.entry_target, 0x080000C0u);
    EXPECT_EQ(h.save_type, gba::kSaveSram);
    EXPECT_EQ(h.save_signature.substr(0, 6), "SRAM_V");
}

}  // namespace
