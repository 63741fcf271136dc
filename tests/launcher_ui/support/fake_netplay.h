/*
 * Answers the calls of a netplay table from fields that the test sets, and keeps what the pages
 * sent for the test to check. The constructor wires the lobby, launch and chat operations;
 * add_page_ops adds sign-in, matchmaking and swap operations and is called separately. Callbacks
 * find their object through the table's user pointer. State hardly moves by itself: connecting,
 * seat moves and matches change only when the test edits the fields. The model helper points a
 * launcher model at the table, so the fake must outlive that model.
 */
#pragma once
// A stand-in for a title's netplay table: every operation the netplay pages
// call, answering from plain fields and logging the calls that change the
// lobby ("request_seat 2", "move 0 1", ...). Operations a test wants absent
// are set to null on `table`. Also a model with netplay switched on.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"

namespace halvex::launcher_ui::test {

// Result fields are returned to the page as they stand, and list getters copy one entry out and
// return 1, or return 0 for an index outside the vector.
struct FakeNetplay {
    VantryLauncherCNetplayCallbacks table{};

    bool connected = false;
    bool connecting = false;
    int connects = 0;
    // Counts requests only; `lobbies` stays as the test filled it.
    int refreshes = 0;
    std::vector<VantryLauncherCNetplayLobby> lobbies;
    int join_result = 0;
    std::string joined_endpoint;
    std::string joined_password;
    std::string joined_bind;
    std::string error;  // last_error_code
    bool error_cleared = false;
    std::string matchmaking;
    int create_result = 0;
    std::string create_endpoint;
    std::string create_rewrite;  // when not empty, the table's own endpoint text
    // -1 shows that create_lobby has not been called, which a page passing 0 could not be told
    // apart from if this started at 0.
    int create_lan = -1;
    int create_max = -1;
    std::vector<VantryLauncherCNetplayMember> members;
    bool host = false;
    int start_result = 0;
    bool launch_ready = false;
    int host_may_spectate = 0;
    int request_result = 0;
    int move_result = 0;
    // One list for several operations, so a test can check their order. Joins, creates and chat
    // text are kept in their own fields instead.
    std::vector<std::string> calls;
    std::vector<std::string> blocked_sent;
    std::vector<VantryLauncherCNetplayChatLine> chat;
    std::vector<std::string> chat_sent;
    int chat_result = 0;

    bool in_lobby = false;
    std::vector<VantryLauncherCNetplayPeer> peers;
    int signin_state = 0;  // 0 none, 1 waiting, 2 signed in, 3 failed
    int match_state = 0;
    int swap_pending = 0;
    std::vector<std::string> queues;

    // `u` must be the `user` pointer set by the constructor.
    static FakeNetplay* self(void* u) { return static_cast<FakeNetplay*>(u); }
    void log(const std::string& s) { calls.push_back(s); }

