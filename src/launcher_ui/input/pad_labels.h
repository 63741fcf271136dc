#pragma once
// Short texts of game-controller buttons, as the launcher's pages show them.

#include <cstddef>

namespace halvex::launcher_ui {

// SDL's name of a game-controller button, with the PlayStation-style names
// the pages use: "back" is "select", the stick clicks "l3"/"r3", the
// shoulders "l1"/"r1"; "button" when SDL has no name for it.
const char* settings_pad_button_label(int button);

// The text of a pad code into `out` (at most `size` bytes): 1..99 a button
// (code - 1), 100..999 an axis (code / 2 - 50) with "+" for an odd code and
// "-" for an even one, 1000 and up a chord of the buttons of the set bits of
// (code - 1000) joined by " + "; "(unbound)" for 0 or less or an empty chord.
void settings_pad_label(int code, char* out, std::size_t size);

}  // namespace halvex::launcher_ui
