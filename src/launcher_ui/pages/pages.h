#pragma once
// The two pages composed from the panel registry: the dashboard (view 0) and
// the settings page (view 1).

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// Below this window width the dashboard stacks its panels in one column.
inline constexpr int kDashboardWideWidth = 820;
inline constexpr float kDashboardLeftWidth = 400.0f;

void draw_dashboard(LauncherModel* model, const LauncherTheme& theme, int ui_width);
void draw_settings(LauncherModel* model, const LauncherTheme& theme);

// Whether the settings page's video (audio) panel holds more than the basic
// rows: any optional control the title offers makes it tall.
bool video_panel_tall(LauncherModel* model);
bool audio_panel_tall(const LauncherModel* model);

}  // namespace halvex::launcher_ui
