#pragma once
// The readings of the runtime core's environment switches. Callers read each
// switch once and keep the result.

#include <cstdint>
#include <cstdlib>

#include "platform/env.h"

namespace halvex::runtime {

// Set, not empty and not starting with '0'.
inline bool env_on(const char* name) {
    const char* v = platform::env_get(name);
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// Present with any value, the empty one included.
inline bool env_present(const char* name) {
    return platform::env_get(name) != nullptr;
}

// Unsigned with the base taken from the prefix (decimal, "0x" hexadecimal,
// leading "0" octal); text that is no number reads as 0. False when unset.
inline bool env_unsigned(const char* name, std::uint64_t* out) {
    const char* v = platform::env_get(name);
    if (v == nullptr) return false;
    *out = std::strtoull(v, nullptr, 0);
    return true;
}

// Signed decimal; text that is no number reads as 0. False when unset.
inline bool env_signed(const char* name, std::int64_t* out) {
    const char* v = platform::env_get(name);
    if (v == nullptr) return false;
    *out = std::strtoll(v, nullptr, 10);
    return true;
}

}  // namespace halvex::runtime
