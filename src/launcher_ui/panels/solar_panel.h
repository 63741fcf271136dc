#pragma once
// The settings panel "solar" of titles whose cartridge has a solar sensor:
// live sunlight for a postal code and country, or a fixed light level. The
// values are stored through the model's solar setters.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

void panel_solar_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_solar_controls(LauncherModel* model, const LauncherTheme& theme);

}  // namespace halvex::launcher_ui
