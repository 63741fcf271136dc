#pragma once
// The bar under the page body: PLAY (RESUME when closing the launcher
// resumes a game), which decides whether the game can start, runs the last
// preparations and ends the launcher with action 1, and the page's control
// on the left (skip-launcher checkbox, "Restore Defaults", QUIT GAME or
// NETPLAY).

#include <cstddef>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

inline constexpr float kFooterRuleHeight = 1.5f;
inline constexpr float kFooterRowOffset = 22.25f;  // from the rule's bottom to the control row
inline constexpr float kFooterRowHeight = 46.0f;
inline constexpr float kPlayWidth = 210.0f;
inline constexpr float kCompanionWidth = 170.0f;
inline constexpr float kCompanionGap = 12.0f;

void draw_footer(LauncherModel* model, const LauncherTheme& theme);

// Why PLAY is disabled, for its tooltip (the medium noun, or "ROM", in
// place of %s); written into out.
void play_blocked_reason(const LauncherModel* model, char* out, std::size_t size);

// What pressing PLAY does: the BIOS prompt when the BIOS blocks play, else
// the ROM-patch step, the mods' apply call and action 1. Returns the action
// afterwards.
int press_play(LauncherModel* model);

}  // namespace halvex::launcher_ui
