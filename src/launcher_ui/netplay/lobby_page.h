#pragma once
// The lobby page (view 7): the seats with their players, a spectator
// table, notes on seat swaps and match compatibility, the lobby chat, and
// the "Lobby Settings" and "Swap seats?" dialogs; the lobby state is copied
// from the netplay table once per frame (np_lobby_snapshot), which the
// lobby footer uses too. User-interface thread only.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

inline constexpr int kLobbyMaxSeats = 8;
inline constexpr int kLobbyMaxSpectators = 4;

struct LobbySnapshot {
    VantryLauncherCNetplayMember players[kLobbyMaxSeats];  // by seat
    bool occupied[kLobbyMaxSeats];
    VantryLauncherCNetplayMember spectators[kLobbyMaxSpectators];  // by seat - first spectator seat
    bool spectator_occupied[kLobbyMaxSpectators];
    int seat_count;       // 2..8
    int spectator_count;  // 0..4
    int first_spectator;  // seat number of the first spectator seat
    int seated;           // occupied seats among the first seat_count
    int not_ready;        // occupied seats whose player is neither ready nor host
    char not_ready_names[160];
    bool host;    // the user hosts this lobby
    bool linked;  // a two-console link lobby
};

// One seat table handed to the row function.
struct LobbySeatView {
    const VantryLauncherCNetplayMember* records;
    const bool* occupied;
    int rows;
    int first_seat;
    bool spectator;
    const char* prefix;  // "P" or "S"
};

// The host's match settings were read from the table once; the footer and
// the page switch clear it.
extern bool g_lobby_settings_synced;

void np_lobby_snapshot(LauncherModel* model, const VantryLauncherCNetplayCallbacks* cb, LobbySnapshot* out);
// Whether the user sits in a lobby: the table's answer, or without that
// query the direct (LAN) lobby the user joined.
bool np_in_lobby(const LauncherModel* model, const VantryLauncherCNetplayCallbacks* cb);
// The user's own seat in the lobby (0-based; the record the table marks as
// the user's, by its seat or else its place in the list), or -1 outside a
// lobby or when the table lists no such record. The dashboard's player card
// names it.
int np_local_seat(const LauncherModel* model);
void draw_lobby(LauncherModel* model, const LauncherTheme& theme);
// The lobby page's "Lobby Settings" and "Swap seats?" dialogs, drawn with
// the root page's dialogs every frame so they close when the page is left.
void draw_lobby_dialogs(LauncherModel* model, const LauncherTheme& theme);

// The automatic input delay for the highest peer ping (milliseconds): with
// rollback by a step table, else one frame per 33 ms plus 3 (at most 20).
int np_auto_delay_frames(int ping_ms, bool rollback);
// The automatic prediction window for a delay: 4 more, 2..16.
int np_auto_window_frames(int delay_frames);
// The host's PLAY in the lobby: match options handed over, delay and window
// chosen, the lobby started (and the game launched when it is ready).
void np_lobby_start(LauncherModel* model);

// Decline incoming seat-swap requests until this ImGui time (test seam).
void np_set_swap_decline_until(double t);

}  // namespace halvex::launcher_ui
