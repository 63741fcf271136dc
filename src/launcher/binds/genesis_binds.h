#pragma once
// The Genesis binding store: for four players, one keyboard key and one
// gamepad binding for each of the twelve buttons of a six-button pad, in the
// sections [input.p1]..[input.p4] of "settings.ini", a settings file that may
// hold other sections too. A change rewrites only the lines of the player's
// own section and keeps every other line.
//
// Players 0..3, buttons 0..11 (Up, Down, Left, Right, A, B, C, Start, X, Y, Z,
// Mode). Pad kinds: 0 none, 1 SDL game-controller button, 2 axis (direction
// -1 or +1). An operation that finds the store not loaded loads it first from
// `path` (null: "settings.ini"); a missing file is created by the first change.

extern "C" {

void snt_genesis_binds_init(const char* path);
int snt_genesis_binds_get_key(const char* path, unsigned player, unsigned button);
// All three outputs read 0 out of range; each may be null.
void snt_genesis_binds_get_pad(const char* path, unsigned player, unsigned button, int* kind_out,
                               int* index_out, int* direction_out);
void snt_genesis_binds_set_key(const char* path, unsigned player, unsigned button, int scancode);
void snt_genesis_binds_set_pad(const char* path, unsigned player, unsigned button, int kind, int index,
                               int direction);
void snt_genesis_binds_reset(const char* path, unsigned player);

}  // extern "C"

namespace halvex::launcher::binds {
// Forgets the loaded bindings, as at program start.
void reset_genesis_binds();
}  // namespace halvex::launcher::binds
