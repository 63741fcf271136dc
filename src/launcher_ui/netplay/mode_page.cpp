/*
 * Draws the netplay entry screens with Dear ImGui: the choice between LAN and online, the wait for
 * a Discord sign-in, the host dialog and the two automatch popups. The drawing functions run once
 * per frame, read the launcher model and the netplay callback table, and write choices back to
 * them. An online player who is not signed in goes from the mode page to the wait page, and both
 * pages enter the lobby view through the same helper once the sign-in state is 2. The host dialog
 * checks its fields each frame, and its Create button hands over to a function that tests the
 * port, creates the lobby and copies the resulting endpoint back into the model. File-level
 * variables keep the sign-in timers and the last host error between frames.
 */
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher/net/endpoint_text.h"
#include "launcher/net/udp_ports.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "launcher_ui/netplay/netplay_pages.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// ImGui time at which the mode page first saw sign-in state 1; 0 means the clock is not running.
double s_quiet_signin_since = 0.0;
// The same kind of clock for the wait page. The retry button moves it forward to hide the retry
// offer again.
double s_signin_waiting_since = 0.0;
// Last failure of np_host_create, drawn at the bottom of the host dialog. An empty string means
// there is nothing to show.
char s_host_create_status[160] = "";

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

void dim(const LauncherTheme& th, const char* s) {
    text_coloured(th.text_dim, s);
}

// Draws text as it stands through TextUnformatted, so a percent sign in a player or queue name is
// printed and not read as a format. Callers translate fixed text themselves beforehand.
void raw_coloured(const LauncherRgba& c, const char* s) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(c));
    ImGui::TextUnformatted(s);
    ImGui::PopStyleColor();
}

// Enters the lobby view for online play. The LAN card sets the same online_mode and view, so
// np_state (2 here, 1 there) and the status text are what differ. All of them are set before the
// view changes.
void online_directly(LauncherModel* m) {
    m->online_mode = 0;
    m->np_state = 2;
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s",
                  i18n("Connecting to lobby server\xE2\x80\xA6"));
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
}

// True only if the three callbacks exist and the service reports sign-in as available. After a
// true result the mode page calls signin_state without another null test; account_name and
// signin_error are not covered here and need their own.
bool signin_offered(const VantryLauncherCNetplayCallbacks* t) {
    return t != nullptr && t->signin_state != nullptr && t->signin_available != nullptr &&
           t->signin_begin != nullptr && t->signin_available(t->user) != 0;
}

// The address entry as listed: "label (address)" or the address.
void address_text(const VantryLauncherCNetplayAddress& a, char* out, std::size_t size) {
    if (a.label[0] != '\0') {
        std::snprintf(out, size, "%s (%s)", a.label, a.address);
    } else {
        std::snprintf(out, size, "%s", a.address);
    }
}

}  // namespace

// Width of one of the two cards. With 1000 available each is 420; with 800 each is (800 - 30) / 2
// = 385, so two cards and the 24 pixel gap take 794 and still fit. A wider gap must stay within
// the 30 reserved here.
float np_mode_card_width(float avail) {
    return avail > 900.0f ? 420.0f : (avail - 30.0f) / 2.0f;
}

