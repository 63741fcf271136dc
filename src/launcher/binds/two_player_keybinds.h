#pragma once
// The generic two-player keyboard store: sixteen named buttons per player as
// SDL scancodes (0 = unbound), kept in "keybinds.ini" under [player1] and
// [player2]. The game reads player 1's ten Game Boy Advance buttons from the
// same file, so the written syntax is the contract between the two. One store
// per process; a player argument of 2 selects player 2, any other player 1.

#include <stdint.h>

extern "C" {

// Path: "keybinds.ini" in the folder of `path_hint` (up to its last "/" or
// "\\"), or in the working folder for a null hint, a hint without a separator
// or a folder too long for the 511-character path. Loads the file over the
// current records ("[Keybinds] Loaded %s" on stdout), or creates it from them
// when it is missing ("[Keybinds] Wrote %s"). An existing file that cannot be
// read is neither loaded nor replaced.
void sornet_keybinds_init(const char* path_hint);
// The two player records of 16 codes each, player 1 first.
int32_t* sornet_keybinds_get(void);
unsigned sornet_keybinds_button_count(void);
// "a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left",
// "right", "l2", "r2", "l3", "r3"; "?" for an index of 16 or more.
const char* sornet_keybinds_button_name(unsigned index);
int32_t sornet_keybinds_get_button(int player, unsigned row);
// Changes memory only; a row of 16 or more is ignored.
void sornet_keybinds_set_button(int player, unsigned row, int32_t scancode);
void sornet_keybinds_reset_player(int player);
// Writes the whole file; 1 when written, 0 when it could not be (the records
// keep their values either way).
int sornet_keybinds_save(void);
// The player's held buttons as the SNES report order: bit 0 r, 1 l, 2 x, 3 a,
// 4 right, 5 left, 6 down, 7 up, 8 start, 9 select, 10 y, 11 b, from a
// keyboard state indexed by scancode. 0 for a null state.
unsigned sornet_keybinds_read_player(const unsigned char* key_state, int player);

}  // extern "C"

namespace halvex::launcher::binds {
// Back to program start: defaults in both records, the path "keybinds.ini".
void reset_two_player_keybinds();
}  // namespace halvex::launcher::binds
