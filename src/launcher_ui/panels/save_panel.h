#pragma once
// The dashboard's "save" panel. Cartridge consoles get the battery-save and
// password rows under "SAVES"; memory-card consoles (the PlayStation) one
// card per slot: the card picture, an "Enabled" switch, the card's name, its
// 15 data blocks with the used ones lit, and "Browse" / "New" (a blank card
// written through the model).

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// Width of one memory card when two stand side by side.
inline constexpr float kMemcardCardWidth = 300.0f;
inline constexpr int kMemcardBlocks = 15;

// The registry's drawing function of "save".
void panel_save_draw(LauncherModel* model, const LauncherTheme* theme);
// One card (slot 0 or 1) at the cursor.
void draw_memcard_slot(LauncherModel* model, const LauncherTheme& theme, int slot);

}  // namespace halvex::launcher_ui
