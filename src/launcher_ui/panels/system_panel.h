#pragma once
// The settings page's system panel ("system", for titles that need a BIOS):
// which BIOS image the game will use, a button to choose another, and a
// second row to drop the choice (or, for the PlayStation profile, to go back
// to the bundled open BIOS and to start the intro-video optimisation). The
// model judges every choice through the title's BIOS check; the panel shows
// the verdict it keeps. Also the BIOS pick request the first-run setup window
// uses.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

inline constexpr float kSystemButtonWidth = 96.0f;
inline constexpr float kSystemValueMinWidth = 50.0f;

void panel_system_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_system_controls(LauncherModel* model, const LauncherTheme& theme);

// Asks for a BIOS image ("*.bin", "*.rom"), starting at the current choice;
// the answer goes to launcher_model_request_bios_path (a cancel changes
// nothing).
void request_bios_picker(LauncherModel* model, const char* title, bool in_setup);

// Drops the BIOS choice. For the Game Boy Advance the choice is really
// emptied, as the button promises (the title's check then says a retail BIOS
// is required and PLAY stays off); elsewhere the model goes back to the
// bundled BIOS.
void system_clear_bios(LauncherModel* model);

}  // namespace halvex::launcher_ui
