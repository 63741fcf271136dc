/*
 * Draws the lobby room and its two dialogs, and works out the match settings when the host starts.
 * Every draw takes a fresh snapshot of the room from the callback table, sorted by seat, and the
 * tables, notes and dialogs read that snapshot. Edits go the other way, into the model and through
 * the table's setters. Starting pushes the rollback flag, then the delay, then the prediction
 * window derived from that delay, and only then asks for the start. The page and the dialogs are
 * separate calls, and the dialogs must also be drawn outside the lobby view so that open popups
 * get closed.
 */
#include "launcher_ui/netplay/lobby_page.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/netplay/chat_panel.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

// The host reads the match settings from the table only while this is false, and edits the model's
// copy from then on; a guest reads them again on each draw of the dialog. Clearing it makes the
// host take the table's values once more.
bool g_lobby_settings_synced = false;

namespace {

// A time on the ImGui::GetTime clock, in seconds. While the clock is below it, swap_dialog refuses
// requests unasked and draw_lobby shows the countdown. The initial 0 means that no such period is
// running.
double s_swap_decline_until = 0.0;

// Starts with a line break because it is joined directly to the BIOS sentence before it.
constexpr const char* kSaveStateNote =
    "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";

// Decides whether the memory-card offer and the BIOS notes apply. A missing profile or id counts
// as another system.
bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

void dim(const LauncherTheme& th, const char* s) {
    text_coloured(th.text_dim, s);
}

// Looks at the first slot only. A disabled card gives 0 and an enabled one without a path gives 1.
// With a path it gives 0 only when an inspection has been made and failed, so a card not yet
// inspected still counts as available.
int card_available(const LauncherModel* m) {
    if (!m->settings.memcard_enabled[0]) return 0;
    if (m->settings.memcard_path[0][0] == '\0') return 1;
    return (!m->memcard_inspected[0] || m->memcard_ok[0]) ? 1 : 0;
}

// A "?" square of the frame's height with a tooltip after the normal delay.
void help_square(const char* id, const char* tip) {
    // The frame height for both sides makes the button square and as tall as the input beside it.
    const float h = ImGui::GetFrameHeight();
    ImGui::Button(id, ImVec2(h, h));
    if (compat::item_hovered_for(compat::kHoverDelayNormal)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360.0f);
        ImGui::TextUnformatted(i18n(tip));
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// Has to follow its item directly, because the hover test applies to the item drawn last.
void delayed_tip(const char* tip) {
    if (compat::item_hovered_for(compat::kHoverDelayNormal)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360.0f);
        ImGui::TextUnformatted(i18n(tip));
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// One "Manual Input ..." row of the lobby settings: the label, a checkbox
// that fixes the value, the frame count (clamped, handed to the table when
// it changes) and its help square.
struct FrameSettingRow {
    const char* label;
    const char* check_id;
    const char* check_tip;
    const char* input_id;
    // Both ends are allowed values, and lo must not exceed hi, which std::clamp requires.
    int lo, hi;
    const char* help_id;
    const char* help;
};

// Works on the model's fields through the two pointers and reports the count through set_frames,
// which may be null. Only the frame count is reported; the checkbox stays in the model, where
// np_lobby_start reads it to choose between the manual and the automatic value.
void frame_setting_row(const LauncherTheme& th, const FrameSettingRow& row, std::uint8_t* fixed_flag,
                       int* frames, void (*set_frames)(void*, int), void* user) {
    ImGui::TextUnformatted(i18n(row.label));
    ImGui::SameLine();
    dim(th, "(frames)");
    bool fixed = *fixed_flag != 0;
    if (ImGui::Checkbox(row.check_id, &fixed)) *fixed_flag = fixed ? 1 : 0;
    delayed_tip(row.check_tip);
    ImGui::SameLine();
    // Read after the checkbox has stored its new state, so ticking it unlocks the number in the
    // same frame.
    const bool locked = *fixed_flag == 0;
    if (locked) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(140.0f);
    // The widget edits a copy, so an out-of-range number being typed never reaches the model.
    int value = *frames;
    const bool changed = ImGui::InputInt(row.input_id, &value, 1, 1);
    // Also true when the field is left after an edit, so the final number is handed on once more.
    // With limits 2 and 20, an entry of 45 is stored and sent as 20.
    if (changed || ImGui::IsItemDeactivatedAfterEdit()) {
        *frames = std::clamp(value, row.lo, row.hi);
        if (set_frames != nullptr) set_frames(user, *frames);
    }
    if (locked) ImGui::EndDisabled();
    ImGui::SameLine();
    help_square(row.help_id, row.help);
}

// Draws the rows from up to, but not including, to. One view can thus be split over several
// tables, as the linked lobby does with 0 to 2 and 2 to 4; each table then needs its own id. The
// row numbers stay those of the full view, and every row is also handed the list of all views.
void seat_table(LauncherModel* m, const LauncherTheme& th, const VantryLauncherCNetplayCallbacks* cb,
                const char* id, const char* third, const LobbySeatView& view, int from, int to,
                const LobbySeatView* views, int view_count, bool host, float line) {
    constexpr ImGuiTableFlags kFlags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    if (!ImGui::BeginTable(id, 6, kFlags)) return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32.0f);
    ImGui::TableSetupColumn(i18n("Slot"), ImGuiTableColumnFlags_WidthFixed, 40.0f);
    ImGui::TableSetupColumn(i18n(third), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(i18n("Status"), ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn(i18n("Latency"), ImGuiTableColumnFlags_WidthFixed, 72.0f);
    ImGui::TableSetupColumn(i18n("Kick"), ImGuiTableColumnFlags_WidthFixed, 56.0f);
    ImGui::TableHeadersRow();
    for (int row = from; row < to; ++row)
        draw_lobby_seat_row(m, th, cb, view, row, views, view_count, host, line);
    ImGui::EndTable();
}

// The first lobby flag in the model is the request to be open, and the popup follows it. It has to
// be called even when the dialog is not wanted, since that is how a popup still open gets closed.
void settings_dialog(LauncherModel* m, const LauncherTheme& th, const VantryLauncherCNetplayCallbacks* cb,
                     bool host, bool in_view) {
    const char* title = "Lobby Settings";
    const bool open = m->np_lobby_flags[0] != 0 && in_view;
    // OpenPopup is called only while the popup is closed; repeating it each frame would restart
    // it.
    if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    if (open) {
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f));
    }
    bool keep = true;
    // Closing by the title bar's button makes this return false with keep cleared. The flag has to
    // be dropped then, or the next frame would open the dialog again.
    if (!ImGui::BeginPopupModal(title, &keep, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (!keep) m->np_lobby_flags[0] = 0;
        return;
    }
    // The popup is still open but no longer asked for, for instance after a change of view.
    // EndPopup is still owed, because the begin call succeeded.
    if (!open || !keep) {
        m->np_lobby_flags[0] = 0;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    text_coloured(th.link, "ROOM");
    ImGui::Spacing();
    if (m->np_lan_lobby) {
        char address[96];
        // Stands when the endpoint has no colon.
        char port[16] = "7777";
        std::snprintf(address, sizeof address, "%s", m->np_lan_endpoint);
        // Splits at the last colon, so host:9000 becomes host and 9000. The work is done on a copy
        // and the model's endpoint stays whole.
        char* colon = std::strrchr(address, ':');
        if (colon != nullptr) {
            std::snprintf(port, sizeof port, "%s", colon + 1);
            *colon = '\0';
        }
        // The flag is set before the question is asked, so the lookup runs once and not on every
        // frame. A failure, an empty answer or a missing callback is remembered as Unavailable in
        // the same way.
        if (!m->np_public_ip_fetched) {
            m->np_public_ip_fetched = 1;
            m->np_public_ip[0] = '\0';
            if (cb->public_ip == nullptr ||
                !cb->public_ip(cb->user, m->np_public_ip, sizeof m->np_public_ip) ||
                m->np_public_ip[0] == '\0')
                std::snprintf(m->np_public_ip, sizeof m->np_public_ip, "Unavailable");
            m->np_public_ip[sizeof m->np_public_ip - 1] = '\0';
        }
        // Width and left edge are taken before anything is drawn on the line, so that the Port
        // label lines up with the 96-pixel port field below it.
        const float avail = ImGui::GetContentRegionAvail().x;
        const float x0 = ImGui::GetCursorPosX();
        dim(th, "LAN IP Address");
        ImGui::SameLine(x0 + avail - 96.0f);
        dim(th, "Port");
        ImGui::SetNextItemWidth(avail - 96.0f - 8.0f);
        np_copyable_readonly_input("##lobby_ip", address, sizeof address, th);
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::SetNextItemWidth(96.0f);
        np_copyable_readonly_input("##lobby_port", port, sizeof port, th);
        ImGui::Spacing();
        dim(th, "Public IP Address");
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - 8.0f);
        np_copyable_readonly_input("##lobby_public_ip", m->np_public_ip, sizeof m->np_public_ip, th);
        ImGui::SameLine(0.0f, 8.0f);
        help_square(
            "?##public_ip_help",
            "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, "
            "forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. "
            "Remote friends Join Direct with your Public IP and that Port.\n3. Players on your local network "
            "can keep using the LAN IP Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, or "
            "NAT). Leave the lobby open while they connect.");
    } else {
        dim(th, "Lobby Server");
        char server[256];
        // The table's address comes first, then the one stored in the model, then a plain
        // placeholder text.
        const char* url = cb->lobby_url != nullptr ? cb->lobby_url(cb->user) : nullptr;
        std::snprintf(server, sizeof server, "%s",
                      (url != nullptr && url[0] != '\0') ? url
                      : m->np_lobby_url[0] != '\0'       ? m->np_lobby_url
                                                         : "lobby server");
        ImGui::SetNextItemWidth(-1.0f);
        np_copyable_readonly_input("##lobby_server", server, sizeof server, th);
    }
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    text_coloured(th.link, "MATCH SETTINGS");
    if (!host) {
        ImGui::SameLine();
        dim(th, " (set by the host)");
    }
    ImGui::Spacing();
    // A guest follows the host's values, so they are read on each draw. The host's are read once
    // and then left to the widgets below. Values from the table are clamped to the same limits as
    // the input rows.
    if (!host || !g_lobby_settings_synced) {
        if (cb->delay_frames != nullptr)
            m->netplay_delay_frames = std::clamp(cb->delay_frames(cb->user), 2, 20);
        if (cb->window_frames != nullptr)
            m->netplay_window_frames = std::clamp(cb->window_frames(cb->user), 2, 16);
        if (cb->option_flag != nullptr) m->netplay_rollback = cb->option_flag(cb->user) ? 1 : 0;
        g_lobby_settings_synced = true;
    }
    // Guests see the same rows but cannot edit them. Disabled blocks nest, so the inner ones for a
    // locked number or for rollback add to this one.
    if (!host) ImGui::BeginDisabled();
    frame_setting_row(
        th,
        {"Manual Input Delay", "##manual_input_delay",
         "Off (default): at match start the host sets input delay from the highest peer latency in the "
         "lobby.\n\nOn: use the frame value to the right for every player.",
         "##lobby_input_delay", 2, 20, "?##input_delay_help",
         "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from "
         "max peer RTT (\xC2\xA7"
         "59/\xC2\xA7"
         "60 WAN-aware):\n  0\xE2\x80\x93"
         "50 ms \xE2\x86\x92 3, 50\xE2\x80\x93"
         "80 \xE2\x86\x92 4, "
         "80\xE2\x80\x93"
         "120 \xE2\x86\x92 6,\n  120\xE2\x80\x93"
         "160 \xE2\x86\x92 7, then steps up (floor 3).\nForced TURN floors at 6 "
         "(lobby RTT underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D covers "
         "one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\n"
         "Too low stalls when packets arrive late. Too high adds input lag for everyone."},
        &m->np_delay_fixed, &m->netplay_delay_frames, cb->set_delay_frames, cb->user);
    ImGui::Spacing();
    // Without rollback there is no prediction window to set, so the row is locked for the host as
    // well.
    if (!m->netplay_rollback) ImGui::BeginDisabled();
    frame_setting_row(
        th,
        {"Manual Input Prediction", "##manual_input_prediction",
         "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the "
         "frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync).",
         "##lobby_input_prediction", 2, 16, "?##input_prediction_help",
         "How far ahead of the remote tip a peer may invent hold-last inputs before stalling "
         "(phase_lock).\n\n"
         "Tip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: "
         "keep the same relationship unless you are deliberately tuning.\n\nOutside this window the fast "
         "peer "
         "freezes until the buffer refills; sustained freezes raise delay."},
        &m->np_window_fixed, &m->netplay_window_frames, cb->set_window_frames, cb->user);
    if (!m->netplay_rollback) ImGui::EndDisabled();
    if (launcher_model_multitap_analog_available(m)) {
        // The table's value wins when it offers one; the local setting is only the fallback. A
        // change is written to both.
        bool analog = cb->multitap_analog != nullptr ? cb->multitap_analog(cb->user) != 0
                                                     : m->settings.multitap_analog != 0;
        if (ImGui::Checkbox(i18n("Multitap analog (hack)"), &analog)) {
            m->settings.multitap_analog = analog ? 1 : 0;
            if (cb->set_multitap_analog != nullptr) cb->set_multitap_analog(cb->user, analog ? 1 : 0);
        }
        delayed_tip(
            "Host-enforced DualShock sticks on multitap tap seats for this match "
            "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host setting at "
            "launch.");
    }
    if (!host) ImGui::EndDisabled();
    if (ui_button(i18n("Close"), ImVec2(120.0f, 0.0f))) {
        m->np_lobby_flags[0] = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Closes a dialog that is no longer asked for (a popup that is not drawn
// would otherwise stay open).
void close_if_open(const char* title) {
    // BeginPopupModal returns false for a popup that is not open, so calling this without need
    // does nothing.
    if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// Shows the request that pending_swap reports and passes the answer back as 1 or 0. It asks again
// on each frame, so a request that is withdrawn closes the dialog without an answer being sent.
void swap_dialog(const LauncherTheme& th, const VantryLauncherCNetplayCallbacks* cb,
                 const LobbySnapshot& snap, bool in_view) {
    const char* title = "Swap seats?";
    char name[64] = {};
    // Stays -1 when the callback names no seat, and the line about where they sit is then left
    // out.
    int seat = -1;
    if (!in_view || cb->pending_swap == nullptr ||
        cb->pending_swap(cb->user, name, sizeof name, &seat) == 0) {
        close_if_open(title);
        return;
    }
    name[sizeof name - 1] = '\0';
    const double now = ImGui::GetTime();
    // Within the quiet period the request is answered with a refusal at once, so the other player
    // is not left waiting and the user is not interrupted.
    if (now < s_swap_decline_until) {
        if (cb->answer_swap != nullptr) cb->answer_swap(cb->user, 0);
        close_if_open(title);
        return;
    }
    if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char line[160];
    std::snprintf(line, sizeof line, i18n("%s wants to swap seats with you."),
                  name[0] != '\0' ? name : i18n("Another player"));
    ImGui::TextUnformatted(line);
    if (seat >= 0) {
        // Seats are numbered in one run, with the spectators after the players. If the first
        // spectator seat is 4, seat 1 reads as P2 and seat 5 as S2. A first seat of 0 or less
        // means there are no spectator seats, so the number is always a player's.
        const int first = snap.first_spectator;
        if (first <= 0 || seat < first) {
            std::snprintf(line, sizeof line, i18n("They are in P%d; you would move there."), seat + 1);
        } else {
            std::snprintf(
                line, sizeof line,
                i18n("They are watching from S%d; you would move there and they would take your seat."),
                seat - first + 1);
        }
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
        ImGui::TextUnformatted(line);
        ImGui::PopStyleColor();
    }
    if (ui_button(i18n("Swap"), ImVec2(120.0f, 0.0f))) {
        if (cb->answer_swap != nullptr) cb->answer_swap(cb->user, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ui_button(i18n("Keep my seat"), ImVec2(140.0f, 0.0f))) {
        if (cb->answer_swap != nullptr) cb->answer_swap(cb->user, 0);
        // Keeping the seat also refuses further requests for the next 30 seconds.
        s_swap_decline_until = now + 30.0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// Expects a time on the ImGui::GetTime clock; a value already past, such as 0, ends the quiet
// period.
void np_set_swap_decline_until(double t) {
    s_swap_decline_until = t;
}

// Rebuilds the whole snapshot from the callbacks. Records are filed by seat number and not by the
// order they arrive in, and the counts are taken afterwards from the filed seats. It also writes
// the reported seat count back to the model. With a null model or table the result is all zero.
void np_lobby_snapshot(LauncherModel* m, const VantryLauncherCNetplayCallbacks* cb, LobbySnapshot* out) {
    if (out == nullptr) return;
    // Clears the occupied marks and counts of the previous call, which matters because the callers
    // keep their snapshot between frames.
    std::memset(out, 0, sizeof *out);
    if (m == nullptr || cb == nullptr) return;
    out->host = cb->is_host != nullptr && cb->is_host(cb->user) != 0;
    const int n = cb->lobby_player_count != nullptr ? cb->lobby_player_count(cb->user) : 0;
    const int max = cb->max_players != nullptr ? cb->max_players(cb->user) : 0;
    // A reported maximum of 0 or 1 is taken as not known. The last known count is used then, and
    // failing that the model's player count, both kept between 2 and the seat limit. A remembered
    // 1 therefore gives 2 seats.
    if (max > 1) {
        m->np_player_count = max;
        out->seat_count = std::min(max, kLobbyMaxSeats);
    } else if (m->np_player_count > 0) {
        out->seat_count = std::max(std::min(static_cast<int>(m->np_player_count), kLobbyMaxSeats), 2);
    } else {
        out->seat_count = std::clamp(static_cast<int>(m->player_count), 2, kLobbyMaxSeats);
    }
    if (cb->spectator_seats_offered != nullptr && cb->spectator_seats_offered(cb->user) != 0) {
        out->spectator_count = cb->spectator_seat_count != nullptr
                                   ? std::clamp(cb->spectator_seat_count(cb->user), 0, kLobbyMaxSpectators)
                                   : 0;
        out->first_spectator =
            cb->first_spectator_seat != nullptr ? cb->first_spectator_seat(cb->user, 0) : 0;
        // Without a valid first seat a spectator's slot cannot be worked out, so the spectator
        // seats are dropped.
        if (out->first_spectator <= 0) out->spectator_count = 0;
    }
    for (int i = 0; i < n && cb->lobby_player_get != nullptr; ++i) {
        VantryLauncherCNetplayMember r{};
        if (cb->lobby_player_get(cb->user, i, &r) == 0) continue;
        r.name[sizeof r.name - 1] = '\0';
        r.account_id[sizeof r.account_id - 1] = '\0';
        r.country[sizeof r.country - 1] = '\0';
        // A spectator's slot is the distance from the first spectator seat: seat 5 with a first
        // seat of 4 goes to slot 1. Slots outside the offered range are ignored, and so is every
        // spectator when no such seats are offered.
        if (r.spectator) {
            const int slot = r.seat - out->first_spectator;
            if (slot >= 0 && slot < out->spectator_count) {
                out->spectators[slot] = r;
                // A record without a name leaves the seat marked as free.
                out->spectator_occupied[slot] = r.name[0] != '\0';
            }
        } else if (r.seat >= 0 && r.seat < kLobbyMaxSeats) {
            out->players[r.seat] = r;
            out->occupied[r.seat] = r.name[0] != '\0';
        }
    }
    for (int s = 0; s < out->seat_count; ++s) {
        if (!out->occupied[s]) continue;
        ++out->seated;
        const VantryLauncherCNetplayMember& r = out->players[s];
        // The host is seated but never counted as not ready.
        if (r.ready || r.host) continue;
        ++out->not_ready;
        // Appends at the current end, with a comma before every name but the first. The remaining
        // size passed on is always at least 1, so a list that is too long is cut and still
        // terminated.
        const std::size_t used = std::strlen(out->not_ready_names);
        std::snprintf(out->not_ready_names + used, sizeof out->not_ready_names - used, "%s%s",
                      used > 0 ? ", " : "", r.name);
    }
    // A linked lobby needs two consoles with two seats each, so fewer than four seats never count
    // as one.
    if (out->seat_count > 3) {
        if (cb->lobby_type != nullptr && cb->lobby_type(cb->user) == 1) {
            out->linked = true;
        } else {
            out->linked = cb->lobby_types_offered != nullptr && cb->lobby_types_offered(cb->user) != 0;
        }
    }
}

// The table's answer decides when it has one; the model's LAN flag is used only if the callback is
// missing.
bool np_in_lobby(const LauncherModel* m, const VantryLauncherCNetplayCallbacks* cb) {
    if (m == nullptr || cb == nullptr) return false;
    return cb->in_lobby != nullptr ? cb->in_lobby(cb->user) != 0 : m->np_lan_lobby != 0;
}

// Returns -1 when not in a lobby or when no record is marked as local. A local record with a
// negative seat gives its position in the list instead.
int np_local_seat(const LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* cb = np_table(m);
    if (cb == nullptr || cb->lobby_player_count == nullptr || cb->lobby_player_get == nullptr) return -1;
    if (!np_in_lobby(m, cb)) return -1;
    const int n = cb->lobby_player_count(cb->user);
    for (int i = 0; i < n; ++i) {
        VantryLauncherCNetplayMember r{};
        if (cb->lobby_player_get(cb->user, i, &r) == 0 || !r.local) continue;
        return r.seat >= 0 ? r.seat : i;
    }
    return -1;
}

// Turns the highest latency in milliseconds into delay frames. Without rollback it divides by 33
// rounding up and adds 3, with 20 as the most: 100 ms gives 132 / 33 = 4, plus 3, so 7. An unknown
// latency of 0 gives 4.
int np_auto_delay_frames(int ping, bool rollback) {
    if (!rollback) {
        if (ping <= 0) return 4;
        return std::min(20, (ping + 32) / 33 + 3);
    }
    // With rollback the steps are fixed, and each limit belongs to the lower step: 49 ms gives 3
    // and 50 ms gives 4. An unknown latency lands on 3, and everything from 260 ms up gives 10.
    if (ping <= 49) return 3;
    if (ping <= 79) return 4;
    if (ping <= 119) return 6;
    if (ping <= 159) return 7;
    if (ping <= 199) return 8;
    if (ping <= 259) return 9;
    return 10;
}

// Four frames more than the delay, from 6 to 16: a delay of 3 gives 7, and delays of 12 and above
// all give 16.
int np_auto_window_frames(int delay) {
    return std::min(16, std::max(delay, 2) + 4);
}

// Settles the match settings and then asks for the start. The steps build on each other: the
// latency feeds the delay, the delay feeds the window, and all of them have to be with the table
// before start_lobby is called.
void np_lobby_start(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* cb = np_table(m);
    if (cb == nullptr) return;
    const bool rollback = m->netplay_rollback != 0;
    if (cb->set_option_flag != nullptr) cb->set_option_flag(cb->user, rollback ? 1 : 0);
    // The slowest other member decides. The local record is skipped, and with nobody else or no
    // figures it stays at 0.
    int ping = 0;
    if (cb->lobby_player_count != nullptr && cb->lobby_player_get != nullptr) {
        const int n = cb->lobby_player_count(cb->user);
        for (int i = 0; i < n; ++i) {
            VantryLauncherCNetplayMember r{};
            if (cb->lobby_player_get(cb->user, i, &r) == 0 || r.local) continue;
            ping = std::max(ping, static_cast<int>(r.ping));
        }
    }
    if (!m->np_delay_fixed && cb->set_delay_frames != nullptr) {
        m->netplay_delay_frames = np_auto_delay_frames(ping, rollback);
        cb->set_delay_frames(cb->user, m->netplay_delay_frames);
    }
    // Uses the delay now in the model, whether it was just computed or fixed by hand. With a
    // manual delay of 10 the window becomes 14.
    if (rollback && !m->np_window_fixed && cb->set_window_frames != nullptr) {
        m->netplay_window_frames = np_auto_window_frames(m->netplay_delay_frames);
        cb->set_window_frames(cb->user, m->netplay_window_frames);
    }
    if (cb->set_start_option != nullptr) {
        // A missing query counts as no, and the option is then set to 1.
        const bool zero = cb->start_option_query != nullptr && cb->start_option_query(cb->user, 1) != 0;
        cb->set_start_option(cb->user, zero ? 0 : 1);
    }
    // Nonzero is a refusal. A missing callback is reported in the same way, and nothing is
    // launched.
    if (cb->start_lobby == nullptr || cb->start_lobby(cb->user, &m->settings) != 0) {
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s",
                      i18n("Could not start lobby (need at least two players, or server rejected start)."));
        return;
    }
    m->netplay_status[0] = '\0';
    // If the launch is not ready yet, only the status is set; draw_lobby asks again on each frame
    // and launches when it is.
    if (cb->launch_pending != nullptr && cb->launch_pending(cb->user) != 0) {
        np_try_launch(m);
    } else {
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", i18n("Starting match\xE2\x80\xA6"));
    }
}

// Draws the room from one snapshot per frame. The table is pumped first, so that errors, a pending
// launch and the membership test are all judged on the state after it.
void draw_lobby(LauncherModel* m, const LauncherTheme& th) {
    const VantryLauncherCNetplayCallbacks* cb = np_table(m);
    if (cb == nullptr) return;
    np_view_combo(m);
    if (cb->pump != nullptr) cb->pump(cb->user);
    np_ingest_last_error(m, cb);
    const bool psx = is_psx(m);
    // Repeated on each frame, so a card that is switched off or fails its inspection is withdrawn
    // without any further step.
    if (psx && cb->set_card_offer != nullptr) cb->set_card_offer(cb->user, card_available(m), -1);
    if (cb->launch_pending != nullptr && cb->launch_pending(cb->user) != 0) np_try_launch(m);
    // The room can be gone while the view is still this one, so nothing below may be drawn from
    // it.
    if (!np_in_lobby(m, cb)) {
        dim(th, "Leaving lobby\xE2\x80\xA6");
        return;
    }

    static LobbySnapshot snap;
    np_lobby_snapshot(m, cb, &snap);
    // Kept in a local because the begin and end calls below must take the same branch. At 920
    // pixels the seats get 920 - 380 - 20 = 520.
    const bool wide = ImGui::GetContentRegionAvail().x >= 920.0f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (wide) {
        ImGui::BeginChild("lobby_seats", ImVec2(ImGui::GetContentRegionAvail().x - 380.0f - 20.0f, 0.0f),
                          false);
    } else {
        // Stacked layout: the seats take the height they need, so that the chat can follow
        // directly below.
        compat::begin_auto_height_child("lobby_seats", 0.0f, false);
    }
    const float line = ImGui::GetTextLineHeight();
    text_coloured(th.link, "PLAYERS");
    ImGui::SameLine();
    char seated[48];
    std::snprintf(seated, sizeof seated, "  %d / %d seated", snap.seated, snap.seat_count);
    dim(th, seated);
    if (m->netplay_status[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.warn));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(m->netplay_status);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();

    // Entry 0 is always the players. Entry 1 exists only when there are spectator seats, and is
    // read further down under that same condition.
    LobbySeatView views[2];
    int view_count = 0;
    views[view_count++] = LobbySeatView{snap.players, snap.occupied, snap.seat_count, 0, false, "P"};
    if (snap.spectator_count > 0)
        views[view_count++] = LobbySeatView{
            snap.spectators, snap.spectator_occupied, snap.spectator_count, snap.first_spectator, true, "S"};
    if (!snap.linked) {
        if (snap.spectator_count > 0) dim(th, "Players");
        seat_table(m, th, cb, "lobby_players", "Player", views[0], 0, snap.seat_count, views, view_count,
                   snap.host, line);
    } else {
        text_coloured(th.accent, "PSX-Link lobby");
        ImGui::SameLine();
        dim(th, " \xE2\x80\x94 two linked consoles, 2 players each");
        dim(th, "Console A \xE2\x80\x94 Players 1 & 2");
        seat_table(m, th, cb, "lobby_players_a", "Player", views[0], 0, 2, views, view_count, snap.host,
                   line);
        ImGui::Spacing();
        dim(th, "Console B \xE2\x80\x94 Players 3 & 4");
        seat_table(m, th, cb, "lobby_players_b", "Player", views[0], 2, std::min(snap.seat_count, 4), views,
                   view_count, snap.host, line);
        // True when neither seat 3 nor seat 4 is taken.
        const bool b_empty =
            snap.seat_count <= 2 || (!snap.occupied[2] && (snap.seat_count <= 3 || !snap.occupied[3]));
        if (b_empty)
            dim(th, "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
    }
    if (snap.seat_count > 1 && psx && snap.occupied[1] && cb->set_card_offer != nullptr) {
        const VantryLauncherCNetplayMember& p2 = snap.players[1];
        // A table that cannot answer counts as allowing guest cards.
        const bool allowed = cb->guest_cards_allowed == nullptr || cb->guest_cards_allowed(cb->user) != 0;
        // The note needs all four: the guest can share a card, has one, offers it, and the lobby
        // allows it.
        if (p2.card_capable && p2.has_card && p2.card_offered && allowed) {
            char note[200];
            std::snprintf(
                note, sizeof note,
                i18n("P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match."),
                p2.name);
            ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
            ImGui::TextUnformatted(note);
            ImGui::PopStyleColor();
        }
    }
    if (snap.spectator_count > 0) {
        ImGui::Spacing();
        dim(th, "Spectators");
        seat_table(m, th, cb, "lobby_spectators", "Spectator", views[1], 0, snap.spectator_count, views,
                   view_count, snap.host, line);
        for (int i = 0; i < snap.spectator_count; ++i) {
            // Only a host sitting in the spectator table gets this note, worded for the host or
            // for the others. One is enough, so the loop ends there.
            if (!snap.spectator_occupied[i] || !snap.spectators[i].host) continue;
            text_wrapped_coloured(th.text_dim, snap.host
                                                   ? "You are hosting from the "
                                                     "spectator table: you keep save states and "
                                                     "the host controls; your controller is not in the game."
                                                   : "The host is spectating and still runs the match.");
            break;
        }
    }
    if (psx && snap.seat_count >= 1) {
        // Only the player seats are searched. With a spectating host it stays -1 and no BIOS note
        // is drawn.
        int host_seat = -1;
        for (int s = 0; s < snap.seat_count; ++s)
            if (snap.occupied[s] && snap.players[s].host) host_seat = s;
        if (host_seat >= 0) {
            ImGui::Spacing();
            const VantryLauncherCNetplayMember& h = snap.players[host_seat];
            char line_text[256];
            // An unknown BIOS is treated like OpenBIOS.
            if (h.uses_openbios || !h.bios_known) {
                std::snprintf(line_text, sizeof line_text, "%s%s",
                              i18n("Host has selected OpenBIOS for this session."), kSaveStateNote);
                text_wrapped_coloured(th.ok, line_text);
            } else {
                // One occupied seat with an unknown BIOS or without a dump is enough for the
                // fallback text; free seats do not count.
                bool all = true;
                for (int s = 0; s < snap.seat_count; ++s)
                    if (snap.occupied[s] && (!snap.players[s].bios_known || !snap.players[s].has_bios_dump))
                        all = false;
                std::snprintf(
                    line_text, sizeof line_text, "%s%s",
                    i18n(all ? "All users agree on proprietary BIOS SCPH1001.bin for this session."
                             : "1 or more users lacks proprietary BIOS, using OpenBIOS for this session "
                               "instead."),
                    kSaveStateNote);
                text_wrapped_coloured(all ? th.ok : th.warn, line_text);
            }
        }
    }
    // State 1 is a request still waiting. State -1 is a refusal and stays on screen until the user
    // confirms it. State 2 needs no text, so it is acknowledged at once.
    if (cb->swap_state != nullptr) {
        const int state = cb->swap_state(cb->user);
        if (state == 1) {
            dim(th, "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
        } else if (state == -1) {
            text_coloured(th.warn, "That player kept their seat.");
            ImGui::SameLine();
            if (ImGui::SmallButton("OK##swapres") && cb->swap_ack != nullptr) cb->swap_ack(cb->user);
        } else if (state == 2 && cb->swap_ack != nullptr) {
            cb->swap_ack(cb->user);
        }
    }
    const double now = ImGui::GetTime();
    if (now < s_swap_decline_until) {
        char decline[80];
        // Adding 1 after cutting off the fraction rounds up: 29.5 seconds left reads 30, and the
        // last half second reads 1 and not 0.
        std::snprintf(decline, sizeof decline, i18n("Declining seat requests for another %d s."),
                      static_cast<int>(s_swap_decline_until - now) + 1);
        dim(th, decline);
    }
    // The hint is for the host alone, and only when the table offers moving or kicking.
    if (snap.host && (cb->move_player != nullptr || cb->kick_player != nullptr)) {
        ImGui::Spacing();
        dim(th,
            snap.spectator_count > 0
                ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                : "Drag a row to move a player to another seat.");
    }
    if (wide) {
        ImGui::EndChild();
        ImGui::SameLine(0.0f, 20.0f);
        ImGui::BeginChild("lobby_side", ImVec2(380.0f, 0.0f), false);
    } else {
        compat::end_auto_height_child();
        ImGui::Dummy(ImVec2(0.0f, 12.0f));
        ImGui::BeginChild("lobby_side", ImVec2(0.0f, 320.0f), false);
    }
    // The panel calls all three callbacks through io, so one missing callback is enough to show
    // the plain note instead.
    if (cb->chat_send != nullptr && cb->chat_count != nullptr && cb->chat_get != nullptr) {
        const ChatPanelIo io{cb->user, cb->chat_send, cb->chat_count, cb->chat_get};
        draw_chat_panel(m, th, io, "lobby_chat", i18n("CHAT"),
                        i18n("Say hello \xE2\x80\x94 everyone in the room sees this."),
                        "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.", m->chat_input,
                        sizeof m->chat_input, &m->np_chat_seen, &m->np_chat_refocus);
    } else {
        text_coloured(th.link, "CHAT");
        ImGui::Spacing();
        text_wrapped_coloured(th.text_dim, "This build does not have lobby chat.");
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Has to run in other views too, where in_view is false and both dialogs only close themselves.
// The snapshot is not refreshed then, but neither dialog gets as far as using it.
void draw_lobby_dialogs(LauncherModel* m, const LauncherTheme& th) {
    const VantryLauncherCNetplayCallbacks* cb = np_table(m);
    if (cb == nullptr) return;
    const bool in_view = m->view == LAUNCHER_VIEW_LOBBY;
    static LobbySnapshot snap;
    if (in_view) np_lobby_snapshot(m, cb, &snap);
    settings_dialog(m, th, cb, snap.host, in_view);
    swap_dialog(th, cb, snap, in_view);
}

}  // namespace halvex::launcher_ui
