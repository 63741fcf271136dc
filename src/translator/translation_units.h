#pragma once
// The C files of a translated program pair (a cartridge and a BIOS): a
// header declaring every routine and table, the routines spread over
// several files so they compile in parallel, and a file with the four
// tables the runtime reads and, when the images are known, their identity
// (the digests a program compares the user's images with before it runs
// the routines made from them).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "translator/routine_emitter.h"
#include "translator/routine_plan.h"
#include "translator/table_emitter.h"

namespace halvex {

struct TranslationUnits {
    std::string header;                 // routines.h
    std::vector<std::string> routines;  // routines_<n>.c
    std::string tables;                 // dispatch_tables.c
    std::string title_data;             // title_data.c; empty when the images are not known
    EmitCounts counts;
};

// The most routine files a translation writes.
inline constexpr std::uint32_t kMaxShards = 1024;

struct TranslationOptions {
    // Tables are <prefix>DispatchTable, <prefix>DispatchTableLen,
    // <prefix>BiosDispatchTable, <prefix>BiosDispatchTableLen; symbol tables
    // <prefix>CartSymbols/<prefix>CartSymbolCount and the BIOS pair.
    std::string table_prefix = "k";
    std::uint32_t shards = 4;  // routine files; 0 counts as 1
    // When not 0: as many more routine files as it takes to keep each near
    // this many bytes of C (at most kMaxShards files), so a large program
    // compiles in many small pieces.
    std::uint64_t shard_bytes = 0;
    // The first line of every file: a C comment naming what wrote it.
    std::string banner = "/* Translated by the halvex translator. Do not edit. */\n";
    // When set, the tables file also holds <prefix>RomSha1, <prefix>RomCrc32,
    // <prefix>RomSize, <prefix>RomTitle, <prefix>RomGameCode and
    // <prefix>BiosSha1, and the units the title's data.
    const TitleIdentity* identity = nullptr;
    // Called after each emitted routine with the count so far and the total
    // (may be null): a long translation shows its progress.
    void (*progress)(void* context, std::size_t done, std::size_t total) = nullptr;
    void* progress_context = nullptr;
};

TranslationUnits write_translation_units(const RoutinePlan& cart, const RoutinePlan& bios,
                                         const TranslationOptions& options);

// Writes the units into `dir` (which must exist) as routines.h,
// routines_0.c .. routines_<n-1>.c, dispatch_tables.c and, when the units
// hold it, title_data.c: each through
// "<name>.tmp" and a rename, a file whose contents would not change left
// alone (so a build does not recompile it), and routine files of an earlier
// translation with more shards removed (a folder compiled as a whole must
// not keep them). False with a message when a file cannot be written.
bool write_translation_files(const std::string& dir, const TranslationUnits& units, std::string* error);

}  // namespace halvex
