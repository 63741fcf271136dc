/*
 * Turns what the player does on the netplay pages into calls through an optional callback table,
 * and turns the answers into model fields that the pages draw. The table comes from np_table, and
 * its entries are tested for null before they are called. The three joins share one path: get a
 * lobby record, prepare a UDP bind address, call join_lobby, then store LAN state and seat count
 * or set a status message. A match start passes from take_launch through the mod step into the
 * settings, and the launch action is set last. Network settings are kept as key=value text that is
 * written and parsed here.
 */
#include "launcher_ui/netplay/netplay_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/model/model_api.h"
#include "launcher/net/udp_ports.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"
#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace halvex::launcher_ui {

namespace {

// Belongs to the process, not to a model: a second model gets no first load of its own until the
// flag is reset.
bool s_network_settings_loaded = false;

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Copies into a fixed array, cut to N - 1 bytes and always terminated; null gives an empty text.
// With N = 4, "abcde" becomes "abc".
template <std::size_t N>
void set_text(char (&dst)[N], const char* src) {
    const std::size_t n = src != nullptr ? std::min(std::strlen(src), N - 1) : 0;
    // memmove keeps the copy right even when src points into dst, and the terminator is written
    // afterwards so it cannot damage src first.
    if (n > 0) std::memmove(dst, src, n);
    dst[n] = '\0';
}

// Stores the translated text, so whoever draws the status later needs no lookup.
template <std::size_t N>
void set_status(char (&dst)[N], const char* message) {
    set_text(dst, i18n(message));
}

// The code is compared whole and case-sensitively with the cleaned error code; the message stays
// untranslated here and goes through i18n when it is shown.
struct ErrorText {
    const char* code;
    const char* message;
};

// The codes whose message goes straight into the status line.
constexpr ErrorText kErrorTexts[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"relay_unavailable",
     "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy talvane main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the "
     "lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch",
     "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod "
     "off."},
    {"need_mods",
     "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// Where a join leaves the model: a "lan:" lobby remembers its address.
void joined(LauncherModel* m, const char* endpoint, int max_players) {
    if (std::strncmp(endpoint, "lan:", 4) == 0) {
        m->np_lan_lobby = 1;
        // Skips the four characters of the prefix: "lan:hostpc:7778" is remembered as
        // "hostpc:7778".
        set_text(m->np_lan_endpoint, endpoint + 4);
    } else {
        // Both fields are reset so that the address of an earlier LAN lobby does not outlive a
        // join to another kind of lobby.
        m->np_lan_lobby = 0;
        m->np_lan_endpoint[0] = '\0';
    }
    m->np_player_count = np_seats_after_join(m, max_players);
}

// Parses the line in place, splitting at the first '=', so a value may itself contain '='.
// "preferred_port=7778" puts "7778" into netplay_host_port. Unknown keys and lines without '=' are
// ignored.
void read_settings_line(LauncherModel* m, char* line) {
    // Cutting at the line feed and then at the carriage return accepts both kinds of line ending;
    // otherwise the ending would become part of the value.
    line[std::strcspn(line, "\n")] = '\0';
    line[std::strcspn(line, "\r")] = '\0';
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) return;
    *eq = '\0';
    const char* value = eq + 1;
    // An empty value is treated like a missing line: the model keeps what it already holds.
    if (value[0] == '\0') return;
    if (std::strcmp(line, "lobby_url") == 0) {
        set_text(m->np_lobby_url, value);
    } else if (std::strcmp(line, "preferred_ip") == 0) {
        // Both fields get the address because np_refresh_host_ip searches for np_preferred_ip
        // first and uses the host address only when that is empty.
        set_text(m->netplay_host_address, value);
        set_text(m->np_preferred_ip, value);
    } else if (std::strcmp(line, "preferred_port") == 0) {
        set_text(m->netplay_host_port, value);
    }
}

}  // namespace

// Takes a null model as well, so callers can test just the returned table before they touch the
// model.
const VantryLauncherCNetplayCallbacks* np_table(const LauncherModel* m) {
    return (m != nullptr && m->netplay_offered) ? m->netplay_callbacks : nullptr;
}

