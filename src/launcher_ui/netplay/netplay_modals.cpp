/*
 * Draws the netplay dialogs from open flags in the model and carries out what their buttons ask.
 * Setting a flag is enough to open a dialog, and begin_flag_modal translates flag changes into
 * ImGui popup calls. The join dialogs edit model fields directly and leave the join to the shared
 * helpers, whose status text they show while they stay open. np_follow_lobby switches between the
 * netplay and lobby views by lobby membership, so it does not matter which dialog led to the join.
 */
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher/moderation/moderation.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "launcher_ui/netplay/lobby_page.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "launcher_ui/netplay/netplay_pages.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Opens the modal while its flag is set, centres it when it first shows and
// closes it once the flag is cleared; true while its contents are drawn
// (then ImGui::EndPopup must follow).
bool begin_flag_modal(const char* title, bool flag, float width = 0.0f) {
    // The open check makes this a single request when the flag goes up, not one in every frame.
    if (flag && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    if (flag) {
        // The pivot of 0.5 puts the window's middle on the viewport's centre. The Appearing
        // condition applies it once, so the player can move the window afterwards.
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Appearing);
    }
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    // The flag may have been cleared outside the dialog while ImGui still holds the popup open.
    // CloseCurrentPopup works only between begin and end, so the popup is entered once more to
    // close it.
    if (!flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

// Draws without formatting, so a '%' in an error text is shown as it is.
void status_line(const LauncherModel* m, const LauncherTheme& th) {
    if (m->netplay_status[0] == '\0') return;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th.warn));
    ImGui::TextUnformatted(m->netplay_status);
    ImGui::PopStyleColor();
}

// The settings dialog edits np_lobby_url in place, so Cancel needs this to bring back the table's
// URL. Without a table or a URL the field becomes empty.
void reload_lobby_url(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    const char* url = (t != nullptr && t->lobby_url != nullptr) ? t->lobby_url(t->user) : nullptr;
    std::snprintf(m->np_lobby_url, sizeof m->np_lobby_url, "%s", url != nullptr ? url : "");
}

