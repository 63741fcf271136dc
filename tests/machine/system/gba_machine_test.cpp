// The machine built from its BIOS and cartridge: the wiring, the save memory
// and cartridge devices each header asks for, the images refused with a
// clear error and nothing lost, and the state the BIOS start-up leaves.

#include "machine/system/gba_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "machine/system/post_boot.h"

namespace {

// A cartridge image of `size` bytes with `id` (a save library's or the
// clock's identification string) at a word-aligned offset and `game_code`
// in the header.
std::vector<std::uint8_t> cartridge(std::size_t size, const char* id, const char* game_code = "TEST") {
    // The image is all zeros apart from the two fields below, so whatever the loader detects comes
    // from them. The copies do not check bounds: `size` must reach 0xB0 for the game code and
    // 0x400 plus the length of `id` when there is one.
    std::vector<std::uint8_t> rom(size, 0);
    std::memcpy(rom.data() + 0xAC, game_code, 4);
    // Copied without its terminator; the zero fill behind it ends the string. A null `id` leaves
    // an image that names no save library and no clock.
    if (id != nullptr) std::memcpy(rom.data() + 0x400, id, std::strlen(id));
    return rom;
}

// Compares addresses rather than contents: the bus has to reach this machine's own picture
// processor and devices, and DMA has to come back to the same bus.
TEST(GbaMachine, IsWiredAtConstruction) {
    gba::GbaMachine m;
    EXPECT_EQ(m.bus().io.ppu, &m.ppu());
    EXPECT_EQ(m.bus().io.dma_bus, &m.bus());
    EXPECT_EQ(m.bus().bios, nullptr) << "no BIOS until one is loaded";
    // Asserted, not just expected, because the next lines index the first three devices.
    ASSERT_EQ(m.bus().gpio.count, 3);
    EXPECT_EQ(m.bus().gpio.devices[0], &m.bus().rtc);
    EXPECT_EQ(m.bus().gpio.devices[1], &m.bus().gyro);
    EXPECT_EQ(m.bus().gpio.devices[2], &m.bus().solar);
}

// The identification string picks the save memory, at its kind's size unless
// the session asks for another; the memory starts blank.
TEST(GbaMachine, SaveMemoryFromTheHeader) {
    struct Case {
        const char* id;
        bool sram, eeprom, flash;
        std::uint64_t size;
    };
    // Sizes are in bytes: 32 KiB for SRAM, 8 KiB for EEPROM, 128 KiB for FLASH1M and 64 KiB for
    // both FLASH512 and plain FLASH. The last row has no string, so all three flags must stay off
    // and its size is not compared.
    const Case cases[] = {
        {"SRAM_V113", true, false, false, 0x8000},     {"EEPROM_V124", false, true, false, 8192},
        {"FLASH1M_V103", false, false, true, 0x20000}, {"FLASH512_V131", false, false, true, 0x10000},
        {"FLASH_V126", false, false, true, 0x10000},   {nullptr, false, false, false, 0},
    };
    for (const Case& c : cases) {
        // A fresh machine for each row, so a flag left on by the previous cartridge cannot satisfy
        // or spoil the next one.
        gba::GbaMachine m;
        std::string error;
        ASSERT_TRUE(m.load_rom(cartridge(0x1000, c.id), &error)) << error;
        const gba::GbaSave& save = m.bus().save;
        const std::string what = c.id ? c.id : "(none)";
        EXPECT_EQ(save.sram_enabled, c.sram) << what;
        EXPECT_EQ(save.eeprom_enabled, c.eeprom) << what;
        EXPECT_EQ(save.flash_enabled, c.flash) << what;
        if (c.sram) {
            EXPECT_EQ(save.sram_size, c.size);
            // Blank means 0xFF in each byte, not zero.
            EXPECT_EQ(save.sram_bytes(), std::vector<std::uint8_t>(c.size, 0xFF));
        }
        if (c.eeprom) {
            EXPECT_EQ(save.eeprom_size, c.size);
        }
        if (c.flash) {
            EXPECT_EQ(save.flash_size, c.size);
        }
    }
    gba::GbaMachine m;
    // The same string gave 0x8000 bytes in the table above, so a 64 KiB result can only come from
    // the option. The null error pointer is allowed when the caller wants no text.
    ASSERT_TRUE(m.load_rom(cartridge(0x1000, "SRAM_V113"), nullptr, {.save_size = gba::GbaSave::kSram64K}));
    EXPECT_EQ(m.bus().save.sram_size, gba::GbaSave::kSram64K);
}

// A second cartridge replaces the first one's save memory: only its own
// kind is on.
TEST(GbaMachine, AnotherCartridgeReplacesTheSaveMemory) {
    gba::GbaMachine m;
    ASSERT_TRUE(m.load_rom(cartridge(0x1000, "SRAM_V113"), nullptr));
    // 0x0E000000 is the start of the cartridge's SRAM region, so the first save memory is in use
    // when the second cartridge arrives.
    m.bus().write8(0x0E000000, 0x12);
    ASSERT_TRUE(m.load_rom(cartridge(0x1000, "EEPROM_V124"), nullptr));
    EXPECT_FALSE(m.bus().save.sram_enabled);
    EXPECT_TRUE(m.bus().save.eeprom_enabled);
}

TEST(GbaMachine, CartridgeDevicesFromTheImage) {
    gba::GbaMachine m;
    ASSERT_TRUE(m.load_rom(cartridge(0x1000, "SIIRTC_V001"), nullptr));
    EXPECT_TRUE(m.bus().rtc.active);
    EXPECT_FALSE(m.bus().gyro.active);
    // The bus holds a plain pointer into the machine's ROM buffer, along with two copies of its
    // size. All three have to follow whenever a load replaces that buffer.
    EXPECT_EQ(m.bus().rom, m.rom().data());
    EXPECT_EQ(m.bus().rom_size, 0x1000u);
    EXPECT_EQ(m.bus().matrix.rom_size, 0x1000u);
    // No identification string this time: the game code alone turns the gyro on. Loading into the
    // same machine also shows that the clock of the previous cartridge is switched off.
    ASSERT_TRUE(m.load_rom(cartridge(0x1000, nullptr, "RZWE"), nullptr));
    EXPECT_FALSE(m.bus().rtc.active);
    EXPECT_TRUE(m.bus().gyro.active);
    EXPECT_FALSE(m.bus().solar.active) << "the solar sensor stays off unless the bus enables it";
    EXPECT_FALSE(m.bus().audio.shadow_armed) << "no sound driver in the image";
}

TEST(GbaMachine, HeaderIsParsedAndItsVerdictLeftToTheCaller) {
    gba::GbaMachine m;
    ASSERT_TRUE(m.load_rom(cartridge(0x1000, "SRAM_V113"), nullptr));
    // The zero-filled image has no branch in its first word, so the header is judged bad, yet the
    // load above succeeded and the fields below were still parsed. A caller that cares must look
    // at `ok` itself.
    EXPECT_FALSE(m.header().ok) << "no entry branch";
    EXPECT_EQ(m.header().game_code, "TEST");
    EXPECT_EQ(m.header().save_type, gba::kSaveSram);
}

// Sizes outside 192 bytes to 32 MiB are refused; the machine keeps what it
// had.
TEST(GbaMachine, RomSizeOutOfRangeIsRefusedAndLosesNothing) {
    gba::GbaMachine m;
    // A good cartridge goes in first, so that the refusals below have something to lose.
    ASSERT_TRUE(m.load_rom(cartridge(0x1000, "SRAM_V113"), nullptr));
    std::string error;
    // One byte short of the 192-byte header.
    EXPECT_FALSE(m.load_rom(std::vector<std::uint8_t>(191), &error));
    EXPECT_EQ(error, "invalid ROM size: 191 bytes");
    // One byte over the limit: 32 MiB is 33554432. The exact comparison after it also shows that a
    // new error replaces the old text instead of being added to it.
    EXPECT_FALSE(m.load_rom(std::vector<std::uint8_t>(gba::GbaMachine::kMaxRomBytes + 1), &error));
    EXPECT_EQ(error, "invalid ROM size: 33554433 bytes");
    // Has to be checked before the 192-byte image below is accepted, since that one replaces this
    // cartridge.
    EXPECT_EQ(m.rom().size(), 0x1000u);
    EXPECT_TRUE(m.bus().save.sram_enabled);
    EXPECT_TRUE(m.load_rom(std::vector<std::uint8_t>(192), &error)) << "the header's size is enough";
    EXPECT_FALSE(m.load_rom_file("/nonexistent/cartridge.gba", &error));
    EXPECT_EQ(error, "cannot open ROM file: /nonexistent/cartridge.gba");
    EXPECT_EQ(m.rom().size(), 192u);
}

TEST(GbaMachine, BiosOfSixteenKilobytesOnlyAndNothingLost) {
    gba::GbaMachine m;
    // Filler bytes, not a real BIOS: loading checks the size and leaves the contents to the
    // caller, who can compare the hash.
    std::vector<std::uint8_t> image(gba::GbaBios::kSize, 0xA5);
    std::string error;
    ASSERT_TRUE(m.load_bios(image, &error)) << error;
    EXPECT_EQ(m.bus().bios, &m.bios());
    EXPECT_TRUE(m.bios().loaded);
    EXPECT_EQ(m.bios().sha1_hex, halvex::common::sha1(image.data(), image.size()).hex());
    // The refused image is all zeros, so even a partial copy of it would show in the 0xA5 check on
    // the first byte below.
    EXPECT_FALSE(m.load_bios(std::vector<std::uint8_t>(100, 0), &error));
    EXPECT_EQ(error, "BIOS size mismatch: expected 16384 bytes, got 100");
    EXPECT_FALSE(m.load_bios_file("/nonexistent/bios.bin", "", &error));
    EXPECT_EQ(m.bios().image[0], 0xA5) << "the BIOS it had";
    EXPECT_TRUE(m.bios().loaded);
}

// What the BIOS start-up leaves for the cartridge.
TEST(PostBoot, RegistersAndMemoryAsTheBiosLeavesThem) {
    armv4t::CPUState cpu{};
    // Filled with junk so that a zero below proves the register was written, not that it started
    // out zero. The Thumb bit is set for the same reason.
    for (armv4t::u32& r : cpu.r) r = 0x5A5A5A5A;
    cpu.cpsr.t = true;
    // This value and the saved status below are markers: the start-up state does not cover them,
    // so both must come through unchanged.
    cpu.r13_bank[armv4t::bank_index(armv4t::kModeFiq)] = 0x1234;
    cpu.spsr_bank[2] = 0x99;
    gba::apply_post_boot_registers(cpu, gba::kCartridgeEntry);
    for (int i = 0; i <= 12; ++i) EXPECT_EQ(cpu.r[i], 0u) << i;
    EXPECT_EQ(cpu.r[13], 0x03007F00u);
    EXPECT_EQ(cpu.r[14], 0u);
    EXPECT_EQ(cpu.r[15], 0x08000000u);
    // System mode, with the condition flags, both interrupt masks and the Thumb bit clear.
    EXPECT_EQ(armv4t::psr_to_arm(cpu.cpsr), 0x1Fu);
    EXPECT_FALSE(cpu.cpsr.t);
    EXPECT_EQ(cpu.r13_bank[armv4t::bank_index(armv4t::kModeIrq)], 0x03007FA0u);
    EXPECT_EQ(cpu.r13_bank[armv4t::bank_index(armv4t::kModeSupervisor)], 0x03007FE0u);
    EXPECT_EQ(cpu.r13_bank[armv4t::bank_index(armv4t::kModeFiq)], 0x1234u);
    EXPECT_EQ(cpu.spsr_bank[2], 0x99u);

    gba::GbaMachine m;
    // The word where the BIOS interrupt dispatcher looks for the cartridge's handler; a stale
    // value here would be taken for an address.
    m.bus().write32(0x03007FFC, 0xDEADBEEF);
    gba::apply_post_boot_memory(m.bus());
    EXPECT_EQ(m.bus().read32(0x03007FFC), 0u);
    // BG2PA, BG2PD, BG3PA, BG3PD at 1.0; PB and PC stay 0.
    EXPECT_EQ(m.bus().read16(0x04000020), 0x0100u);
    // The parameters are 8.8 fixed point, so 0x0100 is 1.0 and the four together form the identity
    // matrix: the background is neither scaled nor rotated.
    EXPECT_EQ(m.bus().read16(0x04000022), 0u);
    EXPECT_EQ(m.bus().read16(0x04000024), 0u);
    EXPECT_EQ(m.bus().read16(0x04000026), 0x0100u);
    EXPECT_EQ(m.bus().read16(0x04000030), 0x0100u);
    EXPECT_EQ(m.bus().read16(0x04000036), 0x0100u);
}

}  // namespace
