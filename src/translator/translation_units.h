#pragma once
// The C files of a translated program pair (a cartridge and a BIOS): a
// header declaring every routine and table, the routines spread over
// several files so they compile in parallel, and a file with the four
// tables the runtime reads.

#include <cstdint>
#include <string>
#include <vector>

#include "translator/routine_emitter.h"
#include "translator/routine_plan.h"

namespace halvex {

struct TranslationUnits {
    std::string header;                 // routines.h
    std::vector<std::string> routines;  // routines_<n>.c
    std::string tables;                 // tables.c
    EmitCounts counts;
};

struct TranslationOptions {
    // Tables are <prefix>DispatchTable, <prefix>DispatchTableLen,
    // <prefix>BiosDispatchTable, <prefix>BiosDispatchTableLen; symbol tables
    // <prefix>CartSymbols/<prefix>CartSymbolCount and the BIOS pair.
    std::string table_prefix = "k";
    std::uint32_t shards = 4;  // routine files; 0 counts as 1
    // The first line of every file: a C comment naming what wrote it.
    std::string banner = "/* Translated by the halvex translator. Do not edit. */\n";
};

TranslationUnits write_translation_units(const RoutinePlan& cart, const RoutinePlan& bios,
                                         const TranslationOptions& options);

}  // namespace halvex
