#pragma once
// What the netplay pages share: the effective player name, the name dialog
// request, the local address list, connecting and listing, the table's
// error codes as messages, joining a lobby, starting a match, the network
// settings file, and a read-only copyable text field. Everything talks to
// the title's netplay table (the model's netplay_callbacks, used only when
// netplay_offered is set) and skips what the table leaves out; outcomes go
// to the model's netplay_status. User-interface thread only.

#include <cstddef>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// The network settings file, relative to the working folder.
inline constexpr const char* kNetworkSettingsDir = "saves/netplay";
inline constexpr const char* kNetworkSettingsFile = "saves/netplay/network settings";

// The table when netplay is on and a table is there, else null.
const VantryLauncherCNetplayCallbacks* np_table(const LauncherModel* model);

// The signed-in account's name when the table has one, else the typed name.
const char* np_effective_name(LauncherModel* model);
// Asks for the "Player Name" dialog with the effective name in its field.
void np_open_name_modal(LauncherModel* model);
// Rebuilds the local address list and picks the advertised address.
void np_refresh_host_ip(LauncherModel* model);
// Connects to the lobby server (unless connected or connecting) and asks
// for the lobby list.
void np_connect_and_list(LauncherModel* model);
// Turns the table's last error code into a message, then clears it.
void np_ingest_last_error(LauncherModel* model, const VantryLauncherCNetplayCallbacks* table);
// Joins the selected lobby (a locked one asks for its password first).
void np_join_selected(LauncherModel* model);
// Starts the match the table reports as ready: the launch record goes to
// the settings and the launcher ends with action 1.
void np_try_launch(LauncherModel* model);

// Joining with a password ("Join Lobby" dialog) and by address ("Join
// Direct" dialog): true when joined (the dialog then closes).
bool np_join_with_password(LauncherModel* model);
bool np_join_direct(LauncherModel* model);
// The seat count after a join: the lobby's limit when above 1, else the
// title's player count within 2..8.
int np_seats_after_join(const LauncherModel* model, int lobby_max_players);

// A port text of decimal digits only with a value 1..65535.
bool np_port_text_valid(const char* text);

// Writes the network settings file ("saves/netplay/network settings"); the
// folders are made first. False (and a log line) when it cannot be written.
bool np_save_network_settings(const LauncherModel* model);
// Reads it into the model; false when the file is absent.
bool np_load_network_settings(LauncherModel* model);
// True only the first time it is asked in the process: the lobby list page
// reads the file then. np_reset_network_settings_loaded forgets it (tests).
bool np_network_settings_first_load();
void np_reset_network_settings_loaded();

// A read-only text field whose text can be selected and copied.
void np_copyable_readonly_input(const char* label, char* text, std::size_t size, const LauncherTheme& theme);

// Copies network text with CR, LF and every other control character
// removed (a tab becomes a space), cut to size - 1 bytes.
void np_clean_text(const char* in, char* out, std::size_t size);

// The "Your display" choice shared by the netplay pages (when the title
// offers more than one).
void np_view_combo(LauncherModel* model);

}  // namespace halvex::launcher_ui
