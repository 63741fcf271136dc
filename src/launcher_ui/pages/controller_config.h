#pragma once
// Page 2, the controller configuration view of one player (the model's
// config_player): the input source (the dashboard's source list) with the
// console's pad-profile buttons, the stick dead zone, the controller pak,
// mouse, motion and 3D-camera sections, the binding grid with its automatic
// mapping (or the PlayStation grids), the light gun, and the assist
// shortcuts. The console sections decide themselves whether they apply.
// The view never writes a binding: a click starts a capture in the model and
// the frame loop's event handling stores the next key or pad input through
// the binding stores.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher_ui/frame/ui_state.h"

namespace halvex::launcher_ui {

void draw_controller_config_view(LauncherModel* model, const LauncherTheme& theme);
// The registry's drawing function of "controller_config".
void panel_controller_config_draw(LauncherModel* model, const LauncherTheme* theme);

// The grid's shape for a player with `count` buttons: the profile's button
// order when its grid matches the count, else `auto_columns` columns over
// the buttons in order. cell_button(k) is the button cell k shows.
struct BindGrid {
    int columns = 1;
    const int32_t* order = nullptr;  // the profile's order, or null
    int rows = 0;
    int cells = 0;
    int cell_button(int k) const;
};
BindGrid bind_grid(const LauncherModel* model, int count, float available_width, float cell_width);

}  // namespace halvex::launcher_ui
