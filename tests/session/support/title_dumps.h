#pragma once
// A title built for the test: a 16 MiB ROM image with the "BKZP" game code
// (and a fitting header complement),
// a 16 KiB BIOS image, both written to a scratch folder, and an identity
// whose digests are theirs.

#include <cstdint>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "common/title_check.h"
#include "session/run_options.h"
#include "support/scratch_folder.h"

namespace halvex::test {

// A cartridge image with `game_code` at 0xAC and a header complement that
// fits, as a real dump's.
inline std::vector<std::uint8_t> rom_image(std::size_t size, const char* game_code) {
    std::vector<std::uint8_t> rom(size);
    for (std::size_t i = 0; i < size; ++i) rom[i] = static_cast<std::uint8_t>((i >> 8) ^ (i * 31));
    if (size >= common::kCartHeaderBytes) {
        for (int i = 0; i < 4; ++i) rom[0xAC + i] = static_cast<std::uint8_t>(game_code[i]);
        rom[common::kHeaderComplementOffset] = common::cart_header_complement(rom.data());
    }
    return rom;
}

struct TitleDumps {
    static constexpr std::size_t kRomSize = 16u * 1024 * 1024;

    ScratchDir dir;
    std::string rom_path;
    std::string bios_path;
    std::string rom_sha1;
    std::string bios_sha1;
    TitleIdentity identity;

    TitleDumps() {
        const std::vector<std::uint8_t> rom = rom_image(kRomSize, "BKZP");
        std::vector<std::uint8_t> bios(16384);
        for (std::size_t i = 0; i < bios.size(); ++i) bios[i] = static_cast<std::uint8_t>(i * 5 + 3);
        rom_path = dir.write("dumps/tidewake.gba", rom);
        bios_path = dir.write("dumps/gba_bios.bin", bios);
        rom_sha1 = common::sha1(rom.data(), rom.size()).hex();
        bios_sha1 = common::sha1(bios.data(), bios.size()).hex();
        identity.expected_rom_sha1 = rom_sha1.c_str();
        identity.expected_bios_sha1 = bios_sha1.c_str();
    }
    TitleDumps(const TitleDumps&) = delete;
    TitleDumps& operator=(const TitleDumps&) = delete;

    // The program path: an executable in the scratch folder.
    std::string program() const { return dir.file("halvex"); }
};

}  // namespace halvex::test
