#pragma once
// The cartridge header at the start of a ROM image, and the backup-memory kind
// the game expects, found from the save library's identification strings.

#include <cstdint>
#include <string>

namespace gba {

enum SaveType : std::uint32_t {
    kSaveUnknown = 0,
    kSaveSram = 1,
    kSaveFlash64K = 2,
    kSaveFlash128K = 3,
    kSaveEeprom = 4,
};

struct RomHeader {
    std::uint32_t entry_word = 0;
    std::uint32_t entry_target = 0;
    bool entry_is_branch = false;
    std::string title;
    std::string game_code;
    std::string maker_code;
    std::uint8_t fixed_byte = 0;
    std::uint8_t unit_code = 0;
    std::uint8_t version = 0;
    std::uint8_t header_complement = 0;
    std::uint8_t computed_complement = 0;
    bool complement_ok = false;
    bool logo_plausible = false;
    SaveType save_type = kSaveUnknown;
    std::uint32_t save_signature_offset = 0;
    std::string save_signature;
    bool ok = false;
    std::string error;
};

// Parses and judges the header; never reads past `size`.
RomHeader parse_rom(const std::uint8_t* data, std::uint64_t size);

// The first save-library string at a 4-byte aligned position; on a hit the
// outputs that are not null receive its offset and text.
SaveType detect_save_type(const std::uint8_t* data, std::uint64_t size, std::uint32_t* offset_out,
                          std::string* name_out);

const char* save_type_name(SaveType type);

}  // namespace gba
