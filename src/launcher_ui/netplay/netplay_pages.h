#pragma once
// The netplay pages and what the root page and the footer call of them:
// the lobby list (view 3), the mode page (view 8), the sign-in wait
// (view 9), the lobby page (lobby_page.h), the netplay dialogs and the two
// netplay footers. User-interface thread only.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// View 3: the lobbies, the players online and the server chat.
void draw_netplay(LauncherModel* model, const LauncherTheme& theme);

// View 8: LAN / Direct IP or online play.
void draw_netplay_mode_page(LauncherModel* model, const LauncherTheme& theme);
// One clickable card; true in the frame it is clicked.
bool np_mode_card(const LauncherTheme& theme, const char* id, const char* title, const char* body,
                  float width, bool accent_title);
// Card width for an available width: 420 above 900, else half less 15.
float np_mode_card_width(float avail);
// View 9: the wait for a Discord sign-in.
void draw_signin_wait(LauncherModel* model, const LauncherTheme& theme);

// The "Host Lobby" dialog and its Create step.
void draw_netplay_host_modal(LauncherModel* model, const LauncherTheme& theme);
// True when "Create Lobby" may be pressed.
bool np_host_create_enabled(LauncherModel* model);
// Creates the lobby; true when created (the dialog then closes).
bool np_host_create(LauncherModel* model);
// The host dialog's error line.
const char* np_host_create_status();

void draw_netplay_automatch_modal(LauncherModel* model, const LauncherTheme& theme);
void np_automatch_queue(LauncherModel* model, const char* queue_id);

// "Network Settings", "Join Lobby", "Join Direct", "Ignored & Blocked", the
// "Player Name", "Host Lobby", automatch and "Report Message" dialogs, in
// the root page's order.
void draw_netplay_modals(LauncherModel* model, const LauncherTheme& theme);

// Keeps the page in step with the table's lobby: into the lobby page when
// the user sits in a lobby, back to the lobby list when not.
void np_follow_lobby(LauncherModel* model);

// The header's player-name button on the netplay pages (views 3 and 8),
// ending at x = right.
void draw_netplay_name_button(LauncherModel* model, float right, float row_y);

// The footers of the lobby page and of the lobby list, on the control row
// at (x, y) with its right edge at `right`.
void draw_lobby_footer(LauncherModel* model, const LauncherTheme& theme, float x, float y, float right);
void draw_lobby_list_footer(LauncherModel* model, const LauncherTheme& theme, float x, float y, float right);

}  // namespace halvex::launcher_ui
