/*
 * Draws the button rows for two netplay screens, the lobby the player has joined and the list of
 * lobbies, and carries out their clicks. Each draw reads fresh state through a table of optional
 * callbacks, so pointers in it are tested for null before use. A click either goes back through
 * that table or sets a flag in the launcher model that marks a dialog as open. Without a table the
 * joined-lobby row draws nothing, while the list row still appears with automatch disabled. The
 * list row has a wide and a narrow layout that share the same click handlers, so both act alike.
 */
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "launcher_ui/netplay/lobby_page.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "launcher_ui/netplay/netplay_pages.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr float kRow = 46.0f;
constexpr float kPlayW = 210.0f;
// The wide row needs 500 on the left (190 + 10 + 170 + 10 + 120) and 190 on the right, 690 in all.
// At 708 that leaves a gap of 18, so widening a button means raising this limit too.
constexpr float kNarrowBelow = 708.0f;

// The defaults double as the answer for a missing table: not supported, idle, nobody waiting.
struct AutomatchState {
    bool table = false;      // a table with automatch operations
    bool supported = false;  // the server offers it
    int state = 0;           // 0 idle, 1 queued, 2/3 an offer is pending
    int waiting = 0;
    int seconds = 0;
    bool offer() const { return state == 2 || state == 3; }
};

// Each missing callback falls back to the idle value for its field, so callers can use the result
// without further null checks.
AutomatchState automatch_state(const VantryLauncherCNetplayCallbacks* t) {
    AutomatchState a;
    if (t == nullptr) return a;
    a.table = t->automatch_available != nullptr && t->enqueue != nullptr;
    a.supported = t->automatch_available != nullptr && t->automatch_available(t->user) != 0;
    a.state = t->match_state != nullptr ? t->match_state(t->user) : 0;
    a.waiting = t->queue_waiting != nullptr ? t->queue_waiting(t->user) : 0;
    a.seconds = t->queue_seconds != nullptr ? t->queue_seconds(t->user) : 0;
    return a;
}

// The tests run from the most basic obstacle to the least, because with no table both flags are
// false and the first message must win. The text is returned untranslated, and callers pass it
// through i18n.
const char* automatch_tip(const AutomatchState& a) {
    if (!a.table) return "This build has no automatch support yet";
    if (!a.supported) return "This lobby server does not offer automatch";
    if (a.offer()) return "Answer the match offer to continue";
    if (a.state == 1)
        return a.waiting > 0 ? "Others are waiting in this queue - click to leave"
                             : "Nobody else is waiting yet - click to leave";
    return "Queue for a match against anyone else waiting";
}

// The checks run before any dialog state changes, so a missing disc or player name leaves the host
// dialog as it was.
void host_lobby(LauncherModel* m) {
    if (!launcher_model_netplay_disc_ok(m)) {
        // The model's own disc message wins when there is one, and the generic hint is used only
        // when it is empty.
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s",
                      m->disc_info.message[0] != '\0'
                          ? m->disc_info.message
                          : i18n("Mount the supported .cue dump before hosting."));
        return;
    }
    const char* name = np_effective_name(m);
    if (name[0] == '\0') {
        np_open_name_modal(m);
        return;
    }
    // The LAN flag has to be settled first, since the next line uses it to skip the server
    // connection when hosting on LAN.
    m->np_lan_mode = m->np_state == 1 ? 1 : 0;
    if (!m->np_lan_mode) np_connect_and_list(m);
    np_refresh_host_ip(m);
    // Only an empty lobby name gets the default, so one entered earlier survives. The password, by
    // contrast, is wiped on each opening.
    if (m->lobby_name[0] == '\0')
        std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", np_effective_name(m));
    m->np_host_password[0] = '\0';
    m->np_host_open = 1;
}