    FakeNetplay() {
        table.user = this;
        // Only counts the call. `connected` and `connecting` stay put, so the test decides when,
        // and whether, the connection comes up.
        table.connect = [](void* u) { ++self(u)->connects; };
        table.is_connected = [](void* u) { return self(u)->connected ? 1 : 0; };
        table.connecting = [](void* u) { return self(u)->connecting ? 1 : 0; };
        table.refresh_lobbies = [](void* u) { ++self(u)->refreshes; };
        table.lobby_count = [](void* u) { return static_cast<int>(self(u)->lobbies.size()); };
        table.lobby_get = [](void* u, int i, VantryLauncherCNetplayLobby* out) {
            FakeNetplay* f = self(u);
            if (i < 0 || i >= static_cast<int>(f->lobbies.size())) return 0;
            *out = f->lobbies[static_cast<std::size_t>(i)];
            return 1;
        };
        table.join_lobby = [](void* u, const VantryLauncherCNetplayLobby* l, const char* pw,
                              const char* bind) {
            FakeNetplay* f = self(u);
            // Endpoint, password and bind text are copied into strings, so they can be checked
            // after the page's own buffers are gone.
            f->joined_endpoint = l->endpoint;
            f->joined_password = pw;
            f->joined_bind = bind;
            return f->join_result;
        };
        table.last_error_code = [](void* u) { return self(u)->error.c_str(); };
        table.clear_error = [](void* u) {
            // The text is emptied and the flag raised, which lets a test tell a cleared error from
            // one that was never there.
            self(u)->error.clear();
            self(u)->error_cleared = true;
        };
        table.matchmaking_text = [](void* u) { return self(u)->matchmaking.c_str(); };
        table.create_lobby = [](void* u, const char*, char* endpoint, const char*, const LauncherSettings*,
                                int lan, int max) {
            FakeNetplay* f = self(u);
            // Must be copied before the rewrite below, which overwrites the same buffer. With
            // "room-a" passed in and `create_rewrite` set to "room-b", `create_endpoint` holds
            // "room-a" and the caller's buffer ends up with "room-b".
            f->create_endpoint = endpoint;
            f->create_lan = lan;
            f->create_max = max;
            // The endpoint buffer is in and out, and the caller's array must have room for the
            // text written here, at most 96 bytes with its terminator.
            if (!f->create_rewrite.empty()) std::snprintf(endpoint, 96, "%s", f->create_rewrite.c_str());
            return f->create_result;
        };
        table.is_host = [](void* u) { return self(u)->host ? 1 : 0; };
        table.lobby_player_count = [](void* u) { return static_cast<int>(self(u)->members.size()); };
        table.lobby_player_get = [](void* u, int i, VantryLauncherCNetplayMember* out) {
            FakeNetplay* f = self(u);
            if (i < 0 || i >= static_cast<int>(f->members.size())) return 0;
            *out = f->members[static_cast<std::size_t>(i)];
            return 1;
        };
        // Logs the two seats and leaves `members` in its old order, so a page drawn afterwards
        // still shows the players where they were.
        table.move_player = [](void* u, int from, int to) {
            self(u)->log("move " + std::to_string(from) + " " + std::to_string(to));
            return self(u)->move_result;
        };
        table.request_seat = [](void* u, int seat) {
            self(u)->log("request_seat " + std::to_string(seat));
            return self(u)->request_result;
        };
        // Shares `request_result` with request_seat; the log entry tells which of the two was
        // called.
        table.request_swap = [](void* u, int seat) {
            self(u)->log("request_swap " + std::to_string(seat));
            return self(u)->request_result;
        };
        table.host_may_spectate = [](void* u) { return self(u)->host_may_spectate; };
        table.set_option_flag = [](void* u, int v) { self(u)->log("option " + std::to_string(v)); };
        table.set_delay_frames = [](void* u, int v) { self(u)->log("delay " + std::to_string(v)); };
        table.set_window_frames = [](void* u, int v) { self(u)->log("window " + std::to_string(v)); };
        // Does not raise `launch_ready`; a test sets that itself to let the launch go ahead.
        table.start_lobby = [](void* u, const LauncherSettings*) { return self(u)->start_result; };
        table.launch_pending = [](void* u) { return self(u)->launch_ready ? 1 : 0; };
        table.take_launch = [](void* u, uint8_t* out) {
            // Without a ready launch `out` is not written. Otherwise it must hold
            // LAUNCHER_NETPLAY_LAUNCH_BYTES bytes, which are zeroed before the four letters go in
            // front. `launch_ready` stays set, so a second call succeeds too.
            if (!self(u)->launch_ready) return 0;
            std::memset(out, 0, LAUNCHER_NETPLAY_LAUNCH_BYTES);
            std::memcpy(out, "SESS", 4);
            return 1;
        };
        table.launch_started = [](void* u) { self(u)->log("launch_started"); };
        table.set_blocked_ids = [](void* u, const char* ids) { self(u)->blocked_sent.emplace_back(ids); };
        table.chat_send = [](void* u, const char* text) {
            // The text is recorded whatever `chat_result` says, and it is not added to `chat`;
            // lines to be shown come from the test.
            self(u)->chat_sent.emplace_back(text);
            return self(u)->chat_result;
        };
        table.chat_count = [](void* u) { return static_cast<int>(self(u)->chat.size()); };
        table.chat_get = [](void* u, int i, VantryLauncherCNetplayChatLine* out) {
            FakeNetplay* f = self(u);
            if (i < 0 || i >= static_cast<int>(f->chat.size())) return 0;
            *out = f->chat[static_cast<std::size_t>(i)];
            return 1;
        };
    }

