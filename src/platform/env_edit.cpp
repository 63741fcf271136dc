#include "platform/env_edit.h"

#include <cstdlib>

#include "platform/env.h"

namespace halvex::platform {

bool env_set_default(const char* name, const char* value) {
    if (env_get(name) != nullptr) return false;
    return ::setenv(name, value, 0) == 0;
}

void env_remove(const char* name) {
    ::unsetenv(name);
}

}  // namespace halvex::platform