// The size limit counts bytes written, so removed characters take no room. "ab\r\n\tc" becomes "ab
// c". A size of 1 leaves just the terminator.
void np_clean_text(const char* in, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    std::size_t o = 0;
    for (const char* p = in != nullptr ? in : ""; *p != '\0' && o + 1 < size; ++p) {
        // Where plain char is signed, UTF-8 bytes from 0x80 up would be negative and fail the
        // range test below; as unsigned values they pass through unchanged.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\t') {
            out[o++] = ' ';
        } else if (c >= 0x20 && c != 0x7F) {
            out[o++] = static_cast<char>(c);
        }
    }
    out[o] = '\0';
}

// The result is borrowed, either from the table or from the model's own name buffer, so a caller
// that wants to keep it must copy it.
const char* np_effective_name(LauncherModel* m) {
    if (m == nullptr) return "";
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    // The account name counts only in sign-in state 2, and an empty one still falls back to the
    // typed name.
    if (t != nullptr && t->signin_state != nullptr && t->account_name != nullptr &&
        t->signin_state(t->user) == 2) {
        const char* account = t->account_name(t->user);
        if (non_empty(account)) return account;
    }
    return m->settings.netplay_name;
}

void np_open_name_modal(LauncherModel* m) {
    if (m == nullptr) return;
    set_text(m->netplay_name_edit, np_effective_name(m));
    // Drops the message of an earlier rejection. np_ingest_last_error opens the same dialog by
    // setting the flag itself, because calling this function would wipe the reason it has just
    // stored.
    m->np_name_error[0] = '\0';
    m->np_name_open = 1;
}

// Works in three stages: collect up to 8 distinct addresses, fall back to the single local_ip
// answer when none was found, then choose one. The choice is the preferred address if it is still
// listed, otherwise the first entry.
void np_refresh_host_ip(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    m->np_address_count = 0;
    // Keeps the order in which addresses arrive. For a duplicate the first entry stays, and with
    // it the first label.
    auto append = [m](const VantryLauncherCNetplayAddress& a) {
        if (a.address[0] == '\0' || m->np_address_count >= 8) return;
        for (int i = 0; i < m->np_address_count; ++i)
            if (std::strcmp(m->np_addresses[i].address, a.address) == 0) return;
        m->np_addresses[m->np_address_count++] = a;
    };
    if (t->local_address_get != nullptr) {
        for (int i = 0; i < 8; ++i) {
            VantryLauncherCNetplayAddress a{};
            // A zero answer ends the list. Empty and duplicate answers still use up an index, so 8
            // answers of which two are equal give 7 entries.
            if (t->local_address_get(t->user, i, &a) == 0) break;
            // The callback filled these arrays, so they are terminated here before strcmp reads
            // them.
            a.address[sizeof a.address - 1] = '\0';
            a.label[sizeof a.label - 1] = '\0';
            append(a);
        }
    }
    if (m->np_address_count == 0 && t->local_ip != nullptr) {
        VantryLauncherCNetplayAddress a{};
        if (t->local_ip(t->user, a.address, sizeof a.address) && a.address[0] != '\0') {
            a.address[sizeof a.address - 1] = '\0';
            set_text(a.label, "Local network");
            append(a);
        }
    }
    if (m->np_address_count == 0) {
        // np_preferred_ip is left alone, so a later refresh can choose that address again once it
        // is back.
        set_text(m->netplay_host_address, "Unavailable");
        return;
    }
    const char* key = m->np_preferred_ip[0] != '\0' ? m->np_preferred_ip : m->netplay_host_address;
    // Index 0 stands when nothing matches the key; the list has at least one entry at this point.
    int chosen = 0;
    for (int i = 0; i < m->np_address_count; ++i) {
        if (std::strcmp(m->np_addresses[i].address, key) == 0) {
            chosen = i;
            break;
        }
    }
    // Copy first: key may be one of the two targets.
    char address[64];
    set_text(address, m->np_addresses[chosen].address);
    set_text(m->netplay_host_address, address);
    // The chosen address also becomes the preference. If the old preference was not listed, the
    // first entry replaces it from now on.
    set_text(m->np_preferred_ip, address);
}

