#pragma once
// Short texts of game-controller buttons, as the launcher's pages show them.

#include <cstddef>

namespace halvex::launcher_ui {

// SDL's name of a game-controller button, with the PlayStation-style names
// the pages use: "back" is "select", the stick clicks "l3"/"r3", the
// shoulders "l1"/"r1"; "button" when SDL has no name for it.
const char* settings_pad_button_label(int button);

// The text of a pad code, copied into `out` (at most size - 1 bytes):
// 1..99 a button (code - 1); 100..999 SDL's name of axis code / 2 - 50 and
// "+" for an odd code, "-" for an even one; 1000 and up a chord, the labels of
// the set bits of code - 1000 joined by " + " (at most 95 characters);
// "(unbound)" for 0 or less and for a chord without buttons.
void settings_pad_label(int code, char* out, std::size_t size);

}  // namespace halvex::launcher_ui
