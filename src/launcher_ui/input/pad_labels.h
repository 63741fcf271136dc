#pragma once
// Short texts of game-controller buttons, as the launcher's pages show them.

namespace halvex::launcher_ui {

// SDL's name of a game-controller button, with the PlayStation-style names
// the pages use: "back" is "select", the stick clicks "l3"/"r3", the
// shoulders "l1"/"r1"; "button" when SDL has no name for it.
const char* settings_pad_button_label(int button);

}  // namespace halvex::launcher_ui