// Draws one clickable card and returns true in the frame it is clicked. An invisible button covers
// the whole area and takes mouse and keyboard input; the panel, border and text are then painted
// over it by moving the cursor back.
bool np_mode_card(const LauncherTheme& th, const char* id, const char* title, const char* body, float width,
                  bool accent_title) {
    ImGui::PushID(id);
    // Both positions are needed: the cursor calls work in window coordinates, while the draw list
    // takes screen coordinates.
    const ImVec2 pos = ImGui::GetCursorPos();
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
    // The probe and the hover and focus queries below refer to the last submitted item, so they
    // must stay ahead of any other widget.
    probe_last_item(id, title);
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(screen.x + width, screen.y + 150.0f);
    dl->AddRectFilled(screen, end, ImGui::GetColorU32(colour(hot ? th.panel_alt : th.panel)), 10.0f);
    dl->AddRect(screen, end,
                ImGui::GetColorU32(colour(hot ? (accent_title ? th.accent : th.focus) : th.border)), 10.0f, 0,
                hot ? 2.0f : 1.0f);
    ImGui::SetCursorPos(ImVec2(pos.x + 20.0f, pos.y + 18.0f));
    text_coloured(accent_title ? th.link : th.text, title);
    ImGui::SetCursorPos(ImVec2(pos.x + 20.0f, pos.y + 50.0f));
    // The wrap position is a window coordinate, not a width. For a card of 385 the text starts 20
    // in and wraps 28 before the right edge, which leaves lines of 337.
    ImGui::PushTextWrapPos(pos.x + width - 28.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
    ImGui::TextUnformatted(i18n(body));
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    // Leaves the cursor below the card: 150 of height plus a gap of 14. A caller that wants
    // something beside the card has to set the position itself.
    ImGui::SetCursorPos(ImVec2(pos.x, pos.y + 164.0f));
    ImGui::PopID();
    return clicked;
}

// Draws the LAN and online cards and, where sign-in is offered, a line with its state. The online
// card depends on that state: 1 is a sign-in in progress, 2 is signed in, 3 is a failure with an
// optional reason.
void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme& th) {
    np_view_combo(m);
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    // Pumping comes before the sign-in state is read, so that this frame can already show what the
    // pump brought in.
    if (t != nullptr && t->pump != nullptr) t->pump(t->user);
    text_coloured(th.link, "NETPLAY");
    ImGui::Spacing();
    text_wrapped_coloured(th.text_dim,
                          "How do you want to play? You can change this any time by coming back here.",
                          std::min(760.0f, ImGui::GetContentRegionAvail().x));
    ImGui::Dummy(ImVec2(0.0f, 18.0f));
    const float width = np_mode_card_width(ImGui::GetContentRegionAvail().x);
    const ImVec2 card = ImGui::GetCursorPos();
    if (np_mode_card(th, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server.",
                     width, false)) {
        m->online_mode = 0;
        m->np_state = 1;
        m->netplay_status[0] = '\0';
        launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    }
    // The first card left the cursor beneath itself, so the saved position is used to put the
    // second one on the same row, 24 to the right.
    ImGui::SetCursorPos(ImVec2(card.x + width + 24.0f, card.y));
    const bool offered = signin_offered(t);
    const int state = offered ? t->signin_state(t->user) : 0;
    const double now = ImGui::GetTime();
    bool checking = false;
    bool quiet_wait_over = false;
    if (!offered) {
        s_quiet_signin_since = 0.0;
        if (np_mode_card(
                th, "online", "Online Netplay",
                "Find players on the lobby server. This server does not offer sign-in, so you will play "
                "as a guest.",
                width, true))
            online_directly(m);
    } else {
        const char* body =
            "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
        bool disabled = false;
        if (state == 1) {
            checking = true;
            // Starts the clock on the first frame of state 1 only. Setting it every frame would
            // keep the elapsed time at zero and the card would stay disabled.
            if (s_quiet_signin_since <= 0.0) s_quiet_signin_since = now;
            // The card is greyed out for the first five seconds of checking. If checking began at
            // 12.0, it is still disabled at 17.0 and can be clicked from just after that, so a
            // slow service does not block the page.
            quiet_wait_over = now - s_quiet_signin_since > 5.0;
            if (!quiet_wait_over) {
                disabled = true;
                body = "Checking your saved sign-in\xE2\x80\xA6";
            }
        } else {
            s_quiet_signin_since = 0.0;
        }
        if (disabled) ImGui::BeginDisabled();
        const bool clicked = np_mode_card(th, "online", "Online Netplay", body, width, true);
        if (disabled) ImGui::EndDisabled();
        if (clicked && !disabled) {
            // Only a completed sign-in enters the lobby from here. Every other state goes to the
            // wait page, which moves on by itself when the state becomes 2.
            if (state == 2) {
                online_directly(m);
            } else {
                launcher_model_set_view(m, LAUNCHER_VIEW_SIGN_IN_WAIT);
            }
        }
    }
    if (!offered) return;
    // Returns to the left column, 40 below the bottom edge of the 150 high cards. Without this the
    // status line would start under the second card.
    ImGui::SetCursorPos(ImVec2(card.x, card.y + 190.0f));
    if (state == 2) {
        dim(th, "Signed in as");
        ImGui::SameLine(0.0f, 6.0f);
        char shown[128];
        emoji_display(t->account_name != nullptr ? t->account_name(t->user) : "", shown, sizeof shown);
        raw_coloured(th.ok, shown);
    } else if (checking) {
        dim(th, quiet_wait_over
                    ? "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest."
                    : "Checking your saved sign-in\xE2\x80\xA6");
    } else if (state == 3) {
        const char* e = t->signin_error != nullptr ? t->signin_error(t->user) : nullptr;
        char line[256];
        // The dash is added only together with a reason, so a failure without text reads just "Not
        // signed in". A long reason is cut to fit the buffer.
        std::snprintf(line, sizeof line, i18n("Not signed in%s%s"), non_empty(e) ? " \xE2\x80\x94 " : "",
                      non_empty(e) ? e : "");
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.warn));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760.0f);
        ImGui::TextUnformatted(line);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
}