void np_connect_and_list(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    // The name is handed over before connect is called, so it is in place when the connection
    // starts. This is the typed name, not the effective one, and an empty name is not sent.
    if (t->set_player_name != nullptr && m->settings.netplay_name[0] != '\0')
        t->set_player_name(t->user, m->settings.netplay_name);
    const bool connected = t->is_connected != nullptr && t->is_connected(t->user) != 0;
    if (!connected) {
        const bool connecting = t->connecting != nullptr && t->connecting(t->user) != 0;
        // A connection attempt already under way is not started again, but the lobby list is asked
        // for in either case.
        if (!connecting && t->connect != nullptr) t->connect(t->user);
        if (t->refresh_lobbies != nullptr) t->refresh_lobbies(t->user);
        m->online_mode = 1;
        set_status(m->netplay_status, "Connecting to lobby server\xE2\x80\xA6");
    } else {
        if (t->refresh_lobbies != nullptr) t->refresh_lobbies(t->user);
        m->online_mode = 1;
    }
}

// Sorts the code into a player name problem, a lobby name problem, a matchmaking cooldown or a
// general error. The first two open the dialog where the name can be changed; the others write to
// the status line.
void np_ingest_last_error(LauncherModel* m, const VantryLauncherCNetplayCallbacks* t) {
    if (m == nullptr || t == nullptr || t->last_error_code == nullptr) return;
    const char* raw = t->last_error_code(t->user);
    if (!non_empty(raw)) return;
    char code[96];
    // Works on a cleaned copy of at most 95 characters, so the comparisons and the status line see
    // no control characters.
    np_clean_text(raw, code, sizeof code);
    if (std::strcmp(code, "name_rejected") == 0) {
        set_status(m->np_name_error, "That name can't be used. Please pick another one.");
        // Clearing the typed name keeps np_connect_and_list from sending the rejected name again.
        m->settings.netplay_name[0] = '\0';
        m->np_name_open = 1;
        m->np_name_prompted = 1;
    } else if (std::strcmp(code, "lobby_name_rejected") == 0) {
        set_status(m->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
        m->np_host_open = 1;
    } else if (std::strcmp(code, "cooldown") == 0) {
        const char* why = t->matchmaking_text != nullptr ? t->matchmaking_text(t->user) : nullptr;
        // The table's own matchmaking text is preferred; the fixed wording is used when that is
        // null or empty.
        std::snprintf(m->netplay_status, sizeof m->netplay_status, i18n("Matchmaking: %s"),
                      non_empty(why) ? why : i18n("Cooldown For Declining"));
    } else {
        const ErrorText* hit = nullptr;
        // The scan does not stop at a hit; since the codes in the table are unique, at most one
        // entry can match.
        for (const ErrorText& e : kErrorTexts)
            if (std::strcmp(code, e.code) == 0) hit = &e;
        if (hit != nullptr) {
            set_status(m->netplay_status, hit->message);
        } else {
            // An unlisted code is shown as it is, so "foo_bar" reads "Lobby error: foo_bar".
            std::snprintf(m->netplay_status, sizeof m->netplay_status, i18n("Lobby error: %s"), code);
        }
    }
    // Without this the next call would read the same code again and could reopen a dialog the
    // player has closed.
    if (t->clear_error != nullptr) t->clear_error(t->user);
}

// A lobby limit of 4 gives 4. With a limit of 0, a player count of 1 gives 2 and one of 12 gives
// 8. The lobby's own limit is not clamped.
int np_seats_after_join(const LauncherModel* m, int lobby_max_players) {
    if (lobby_max_players > 1) return lobby_max_players;
    return std::clamp(static_cast<int>(m->player_count), 2, 8);
}

// Joins an open lobby at once. For a locked one it only opens the password dialog, and
// np_join_with_password finishes the job using the same lobby_selected, which therefore has to
// stay set.
void np_join_selected(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    if (m->lobby_selected < 0) {
        set_status(m->netplay_status, "Select a lobby from the server list.");
        return;
    }
    VantryLauncherCNetplayLobby lobby{};
    // The selection is just an index, so the record is fetched at the moment of joining; a failed
    // fetch means the entry has gone.
    if (t->lobby_get == nullptr || !t->lobby_get(t->user, m->lobby_selected, &lobby)) {
        set_status(m->netplay_status, "Selected lobby is no longer available.");
        return;
    }
    lobby.endpoint[sizeof lobby.endpoint - 1] = '\0';
    if (lobby.locked) {
        m->netplay_password[0] = '\0';
        m->np_join_open = 1;
        return;
    }
    if (t->join_lobby == nullptr) return;
    char bind[64];
    // Done after the checks above, so a bind address is prepared just when a join will really be
    // tried.
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set_status(m->netplay_status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int result = t->join_lobby(t->user, &lobby, "", bind);
    // Zero means joined. -3 gets its own hint, and other codes, including the -2 that the password
    // dialog reports as a wrong password, share the general message.
    if (result == 0) {
        joined(m, lobby.endpoint, lobby.max_players);
    } else if (result == -3) {
        set_status(
            m->netplay_status,
            "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    } else {
        set_status(m->netplay_status, "Could not join lobby.");
    }
}

bool np_join_with_password(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || t->lobby_get == nullptr || t->join_lobby == nullptr) return false;
    VantryLauncherCNetplayLobby lobby{};
    // The dialog may have been open for many frames, so the lobby is fetched afresh instead of
    // relying on an earlier copy.
    if (!t->lobby_get(t->user, m->lobby_selected, &lobby)) return false;
    lobby.endpoint[sizeof lobby.endpoint - 1] = '\0';
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set_status(m->netplay_status, "No free UDP port near 7778. Try again.");
        return false;
    }
    const int result = t->join_lobby(t->user, &lobby, m->netplay_password, bind);
    // A failed join leaves np_join_open set: the dialog stays up, shows the message and lets the
    // player try again.
    if (result == -2) {
        set_status(m->netplay_status, "Incorrect password.");
    } else if (result == -3) {
        set_status(m->netplay_status, "No LAN/Direct IP lobby at that address.");
    } else if (result != 0) {
        set_status(m->netplay_status, "Could not join lobby.");
    } else {
        joined(m, lobby.endpoint, lobby.max_players);
        m->np_join_open = 0;
        // Removes a message such as "Incorrect password." left by an earlier try.
        m->netplay_status[0] = '\0';
        return true;
    }
    return false;
}

bool np_port_text_valid(const char* text) {
    if (!non_empty(text)) return false;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps the value at 655359 or less, so a long text cannot
        // overflow. "65536" is refused at its last digit, while leading zeros are accepted.
        if (value > 65535) return false;
    }
    // Refuses "0" and "000", which pass the digit loop.
    return value >= 1;
}

