#pragma once
// The Nintendo 64's pad profiles: a player's controller record (name,
// user-given flag, dead zone) in the Nintendo 64 pad store, "input.ini"
// beside the remembered input file ("input.cfg" without one). Each operation
// does nothing unless the model's profile is "n64"; players are 1..8 and need
// a controller GUID.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// A gamepad player's record: its pad name (or "Controller …" and the GUID's
// last 8 characters when that is empty or "Gamepad"), the user-given flag as
// it is, the dead zone clamped to 0..100.
void launcher_binds_save_n64_gamepad(LauncherModel* model, int player);
// Names the controller and marks the name user-given.
void launcher_binds_rename_n64_gamepad(LauncherModel* model, int player, const char* name);
// Forgets the controller; every gamepad player using it goes back to the keyboard.
void launcher_binds_delete_n64_gamepad(LauncherModel* model, int player);

#ifdef __cplusplus
}
#endif