// Draws the sign-in page and leaves it without user action once the state reaches 2. With no
// callback table the state stays 0 and the page still offers its button and the way back.
void draw_signin_wait(LauncherModel* m, const LauncherTheme& th) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    int state = 0;
    if (t != nullptr) {
        if (t->pump != nullptr) t->pump(t->user);
        state = t->signin_state != nullptr ? t->signin_state(t->user) : 0;
        // The view has just been changed, so the rest of this page is not drawn in this frame.
        if (state == 2) {
            online_directly(m);
            return;
        }
    }
    text_coloured(th.link, "SIGN IN");
    text_wrapped_coloured(
        th.accent_dim,
        "Signing in with Discord gives you a name that is yours across sessions and devices, on "
        "this server and any other that uses it.",
        640.0f);
    text_wrapped_coloured(
        th.text_dim,
        "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back "
        "and pick those to play without signing in.",
        640.0f);
    ImGui::Dummy(ImVec2(0.0f, 16.0f));
    const double now = ImGui::GetTime();
    // State 1 can only have come from the callback, so the table is not null in this branch and
    // the retry code tests just the function pointer.
    if (state == 1) {
        if (s_signin_waiting_since <= 0.0) s_signin_waiting_since = now;
        text_coloured(th.link, "Waiting for Discord\xE2\x80\xA6");
        text_wrapped_coloured(
            th.text_dim,
            "Finish signing in on the page that opened in your browser. This screen will move on "
            "by itself.");
        // A wait that began at 100.0 shows the retry offer just after 110.0. Pressing the button
        // restarts the clock, which hides the offer for another ten seconds.
        if (now - s_signin_waiting_since > 10.0) {
            text_wrapped_coloured(
                th.text_dim,
                "Still waiting. If the browser never opened, or you closed the page, start again:");
            if (ui_button(i18n("Retry Discord Sign In"), ImVec2(240.0f, 36.0f))) {
                s_signin_waiting_since = now;
                if (t->signin_begin != nullptr) t->signin_begin(t->user);
            }
        }
    } else {
        s_signin_waiting_since = 0.0;
        // The button call comes first in the condition so that it is drawn even when the table or
        // the callback is missing; a press then does nothing.
        if (ui_button(i18n("Sign in with Discord"), ImVec2(240.0f, 40.0f)) && t != nullptr &&
            t->signin_begin != nullptr)
            t->signin_begin(t->user);
        const char* e = (state == 3 && t->signin_error != nullptr) ? t->signin_error(t->user) : nullptr;
        if (non_empty(e)) {
            ImGui::PushStyleColor(ImGuiCol_Text, colour(th.warn));
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 640.0f);
            ImGui::TextUnformatted(e);
            ImGui::PopTextWrapPos();
            ImGui::PopStyleColor();
        }
    }
    ImGui::Dummy(ImVec2(0.0f, 20.0f));
    if (ui_button(i18n("Back"), ImVec2(120.0f, 34.0f)))
        launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
}

