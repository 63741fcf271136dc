#include "platform/env_edit.h"

#include <cstdlib>

namespace halvex::platform {

bool env_set_default(Env id, const char* value) {
    env_reset();  // a kept reading may be older than the environment
    if (env_set(id)) return false;
    const bool done = ::setenv(env_switch(id).name, value, 0) == 0;
    env_reset();
    return done;
}

void env_remove(Env id) {
    ::unsetenv(env_switch(id).name);
    env_reset();
}

}  // namespace halvex::platform
