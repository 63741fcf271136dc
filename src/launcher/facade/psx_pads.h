#pragma once
// The PlayStation's gamepad players: which connected (or remembered)
// controller each gamepad player uses, its name and instance id, and the pad
// profiles (name, user-given flag, dead zone, mapping) of the PlayStation pad
// store in "input.ini" beside the remembered binding file ("keybinds.ini"
// without one). Every model operation does nothing unless the model's profile
// is "psx". A controller without a usable name ("" or "Gamepad") is called
// "Controller …" and the last 8 characters of its GUID.

#include "launcher/gamepad/gamepad_poll.h"
#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Every frame after polling: each visible gamepad player without a controller
// takes the first free connected one (the first connected one when none is
// free), or with none connected the first free remembered one; then names and
// instance ids follow the controllers, user-given names first.
void launcher_binds_sync_psx_pad_sources(LauncherModel* model, const LauncherGamepad* pads, int count);
// Gamepad players whose pad name is empty or "Gamepad" get the stored name,
// else the fallback name.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* model);
// Player index 0..7 (clamped): stored name and dead zone of its controller.
void launcher_binds_apply_psx_pad_profile(LauncherModel* model, int player_index);
// Players 1..8.
void launcher_binds_save_psx_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel* model, int player, const char* name);
// Forgets the controller; every gamepad player using it goes back to the keyboard.
void launcher_binds_delete_psx_gamepad(LauncherModel* model, int player);
// Rewrites the PlayStation keyboard bindings of all players.
void launcher_binds_save_psx_keyboard(LauncherModel* model, int player);
// Before the launcher hands over: every gamepad player (visible or not) gets a
// controller when one is connected, and its record (name, dead zone) is saved
// for the game to find.
void launcher_binds_prepare_psx_launch(LauncherModel* model, const LauncherGamepad* pads, int count);

// The remembered controllers of "input.ini" (no model, no profile check).
int launcher_binds_psx_known_count(void);
int launcher_binds_psx_known_at(int index, char* guid_out, int guid_size, char* name_out, int name_size);
int launcher_binds_psx_name_is_custom(const char* guid);

#ifdef __cplusplus
}
#endif