// Returns the live buffer and not a copy, so the text changes with the next attempt or when the
// dialog closes.
const char* np_host_create_status() {
    return s_host_create_status;
}

// Decides whether Create Lobby can be pressed. The two address words are placeholders compared
// exactly and in English, so code that fills netplay_host_address must not translate or reword
// them.
bool np_host_create_enabled(LauncherModel* m) {
    const char* ip = m->netplay_host_address;
    return np_port_text_valid(m->netplay_host_port) && non_empty(ip) && std::strcmp(ip, "Unavailable") != 0 &&
           std::strcmp(ip, "Detecting...") != 0 && launcher_model_netplay_disc_ok(m);
}

// Creates the lobby from the dialog's fields: name check, port check, options, creation, then the
// result is copied into the model. False keeps the dialog open, with the reason in
// np_lobby_name_error or the status text, except when there is no create callback, which fails
// without a message.
bool np_host_create(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    // An empty name skips this check because a default name takes its place further down. The
    // refusal goes to the name field's own error text, not to the status line.
    if (t != nullptr && t->lobby_name_rejected != nullptr && m->lobby_name[0] != '\0' &&
        t->lobby_name_rejected(t->user, m->lobby_name) != 0) {
        std::snprintf(m->np_lobby_name_error, sizeof m->np_lobby_name_error, "%s",
                      i18n("That lobby name can't be used. Please rename the lobby."));
        return false;
    }
    if (t == nullptr || t->create_lobby == nullptr) return false;
    const bool lan = m->np_lan_mode != 0;
    if (!lan) np_connect_and_list(m);
    char endpoint[96];
    std::snprintf(endpoint, sizeof endpoint, "%s:%s", m->netplay_host_address, m->netplay_host_port);
    const int p = launcher_endpoint_port(endpoint);
    const char* busy_lan = "Port %s is already in use. Choose a different port for this LAN lobby.";
    const char* busy_online = "No free UDP port near %s. Try again.";
    if (lan) {
        // A LAN lobby insists on the port the user typed and fails if it is taken.
        if (launcher_udp_port_available(p) == 0) {
            std::snprintf(s_host_create_status, sizeof s_host_create_status, i18n(busy_lan),
                          m->netplay_host_port);
            return false;
        }
    } else {
        // An online lobby may move to another port. If 7000 is busy and the search returns 7003,
        // the endpoint text is rewritten to end in 7003. Failing to rewrite it is reported like
        // finding no free port.
        const int q = launcher_udp_find_free_port(p, 32);
        if (q < 0 || (q != p && launcher_endpoint_set_port(endpoint, sizeof endpoint, q) != 0)) {
            std::snprintf(s_host_create_status, sizeof s_host_create_status, i18n(busy_online),
                          m->netplay_host_port);
            return false;
        }
    }
    const char* name = m->lobby_name[0] != '\0' ? m->lobby_name : "Netplay Lobby";
    // Keeps the seat limit between 2 and 8: a player_count of 0 gives 2 and 12 gives 8. A wish for
    // 6 seats in a game for 4 then becomes 4. The host dialog applies the same range, so change
    // both together.
    const int limit = std::clamp(static_cast<int>(m->player_count), 2, 8);
    m->np_max_players = m->np_max_players <= 1 ? 2 : std::min(static_cast<int>(m->np_max_players), limit);
    // The rollback, window and delay settings are handed over before create_lobby, so they are
    // already in place when the lobby is made. Each setter is optional.
    if (t->set_option_flag != nullptr) t->set_option_flag(t->user, m->netplay_rollback);
    if (t->set_window_frames != nullptr) t->set_window_frames(t->user, m->netplay_window_frames);
    if (t->set_delay_frames != nullptr) t->set_delay_frames(t->user, m->netplay_delay_frames);
    const int result = t->create_lobby(t->user, name, endpoint, m->np_host_password, &m->settings,
                                       lan ? 1 : 0, m->np_max_players);
    // The endpoint buffer is read again after the call, so it is terminated here in case the
    // callback wrote to it.
    endpoint[sizeof endpoint - 1] = '\0';
    // Result -4 gets the same message as a busy port in the check above. That check does not
    // reserve the port, so it can still be lost before creation.
    if (result == -4) {
        std::snprintf(s_host_create_status, sizeof s_host_create_status, i18n(lan ? busy_lan : busy_online),
                      m->netplay_host_port);
        return false;
    }
    if (result != 0) {
        std::snprintf(s_host_create_status, sizeof s_host_create_status, "%s",
                      i18n("Could not create lobby."));
        return false;
    }
    // Puts the port really used back into the field, so 7000 becomes 7003 after the move described
    // above. Searching for the last colon keeps this right for an address that contains colons
    // itself.
    const char* colon = std::strrchr(endpoint, ':');
    if (colon != nullptr) std::snprintf(m->netplay_host_port, sizeof m->netplay_host_port, "%s", colon + 1);
    std::snprintf(m->np_lan_endpoint, sizeof m->np_lan_endpoint, "%s", endpoint);
    std::snprintf(m->np_preferred_ip, sizeof m->np_preferred_ip, "%s", m->netplay_host_address);
    // Saved only after the port and the preferred address have been updated, so the settings match
    // the lobby that was created.
    np_save_network_settings(m);
    m->np_player_count = m->np_max_players;
    s_host_create_status[0] = '\0';
    // The lobby counts as LAN unless an online one was asked for and the service reports a
    // connection. An online attempt without a connection therefore ends up marked as LAN.
    m->np_lan_lobby = 1;
    if (!lan && t->is_connected != nullptr && t->is_connected(t->user) != 0) m->np_lan_lobby = 0;
    m->np_host_open = 0;
    return true;
}

