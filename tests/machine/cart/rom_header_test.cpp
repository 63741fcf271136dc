/*
 * Checks how a cartridge header is parsed and how the backup memory type is recognised from a
 * library string in the image. Header tests start from make_rom(), which builds an image that
 * passes, then change a few bytes and compare the fields parse_rom() returns. Image size, entry
 * word, fixed byte and unit code decide ok, while the complement and the logo only set flags. The
 * search tests call detect_save_type() on bare images that have no header.
 */
#include "machine/cart/rom_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stores the word little-endian, the order in which the parser reads the entry word.
void put32(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) rom[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Copies the characters without a terminator and does not grow the image, so the text must fit.
// Bytes after a shorter text keep their old values.
void put_text(std::vector<std::uint8_t>& rom, std::size_t at, const std::string& s) {
    std::memcpy(rom.data() + at, s.data(), s.size());
}

std::uint8_t complement_of(const std::vector<std::uint8_t>& rom) {
    unsigned sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i) sum += rom[i];
    // For the header from make_rom() the sum is 0x47E, and the low byte of -(0x47E + 0x19) is
    // 0x69. Unsigned arithmetic keeps the wrap well defined.
    return static_cast<std::uint8_t>(0u - sum - 0x19u);
}

// A usable header: B to 0x080000C0, a busy logo area, title "TIDEWAKE",
// code "BKZP", maker "01", fixed byte 0x96, a matching complement.
std::vector<std::uint8_t> make_rom(std::size_t size = 0x200) {
    std::vector<std::uint8_t> rom(size, 0);
    put32(rom, 0, 0xEA00002E);
    // Because 31 is odd, i * 31 modulo 256 differs for each i here, so neither 0x00 nor 0xFF can
    // dominate the area.
    for (std::size_t i = 0x04; i < 0xA0; ++i) rom[i] = static_cast<std::uint8_t>(i * 31);
    put_text(rom, 0xA0, "TIDEWAKE");
    put_text(rom, 0xAC, "BKZP");
    put_text(rom, 0xB0, "01");
    rom[0xB2] = 0x96;
    rom[0xBC] = 2;
    // Must follow the writes to 0xA0 through 0xBC, since the sum covers them.
    rom[0xBD] = complement_of(rom);
    return rom;
}

TEST(RomHeader, ParsesUsableHeader) {
    const auto rom = make_rom();
    const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
    EXPECT_TRUE(h.ok);
    EXPECT_EQ(h.error, "");
    EXPECT_EQ(h.entry_word, 0xEA00002Eu);
    EXPECT_TRUE(h.entry_is_branch);
    EXPECT_EQ(h.entry_target, 0x080000C0u);
    EXPECT_EQ(h.title, "TIDEWAKE");
    EXPECT_EQ(h.game_code, "BKZP");
    EXPECT_EQ(h.maker_code, "01");
    EXPECT_EQ(h.version, 2);
    EXPECT_TRUE(h.complement_ok);
    EXPECT_TRUE(h.logo_plausible);
    EXPECT_EQ(h.save_type, gba::kSaveUnknown);
    EXPECT_EQ(h.save_signature, "");
}

TEST(RomHeader, TooShortImageIsRejectedWithoutSearch) {
    // One byte below the limit, but still long enough for index 0xBD, the highest that make_rom()
    // sets by number.
    auto rom = make_rom(0xBF);
    // Aligned and with room behind it, so a search would find this string. The unknown type below
    // shows that none ran.
    put_text(rom, 0x10, "SRAM_V");
    const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
    EXPECT_FALSE(h.ok);
    EXPECT_EQ(h.error, "rom smaller than header (need at least 0xC0 bytes)");
    EXPECT_EQ(h.save_type, gba::kSaveUnknown);
    EXPECT_EQ(h.title, "");
    EXPECT_EQ(gba::parse_rom(nullptr, 0x1000).error, "rom smaller than header (need at least 0xC0 bytes)");
}