    // The rest of the table, for drawing every page and dialog.
    void add_page_ops() {
        table.in_lobby = [](void* u) { return self(u)->in_lobby ? 1 : 0; };
        table.online_count = [](void* u) { return static_cast<int>(self(u)->peers.size()); };
        table.online_get = [](void* u, int i, VantryLauncherCNetplayPeer* out) {
            FakeNetplay* f = self(u);
            if (i < 0 || i >= static_cast<int>(f->peers.size())) return 0;
            *out = f->peers[static_cast<std::size_t>(i)];
            return 1;
        };
        // Copies the pointers as they are at this moment: a chat operation nulled before
        // add_page_ops is null for the server chat too, one nulled afterwards is not. Both chats
        // share the same lines and the same record of sent text.
        table.server_chat_send = table.chat_send;
        table.server_chat_count = table.chat_count;
        table.server_chat_get = table.chat_get;
        table.signin_available = [](void*) { return 1; };
        table.signin_begin = [](void* u) {
            // Sign-in stops at waiting until the test sets 2 or 3. The account name and error text
            // below are fixed and do not follow this state.
            self(u)->signin_state = 1;
            return 0;
        };
        table.signin_state = [](void* u) { return self(u)->signin_state; };
        table.account_name = [](void*) { return "Acct"; };
        table.signin_error = [](void*) { return "denied"; };
        table.lobby_types_offered = [](void*) { return 1; };
        table.lobby_type = [](void*) { return 0; };
        table.spectators_allowed = [](void*) { return 1; };
        table.set_spectators_allowed = [](void*, int) {};
        table.automatch_available = [](void*) { return 1; };
        table.enqueue = [](void* u, const char* q) {
            // Joining a queue is logged but leaves `match_state` alone; a test sets that field to
            // make a match appear.
            self(u)->log(std::string("enqueue ") + q);
            return 0;
        };
        table.dequeue = [](void* u) { self(u)->log("dequeue"); };
        table.queue_count = [](void* u) { return static_cast<int>(self(u)->queues.size()); };
        table.queue_get = [](void* u, int i, VantryLauncherCAutomatchQueue* out) {
            FakeNetplay* f = self(u);
            if (i < 0 || i >= static_cast<int>(f->queues.size())) return 0;
            // Each string in `queues` serves as the queue's id, cut to the field's size if too
            // long; the description is the same for all.
            std::snprintf(out->id, sizeof out->id, "%s", f->queues[static_cast<std::size_t>(i)].c_str());
            std::snprintf(out->description, sizeof out->description, "best of 3");
            return 1;
        };
        table.match_state = [](void* u) { return self(u)->match_state; };
        table.match_info = [](void*, VantryLauncherCAutomatchMatch* out) {
            std::snprintf(out->name, sizeof out->name, "Rival");
            std::snprintf(out->country, sizeof out->country, "us");
            out->latency_ms = 40;
            out->decline_seconds = 4;
            return 1;
        };
        // Logs the answer as a number and leaves the match in its state.
        table.match_respond = [](void* u, int a) { self(u)->log("respond " + std::to_string(a)); };
        table.swap_state = [](void*) { return -1; };
        table.swap_ack = [](void*) {};
        table.pending_swap = [](void* u, char* name, std::size_t size, int* seat) {
            // The same request, from Ann in seat 1, is reported until the test clears
            // `swap_pending`; answer_swap only logs. With nothing pending, `name` and `seat` are
            // not written.
            if (!self(u)->swap_pending) return 0;
            std::snprintf(name, size, "Ann");
            *seat = 1;
            return 1;
        };
        table.answer_swap = [](void* u, int a) { self(u)->log("answer_swap " + std::to_string(a)); };
        table.kick_player = [](void* u, int seat) { self(u)->log("kick " + std::to_string(seat)); };
        table.report_message = [](void*, const char* const*, int, const char*, const char*) { return 0; };
        table.public_ip = [](void*, char* out, std::size_t size) {
            std::snprintf(out, size, "203.0.113.5");
            return 1;
        };
        table.local_address_get = [](void*, int i, VantryLauncherCNetplayAddress* out) {
            // The list has two entries, labelled lo0 and lo1; index 2 returns 0 and ends it.
            if (i >= 2) return 0;
            std::snprintf(out->address, sizeof out->address, i == 0 ? "127.0.0.1" : "127.0.0.2");
            std::snprintf(out->label, sizeof out->label, "lo%d", i);
            return 1;
        };
    }
    // A copy's table would still carry the first object's address in `user`, and its callbacks
    // would read and log there.
    FakeNetplay(const FakeNetplay&) = delete;
    FakeNetplay& operator=(const FakeNetplay&) = delete;
};

// A model with netplay on through `fake`, for a title of `players` players.
inline std::unique_ptr<LauncherModel> netplay_model(FakeNetplay& fake, int players = 2) {
    auto m = std::make_unique<LauncherModel>();
    // Also wipes any default values the model's members may have, so what is not set below is
    // zero.
    std::memset(m.get(), 0, sizeof(LauncherModel));
    m->netplay_offered = 1;
    // The model keeps the address, not a copy, so operations nulled on `fake.table` later are null
    // for the model as well.
    m->netplay_callbacks = &fake.table;
    m->player_count = players;
    // Zero would be the index of the first lobby; -1 is one that lobby_get turns down.
    m->lobby_selected = -1;
    m->netplay_rollback = 1;
    m->netplay_delay_frames = 6;
    m->netplay_window_frames = 10;
    return m;
}

// Lobbies built here share the name "Room", so tests tell them apart by endpoint.
inline VantryLauncherCNetplayLobby lobby(const char* endpoint, int max_players, int locked = 0) {
    VantryLauncherCNetplayLobby l{};
    std::snprintf(l.endpoint, sizeof l.endpoint, "%s", endpoint);
    std::snprintf(l.name, sizeof l.name, "Room");
    l.max_players = max_players;
    l.locked = locked;
    return l;
}

// `seat` is stored as given and need not match the record's place in `members`, which is what
// lobby_player_get indexes. By default the member is a remote player who is neither host nor
// spectator.
inline VantryLauncherCNetplayMember member(int seat, const char* name, bool local = false,
                                           bool is_host = false, int ping = 0, bool spectator = false) {
    VantryLauncherCNetplayMember r{};
    r.seat = seat;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.local = local ? 1 : 0;
    r.host = is_host ? 1 : 0;
    r.ping = ping;
    r.spectator = spectator ? 1 : 0;
    return r;
}

}  // namespace halvex::launcher_ui::test
