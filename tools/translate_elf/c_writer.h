#pragma once
// Turns routine plans into C source: each routine in the translated shape
// (resume switch, entry hook, one labelled block per guest instruction as
// the project's code generator emits it, fall-through dispatch), the alias
// stubs, a header of declarations, and the two sorted dispatch tables with
// the code-symbol tables.

#include <cstdint>
#include <string>
#include <vector>

#include "translate_elf/routine_plan.h"

namespace halvex::tools {

struct TranslationUnits {
    std::string header;                 // routines.h
    std::vector<std::string> routines;  // routines_<n>.c
    std::string tables;                 // tables.c
    std::uint64_t instructions = 0;
    std::uint64_t unimplemented = 0;  // instructions emitted as the unimplemented stub
};

struct WriterOptions {
    // Tables are <prefix>DispatchTable, <prefix>DispatchTableLen,
    // <prefix>BiosDispatchTable, <prefix>BiosDispatchTableLen; symbol tables
    // <prefix>CartSymbols/<prefix>CartSymbolCount and the BIOS pair.
    std::string table_prefix = "k";
    std::uint32_t shards = 4;
};

TranslationUnits write_c(const Plan& cart, const Plan& bios, const WriterOptions& options);

}  // namespace halvex::tools
