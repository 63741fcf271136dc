#pragma once
// The records a title's netplay table fills for the netplay pages, in C
// layout. The caller zeroes a record before every query; texts come back
// NUL-terminated within their arrays (the pages still force the last byte).

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One lobby of the lobby server or of the LAN.
typedef struct VantryLauncherCNetplayLobby {
    char endpoint[40];  // lobby id; LAN lobbies: "lan:" + host:port
    char name[160];
    int32_t player_count;
    int32_t max_players;
    int32_t locked;      // a password is needed
    int32_t latency_ms;  // negative: unknown
    int32_t lobby_type;  // 1: two-console link lobby
    char country[4];     // two-letter code
    int32_t spectators_open;
    int32_t spectator_limit;
    int32_t spectator_count;
} VantryLauncherCNetplayLobby;

// One player online for this game on the lobby server.
typedef struct VantryLauncherCNetplayPeer {
    char name[64];
    char account_id[40];
    char country[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_self;
} VantryLauncherCNetplayPeer;

// One local address the host may advertise.
typedef struct VantryLauncherCNetplayAddress {
    char address[64];
    char label[64];
} VantryLauncherCNetplayAddress;

// One seat of the lobby the player sits in.
typedef struct VantryLauncherCNetplayMember {
    int32_t seat;  // player seats 0..7; spectator seats from the first spectator seat on
    char name[64];
    char account_id[40];  // empty for a signed-out player
    int32_t ready;
    int32_t host;
    int32_t ping;   // milliseconds; negative: unknown
    int32_t local;  // the user's own record
    int32_t bios_known;
    int32_t has_bios_dump;
    int32_t uses_openbios;
    int32_t spectator;
    int32_t card_capable;
    int32_t has_card;
    int32_t card_offered;
    char country[4];
} VantryLauncherCNetplayMember;

// One line of a chat (the lobby's or the server's).
typedef struct VantryLauncherCNetplayChatLine {
    char name[64];
    char message_id[40];
    char account_id[40];
    char text[256];
    int32_t self;
    int32_t system;
    uint32_t sequence;  // increases with every line
} VantryLauncherCNetplayChatLine;

// One automatch queue of the lobby server.
typedef struct VantryLauncherCAutomatchQueue {
    char id[48];
    char name[64];
    char description[128];
    char release[52];
} VantryLauncherCAutomatchQueue;

// The opponent an automatch found.
typedef struct VantryLauncherCAutomatchMatch {
    char name[64];
    char handle[64];
    char country[4];
    char queue_name[64];
    int32_t latency_ms;  // negative: unknown
    int32_t decline_seconds;
} VantryLauncherCAutomatchMatch;

#ifdef __cplusplus
}
#endif