void network_settings(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_flag_modal("Network Settings", m->np_settings_open != 0, 520.0f)) return;
    text_coloured(th.text_dim, "Lobby server URL");
    ImGui::SetNextItemWidth(440.0f);
    // Returns true just for the Enter key, but the buffer follows each edit, which is why the
    // empty test below is up to date.
    const bool entered = ImGui::InputText("##lobby_server_url", m->np_lobby_url, sizeof m->np_lobby_url,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        reload_lobby_url(m);
        m->np_settings_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Kept in a variable so that BeginDisabled and EndDisabled are decided by the same value and
    // stay paired.
    const bool empty = m->np_lobby_url[0] == '\0';
    if (empty) ImGui::BeginDisabled();
    const bool save = ui_button(i18n("Save"), ImVec2(120.0f, 0.0f));
    if (empty) ImGui::EndDisabled();
    // Disabling the button does not stop the Enter key, so the empty test is needed here too.
    if ((save || entered) && !empty) {
        const VantryLauncherCNetplayCallbacks* t = np_table(m);
        // The table gets the new URL before np_connect_and_list runs, so a connection started
        // there can use it.
        if (t != nullptr && t->set_lobby_url != nullptr) t->set_lobby_url(t->user, m->np_lobby_url);
        np_save_network_settings(m);
        np_connect_and_list(m);
        m->np_settings_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void join_lobby(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_flag_modal("Join Lobby", m->np_join_open != 0)) return;
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText(i18n("Password"), m->netplay_password, sizeof m->netplay_password,
                     ImGuiInputTextFlags_Password);
    status_line(m, th);
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        m->np_join_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // The helper clears np_join_open itself when the join works; after a failure the popup stays
    // and the next frame shows the reason.
    if (ui_button(i18n("Join"), ImVec2(120.0f, 0.0f)) && np_join_with_password(m)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void join_direct(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_flag_modal("Join Direct", m->np_join_direct_open != 0)) return;
    text_wrapped(
        "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 "
        "hosts "
        "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the "
        "waiting room open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded "
        "to the host PC. Online (Vesk) lobbies: join from the server list instead.",
        480.0f);
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText(i18n("Host IP"), m->netplay_join_address, 64);
    ImGui::SetNextItemWidth(160.0f);
    compat::input_text_digits(i18n("Port"), m->netplay_join_port, sizeof m->netplay_join_port);
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText(i18n("Password (optional)"), m->netplay_password, sizeof m->netplay_password,
                     ImGuiInputTextFlags_Password);
    status_line(m, th);
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        m->np_join_direct_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Tests the same two conditions as np_join_direct, which returns false without a message when
    // they fail; the disabled button tells the player instead.
    const bool enabled = m->netplay_join_address[0] != '\0' && np_port_text_valid(m->netplay_join_port);
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ui_button(i18n("Join Direct"), ImVec2(140.0f, 0.0f));
    if (!enabled) ImGui::EndDisabled();
    // np_join_direct clears the open flag on success, so just the popup is left to close.
    if (pressed && enabled && np_join_direct(m)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void moderation_list(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_flag_modal("Ignored & Blocked", m->np_moderation_open != 0, 520.0f)) return;
    // Read once per frame and used as the loop limit, which is why a removal has to end the loop.
    const int count = vantry_moderation_count();
    if (count < 1) {
        text_coloured(th.text_dim, "Nobody is ignored or blocked.");
        text_coloured(th.text_dim, "Right-click a player's name to add one.");
    } else {
        text_wrapped_coloured(
            th.text_dim,
            "Names are only labels -- the list follows the account, so renaming does not escape it.");
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
            ImGui::TableSetupColumn(i18n("Player"), ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn(i18n("State"), ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            for (int i = 0; i < count; ++i) {
                char id[40];
                char label[64];
                int level = 0;
                // An entry that cannot be read is skipped before anything is pushed or a row is
                // begun.
                if (!vantry_moderation_get(i, id, sizeof id, label, sizeof label, &level)) continue;
                // The Remove buttons share one label, so the row index keeps their IDs apart.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                char shown[96];
                emoji_display(label[0] != '\0' ? label : "(unknown)", shown, sizeof shown);
                ImGui::TextUnformatted(shown);
                ImGui::TableSetColumnIndex(1);
                // Level 2 is shown as blocked, and every other level as ignored.
                if (level == 2) {
                    text_coloured(th.warn, "Blocked");
                } else {
                    text_coloured(th.text_dim, "Ignored");
                }
                ImGui::TableSetColumnIndex(2);
                const bool remove = ui_button(i18n("Remove"), ImVec2(84.0f, 0.0f));
                // Popped before the possible break, so the ID stack is balanced on both ways out
                // of the row.
                ImGui::PopID();
                if (remove) {
                    // Level 0 takes the entry off the list. The call passes the id along with the
                    // label, so two players with the same label are not confused.
                    vantry_moderation_set(id, label, 0);
                    // The count and the indices may no longer fit the list, so the remaining rows
                    // wait for the next frame. EndTable still runs.
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    if (ui_button(i18n("Close"), ImVec2(120.0f, 0.0f))) {
        m->np_moderation_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// The dialogs are called even when their flags are clear, because begin_flag_modal needs that call
// to close a popup whose flag has dropped.
void draw_netplay_modals(LauncherModel* m, const LauncherTheme& th) {
    if (m == nullptr) return;
    draw_lobby_dialogs(m, th);
    draw_netplay_player_modal(m, th);
    network_settings(m, th);
    draw_netplay_host_modal(m, th);
    join_lobby(m, th);
    join_direct(m, th);
    draw_netplay_automatch_modal(m, th);
    moderation_list(m, th);
    draw_netplay_report_modal(m, th);
}

// Acts only when membership and view disagree, so calling it repeatedly inside a lobby changes
// nothing.
void np_follow_lobby(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    // The table's answer wins when it has in_lobby; otherwise the LAN flag set by a join decides.
    const bool in_lobby = t->in_lobby != nullptr ? t->in_lobby(t->user) != 0 : m->np_lan_lobby != 0;
    if (in_lobby && m->view != LAUNCHER_VIEW_LOBBY) {
        launcher_model_set_view(m, LAUNCHER_VIEW_LOBBY);
        // Reset on entering and on leaving, so the synced state of one lobby is not carried into
        // the next.
        g_lobby_settings_synced = false;
    } else if (!in_lobby && m->view == LAUNCHER_VIEW_LOBBY) {
        // Clears what belonged to the lobby just left; a LAN flag still set would count as
        // membership where the table has no in_lobby.
        m->np_lan_lobby = 0;
        m->np_lobby_flags[0] = 0;
        m->np_lobby_flags[1] = 0;
        g_lobby_settings_synced = false;
        launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
        // Leaving also ends online mode, which np_connect_and_list switches on again.
        m->online_mode = 0;
    }
}

// Shows the effective name, or a prompt when there is none, and opens the name dialog when
// pressed.
void draw_netplay_name_button(LauncherModel* m, float right, float row_y) {
    if (m == nullptr || !m->netplay_offered) return;
    const char* name = np_effective_name(m);
    char shown[96];
    if (name[0] != '\0') {
        emoji_display(name, shown, sizeof shown);
    } else {
        std::snprintf(shown, sizeof shown, "%s", i18n("Set player name"));
    }
    // Text after "##" is part of the button's ID but is not drawn. At most 95 bytes of name, 9 of
    // suffix and the terminator make 105, which fits.
    char label[112];
    std::snprintf(label, sizeof label, "%s##np_name", shown);
    // Places the 170-wide button so that a gap of 6 and a width of 110 remain to its right. With
    // right = 1000 it starts at 714 and ends at 884.
    ImGui::SetCursorPos(ImVec2(right - 110.0f - 6.0f - 170.0f, row_y));
    if (ui_button(label, ImVec2(170.0f, 34.0f))) np_open_name_modal(m);
}

}  // namespace halvex::launcher_ui
