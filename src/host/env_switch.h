#pragma once
// Environment switches of the host layer: on when set, non-empty and not
// starting with '0'.

#include "platform/env.h"

namespace halvex::host_detail {

inline bool switch_on(const char* name) {
    const char* v = platform::env_get(name);
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// A path-valued variable counts when set and non-empty; nullptr otherwise.
inline const char* env_path(const char* name) {
    const char* v = platform::env_get(name);
    return (v != nullptr && v[0] != '\0') ? v : nullptr;
}

}  // namespace halvex::host_detail