bool np_join_direct(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || t->join_lobby == nullptr) return false;
    if (!non_empty(m->netplay_join_address) || !np_port_text_valid(m->netplay_join_port)) return false;
    VantryLauncherCNetplayLobby lobby{};
    // The lobby record holds 39 bytes of endpoint: a longer address would be
    // cut and join somewhere else, so it is refused.
    const int n = std::snprintf(lobby.endpoint, sizeof lobby.endpoint, "lan:%s:%s", m->netplay_join_address,
                                m->netplay_join_port);
    // snprintf returns the length the full text would have had, so a result that reaches the
    // buffer size means it was cut. With 39 usable bytes and a four-digit port, 30 are left for
    // the address.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof lobby.endpoint) {
        set_status(m->netplay_status, "That address is too long.");
        return false;
    }
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set_status(m->netplay_status, "No free UDP port near 7778. Try again.");
        return false;
    }
    const int result = t->join_lobby(t->user, &lobby, m->netplay_password, bind);
    if (result == -2) {
        set_status(m->netplay_status, "Incorrect password.");
    } else if (result == -3) {
        set_status(m->netplay_status,
                   "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                   "forwarded, and the firewall allows the game port.");
    } else if (result != 0) {
        set_status(m->netplay_status,
                   "Could not join (lobby full, already started, or game/version mismatch).");
    } else {
        m->np_lan_lobby = 1;
        set_text(m->np_lan_endpoint, lobby.endpoint + 4);  // host:port, without "lan:"
        m->netplay_status[0] = '\0';
        m->np_join_direct_open = 0;
        // Uses the title's own player count: the record was made here with max_players at zero, so
        // it brings no lobby limit.
        m->np_player_count = std::clamp(static_cast<int>(m->player_count), 2, 8);
        return true;
    }
    return false;
}