// Draws the host dialog. np_host_open in the model decides whether it is shown and the ImGui popup
// follows it, so other code can open or close the dialog by changing the flag.
void draw_netplay_host_modal(LauncherModel* m, const LauncherTheme& th) {
    const char* title = "Host Lobby";
    const bool open = m->np_host_open != 0;
    // Opened only if it is not open yet, since this runs each frame. The popup id depends on the
    // ID stack, so this call and BeginPopupModal must stay at the same level.
    if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    if (open) {
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f), ImGuiCond_Appearing);
    }
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Clears the old error while the dialog is hidden, so it does not greet the user at the
        // next opening. EndPopup must not be called when BeginPopupModal returned false.
        s_host_create_status[0] = '\0';
        return;
    }
    // The flag was cleared elsewhere while the popup was up, so the popup is closed to match.
    if (!open) {
        s_host_create_status[0] = '\0';
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    dim(th, "Lobby name");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_lobby_name", m->lobby_name, sizeof m->lobby_name);
    // The refusal of a name disappears at the first edit, because it no longer describes the text
    // in the field.
    if (ImGui::IsItemEdited()) {
        m->np_lobby_name_error[0] = '\0';
    } else if (m->np_lobby_name_error[0] != '\0') {
        text_wrapped_coloured(th.warn, m->np_lobby_name_error, 430.0f);
    }
    ImGui::Spacing();
    const bool types =
        t != nullptr && t->lobby_types_offered != nullptr && t->lobby_types_offered(t->user) != 0;
    int type = 0;
    if (types) {
        dim(th, "Lobby Type");
        type = t->lobby_type != nullptr ? t->lobby_type(t->user) : 0;
        ImGui::SetNextItemWidth(220.0f);
        const char* kinds[2] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                "PSX-Link \xE2\x80\x94 2 consoles, 4 players"};
        if (ImGui::BeginCombo("##host_lobby_kind", i18n(kinds[type == 1 ? 1 : 0]))) {
            for (int i = 0; i < 2; ++i)
                if (ImGui::Selectable(i18n(kinds[i]), (type == 1 ? 1 : 0) == i) &&
                    t->set_lobby_type != nullptr)
                    t->set_lobby_type(t->user, i);
            ImGui::EndCombo();
        }
        // Read a second time because the combo may have changed the type in this very frame. The
        // seat count and the hint below have to follow the new type.
        type = t->lobby_type != nullptr ? t->lobby_type(t->user) : 0;
        if (type == 1) {
            ImGui::SameLine();
            dim(th, "P1/P2 on console A, P3/P4 on console B");
            m->np_max_players = 4;
        } else {
            m->np_max_players = 2;
        }
        ImGui::Spacing();
    }
    const int limit = m->player_count < 2 ? 2 : std::min(static_cast<int>(m->player_count), 8);
    const bool locked = m->player_count <= 2 || types;
    // Runs after the lobby type has set its seat count and before the preview is printed, so the
    // number shown lies between 2 and the limit.
    m->np_max_players = std::clamp(static_cast<int>(m->np_max_players), 2, limit);
    dim(th, "Max Players");
    if (locked) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(140.0f);
    char preview[16];
    std::snprintf(preview, sizeof preview, "%d", m->np_max_players);
    if (ImGui::BeginCombo("##host_max_players", preview)) {
        for (int n = 2; n <= limit; ++n) {
            char item[16];
            std::snprintf(item, sizeof item, "%d", n);
            if (ImGui::Selectable(item, n == m->np_max_players)) m->np_max_players = n;
        }
        ImGui::EndCombo();
    }
    if (locked) {
        ImGui::EndDisabled();
        ImGui::SameLine();
        dim(th, types ? (type == 1 ? "(set by lobby type)" : "(one console seats 2)")
                      : "(this game is 2-player)");
    }
    // Spectators are offered only outside LAN mode and only if the setting can be both read and
    // written. The checkbox takes its value from the callback each frame, so no copy is kept in
    // the model.
    if (t != nullptr && t->spectators_allowed != nullptr && t->set_spectators_allowed != nullptr &&
        !m->np_lan_mode) {
        ImGui::Spacing();
        bool allowed = t->spectators_allowed(t->user) != 0;
        if (ui_checkbox(i18n("Allow Spectators"), &allowed))
            t->set_spectators_allowed(t->user, allowed ? 1 : 0);
        ImGui::SameLine();
        char up_to[64];
        // The 4 is a constant of this label and is not asked from the service.
        std::snprintf(up_to, sizeof up_to, i18n("up to %d, on top of the players"), 4);
        raw_coloured(th.text_dim, up_to);
    }
    ImGui::Spacing();
    if (ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300.0f);
        ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        dim(th, "Advertised IP Address");
        ImGui::TableSetColumnIndex(1);
        dim(th, "Port");
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::SetNextItemWidth(-1.0f);
        if (m->np_address_count < 2) {
            ImGui::InputText("##host_ip", m->netplay_host_address, sizeof m->netplay_host_address,
                             ImGuiInputTextFlags_ReadOnly);
        } else {
            // With no matching address the first entry is previewed. The host address itself is
            // changed only when the user picks a row.
            int current = 0;
            for (int i = 0; i < m->np_address_count; ++i)
                if (std::strcmp(m->np_addresses[i].address, m->netplay_host_address) == 0) current = i;
            char entry[144];
            address_text(m->np_addresses[current], entry, sizeof entry);
            if (ImGui::BeginCombo("##host_ip", entry)) {
                for (int i = 0; i < m->np_address_count; ++i) {
                    // The preview's buffer can be reused for the rows because BeginCombo has
                    // already drawn the preview.
                    address_text(m->np_addresses[i], entry, sizeof entry);
                    // The index keeps rows apart that show the same text; ImGui would otherwise
                    // give them the same id.
                    ImGui::PushID(i);
                    if (ImGui::Selectable(entry, i == current)) {
                        std::snprintf(m->netplay_host_address, sizeof m->netplay_host_address, "%s",
                                      m->np_addresses[i].address);
                        std::snprintf(m->np_preferred_ip, sizeof m->np_preferred_ip, "%s",
                                      m->np_addresses[i].address);
                        np_save_network_settings(m);
                    }
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
        }
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-1.0f);
        compat::input_text_digits("##host_port", m->netplay_host_port, sizeof m->netplay_host_port);
        // Saves once when the field is left after a change, not at every digit.
        if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
        ImGui::EndTable();
    }
    ImGui::Spacing();
    dim(th, "Password (optional)");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_password", m->np_host_password, sizeof m->np_host_password,
                     ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        m->np_host_open = 0;
        s_host_create_status[0] = '\0';
        // Closing does not end the current frame's window: the remaining widgets are still drawn
        // and EndPopup is still reached.
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Evaluated after the fields above, so edits made in this frame already count.
    const bool enabled = np_host_create_enabled(m);
    if (!enabled) ImGui::BeginDisabled();
    const bool create = ui_button(i18n("Create Lobby"), ImVec2(150.0f, 0.0f));
    if (!enabled) ImGui::EndDisabled();
    // A disabled item normally reports no hover, hence the flag. The tooltip explains only the
    // disc condition, not a bad port or address.
    if (!enabled && !launcher_model_netplay_disc_ok(m) &&
        ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ui_tooltip(non_empty(m->disc_info.message) ? m->disc_info.message
                                                   : i18n("Mount the supported .cue dump for netplay."));
    // On failure the popup stays open and the line below shows the new reason in the same frame.
    if (create && enabled && np_host_create(m)) ImGui::CloseCurrentPopup();
    if (s_host_create_status[0] != '\0') raw_coloured(th.warn, s_host_create_status);
    ImGui::EndPopup();
}

