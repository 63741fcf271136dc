#pragma once
// Integer settings of the cartridge devices taken from the environment.

#include <cstdint>
#include <cstdlib>

#include "platform/env.h"

namespace gba {

// Converts the variable's value with the C library's rules for `base` (0:
// decimal, 0x hexadecimal or leading-0 octal); trailing text is ignored.
// False when the variable is unset or no character could be converted.
inline bool env_integer(const char* name, int base, std::int64_t* out) {
    const char* text = halvex::platform::env_get(name);
    if (text == nullptr) return false;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, base);
    if (end == text) return false;
    *out = v;
    return true;
}

}  // namespace gba
