#pragma once
// The runtime's own handle on the mod hook registry (runtime/abi/mod_hooks.h).

namespace halvex::runtime {

// Empties the registry (entries are otherwise never removed).
void reset_mod_hooks();

}  // namespace halvex::runtime
