#pragma once
// The Game Boy Advance title's BIOS check (its descriptor's bios_verify_cb).
// Whether a file is the retail BIOS is decided by the loader the game itself
// uses, which the game program installs here: the launcher then accepts
// exactly the files the game will load, and knows no machine type.

#include <string>

#include "launcher/model/descriptor.h"

namespace halvex_seam {

// Zero-fills *out (returns 0 only for a null `out`), then: for an empty path,
// "Retail Game Boy Advance BIOS required (16 KB)." and not valid; otherwise
// the installed loader judges the file: valid with "Retail Game Boy Advance
// BIOS verified (16 KB)." when it accepts, else its reason, or "Invalid Game
// Boy Advance BIOS." when it gives none (and when no loader is installed).
// highlight and needs_rebuild stay 0. Returns 1 (handled).
int verify_retail_gba_bios(const char* path, VantryLauncherCBiosVerify* out);

// Loads `path` as the game loads its BIOS (size and digest checked); false
// with the reason in *reason when it refuses.
using GbaBiosLoadFn = bool (*)(const char* path, std::string* reason);
// Null uninstalls: every file is then refused.
void set_gba_bios_loader(GbaBiosLoadFn loader);

}  // namespace halvex_seam
