#pragma once
// Two small registry panels: "input" (the PlayStation multitap, analog pads
// on the multitap, the virtual stylus) on the settings page and "identity"
// (the player name other players see online) on the dashboard.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

void panel_input_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_identity_draw(LauncherModel* model, const LauncherTheme* theme);

}  // namespace halvex::launcher_ui
