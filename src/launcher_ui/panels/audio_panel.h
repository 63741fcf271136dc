#pragma once
// The settings panel "audio": sample rate, volume and, where the title
// offers them, the output device, the high-quality sound processor, MSU-1
// music and the language. Values come from the live settings and change only
// through the model's operations.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

void panel_audio_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_audio_controls(LauncherModel* model, const LauncherTheme& theme);

}  // namespace halvex::launcher_ui
