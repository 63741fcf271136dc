/*
 * Draws the netplay page: the lobby list, the players online beside it when there is width enough,
 * and the server chat below while connected. Each frame loads the network settings if that is
 * still due, connects if the model is not online, pumps the callback table, settles the status
 * line and only then lays out the panels. The callback table supplies the data by index, and each
 * record is copied, terminated and drawn in the same pass. Selection and status text live in the
 * model, which is also how a join learns which lobby is meant. Optional callbacks are tested for
 * null, and a missing one hides its part or counts as empty.
 */
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher/moderation/moderation.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/netplay/chat_panel.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "launcher_ui/netplay/netplay_pages.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Shared by the selectable, the text centring and the Join button's offset, so these have to
// change together.
constexpr float kRowHeight = 32.0f;

void dim(const LauncherTheme& th, const char* s) {
    text_coloured(th.text_dim, s);
}

// Moves the cursor down by half the spare height: a 16-pixel line in a 32-pixel row starts 8
// pixels lower. Call it once per cell, right after choosing the column.
void centred_row_text(float line) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kRowHeight - line) * 0.5f);
}

// Draws one row per lobby the table hands out. Both ways of joining, the double click and the
// button, store the index in the model first, because np_join_selected receives nothing but the
// model.
void lobby_rows(LauncherModel* m, const LauncherTheme& th, const VantryLauncherCNetplayCallbacks* t) {
    constexpr ImGuiTableFlags kFlags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14.0f, 3.0f));
    // EndTable may only follow a BeginTable that returned true, while the style variable must be
    // popped either way.
    if (!ImGui::BeginTable("netplay_lobby_table", 5, kFlags)) {
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableSetupColumn(i18n("Lobby"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(i18n("Players"), ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn(i18n("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82.0f);
    ImGui::TableSetupColumn(i18n("Latency"), ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn(i18n("Join"), ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableHeadersRow();
    const float line = ImGui::GetTextLineHeight();
    const int count = t->lobby_count != nullptr ? t->lobby_count(t->user) : 0;
    // A missing lobby_count gives 0 and so ends up here as well.
    if (count < 1) {
        ImGui::TableNextRow(0, kRowHeight);
        ImGui::TableSetColumnIndex(0);
        centred_row_text(line);
        text("No lobbies yet - host one.");
    }
    // The loop index, not the drawn position, is the selection and the ImGui id; an entry that
    // lobby_get refuses leaves no row but keeps its number.
    for (int i = 0; i < count && t->lobby_get != nullptr; ++i) {
        VantryLauncherCNetplayLobby lobby{};
        if (!t->lobby_get(t->user, i, &lobby)) continue;
        // The strings were filled through a callback, so their last byte is forced to zero before
        // they are used as C strings.
        lobby.endpoint[sizeof lobby.endpoint - 1] = '\0';
        lobby.name[sizeof lobby.name - 1] = '\0';
        lobby.country[sizeof lobby.country - 1] = '\0';
        ImGui::PushID(i);
        ImGui::TableNextRow(0, kRowHeight);
        ImGui::TableSetColumnIndex(0);
        // The selectable covers the whole row and moves the cursor on. The position is kept so
        // that the flag, the name and later the button can be drawn over it.
        const ImVec2 start = ImGui::GetCursorPos();
        // Overlap has to be allowed, or the row would take the clicks meant for the Join button.
        // The double-click flag makes the second click report as well, which the test inside
        // needs.
        if (ImGui::Selectable("##lobby_row", i == m->lobby_selected,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                                  ImGuiSelectableFlags_AllowItemOverlap,
                              ImVec2(0.0f, kRowHeight))) {
            m->lobby_selected = i;
            // Cleared before joining, so that a message set by the join itself survives.
            m->netplay_status[0] = '\0';
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) np_join_selected(m);
        }
        ImGui::SetCursorPos(ImVec2(start.x, start.y + (kRowHeight - line) * 0.5f));
        // Ends with SameLine when it draws something, so the name follows the flag; with no valid
        // code the name simply starts the cell.
        np_draw_country_flag(th, lobby.country);
        const char* tag = lobby.lobby_type == 1 ? (lobby.locked ? "  [PSX-Link] [locked]" : "  [PSX-Link]")
                                                : (lobby.locked ? "  [locked]" : "");
        char label[96];
        // Long names are cut to the label's 95 bytes.
        if (std::snprintf(label, sizeof label, "%s%s", lobby.name[0] != '\0' ? lobby.name : "Unnamed lobby",
                          tag) < 0)
            label[0] = '\0';
        char shown[128];
        emoji_display(label, shown, sizeof shown);
        ImGui::TextUnformatted(shown);

        ImGui::TableSetColumnIndex(1);
        centred_row_text(line);
        ImGui::Text("%d/%d", lobby.player_count, lobby.max_players);
        ImGui::TableSetColumnIndex(2);
        centred_row_text(line);
        // Both conditions are needed: a lobby open to spectators with a limit of 0 shows No.
        if (lobby.spectators_open && lobby.spectator_limit > 0) {
            ImGui::Text("%d/%d", lobby.spectator_count, lobby.spectator_limit);
        } else {
            dim(th, "No");
        }
        ImGui::TableSetColumnIndex(3);
        centred_row_text(line);
        // A negative latency means there is no figure, shown as a dash; 0 is a real value and
        // prints as 0 ms.
        if (lobby.latency_ms < 0) {
            dim(th, "\xE2\x80\x94");
        } else {
            ImGui::Text("%d ms", lobby.latency_ms);
        }
        ImGui::TableSetColumnIndex(4);
        // Centres the 64-pixel button: with 80 pixels free it moves 8 to the right, and in a
        // narrower cell it stays at the left edge.
        const float avail = ImGui::GetContentRegionAvail().x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - 64.0f) * 0.5f));
        // Half of what the 24-pixel button leaves of the row, (32 - 24) / 2.
        ImGui::SetCursorPosY(start.y + 4.0f);
        // Kept in a local so that BeginDisabled and EndDisabled are called under the same answer.
        const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
        if (!disc_ok) ImGui::BeginDisabled();
        // Vertical padding that makes text and padding add up to 24: a 16-pixel line gets 4 above
        // and 4 below.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(ImGui::GetStyle().FramePadding.x, (24.0f - line) * 0.5f));
        const bool join = ui_button(i18n("Join"), ImVec2(64.0f, 24.0f));
        ImGui::PopStyleVar();
        if (!disc_ok) ImGui::EndDisabled();
        if (join) {
            m->lobby_selected = i;
            m->netplay_status[0] = '\0';
            np_join_selected(m);
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// Calls online_count and online_get without testing them, so the caller must have found both
// non-null, as draw_netplay does.
void players_panel(LauncherModel* m, const LauncherTheme& th, const VantryLauncherCNetplayCallbacks* t) {
    text_coloured(th.link, "PLAYERS ONLINE");
    ImGui::SameLine();
    const int count = t->online_count(t->user);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
    ImGui::Text("%d", count);
    ImGui::PopStyleColor();
    ui_tooltip_on_hover(i18n("Players on the lobby server for this game."));
    ImGui::Spacing();
    if (count < 1) {
        text_wrapped_coloured(th.text_dim, "Nobody else is online for this game.");
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
    if (ImGui::BeginTable("netplay_online_table", 2,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn(i18n("Player"), ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn(i18n("Where"), ImGuiTableColumnFlags_WidthFixed, 72.0f);
        const float line = ImGui::GetTextLineHeight();
        const float drop = (26.0f - line) * 0.5f;
        for (int i = 0; i < count; ++i) {
            VantryLauncherCNetplayPeer peer{};
            if (!t->online_get(t->user, i, &peer)) continue;
            peer.name[sizeof peer.name - 1] = '\0';
            peer.account_id[sizeof peer.account_id - 1] = '\0';
            peer.country[sizeof peer.country - 1] = '\0';
            peer.lobby_name[sizeof peer.lobby_name - 1] = '\0';
            char account[40];
            // The cleaned id is the key for the blocked and ignored lookups, while the player menu
            // is given the id as it came.
            np_clean_text(peer.account_id, account, sizeof account);
            // A blocked player is left out altogether and an ignored one stays with a mark. The
            // user's own row is never filtered. Skipping happens before PushID, so the id stack
            // stays balanced.
            if (!peer.is_self && vantry_moderation_is_blocked(account)) continue;
            ImGui::PushID(i);
            ImGui::TableNextRow(0, 26.0f);
            ImGui::TableSetColumnIndex(0);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + drop);
            np_draw_country_flag(th, peer.country);
            char shown[96];
            emoji_display(peer.name[0] != '\0' ? peer.name : "Player", shown, sizeof shown);
            if (peer.is_self) {
                ImGui::PushStyleColor(ImGuiCol_Text, colour(th.link));
                ImGui::TextUnformatted(shown);
                ImGui::PopStyleColor();
                ImGui::SameLine(0.0f, 4.0f);
                dim(th, "(you)");
            } else {
                ImGui::TextUnformatted(shown);
                np_player_menu(m, th, peer.account_id, peer.name, nullptr);
                if (vantry_moderation_is_ignored(account)) {
                    ImGui::SameLine(0.0f, 4.0f);
                    dim(th, "(ignored)");
                }
            }
            ImGui::TableSetColumnIndex(1);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + drop);
            if (peer.in_lobby) {
                text_coloured(peer.hosting ? th.ok : th.text, peer.hosting ? "Hosting" : "In lobby");
                // The hover test refers to the status text just drawn, so nothing may be drawn in
                // between.
                if (peer.lobby_name[0] != '\0' && ImGui::IsItemHovered()) {
                    char lobby[96];
                    emoji_display(peer.lobby_name, lobby, sizeof lobby);
                    ui_tooltip(lobby);
                }
            } else {
                dim(th, "Browsing");
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace

void draw_netplay(LauncherModel* m, const LauncherTheme& th) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    np_view_combo(m);
    // Has to come before the connect below, so that a stored lobby address is already set when the
    // connection is made.
    if (np_network_settings_first_load()) {
        if (np_load_network_settings(m) && m->np_lobby_url[0] != '\0' && t->set_lobby_url != nullptr)
            t->set_lobby_url(t->user, m->np_lobby_url);
        np_refresh_host_ip(m);
    }
    // The prompted flag limits this to one automatic prompt; closing the dialog without a name
    // does not bring it straight back.
    if (np_effective_name(m)[0] == '\0' && !m->np_name_open && !m->np_name_prompted) {
        m->np_name_prompted = 1;
        np_open_name_modal(m);
    }
    // The old selection is an index into the previous list and means nothing in the new one, so it
    // is dropped.
    if (!m->online_mode) {
        np_connect_and_list(m);
        m->lobby_selected = -1;
    }
    if (t->pump != nullptr) t->pump(t->user);
    np_ingest_last_error(m, t);
    if (t->launch_pending != nullptr && t->launch_pending(t->user) != 0) np_try_launch(m);

    // The status line doubles as state: a text that starts with the translated word is taken as
    // the progress message. It is cleared once connected, and replaced by the failure text when no
    // attempt is running any more. Other messages are left alone.
    const char* connecting_text = i18n("Connecting");
    const bool says_connecting =
        std::strncmp(m->netplay_status, connecting_text, std::strlen(connecting_text)) == 0;
    const bool connected = t->is_connected != nullptr && t->is_connected(t->user) != 0;
    if (connected) {
        if (says_connecting) m->netplay_status[0] = '\0';
    } else if ((t->connecting == nullptr || t->connecting(t->user) == 0) && m->online_mode &&
               says_connecting) {
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s",
                      i18n("Could not reach lobby server."));
    }

    const bool lan = m->np_state == 1;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    bool players = false;
    bool chat = false;
    float list_w = 0.0f;
    float list_h = 0.0f;
    const float gap = std::max(10.0f, 2.0f * ImGui::GetStyle().ItemSpacing.y);
    // Widths and heights left at 0 let the child take the space that remains. At 880 pixels of
    // width the list gets 880 - 300 - 20 = 560.
    if (!lan) {
        players = t->online_count != nullptr && t->online_get != nullptr && avail.x >= 880.0f;
        if (players) list_w = avail.x - 300.0f - 20.0f;
        chat = t->server_chat_send != nullptr && t->server_chat_count != nullptr &&
               t->server_chat_get != nullptr && connected;
        // With 600 pixels of height and a gap of 10 the list gets 600 - 230 - 10 - 2 = 358. At 430
        // or less it is not shortened.
        if (chat && avail.y > 430.0f) list_h = avail.y - 230.0f - gap - 2.0f;
    }

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const float top = ImGui::GetCursorPosY();
    ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h), false);
    text_coloured(th.link, "LOBBIES");
    if (m->netplay_status[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.warn));
        ImGui::TextUnformatted(m->netplay_status);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    np_push_blocks(m);
    // The view is chosen before lobby_rows reads the list: 1 for LAN, 2 otherwise.
    if (t->set_lobby_view != nullptr) t->set_lobby_view(t->user, lan ? 1 : 2);
    lobby_rows(m, th, t);
    ImGui::EndChild();
    const float bottom = ImGui::GetCursorPosY();
    if (players) {
        ImGui::SameLine(0.0f, 20.0f);
        ImGui::BeginChild("netplay_online", ImVec2(300.0f, list_h), false);
        players_panel(m, th, t);
        ImGui::EndChild();
    }
    if (chat) {
        ImGui::SetCursorPosY(bottom);
        // What ImGui has already put below the list counts towards the 10-pixel gap: with 4 pixels
        // of spacing the dummy adds 6. Without a fixed list height the whole child counts as used,
        // so the dummy is 0.
        const float used = bottom - top - (list_h > 0.0f ? list_h : 0.0f);
        ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, 10.0f - used)));
        ImGui::BeginChild("netplay_server_chat", ImVec2(0.0f, 230.0f), false);
        const ChatPanelIo io{t->user, t->server_chat_send, t->server_chat_count, t->server_chat_get};
        draw_chat_panel(
            m, th, io, "server_chat", i18n("SERVER CHAT"),
            i18n("Everyone online for this game sees this \xE2\x80\x94 no history, only what is said "
                 "while you are here."),
            "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
            m->np_server_chat_text, sizeof m->np_server_chat_text, &m->np_server_chat_seen,
            &m->np_server_chat_focus);
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
}

}  // namespace halvex::launcher_ui