void network_settings(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    const char* url = (t != nullptr && t->lobby_url != nullptr) ? t->lobby_url(t->user) : nullptr;
    // A null URL becomes empty text, because passing null to %s is undefined. A URL longer than
    // the field is cut, not overrun.
    std::snprintf(m->np_lobby_url, sizeof m->np_lobby_url, "%s", url != nullptr ? url : "");
    m->np_settings_open = 1;
}

void refresh(LauncherModel* m) {
    np_connect_and_list(m);
    // The selection is a position in the list, and after a reload the old position could refer to
    // another lobby; -1 means none is selected.
    m->lobby_selected = -1;
}

// Takes the state read for the current draw, so the click does what the label showed. When queued
// it leaves the queue; otherwise more than one queue opens a dialog first, and zero or one queues
// at once.
void automatch_pressed(LauncherModel* m, const AutomatchState& a) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    if (a.state == 1) {
        if (t->dequeue != nullptr) t->dequeue(t->user);
    } else if (t->queue_count != nullptr && t->queue_count(t->user) > 1) {
        m->np_automatch_open = 1;
    } else {
        np_automatch_queue(m, "");
    }
}

}  // namespace

void draw_lobby_footer(LauncherModel* m, const LauncherTheme& th, float x, float y, float right) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    // Static storage is reused from draw to draw and refilled here before anything below reads it.
    static LobbySnapshot snap;
    np_lobby_snapshot(m, t, &snap);

    ImGui::SetCursorPos(ImVec2(x, y));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    const bool leave = ui_button(i18n("Leave Lobby"), ImVec2(150.0f, kRow));
    // The count must match the four colours pushed above, or the red style would leak into later
    // widgets.
    ImGui::PopStyleColor(4);
    // Local lobby state is cleared even if the table has no leave callback. The rest of the row
    // still draws once from the snapshot taken before leaving.
    if (leave) {
        m->np_lan_lobby = 0;
        m->np_lobby_flags[0] = 0;
        m->np_lobby_flags[1] = 0;
        m->np_player_count = 0;
        if (t->leave_lobby != nullptr) t->leave_lobby(t->user);
        launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
        m->online_mode = 0;
    }
    ImGui::SetCursorPos(ImVec2(x + 160.0f, y));
    if (ui_button(i18n(snap.host ? "Settings" : "Room Info"), ImVec2(130.0f, kRow))) {
        g_lobby_settings_synced = false;
        m->np_lobby_flags[0] = 1;
    }
    compat::item_tooltip_delayed(i18n(snap.host ? "Room address, match settings, and the mod plan"
                                                : "Room address and the settings the host chose"));
    if (snap.host) {
        ImGui::SetCursorPos(ImVec2(right - kPlayW, y));
        // With one player seated and none unready the button stays off and the tooltip asks for
        // another player; with three seated and one unready it blames the mods.
        const bool enabled = snap.seated >= 2 && snap.not_ready == 0;
        if (neon_cta("##lobby_play", i18n("PLAY"), ImVec2(kPlayW, kRow), enabled, true)) np_lobby_start(m);
        // ImGui reports disabled items as not hovered unless this flag is given, and the tooltip
        // matters just when the button is off.
        if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ui_tooltip(i18n(snap.seated < 2 ? "Waiting for another player to join"
                                            : "Waiting for every player to install this lobby's mods"));
    } else {
        const char* wait = i18n("Waiting for the host to start\xE2\x80\xA6");
        const ImVec2 size = ImGui::CalcTextSize(wait);
        // Right-aligned and centred on the button height: text 16 high starts (46 - 16) / 2 = 15
        // below the top.
        ImGui::SetCursorPos(ImVec2(right - size.x, y + (kRow - size.y) * 0.5f));
        text_coloured(th.text_dim, wait);
    }
    (void)th;
}

