#pragma once
// The NES binding store: keyboard keys of eight buttons for up to four
// players, the two Zapper (light gun) switches and twelve keys of an optional
// camera, in "keybinds.ini", which the NES runner reads too. Changes go into
// the file one "key = value" line at a time, so every other line, the
// runner's [gamepadN] sections among them, stays as it is.
//
// Players 0..3 ([player1]..[player4]), buttons 0..7 (up, down, left, right,
// a, b, start, select), camera actions 0..11 (look_up, look_down, look_left,
// look_right, roll_left, roll_right, zoom_in, zoom_out, sprite_smaller,
// sprite_larger, reset, toggle). An operation that finds the store not loaded
// loads it first from `path` (null: "keybinds.ini").

extern "C" {

// Defaults, then the file; a file without some camera keys gains them. A
// missing file is created with players 1 and 2, the Zapper, the camera and
// the runner's two gamepad sections.
void snt_nes_binds_init(const char* path);
int snt_nes_binds_get(const char* path, unsigned player, unsigned button);
void snt_nes_binds_set(const char* path, unsigned player, unsigned button, int scancode);
// Players 0 and 1 get their defaults, 2 and 3 become unbound; all eight keys
// are written.
void snt_nes_binds_reset(const char* path, unsigned player);
void snt_nes_zapper_get(const char* path, int* mouse_out, int* crosshair_out);
// Does not load the store first.
void snt_nes_zapper_set(const char* path, int mouse, int crosshair);
int snt_nes_camera_bind_get(const char* path, unsigned action);
void snt_nes_camera_bind_set(const char* path, unsigned action, int scancode);
void snt_nes_camera_bind_reset(const char* path);

}  // extern "C"

namespace halvex::launcher::binds {
// Forgets the loaded bindings, as at program start.
void reset_nes_binds();
}  // namespace halvex::launcher::binds
