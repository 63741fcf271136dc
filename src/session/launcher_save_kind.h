#pragma once
// The save kind the game gives a ROM, for the launcher's save import: the
// machine finds the backup memory from the save library's identification
// string in the ROM and sizes it by kind, and a save file of any other size
// is refused when the session loads it (or is not what the game wrote).

#include "launcher/model/descriptor.h"

namespace halvex {

// The descriptor's save_kind_cb. The kind found in the ROM at `rom_path`
// with the sizes its memory takes at the session's default (SRAM 32 KiB,
// Flash 64 KiB or 128 KiB, EEPROM 512 bytes or 8 KiB); without a readable ROM
// or an identification string, every Game Boy Advance save size under the
// name "cartridge". Always 1.
int launcher_save_kind(const char* rom_path, LauncherSaveKind* out);

}  // namespace halvex