// Joins a queue; a null id is sent as an empty string. Nonzero from enqueue means failure, and the
// service's own reason is preferred over the general text. Success clears an older message from
// the status line.
void np_automatch_queue(LauncherModel* m, const char* queue_id) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || t->enqueue == nullptr) return;
    if (t->enqueue(t->user, queue_id != nullptr ? queue_id : "") != 0) {
        const char* why = t->matchmaking_text != nullptr ? t->matchmaking_text(t->user) : nullptr;
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s",
                      non_empty(why) ? why : i18n("Could not join the automatch queue."));
    } else {
        m->netplay_status[0] = '\0';
    }
}

// Handles two separate popups: the queue picker, shown while np_automatch_open is set, and the
// match offer, which follows the service's match_state. The offer is handled even when the picker
// is closed.
void draw_netplay_automatch_modal(LauncherModel* m, const LauncherTheme& th) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    const char* pick = "Automatch";
    const bool open = m->np_automatch_open != 0;
    if (open && !ImGui::IsPopupOpen(pick)) ImGui::OpenPopup(pick);
    if (open)
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(pick, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (!open) {
            ImGui::CloseCurrentPopup();
        } else {
            text_wrapped(
                "Pick a queue. The server owns these settings for the whole match -- both players agreed to "
                "them by queueing here, so neither side can change them once a pair is found.",
                520.0f);
            ImGui::Spacing();
            const int count = t->queue_count != nullptr ? t->queue_count(t->user) : 0;
            if (count == 0) {
                text_coloured(th.warn, "This server has no automatch queues.");
            }
            for (int i = 0; i < count && t->queue_get != nullptr; ++i) {
                VantryLauncherCAutomatchQueue q{};
                if (!t->queue_get(t->user, i, &q)) continue;
                // The callback fills fixed arrays, so the last byte of each is set to zero to keep
                // the prints below inside them.
                q.id[sizeof q.id - 1] = '\0';
                q.name[sizeof q.name - 1] = '\0';
                q.description[sizeof q.description - 1] = '\0';
                q.release[sizeof q.release - 1] = '\0';
                ImGui::PushID(i);
                char label[80];
                // ImGui hides everything from the double hash on, so "Ranked##queue" is shown as
                // "Ranked". A queue without a name shows its id.
                std::snprintf(label, sizeof label, "%s##queue", q.name[0] != '\0' ? q.name : q.id);
                if (ui_button(label, ImVec2(280.0f, 34.0f))) {
                    np_automatch_queue(m, q.id);
                    m->np_automatch_open = 0;
                    // The loop goes on after a pick, so the PopID below still balances this row's
                    // PushID.
                    ImGui::CloseCurrentPopup();
                }
                if (q.description[0] != '\0') raw_coloured(th.text_dim, q.description);
                if (q.release[0] != '\0') {
                    char release[80];
                    std::snprintf(release, sizeof release, i18n("Release %s"), q.release);
                    raw_coloured(th.text_dim, release);
                }
                ImGui::Spacing();
                ImGui::PopID();
            }
            if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
                m->np_automatch_open = 0;
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
    }

    const char* found = "Match found";
    const int state = t->match_state != nullptr ? t->match_state(t->user) : 0;
    // In state 2 the user still has to answer; in state 3 the other player is awaited. Any other
    // state ends the offer. The popup has to be begun once more, because CloseCurrentPopup acts on
    // the popup being drawn.
    if (state != 2 && state != 3) {
        m->np_match_popup_open = 0;
        if (ImGui::BeginPopupModal(found, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // The flag makes OpenPopup run once per offer. It is reset when the state leaves 2 and 3,
    // which lets the next match open the popup again.
    if (!m->np_match_popup_open) {
        m->np_match_popup_open = 1;
        ImGui::OpenPopup(found);
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
    }
    if (!ImGui::BeginPopupModal(found, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    VantryLauncherCAutomatchMatch match{};
    // Here, as with queue_get, nonzero means success, the reverse of enqueue. Without details the
    // popup still works and shows general wording.
    const bool have = t->match_info != nullptr && t->match_info(t->user, &match) != 0;
    if (have) {
        match.name[sizeof match.name - 1] = '\0';
        match.handle[sizeof match.handle - 1] = '\0';
        match.country[sizeof match.country - 1] = '\0';
        match.queue_name[sizeof match.queue_name - 1] = '\0';
        np_draw_country_flag(th, match.country);
        char shown[128];
        emoji_display(match.name[0] != '\0' ? match.name : i18n("Opponent"), shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        char line[128];
        if (match.handle[0] != '\0') {
            std::snprintf(line, sizeof line, "@%s", match.handle);
            raw_coloured(th.text_dim, line);
        }
        ImGui::Spacing();
        if (match.queue_name[0] != '\0') {
            std::snprintf(line, sizeof line, i18n("Queue: %s"), match.queue_name);
            raw_coloured(th.text_dim, line);
        }
        // A negative latency means it is not known; 0 is a real value and is printed.
        if (match.latency_ms >= 0) {
            std::snprintf(line, sizeof line, i18n("Estimated latency: ~%d ms"), match.latency_ms);
        } else {
            std::snprintf(line, sizeof line, "%s", i18n("Estimated latency: unknown"));
        }
        raw_coloured(th.text_dim, line);
        ImGui::Spacing();
    } else {
        text("An opponent is ready.");
        ImGui::Spacing();
    }
    if (state == 3) {
        char line[128];
        std::snprintf(line, sizeof line, i18n("Waiting for %s to accept..."),
                      (have && match.name[0] != '\0') ? match.name : i18n("the other player"));
        raw_coloured(th.link, line);
        ImGui::Spacing();
        dim(th, "If they decline you go back to the front of the queue, not the back.");
    } else {
        if (have) {
            char line[64];
            std::snprintf(line, sizeof line, i18n("Auto-declines in %ds"), match.decline_seconds);
            // The countdown changes to the warning colour at 5 seconds: 6 is still normal, 5 is
            // not.
            raw_coloured(match.decline_seconds > 5 ? th.text : th.warn, line);
        }
        ImGui::Spacing();
        // Answering does not close the popup here. The match_state seen afterwards decides whether
        // it shows the waiting text or goes away.
        if (ui_button(i18n("Accept"), ImVec2(140.0f, 34.0f)) && t->match_respond != nullptr)
            t->match_respond(t->user, 1);
        ImGui::SameLine();
        if (ui_button(i18n("Decline"), ImVec2(140.0f, 34.0f)) && t->match_respond != nullptr)
            t->match_respond(t->user, 0);
        dim(th, "Declining or letting this lapse puts you on a short queue cooldown.");
    }
    ImGui::EndPopup();
}

}  // namespace halvex::launcher_ui