TEST(RomHeader, EntryWordAndVerdict) {
    struct Case {
        std::uint32_t entry;
        std::uint8_t fixed;
        std::uint8_t unit;
        bool branch;
        std::uint32_t target;
        const char* error;
    };
    // The target is 0x08000000 + 8 + 4 times the signed low 24 bits, where 8 is the ARM pipeline
    // offset: 0x2E gives 8 + 184 = 0xC0. BEQ is a branch too, but a conditional one, and is
    // refused. Targets are not limited to the ROM range, as the largest backward branch shows.
    const Case cases[] = {
        {0xEA00002E, 0x96, 0, true, 0x080000C0, ""},                       // B, offset 46
        {0xEBFFFFFE, 0x96, 0, true, 0x08000000, ""},                       // BL, offset -2
        {0xE12FFF10, 0x96, 0, false, 0, "entry word is not an ARM B/BL"},  // BX r0
        {0x0A00002E, 0x96, 0, false, 0, "entry word is not an ARM B/BL"},  // BEQ
        {0xE12FFF10, 0x00, 0, false, 0, "entry word is not an ARM B/BL"},  // entry error first
        {0xEA00002E, 0x00, 0, true, 0x080000C0, "fixed byte 0xB2 != 0x96"},
        {0xEA00002E, 0x96, 1, true, 0x080000C0, "main unit code != 0"},
        {0xEA7FFFFF, 0x96, 0, true, 0x0A000004, ""},  // largest forward
        {0xEA800000, 0x96, 0, true, 0x06000008, ""},  // largest backward
    };
    for (const Case& c : cases) {
        auto rom = make_rom();
        put32(rom, 0, c.entry);
        // Changing 0xB2 or 0xB3 leaves the stored complement stale. That does not disturb the
        // expected error, because a mismatch only clears a flag.
        rom[0xB2] = c.fixed;
        rom[0xB3] = c.unit;
        const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(h.entry_is_branch, c.branch);
        EXPECT_EQ(h.entry_target, c.target);
        EXPECT_EQ(h.error, c.error);
        EXPECT_EQ(h.ok, std::string(c.error).empty());
    }
}

TEST(RomHeader, ComplementAndLogoOnlyFlagged) {
    auto rom = make_rom();
    rom[0xBD] ^= 1;
    gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
    EXPECT_TRUE(h.ok);
    EXPECT_FALSE(h.complement_ok);
    // Undoing the flip gives back 0x69, the value computed from the unchanged fields.
    EXPECT_EQ(h.computed_complement, static_cast<std::uint8_t>(rom[0xBD] ^ 1));

    struct LogoCase {
        int count;
        std::uint8_t fill;
        bool plausible;
    };
    // The logo area is the 156 bytes from 0x04 to 0x9F. Up to 140 bytes of 0x00 or of 0xFF pass
    // and 141 do not; the filler 0x5A counts as neither.
    for (const LogoCase& c : {LogoCase{140, 0x00, true}, LogoCase{141, 0x00, false},
                              LogoCase{140, 0xFF, true}, LogoCase{141, 0xFF, false}}) {
        auto logo = make_rom();
        for (int i = 0; i < c.count; ++i) logo[0x04 + i] = c.fill;
        for (int i = c.count; i < 156; ++i) logo[0x04 + i] = 0x5A;
        h = gba::parse_rom(logo.data(), logo.size());
        EXPECT_EQ(h.logo_plausible, c.plausible) << c.count << " x " << int{c.fill};
        EXPECT_TRUE(h.ok);
    }
}

TEST(RomHeader, TitleTrimsOnlyTrailingNulAndSpace) {
    struct Case {
        std::string bytes;  // the 12 title bytes
        std::string title;
    };
    // Strings with a NUL inside need an explicit length, since a plain literal would end there.
    // The fourth case shows that spaces and NULs are trimmed together.
    const Case cases[] = {
        {std::string("AB") + std::string(10, '\0'), "AB"},
        {"A B         ", "A B"},
        {std::string("A\0B", 3) + std::string(9, ' '), std::string("A\0B", 3)},
        {std::string(6, ' ') + std::string(6, '\0'), ""},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
    };
    for (const Case& c : cases) {
        auto rom = make_rom();
        put_text(rom, 0xA0, c.bytes);
        EXPECT_EQ(gba::parse_rom(rom.data(), rom.size()).title, c.title);
    }
}

