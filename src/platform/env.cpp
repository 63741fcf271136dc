/*
 * Reads environment variables through getenv, whose result belongs to the C library; env_or copies
 * it into a string.
 */
#include "platform/env.h"

#include <cstdlib>
#include <cstring>

namespace halvex::platform {

const char* env_get(const char* name) { return std::getenv(name); }

bool env_flag(const char* name) {
    const char* v = env_get(name);
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = env_get(name);
    // A variable set to an empty string gives that, not the fallback.
    return v ? std::string(v) : fallback;
}

}  // namespace halvex::platform