void draw_lobby_list_footer(LauncherModel* m, const LauncherTheme& th, float x, float y, float right) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    const AutomatchState a = automatch_state(t);
    char raw[64];
    if (a.state == 1) {
        // 125 seconds shows as 2:05. There is no hours part, so 3725 seconds shows as 62:05.
        std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s %d:%02d", i18n("Queued"), a.seconds / 60,
                      a.seconds % 60);
    } else {
        std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s", i18n("Automatch"));
    }
    char label[80];
    emoji_display(raw, label, sizeof label);
    const bool lan = m->np_state == 1;
    // Being queued does not disable the button, since a second click is how the player leaves the
    // queue. A pending offer does.
    const bool automatch_enabled = a.supported && !a.offer();
    const float avail = right - x;

    if (avail >= kNarrowBelow) {
        ImGui::SetCursorPos(ImVec2(x, y));
        if (neon_cta("##np_host", i18n("Host Lobby"), ImVec2(190.0f, kRow), true, false)) host_lobby(m);
        ImGui::SetCursorPos(ImVec2(x + 200.0f, y));
        if (ui_button(i18n("Network Settings"), ImVec2(170.0f, kRow))) network_settings(m);
        ImGui::SetCursorPos(ImVec2(x + 380.0f, y));
        if (ui_button(i18n("Refresh"), ImVec2(120.0f, kRow))) refresh(m);
        ui_tooltip_on_hover(i18n("Reload server lobbies and rescan LAN/Direct IP"));
        ImGui::SetCursorPos(ImVec2(right - 190.0f, y));
        if (lan) {
            if (ui_button(i18n("Join Direct"), ImVec2(190.0f, kRow))) m->np_join_direct_open = 1;
        } else {
            if (neon_cta("##np_automatch", label, ImVec2(190.0f, kRow), automatch_enabled, false))
                automatch_pressed(m, a);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ui_tooltip(i18n(automatch_tip(a)));
            if (a.state == 1) {
                char waiting[32];
                // The translated text is itself the format string, so every translation must keep
                // exactly one %d.
                std::snprintf(waiting, sizeof waiting, i18n("%d waiting"), a.waiting);
                const ImVec2 size = ImGui::CalcTextSize(waiting);
                // The button spans the last 190 before the right edge, so its middle is at right -
                // 95; the count is centred there, just under the row.
                ImGui::SetCursorPos(ImVec2(right - 95.0f - size.x * 0.5f, y + kRow + 2.0f));
                ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
                ImGui::TextUnformatted(waiting);
                ImGui::PopStyleColor();
            }
        }
        return;
    }
    ImGui::SetCursorPos(ImVec2(x, y));
    if (ui_button(i18n("Actions##np_footer"), ImVec2(160.0f, kRow)))
        ImGui::OpenPopup("##netplay_footer_menu");
    // Runs on every draw, not only after the click, because ImGui popups must be resubmitted to
    // stay open. EndPopup belongs inside this branch, whereas EndChild must follow BeginChild
    // whatever it returned.
    if (ImGui::BeginPopup("##netplay_footer_menu")) {
        ImGui::BeginChild("##np_footer_scroll", ImVec2(220.0f, 168.0f), false);
        if (ImGui::Selectable(i18n("Host Lobby"))) host_lobby(m);
        probe_last_item("Host Lobby");
        if (ImGui::Selectable(i18n("Network Settings"))) network_settings(m);
        probe_last_item("Network Settings");
        if (ImGui::Selectable(i18n("Refresh"))) refresh(m);
        probe_last_item("Refresh");
        ui_tooltip_on_hover(i18n("Reload server lobbies and rescan LAN/Direct IP"));
        if (lan) {
            if (ImGui::Selectable(i18n("Join Direct"))) m->np_join_direct_open = 1;
            probe_last_item("Join Direct");
        } else {
            if (ImGui::Selectable(label, false, automatch_enabled ? 0 : ImGuiSelectableFlags_Disabled))
                automatch_pressed(m, a);
            probe_last_item(label);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ui_tooltip(i18n(automatch_tip(a)));
        }
        ImGui::EndChild();
        ImGui::EndPopup();
    }
}

}  // namespace halvex::launcher_ui