// Nothing is committed until the lobby's mods have been applied. If that fails, the settings,
// launch_started and the action all stay untouched, and the player sees the reason.
void np_try_launch(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || t->take_launch == nullptr) return;
    uint8_t record[LAUNCHER_NETPLAY_LAUNCH_BYTES] = {};
    if (!t->take_launch(t->user, record)) return;
    // A record whose first four bytes are all zero is taken as no match, even though take_launch
    // reported one.
    if (record[0] == 0 && record[1] == 0 && record[2] == 0 && record[3] == 0) return;
    const LauncherModCallbacks* mods = m->mod_callbacks;
    if (mods != nullptr && mods->apply_lobby_mods != nullptr) {
        if (mods->apply_lobby_mods(mods->user, launcher_model_rom_path(m)) == 0) {
            const char* error = mods->last_error != nullptr ? mods->last_error(mods->user) : nullptr;
            // Stored first because the status line below is built from mod_status.
            set_text(m->mod_status, non_empty(error) ? error : i18n("The mod operation failed."));
            std::snprintf(m->netplay_status, sizeof m->netplay_status, i18n("Cannot start: %s"),
                          m->mod_status);
            return;
        }
    }
    // The record is in the settings before the action is set, so the launch finds it there.
    // netplay_launch must hold at least LAUNCHER_NETPLAY_LAUNCH_BYTES.
    std::memcpy(m->settings.netplay_launch, record, sizeof record);
    if (t->launch_started != nullptr) t->launch_started(t->user);
    m->action = LAUNCHER_ACTION_LAUNCH;
}

bool np_save_network_settings(const LauncherModel* m) {
    if (m == nullptr) return false;
    std::error_code ec;
    // The error code is not looked at, because a folder that could not be made shows up as a
    // failed open below.
    std::filesystem::create_directories(std::filesystem::path(kNetworkSettingsDir), ec);
    platform::ReplacingFile file;
    if (!file.open(kNetworkSettingsFile, false)) {
        std::fprintf(stderr, "[snt] cannot write \"%s\"\n", kNetworkSettingsFile);
        return false;
    }
    const char* ip = m->np_preferred_ip[0] != '\0' ? m->np_preferred_ip : m->netplay_host_address;
    // The key names must match those in read_settings_line; their order does not matter to the
    // reader.
    std::fprintf(file.file(), "lobby_url=%s\npreferred_ip=%s\npreferred_port=%s\n", m->np_lobby_url, ip,
                 m->netplay_host_port);
    // Success is reported only after the commit, so a write that fails at the end also returns
    // false.
    if (!file.commit()) {
        std::fprintf(stderr, "[snt] cannot write \"%s\"\n", kNetworkSettingsFile);
        return false;
    }
    return true;
}

// Keys missing from the file leave the model's current values in place.
bool np_load_network_settings(LauncherModel* m) {
    std::FILE* f = halvex::platform::open_regular_file(kNetworkSettingsFile, false, nullptr);
    if (f == nullptr) return false;
    char line[320];
    while (std::fgets(line, sizeof line, f) != nullptr) read_settings_line(m, line);
    std::fclose(f);
    return true;
}

void np_reset_network_settings_loaded() {
    s_network_settings_loaded = false;
}

// Asking uses up the answer, so the caller that gets true has to do the loading.
bool np_network_settings_first_load() {
    if (s_network_settings_loaded) return false;
    s_network_settings_loaded = true;
    return true;
}

void np_copyable_readonly_input(const char* label, char* text, std::size_t size, const LauncherTheme& th) {
    // Darkens the control colour to 65 percent and leaves its alpha alone: a channel of 0.4
    // becomes 0.26. Normal, hovered and active states share it, so the field does not light up
    // like an editable one.
    ImVec4 frame = colour(th.control);
    frame.x *= 0.65f;
    frame.y *= 0.65f;
    frame.z *= 0.65f;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::InputText(label, text, size, ImGuiInputTextFlags_ReadOnly);
    // Must equal the number of colours pushed above, or the style stack is left unbalanced.
    ImGui::PopStyleColor(4);
}

void np_view_combo(LauncherModel* m) {
    if (m->netplay_modes == nullptr || m->netplay_mode_count <= 1) return;
    int& choice = m->settings.netplay_mode;
    const int count = m->netplay_mode_count;
    // A stored choice may not fit the modes on offer now. It falls back to the first mode, and
    // through the reference this also corrects the setting.
    if (choice < 0 || choice >= count) choice = 0;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo(i18n("Your display##netplay_view"), m->netplay_modes[choice])) {
        for (int i = 0; i < count; ++i) {
            // The index serves as ID, so two modes with the same text remain separate entries.
            ImGui::PushID(i);
            if (ImGui::Selectable(m->netplay_modes[i] != nullptr ? m->netplay_modes[i] : "", i == choice))
                choice = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    compat::item_tooltip_delayed("Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}

}  // namespace halvex::launcher_ui
