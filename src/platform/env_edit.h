#pragma once
// Changes to the process environment, for the variables of the catalogue.
// Removal takes the variable out of the environment (unsetenv): a removed
// switch reads as unset everywhere, never as set to the empty text, which
// switches read "when present" would still count as on.
//
// Every change makes the catalogue forget its kept readings, so the next use
// sees the new value. Not to be called while other threads run.

#include "platform/env_catalogue.h"

namespace halvex::platform {

// Sets the variable to `value` only when it is not set at all; a variable that
// is set keeps its value, the empty one included. True when it was set here.
bool env_set_default(Env id, const char* value);

// Removes the variable from the environment; nothing happens when it is unset.
void env_remove(Env id);

}  // namespace halvex::platform
