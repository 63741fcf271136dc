// The save kind the launcher's import checks against is the one the machine
// gives the chosen ROM: found from the save library's string in the image,
// sized as the session configures that memory.

#include "session/launcher_save_kind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

TEST(LauncherSaveKind, TheRomsSaveLibraryDecidesTheSizes) {
    halvex::test::ScratchDir dir;
    struct Case {
        const char* signature;  // written at a word-aligned place in the image; null: none
        const char* name;
        std::vector<std::uint64_t> sizes;
    };
    const std::vector<std::uint64_t> any = {512, 8192, 32768, 65536, 131072};
    const Case cases[] = {
        {"SRAM_V113", "SRAM 32 KiB", {32768}},      {"FLASH_V126", "Flash 64 KiB", {65536}},
        {"FLASH512_V131", "Flash 64 KiB", {65536}}, {"FLASH1M_V103", "Flash 128 KiB", {131072}},
        {"EEPROM_V124", "EEPROM", {512, 8192}},     {nullptr, "cartridge", any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature != nullptr ? c.signature : "no save library");
        std::vector<std::uint8_t> rom(0x8000, 0);
        if (c.signature != nullptr) std::memcpy(rom.data() + 0x4000, c.signature, std::strlen(c.signature));
        const std::string path = dir.write("game.gba", rom);
        LauncherSaveKind kind{};
        ASSERT_EQ(halvex::launcher_save_kind(path.c_str(), &kind), 1);
        EXPECT_STREQ(kind.name, c.name);
        EXPECT_EQ(std::vector<std::uint64_t>(kind.sizes, kind.sizes + kind.size_count), c.sizes);
    }

    // No ROM chosen yet, or one that cannot be read: any Game Boy Advance size.
    for (const std::string& path : {std::string(), dir.file("missing.gba")}) {
        LauncherSaveKind kind{};
        ASSERT_EQ(halvex::launcher_save_kind(path.c_str(), &kind), 1);
        EXPECT_STREQ(kind.name, "cartridge");
        EXPECT_EQ(std::vector<std::uint64_t>(kind.sizes, kind.sizes + kind.size_count), any);
    }
    LauncherSaveKind kind{};
    EXPECT_EQ(halvex::launcher_save_kind(nullptr, &kind), 1);
    EXPECT_EQ(halvex::launcher_save_kind("x", nullptr), 0);
}

}  // namespace
