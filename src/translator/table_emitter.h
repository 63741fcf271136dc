#pragma once
// C source of the tables the runtime reads: a sorted dispatch table
// (StaticDispatchEntry records and their count) and a code-symbol table
// (GbaSymbolEntry records and their count).

#include <string>
#include <vector>

#include "translator/routine_plan.h"

namespace halvex {

// Appends "const StaticDispatchEntry <name>[n] = {...};" and
// "const uint32_t <name>Len = n;". The rows must already be sorted.
void emit_dispatch_table(std::string& out, const std::vector<DispatchRow>& rows, const std::string& name);

// Appends "const GbaSymbolEntry <name>[n] = {...};" and
// "const int <count_name> = n;".
void emit_symbol_table(std::string& out, const std::vector<CodeSymbol>& symbols, const std::string& name,
                       const std::string& count_name);

}  // namespace halvex
