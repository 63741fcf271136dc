#pragma once
// The " <name+0xOFF>" decorations diagnostics put after guest addresses.

#include <cstdint>
#include <cstdio>

#include "runtime/abi/symbols.h"

namespace halvex::runtime {

// At most 95 characters, like every symbol decoration of the runtime.
struct SymbolSuffix {
    char text[96] = {};
};

// `format` takes the name and the offset ("%s", "%X"); empty when no symbol
// covers the address.
inline SymbolSuffix code_symbol_suffix(std::uint32_t addr, const char* format = " <%s+0x%X>") {
    SymbolSuffix s;
    std::uint32_t offset = 0;
    if (const char* name = gba_symbol_lookup(addr, &offset))
        std::snprintf(s.text, sizeof s.text, format, name, offset);
    return s;
}

inline SymbolSuffix data_symbol_suffix(std::uint32_t addr) {
    SymbolSuffix s;
    std::uint32_t offset = 0;
    if (const char* name = gba_data_symbol_lookup(addr, &offset))
        std::snprintf(s.text, sizeof s.text, " <%s+0x%X>", name, offset);
    return s;
}

}  // namespace halvex::runtime
