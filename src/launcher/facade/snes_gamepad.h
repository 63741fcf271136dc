#pragma once
// The SNES game's own gamepad configuration in the configuration file
// ("config.ini" without a remembered path): the mapping lists of players 1
// and 2 under [GamepadMap] "Controls" and "ControlsP2", twelve controller
// button names joined by ", " in the game's order (Up, Down, Left, Right,
// Select, Start, A, B, X, Y, L, R), and one pad profile per controller in a
// section "Controller.<guid>" ("Controls", "Deadzone", "Name", "NameCustom").
// Nothing is kept in memory: every call reads the file again and every change
// rewrites it at once through launcher_ini_kv_write. The profile operations
// do nothing unless the model's profile is "snes"; players are 1 and 2 and
// need a controller GUID.

#include <stddef.h>

#include "launcher/gamepad/gamepad_poll.h"
#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SNES_GAMEPAD_ENTRIES = 12,
    SNES_GAMEPAD_ENTRY_CHARS = 48,
};

// Player index 1 reads "ControlsP2", any other "Controls". Entries the file
// does not give keep their defaults; an empty item leaves its entry empty.
void snes_gamepad_read_config_order(int player_index,
                                    char entries[SNES_GAMEPAD_ENTRIES][SNES_GAMEPAD_ENTRY_CHARS]);
void snes_gamepad_write_config_order(int player_index,
                                     const char entries[SNES_GAMEPAD_ENTRIES][SNES_GAMEPAD_ENTRY_CHARS]);
void snes_gamepad_reset_player(int player_index);
// Button 0..11 in the launcher's order (Up, Down, Left, Right, A, B, X, Y, L,
// R, Start, Select) of player index 0 or 1: kind 0 unbinds it, kind 1 binds
// controller button 0..14, kind 2 binds a trigger pushed (axis 4 "L2", axis
// 5 "R2", value 0 or more); anything else changes nothing.
void snes_gamepad_set_button(LauncherModel* model, int player_index, unsigned button, int kind, int code,
                             int value);
// One key of the controller's profile section: 1 when a non-empty value was
// found (copied, cut to out_size - 1), else 0 with `out` empty.
int snes_profile_get(const char* guid, const char* key, char* out, size_t out_size);
// "D-Pad Up", "L1", ... for an entry; "(unbound)" for an empty one.
void snes_gamepad_label(const char* entry, char out[32]);

int launcher_binds_snes_profile_exists(LauncherModel* model, int player);
void launcher_binds_save_snes_gamepad(LauncherModel* model, unsigned player);
void launcher_binds_rename_snes_gamepad(LauncherModel* model, int player, const char* name);
void launcher_binds_delete_snes_gamepad(LauncherModel* model, int player);
void launcher_binds_apply_snes_pad_profile(LauncherModel* model, unsigned player);
// Once per frame: gamepad players 1 and 2 without a controller take the first
// free connected one (and its profile); gamepad players with a controller get
// its profile's name, or the connected controller's name and instance id.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* model, const LauncherGamepad* pads, int count);

#ifdef __cplusplus
}

namespace halvex::launcher {

// The game's order of a mapping list and its defaults (SNES A on the
// controller's B, B on A, X on Y, Y on X).
inline constexpr const char* kSnesGamepadDefaultControls[SNES_GAMEPAD_ENTRIES] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb",
};
// The list position of each button in the launcher's order.
inline constexpr int kSnesUiToGamepadConfig[SNES_GAMEPAD_ENTRIES] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

// The labels of a player's twelve pad rows (player index 0 or 1) from the list.
void refresh_snes_pad_labels(LauncherModel& model, int player_index);

}  // namespace halvex::launcher
#endif
