#pragma once
// The controller page's sections that only some consoles and titles have:
// the pad-profile buttons and rename dialogs of the "snes", "n64" and "psx"
// profiles, the controller pak, the mouse, the motion sensor meter, the 3D
// camera keys of an enabled mod, the PlayStation gamepad and two-slot
// keyboard grids, and the light gun. The controller view calls each at its
// place for the player in the model's config_player; every section decides
// itself whether it applies and draws nothing otherwise. Bindings are never
// written here: a click starts a capture in the model (right-click clears a
// PlayStation key slot through the bindings facade).

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// The PlayStation grids' order: three columns of eight button indices,
// column-major; row r shows entry r of each column.
inline constexpr int kPsxGridRows = 8;
inline constexpr int kPsxGridColumns = 3;
extern const int kPsxGamepadBindOrder[kPsxGridColumns * kPsxGridRows];

// In the source card after the source combo: "Save Profile", "Rename..." and
// "Delete ..." of the snes, n64 and psx profiles, and their rename dialogs.
void draw_pad_profile_buttons(LauncherModel* model, const LauncherTheme& theme);
// Child "cfg_pak", for a player with a pak port.
void draw_controller_pak_section(LauncherModel* model, const LauncherTheme& theme);
// Child "cfg_mouse", when the title offers the mouse and the player plays on
// the keyboard.
void draw_mouse_section(LauncherModel* model, const LauncherTheme& theme);
// Child "cfg_motion", player 1 of a title that reads motion sensors.
void draw_motion_section(LauncherModel* model, const LauncherTheme& theme);
// Child "cfg_camera", player 1 without motion sensors, when an enabled mod
// feature asks for the camera keys.
void draw_camera_section(LauncherModel* model, const LauncherTheme& theme);
// Inside "cfg_binds", in place of the generic grid: the psx gamepad grid
// (a gamepad player) or keyboard grid. False, drawing nothing, for other
// profiles.
bool draw_psx_binding_grids(LauncherModel* model, const LauncherTheme& theme);
// Child "cfg_zapper", when the title offers the light gun.
void draw_zapper_section(LauncherModel* model, const LauncherTheme& theme);

// The gyro meter's output for a sensor rate (rad/s) and sensitivity:
// -128 x rate x sensitivity, within -1536..1536.
float gyro_meter_output(float rate, float sensitivity);

}  // namespace halvex::launcher_ui
