#pragma once
// The bindings facade: the plain functions through which the launcher's
// pages read and change bindings whatever the console, dispatching to the
// console's binding store by the profile's id ("psx", "n64", "nes",
// "genesis", "gb" and "gbc" have stores of their own; every other id, and a
// model without a profile, uses the generic two-player keyboard store) and
// mirroring the result into the model's label rows. The facade remembers the
// configuration and binding file paths its loader was given; every later
// call uses them, an empty path meaning the console's default file in the
// working folder.
//
// Players are 1..8 here (0..7 in the model's fields); codes are SDL
// scancodes, 0 unbound, 513..517 mouse buttons 1..5. Out-of-range players,
// buttons, inputs, slots and actions are ignored. The model must not be null.
// User-interface thread only.

#include <stdint.h>

#include "launcher/facade/hotkeys.h"
#include "launcher/facade/n64_pads.h"
#include "launcher/facade/psx_pads.h"
#include "launcher/facade/snes_gamepad.h"
#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LAUNCHER_BINDS_PATH_CHARS = 1024 };

// The remembered paths (empty: the console's defaults).
extern char g_launcher_config_path[LAUNCHER_BINDS_PATH_CHARS];
extern char g_launcher_keybinds_path[LAUNCHER_BINDS_PATH_CHARS];

// Remembers both paths (either may be null), opens the console's stores and
// fills every label row: players 1..8, the NES camera keys and the hotkeys.
// The generic store opens "keybinds.ini" in the binding file's folder, where
// the game reads it (the working folder without a binding path).
void launcher_binds_load(LauncherModel* model, const char* config_path, const char* keybinds_path);
// The label rows of players 1..8 again from the stores.
void launcher_binds_refresh(LauncherModel* model);
// One player's label rows from the stores.
void reload_player_display(LauncherModel* model, int player);

// A keyboard binding in the first slot (every console).
void launcher_binds_set_button(LauncherModel* model, int player, int button, int32_t code);
// A keyboard binding in slot 0 or 1 ("psx", "gb" and "gbc").
void launcher_binds_set_button_slot(LauncherModel* model, int player, int button, int slot, int32_t code);
// One field of the Nintendo 64 input config: input 0..17, slot, kind, code.
// A key (kind 1) goes to the keyboard device, anything else to the gamepad
// device when the player plays on a gamepad.
void launcher_binds_set_field(LauncherModel* model, int player, int input, int slot, int kind, int code);
// A gamepad binding: kind 0 clears, 1 is controller button `code`, 2 is axis
// `code` in the direction of the sign of `value`.
void launcher_binds_set_pad_button(LauncherModel* model, int player, int button, int kind, int code,
                                   int value);
// The player's bindings back to the console's defaults.
void launcher_binds_reset_player(LauncherModel* model, int player);

// NES camera keys, actions 0..11 ("nes" only).
void launcher_binds_set_camera(LauncherModel* model, int action, int32_t code);
void launcher_binds_reset_camera(LauncherModel* model);
void launcher_binds_refresh_camera(LauncherModel* model);

// Stores the NES light-gun options (mouse aim, crosshair) in the remembered
// binding file, or "keybinds.ini" without one. No model, no profile check.
void launcher_binds_set_zapper(int mouse, int crosshair);

#ifdef __cplusplus
}
#endif
