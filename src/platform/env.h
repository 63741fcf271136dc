#pragma once
// Process environment, read through one seam so tests can see what is asked.

#include <string>

namespace halvex::platform {

// The variable's value, or nullptr when it is unset.
const char* env_get(const char* name);

// True when the variable is set, non-empty and not "0".
bool env_flag(const char* name);

// The variable's value, or `fallback` when it is unset.
std::string env_or(const char* name, const std::string& fallback);

}  // namespace halvex::platform
