#pragma once
// The dashboard's controller panel ("controller"): one card per visible
// player with the controller picture, the pad-mode buttons of profiles that
// have them, the input-source combo, "Configure" and the connection mark.
// The source list is shared with the controller page.

#include <cstdint>
#include <vector>

#include "launcher/gamepad/gamepad_poll.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

inline constexpr float kPlayerCardMinWidth = 300.0f;
inline constexpr int kMaxSourceEntries = 32;

void panel_controller_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_player_panel(LauncherModel* model, const LauncherTheme& theme, int player, float width);
// The items of an open source combo.
void draw_source_selectables(LauncherModel* model, int player);

// Cards per row and card width for `count` cards in `available` pixels.
struct PlayerCardLayout {
    int columns = 1;  // cards per row (at least 1)
    float width = 0.0f;
};
PlayerCardLayout player_card_layout(float available, float gap, int count);

// One gamepad item of the source list.
struct SourceEntry {
    char guid[40] = {};
    char name[64] = {};
    std::int32_t instance_id = 0;
    bool connected = false;
};
// The gamepad items for `player`: for the "psx" profile first the remembered
// pads and the player's own, then every connected pad; entries without a
// GUID or with one already listed are dropped, at most 32.
std::vector<SourceEntry> build_source_entries(LauncherModel* model, int player, const LauncherGamepad* pads,
                                              int pad_count);
// Whether another visible player already plays with the pad of that GUID.
bool source_taken_by_other(LauncherModel* model, int player, const char* guid);

}  // namespace halvex::launcher_ui
