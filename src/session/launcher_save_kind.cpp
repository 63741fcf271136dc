/*
 * Tells the launcher which save sizes fit a ROM by reading the ROM and asking the machine's save
 * detection for its type. The type selects a label and a list of sizes, which fill writes into the
 * caller's record. A missing or unreadable ROM takes the same path as an undetected type.
 */
#include "session/launcher_save_kind.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "machine/cart/rom_header.h"
#include "machine/save/gba_save.h"
#include "machine/system/gba_machine.h"
#include "session/file_read.h"

namespace halvex {
namespace {

constexpr std::uint64_t kEeprom512 = 512;

// Clears the record first, so nothing from an earlier query remains. Sizes beyond the array's
// capacity are dropped.
void fill(LauncherSaveKind* out, const char* name, std::initializer_list<std::uint64_t> sizes) {
    *out = LauncherSaveKind{};
    std::snprintf(out->name, sizeof out->name, "%s", name);
    for (const std::uint64_t s : sizes) {
        if (out->size_count < static_cast<std::int32_t>(std::size(out->sizes)))
            out->sizes[out->size_count++] = s;
    }
}

}  // namespace

int launcher_save_kind(const char* rom_path, LauncherSaveKind* out) {
    // A null record is the one case that returns 0.
    if (out == nullptr) return 0;
    gba::SaveType type = gba::kSaveUnknown;
    std::vector<std::uint8_t> rom;
    if (rom_path != nullptr && rom_path[0] != '\0' &&
        read_file_bounded(rom_path, gba::GbaMachine::kMaxRomBytes, &rom, nullptr) == ReadStatus::ok)
        type = gba::detect_save_type(rom.data(), rom.size(), nullptr, nullptr);
    switch (type) {
        case gba::kSaveSram:
            fill(out, "SRAM 32 KiB", {gba::GbaSave::kSram32K});
            break;
        case gba::kSaveFlash64K:
            fill(out, "Flash 64 KiB", {gba::GbaSave::kFlash64K});
            break;
        case gba::kSaveFlash128K:
            fill(out, "Flash 128 KiB", {gba::GbaSave::kFlash128K});
            break;
        case gba::kSaveEeprom:
            // The detected type does not tell the two EEPROM capacities apart, so both are
            // accepted.
            fill(out, "EEPROM", {kEeprom512, gba::GbaSave::kEepromStorage});
            break;
        case gba::kSaveUnknown:
            fill(out, "cartridge",
                 {kEeprom512, gba::GbaSave::kEepromStorage, gba::GbaSave::kSram32K, gba::GbaSave::kFlash64K,
                  gba::GbaSave::kFlash128K});
            break;
    }
    return 1;
}

}  // namespace halvex
