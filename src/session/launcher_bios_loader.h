#pragma once
// Connects the launcher's Game Boy Advance BIOS check to the machine's BIOS
// loader, so the launcher accepts exactly the BIOS files the game will load.

#include <string>

namespace halvex {

// From now on the launcher judges a chosen BIOS by loading it as the machine
// does: exactly 16 KiB, its SHA-1 equal to `expected_sha1_hex` (lower-case
// hex; empty accepts any 16 KiB image), the loader's message as the reason
// of a refusal.
void install_launcher_bios_loader(const std::string& expected_sha1_hex);

}  // namespace halvex
