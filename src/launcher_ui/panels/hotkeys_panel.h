#pragma once
// The settings panel "hotkeys": the game's host hotkeys the title offers,
// each with a button showing its key chord; a click opens the hotkey
// capture, which the frame loop's event handling finishes.

#include <cstdint>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// Bit i set: hotkey i is shown. The profile's mask (0x7FF without a
// profile), the three solar hotkeys for a title with a solar sensor, and
// "Open launcher" when the title offers it.
std::uint32_t hotkey_mask(const LauncherModel* model);
// Table columns for a panel `width` wide: one per 280 pixels, 1 to 3.
int hotkey_columns(float width);

void panel_hotkeys_draw(LauncherModel* model, const LauncherTheme* theme);

}  // namespace halvex::launcher_ui
