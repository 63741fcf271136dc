#pragma once
// Where each player's input comes from (nobody, the keyboard, or one
// gamepad), the pad modes, dead zones, mouse and gyro options, the
// skip-launcher confirmation and the name tables of buttons, hotkeys and
// views. These write only the model. Player arguments are clamped to 0..7
// unless stated; a null model changes nothing, its queries give 0 and its
// labels "None".

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_SOURCE_NONE = 0,
    LAUNCHER_SOURCE_KEYBOARD = 1,
    LAUNCHER_SOURCE_GAMEPAD = 2,
};

// Source 2 records the gamepad (instance id, its index + 1, its name, "Gamepad"
// when null, and GUID); any other source forgets the player's gamepad. A
// source above 2 counts as 2 without a gamepad; a negative one as none.
void launcher_model_set_source(LauncherModel* model, int player, int source, int instance_id,
                               const char* name, const char* guid);
// none -> keyboard -> gamepad -> none, keeping the gamepad fields.
void launcher_model_cycle_player_src(LauncherModel* model, int player);
// Pad mode of player 1 or 2 (others clamp to 2): an id of the profile's list,
// else 1 analog or 2 digital (a keyboard player only 2). Needs pad modes and
// analog pads offered.
void launcher_model_set_pad_mode(LauncherModel* model, int player, int mode);
// The buttons a player's bindings have: 12 without a profile, else the
// profile's count, or that of the player's pad mode (players 3 and up use
// player 2's), 0..24.
int launcher_model_active_button_count(LauncherModel* model, int player);
void launcher_model_set_deadzone(LauncherModel* model, int player, int pct);      // 0..100
void launcher_model_deadzone_delta(LauncherModel* model, int player, int delta);  // kept in 0..100

// Player 1 plays with the keyboard, with the mouse when `enabled`
// (mouse_source_offered).
void launcher_model_set_mouse_source(LauncherModel* model, int enabled);
void launcher_model_set_mouse_sensitivity(LauncherModel* model, float sensitivity);  // 0.01..0.5
void launcher_model_toggle_mouse_invert_x(LauncherModel* model);
void launcher_model_toggle_mouse_invert_y(LauncherModel* model);
// The pad button a mouse button (slot 0..2) presses; a negative code unbinds.
void launcher_model_set_mouse_bind(LauncherModel* model, int slot, int code);
void launcher_model_set_gyro_sensitivity(LauncherModel* model, float sensitivity);  // 0.25..4, gyro_offered
// "None", "Keyboard", "Keyboard + Mouse", or the gamepad's name or GUID.
const char* launcher_model_player_src_label(LauncherModel* model, int player);

// The skip-launcher switch: turning it off is immediate, turning it on asks
// first ("Skip the launcher on boot?").
void launcher_model_request_skip_toggle(LauncherModel* model);
void launcher_model_skip_confirm(LauncherModel* model);
void launcher_model_skip_cancel(LauncherModel* model);

// Names of buttons 0..11, hotkeys 0..17 and views 0..7; "?" otherwise.
const char* launcher_button_name(int index);
const char* launcher_hotkey_name(int index);
const char* launcher_view_name(int index);

#ifdef __cplusplus
}
#endif