TEST(SaveType, SearchTable) {
    struct Placed {
        std::size_t at;
        const char* text;
    };
    struct Case {
        std::size_t size;
        std::vector<Placed> strings;
        gba::SaveType type;
        std::uint32_t offset;
        const char* name;
    };
    // A match must start at a multiple of four with its position + 16 below the image size, so
    // 0x0C + 16 = 0x1C passes in 0x20 bytes. The reported name ends at the V, without version
    // digits. FLASH2M_V1 fits no known prefix, as FLASH_V needs the underscore right after FLASH.
    const Case cases[] = {
        {0x2000, {{0x1002, "SRAM_V113"}}, gba::kSaveUnknown, 0, ""},  // not 4-aligned
        {0x2000, {{0x1000, "SRAM_V113"}}, gba::kSaveSram, 0x1000, "SRAM_V"},
        {0x2000, {{0x100, "SRAM_V"}, {0x200, "EEPROM_V124"}}, gba::kSaveSram, 0x100, "SRAM_V"},
        {0x2000, {{0x300, "EEPROM_V124"}}, gba::kSaveEeprom, 0x300, "EEPROM_V"},
        {0x2000, {{0x400, "FLASH1M_V103"}}, gba::kSaveFlash128K, 0x400, "FLASH1M_V"},
        {0x2000, {{0x400, "FLASH512_V131"}}, gba::kSaveFlash64K, 0x400, "FLASH512_V"},
        {0x2000, {{0x400, "FLASH_V126"}}, gba::kSaveFlash64K, 0x400, "FLASH_V"},
        {0x2000, {{0x400, "FLASH2M_V1"}}, gba::kSaveUnknown, 0, ""},
        {0x20, {{0x10, "SRAM_V"}}, gba::kSaveUnknown, 0, ""},  // 0x10 + 16 is not below 0x20
        {0x20, {{0x0C, "SRAM_V"}}, gba::kSaveSram, 0x0C, "SRAM_V"},
        {16, {{0x00, "SRAM_V"}}, gba::kSaveUnknown, 0, ""},  // 16 bytes or fewer: no search
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rom(c.size, 0);
        for (const Placed& p : c.strings) put_text(rom, p.at, p.text);
        // These sentinels show that a search without a result leaves both outputs alone.
        std::uint32_t offset = 0xDEAD;
        std::string name = "untouched";
        const gba::SaveType t = gba::detect_save_type(rom.data(), rom.size(), &offset, &name);
        SCOPED_TRACE(c.strings.front().text);
        EXPECT_EQ(t, c.type);
        if (c.type == gba::kSaveUnknown) {
            EXPECT_EQ(offset, 0xDEADu);
            EXPECT_EQ(name, "untouched");
        } else {
            EXPECT_EQ(offset, c.offset);
            EXPECT_EQ(name, c.name);
        }
    }
    EXPECT_EQ(gba::detect_save_type(nullptr, 0x1000, nullptr, nullptr), gba::kSaveUnknown);
}

TEST(SaveType, ParseRomReportsSignatureAndNames) {
    auto rom = make_rom(0x1000);
    put_text(rom, 0x800, "FLASH1M_V103");
    const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
    EXPECT_EQ(h.save_type, gba::kSaveFlash128K);
    EXPECT_EQ(h.save_signature_offset, 0x800u);
    EXPECT_EQ(h.save_signature, "FLASH1M_V");

    EXPECT_STREQ(gba::save_type_name(gba::kSaveUnknown), "unknown");
    EXPECT_STREQ(gba::save_type_name(gba::kSaveSram), "SRAM");
    EXPECT_STREQ(gba::save_type_name(gba::kSaveFlash64K), "Flash 64KB (512 Kbit)");
    EXPECT_STREQ(gba::save_type_name(gba::kSaveFlash128K), "Flash 128KB (1 Mbit)");
    EXPECT_STREQ(gba::save_type_name(gba::kSaveEeprom), "EEPROM");
    EXPECT_STREQ(gba::save_type_name(static_cast<gba::SaveType>(5)), "?");
}

// The public save test ROMs carry real library strings and headers.
TEST(SaveType, PublicSaveTestRoms) {
    struct Case {
        const char* file;
        gba::SaveType type;
    };
    const Case cases[] = {{"none.gba", gba::kSaveUnknown},
                          {"sram.gba", gba::kSaveSram},
                          {"flash64.gba", gba::kSaveFlash64K},
                          {"flash128.gba", gba::kSaveFlash128K}};
    const std::string dir = std::string(HALVEX_TESTROMS_DIR) + "/jsmolka-gba-tests/save/";
    for (const Case& c : cases) {
        std::FILE* f = std::fopen((dir + c.file).c_str(), "rb");
        // GTEST_SKIP returns from the test body, so the first missing file leaves the later cases
        // unchecked.
        if (!f) GTEST_SKIP() << "public test ROMs not found at " << dir;
        std::vector<std::uint8_t> rom(1 << 20);
        // Shrinks the buffer to the bytes actually read, so the parser gets the real size. A file
        // above 1 MiB would be cut.
        rom.resize(std::fread(rom.data(), 1, rom.size(), f));
        std::fclose(f);
        const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
        EXPECT_TRUE(h.ok) << c.file << ": " << h.error;
        EXPECT_EQ(h.save_type, c.type) << c.file;
    }
}

}  // namespace
