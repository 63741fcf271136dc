#pragma once
// What the user can do to and with other players: a row of the lobby's
// seat tables with drag and drop between seats, the kick button and the
// PlayStation memory-card toggle; the right-click player menu (ignore,
// block, report, the moderation list); the "Player Name" and "Report
// Message" dialogs; and the upload of the blocked players to the netplay
// service. User-interface thread only.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher_ui/netplay/lobby_page.h"

namespace halvex::launcher_ui {

// The drag-and-drop payload type: a signed 32-bit seat number.
inline constexpr const char* kSeatPayload = "NETPLAY_MEMBER_SLOT";

struct ReportReason {
    const char* code;   // sent to the service
    const char* label;  // shown
};
inline constexpr ReportReason kReasons[7] = {
    {"harassment", "Harassment"},
    {"hate_speech", "Hate speech"},
    {"threats", "Threats"},
    {"sexual_content", "Sexual content"},
    {"spam", "Spam"},
    {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

void draw_lobby_seat_row(LauncherModel* model, const LauncherTheme& theme,
                         const VantryLauncherCNetplayCallbacks* cb, const LobbySeatView& view, int row,
                         const LobbySeatView* views, int view_count, bool is_host, float line_height);

// What dropping the row of seat `dragged_seat` on row `row` of `target`
// does: the table's move, seat or swap request, or a notice in the status
// line.
void np_seat_drop(LauncherModel* model, const VantryLauncherCNetplayCallbacks* cb,
                  const LobbySeatView& target, int row, const LobbySeatView* views, int view_count,
                  bool is_host, int dragged_seat);

// The right-click menu of the item drawn just before (online lobby server
// only); message_id may be null (no report entry).
void np_player_menu(LauncherModel* model, const LauncherTheme& theme, const char* account_id,
                    const char* name, const char* message_id);

// Sets the moderation level of a player from the network: the id and the
// name are cleaned of control characters first (the same cleaning every
// lookup of an id uses), so no CR or LF reaches "moderation.ini".
void np_moderate(const char* account_id, const char* name, int level);

void draw_netplay_player_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_netplay_report_modal(LauncherModel* model, const LauncherTheme& theme);
// "Save" of the name dialog: false when the name was refused.
bool np_save_player_name(LauncherModel* model);
// Sends the report of the dialog: true when sent.
bool np_send_report(LauncherModel* model);

// Sends the blocked ids once after each connection and again whenever they
// change; called every frame by the lobby list page.
void np_push_blocks(LauncherModel* model);
// Forgets the upload state (test seam).
void np_reset_push_blocks();

}  // namespace halvex::launcher_ui
