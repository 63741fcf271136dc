#pragma once
// The launcher's pictures, drawn by the project: the brand mark, the
// controller pictures, the verdict icons, the memory card, the cartridge and
// Transfer Pak icons and a default box art, written as 32-bit TGA files
// (rows top to bottom, straight alpha) into a folder, the "assets/img" the
// launcher reads beside its executable. The country-flag sheet is not among
// them: without it the launcher draws flags with the colour emoji font.

#include <string>
#include <vector>

namespace halvex::tools {

// The file names written, in order.
std::vector<std::string> launcher_art_files();

// Writes every picture into `folder` (created when missing), each through
// "<name>.tmp" and a rename. False with a message in *error when one fails.
bool write_launcher_art(const std::string& folder, std::string* error);

}  // namespace halvex::tools
