#pragma once
// Changes to the process environment. Removal takes the variable out of the
// environment (unsetenv), so a removed switch reads as unset everywhere, not as
// set to the empty text.

namespace halvex::platform {

// Sets `name` to `value` only when it is not set at all; a variable that is
// set keeps its value, the empty one included. True when it was set here.
bool env_set_default(const char* name, const char* value);

// Removes `name` from the environment; nothing happens when it is unset.
void env_remove(const char* name);

}  // namespace halvex::platform
