#pragma once
// C source of the tables the runtime reads: a sorted dispatch table
// (StaticDispatchEntry records and their count) and a code-symbol table
// (GbaSymbolEntry records and their count).

#include <cstdint>
#include <string>
#include <vector>

#include "translator/routine_plan.h"

namespace halvex {

// The images a translation was made from.
struct TitleIdentity {
    std::string title;      // the cartridge header's title (12 bytes at most)
    std::string game_code;  // its 4-character game code
    std::string rom_sha1;   // 40 lower-case hexadecimal digits
    std::uint32_t rom_crc32 = 0;
    std::uint64_t rom_size = 0;
    std::string bios_sha1;  // empty when no BIOS was translated
};

// Appends "const StaticDispatchEntry <name>[n] = {...};" and
// "const uint32_t <name>Len = n;". The rows must already be sorted.
void emit_dispatch_table(std::string& out, const std::vector<DispatchRow>& rows, const std::string& name);

// Appends "const GbaSymbolEntry <name>[n] = {...};" and
// "const int <count_name> = n;".
void emit_symbol_table(std::string& out, const std::vector<CodeSymbol>& symbols, const std::string& name,
                       const std::string& count_name);

// Appends the identity of the translated images: "const char
// <prefix>RomSha1[41]", "const uint32_t <prefix>RomCrc32", "<prefix>RomSize",
// "const char <prefix>RomTitle[]", "<prefix>RomGameCode[]" and
// "<prefix>BiosSha1[41]" (empty without a BIOS).
void emit_title_identity(std::string& out, const TitleIdentity& identity, const std::string& prefix);
// The matching extern declarations for a header.
void declare_title_identity(std::string& out, const std::string& prefix);

// The title's data (session/title_identity.h) as a whole C file: the
// digests the game's entry checks the user's ROM and BIOS dumps against,
// kTitleRomSha1, kTitleRomCrc32 and kTitleBiosSha1.
std::string title_data_file(const TitleIdentity& identity);

}  // namespace halvex
