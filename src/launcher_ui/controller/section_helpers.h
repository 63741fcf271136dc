#pragma once
// Drawing conventions the controller page's sections share: a label (dim
// text aligned with framed controls, followed on the line after the theme's
// pad), a heading (text in the link colour), warning text, a highlighted
// button, the player shown and the name of a profile button.

#include <imgui.h>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui::sections {

void label(const LauncherTheme& theme, const char* text);
void heading(const LauncherTheme& theme, const char* text);
void warning_text(const LauncherTheme& theme, const char* text);
// A button drawn in `fill` (its hovered and active states too).
bool filled_button(const char* id, const ImVec2& size, const LauncherRgba& fill);

// 0-based player the page shows.
int shown_player(const LauncherModel& model);
// The player plays on a gamepad with a known controller GUID.
bool pad_with_guid(const LauncherModel& model, int player);
// The name of the profile's button with that index; "?" without one.
const char* profile_button_name(const LauncherModel& model, int index);
bool profile_is(const LauncherModel& model, const char* id);

}  // namespace halvex::launcher_ui::sections
