#pragma once
// The dashboard's game panel ("game"): the title's box art (or a drawn
// cartridge), whether the loaded ROM is verified, a small metadata table, the
// buttons that ask for the ROM or disc image, the error line of the last
// choice, the MSU-1 patch offer and the save rows. It keeps no state: every
// frame is drawn from the model, and a pick reaches the model through the
// request's callback, possibly frames later. Also the ROM pick requests the
// first-run setup window uses too.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher_ui/pickers/pick_request.h"

namespace halvex::launcher_ui {

// Art height limits. The art gives way to the rows under it down to the
// lower limit, which keeps it recognisable in the smallest window.
inline constexpr float kGameArtMinHeight = 120.0f;
inline constexpr float kGameArtMaxHeight = 368.0f;

void panel_game_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_game_panel(LauncherModel* model, const LauncherTheme& theme, bool fill_height);

// An open-file request for the game file; on_pick is left empty. The start
// is the current ROM when it is a file, else VANTRY_DISC_HINT when that
// names a file (folders never qualify).
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns,
                             int pattern_count, const char* description, bool in_setup);
// The same request, answered by launcher_model_set_rom (a cancel changes
// nothing), through ui_pick.
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns,
                        int pattern_count, const char* description, bool in_setup);

// The art height for the height available and the room the rest needs.
float game_art_height(float available, float reserve);
// The browse button's label (at most 47 characters): "Browse For ROM",
// "Browse For Disc 2", with " / SBI" when the title resolves subchannel
// files, cut at the limit.
void game_browse_label(LauncherModel* model, char* out, std::size_t size);

}  // namespace halvex::launcher_ui
