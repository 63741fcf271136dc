// The lobby against a stand-in netplay table: the snapshot, the host's
// PLAY (delay and prediction window, start, launch), the seat drag-and-drop
// decisions, and the upload of the blocked players.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/moderation/moderation.h"
#include "launcher_ui/netplay/lobby_page.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "support/fake_netplay.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::FakeNetplay;
using halvex::launcher_ui::test::member;
using halvex::launcher_ui::test::netplay_model;

namespace {

// Drives the lobby's decisions without drawing a page or opening a connection. FakeNetplay plays
// the room: it holds the members, gives the answers a test has chosen and logs requests as short
// strings such as "delay 4", so their order and number can be compared in one go. netplay_model
// ties a model to that table, and the results come back through the log, the snapshot and the
// model's status text. The block list and its upload state live outside the objects of a test, so
// BlockUpload resets both before and after it.
TEST(LobbyPlay, DelayAndWindowTable) {
    // Pings on both sides of a step pin the rollback values: 79 gives 4 and 80 gives 6, 119 gives
    // 6 and 120 gives 7, 259 gives 9 and 260 gives 10. In delay-sync a negative ping gives the
    // same 4 as ping 0.
    const struct {
        int ping;
        bool rollback;
        int delay;
        int window;  // with rollback only
    } cases[] = {
        {0, false, 4, 0},   {100, false, 7, 0}, {700, false, 20, 0}, {-5, false, 4, 0},  {10, true, 3, 7},
        {50, true, 4, 8},   {79, true, 4, 8},   {80, true, 6, 10},   {119, true, 6, 10}, {120, true, 7, 11},
        {199, true, 8, 12}, {259, true, 9, 13}, {260, true, 10, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ping) + (c.rollback ? " rollback" : " delay-sync"));
        EXPECT_EQ(np_auto_delay_frames(c.ping, c.rollback), c.delay);
        if (c.rollback) {
            // Every window in the table is the delay plus 4.
            EXPECT_EQ(np_auto_window_frames(c.delay), c.window);
        }
    }
    // The two ends are limited: 20 + 4 would be 24 but gives 16, and 0 + 4 would be 4 but gives 6.
    EXPECT_EQ(np_auto_window_frames(20), 16);
    EXPECT_EQ(np_auto_window_frames(0), 6);
}

TEST(LobbyPlay, StartHandsTheMatchOptionsOverAndLaunches) {
    FakeNetplay fake;
    auto m = netplay_model(fake);
    // The highest ping of the other players counts; the user's own is ignored.
    fake.members = {member(0, "Me", true, true, 900), member(1, "Ann", false, false, 50),
                    member(2, "Bo", false, false, 12)};
    m->netplay_rollback = 1;
    np_lobby_start(m.get());
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"option 1", "delay 4", "window 8"}));
    EXPECT_EQ(m->netplay_delay_frames, 4);
    EXPECT_EQ(m->netplay_window_frames, 8);
    EXPECT_STREQ(m->netplay_status, "Starting match\xE2\x80\xA6");

    // A fixed delay is kept; the window still follows it.
    fake.calls.clear();
    // With a fixed delay there is no "delay" call and the 9 stays as it is; the window becomes 9 +
    // 4 = 13.
    m->np_delay_fixed = 1;
    m->netplay_delay_frames = 9;
    np_lobby_start(m.get());
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"option 1", "window 13"}));

    // Delay-sync: no window.
    fake.calls.clear();
    m->np_delay_fixed = 0;
    // The same ping of 50 now gives 5, because delay-sync has its own delay values.
    m->netplay_rollback = 0;
    np_lobby_start(m.get());
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"option 0", "delay 5"}));

    // A non-zero result means the start was refused: the user gets a message and the action stays
    // 0, so nothing launches.
    fake.start_result = 1;
    np_lobby_start(m.get());
    EXPECT_STREQ(m->netplay_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
    EXPECT_EQ(m->action, 0);

    fake.start_result = 0;
    // When the session is ready at once, the same call also launches: the session data is copied
    // into the settings, and launch_started is the last thing the table hears.
    fake.launch_ready = true;
    fake.calls.clear();
    np_lobby_start(m.get());
    EXPECT_EQ(m->action, LAUNCHER_ACTION_LAUNCH);
    EXPECT_EQ(std::memcmp(m->settings.netplay_launch, "SESS", 4), 0);
    EXPECT_EQ(fake.calls.back(), "launch_started");
}

TEST(LobbySnapshot, SeatsSpectatorsAndDroppedRecords) {
    FakeNetplay fake;
    auto m = netplay_model(fake, 4);
    // These lambdas capture nothing, which is what lets them stand in for the table's plain
    // function pointers.
    fake.table.max_players = [](void*) { return 6; };
    fake.table.spectator_seats_offered = [](void*) { return 1; };
    fake.table.spectator_seat_count = [](void*) { return 2; };
    fake.table.first_spectator_seat = [](void*, int) { return 8; };
    // Only Host and Cy count as seated. "Nowhere" is a player on seat 9, beyond the 6 player
    // seats, and "EarlySpectator" is a spectator on seat 3, before the first spectator seat 8;
    // both are dropped. "Watcher" on seat 9 lands in spectator row 9 - 8 = 1.
    fake.members = {member(0, "Host", true, true),
                    member(2, "Cy"),
                    member(9, "Nowhere"),
                    member(1, ""),  // an empty name is an open seat
                    member(9, "Watcher", false, false, 0, true),
                    member(3, "EarlySpectator", false, false, 0, true)};
    fake.members[1].ready = 1;
    LobbySnapshot snap{};
    np_lobby_snapshot(m.get(), &fake.table, &snap);
    EXPECT_EQ(snap.seat_count, 6);
    EXPECT_EQ(m->np_player_count, 6);
    EXPECT_EQ(snap.seated, 2);
    EXPECT_EQ(snap.not_ready, 0);
    EXPECT_FALSE(snap.occupied[1]);
    // This is the number of spectator seats, not of people in them: only one of the two is taken.
    EXPECT_EQ(snap.spectator_count, 2);
    EXPECT_TRUE(snap.spectator_occupied[1]);
    EXPECT_FALSE(snap.spectator_occupied[0]);

    // Without max_players the stored count holds; above 8 it is capped.
    fake.table.max_players = nullptr;
    // The 6 comes from np_player_count, which the first snapshot stored in the model. The same
    // snap is passed again without being cleared by the test.
    np_lobby_snapshot(m.get(), &fake.table, &snap);
    EXPECT_EQ(snap.seat_count, 6);
    fake.table.max_players = [](void*) { return 12; };
    np_lobby_snapshot(m.get(), &fake.table, &snap);
    EXPECT_EQ(snap.seat_count, 8);

    fake.members[1].ready = 0;
    np_lobby_snapshot(m.get(), &fake.table, &snap);
    EXPECT_EQ(snap.not_ready, 1);
    // Only Cy is named, so the host is not waited for.
    EXPECT_STREQ(snap.not_ready_names, "Cy");
}

// Two tables: players P1..P4 (seats 0..3) and spectators S1..S2 (seats 8, 9).
struct SeatFixture {
    VantryLauncherCNetplayMember players[4]{};
    bool occupied[4]{};
    VantryLauncherCNetplayMember spectators[2]{};
    bool spectator_occupied[2]{};
    LobbySeatView views[2];
    // The views point at this object's own arrays, so seats filled in later show through them. A
    // copied SeatFixture would still point at the arrays of the original.
    SeatFixture() {
        views[0] = LobbySeatView{players, occupied, 4, 0, false, "P"};
        views[1] = LobbySeatView{spectators, spectator_occupied, 2, 8, true, "S"};
    }
    // Seats from 8 up go to the spectator table at row s - 8, so seat 9 is row 1. The number is
    // not checked: it must be 0..3 or 8..9 to stay inside the arrays.
    void seat(int s, const char* name, bool local = false, bool host = false) {
        const bool spec = s >= 8;
        VantryLauncherCNetplayMember& r = spec ? spectators[s - 8] : players[s];
        r = member(s, name, local, host, 0, spec);
        (spec ? spectator_occupied[s - 8] : occupied[s]) = true;
    }
};

TEST(LobbySeats, DragAndDropDecisions) {
    // Bits that can be combined. The first three take a function away from the table, kMaySpectate
    // grants a permission, and kAll is the full table without that permission.
    enum Ops { kAll = 0, kNoSeat = 1, kNoSwap = 2, kNoMove = 4, kMaySpectate = 8 };
    struct Case {
        const char* what;
        bool host;
        int ops;
        int from;     // dragged seat
        int to;       // target seat
        int refused;  // the table's answer to requests and moves
        // The only call the drop may make; an empty string means that the table must not be called
        // at all.
        const char* call;
        const char* status;
    };
    // Seats: 0 the user (local), 1 Ann, 8 Sam (spectator); the host is Ann
    // unless the user hosts.
    const Case cases[] = {
        {"guest to an empty seat", false, kAll, 0, 2, 0, "request_seat 2", ""},
        {"guest to an empty seat, refused", false, kAll, 0, 2, 1, "request_seat 2",
         "Could not move to P3 (seat refused by the host)."},
        {"guest to an empty seat, no request", false, kNoSeat, 0, 2, 0, "",
         "Could not move to P3 (seat refused by the host)."},
        {"guest to a taken seat asks a swap", false, kAll, 0, 1, 0, "request_swap 1", ""},
        {"guest to a taken seat, swap refused", false, kAll, 0, 1, 1, "request_swap 1",
         "Could not ask Ann to swap seats."},
        {"guest to a taken seat without swaps", false, kNoSwap, 0, 1, 0, "", ""},
        {"guest to a taken spectator seat without swaps", false, kNoSwap, 0, 8, 0, "", "S1 is taken."},
        {"guest to an empty spectator seat", false, kAll, 0, 9, 0, "request_seat 9", ""},
        {"onto itself", false, kAll, 0, 0, 0, "", ""},
        {"a seat no table holds", false, kAll, 5, 1, 0, "", ""},
        {"guest drags another player", false, kAll, 1, 2, 0, "", ""},
        {"host moves another player", true, kAll, 1, 2, 0, "move 1 2", ""},
        {"host move refused", true, kAll, 1, 2, 1, "move 1 2", "Could not move Ann to P3."},
        {"host moves a spectator in", true, kAll, 8, 3, 0, "move 8 3", ""},
        {"host without move drags another", true, kNoMove, 1, 2, 0, "", ""},
        {"host into spectators, room cannot", true, kAll, 0, 9, 0, "",
         "This room cannot run the match with the host in the "
         "spectator table."},
        {"host into spectators, room can", true, kMaySpectate, 0, 9, 0, "move 0 9", ""},
        {"host into spectators, can but no move", true, kMaySpectate | kNoMove, 0, 9, 0, "request_seat 9",
         ""},
        {"host within the players swaps quietly", true, kNoSwap, 0, 1, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNetplay fake;
        auto m = netplay_model(fake, 4);
        // A null entry stands for something the room does not offer, which differs from a request
        // that is made and refused.
        if (c.ops & kNoSeat) fake.table.request_seat = nullptr;
        if (c.ops & kNoSwap) fake.table.request_swap = nullptr;
        if (c.ops & kNoMove) fake.table.move_player = nullptr;
        fake.host_may_spectate = (c.ops & kMaySpectate) ? 1 : 0;
        fake.request_result = c.refused;
        fake.move_result = c.refused;
        SeatFixture f;
        f.seat(0, "Me", true, c.host);
        // Exactly one of the two is host, so Ann hosts in every case where the user does not.
        f.seat(1, "Ann", false, !c.host);
        f.seat(8, "Sam");
        const LobbySeatView& target = c.to >= 8 ? f.views[1] : f.views[0];
        // np_seat_drop takes a row of the target table, while the dragged seat is passed as a
        // room-wide number: seat 9 becomes row 1, seat 2 stays row 2.
        const int row = c.to - target.first_seat;
        np_seat_drop(m.get(), &fake.table, target, row, f.views, 2, c.host, c.from);
        EXPECT_EQ(fake.calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        // Cases with an empty text also check that the drop stays silent.
        EXPECT_STREQ(m->netplay_status, c.status);
    }
}

TEST(LobbySeats, AGuestLeavingTheSpectatorsForTheHostsSeat) {
    for (int may : {0, 1}) {
        FakeNetplay fake;
        auto m = netplay_model(fake, 4);
        fake.host_may_spectate = may;
        SeatFixture f;
        f.seat(8, "Me", true);
        f.seat(1, "Hal", false, true);
        // Swapping would put the host on spectator seat 8, so it may be asked for only when the
        // room can run the match that way. Otherwise the refusal comes before any request is sent.
        np_seat_drop(m.get(), &fake.table, f.views[0], 1, f.views, 2, false, 8);
        if (may) {
            EXPECT_EQ(fake.calls, std::vector<std::string>{"request_swap 1"});
        } else {
            EXPECT_TRUE(fake.calls.empty());
            EXPECT_STREQ(m->netplay_status,
                         "This room cannot run the match with the host in the "
                         "spectator table.");
        }
    }
}

class BlockUpload : public ::testing::Test {
protected:
    halvex::test::ScratchDir dir;
    void SetUp() override {
        // The list is emptied before the new folder is loaded, so entries from an earlier test
        // cannot mix in.
        halvex::launcher::moderation::reset();
        vantry_moderation_load(dir.path().string().c_str());
        np_reset_push_blocks();
    }
    void TearDown() override {
        halvex::launcher::moderation::reset();
        np_reset_push_blocks();
    }
};

TEST_F(BlockUpload, NetworkNamesAndIdsReachTheListWithoutControlCharacters) {
    // Control characters are dropped and the tab becomes a space. Only the escape byte itself
    // goes; the harmless "[31m" after it stays in the label.
    np_moderate("acct\r\n42\x01", "Ev\x1b[31mil\r\nName\t!", 2);
    np_moderate("\r\n", "nobody", 1);  // nothing of the id is left: not listed
    ASSERT_EQ(vantry_moderation_count(), 1);
    char id[40];
    char label[64];
    int level = 0;
    ASSERT_TRUE(vantry_moderation_get(0, id, sizeof id, label, sizeof label, &level));
    EXPECT_STREQ(id, "acct42");
    EXPECT_STREQ(label, "Ev[31milName !");
    EXPECT_EQ(level, 2);
    // The same cleaning finds the entry again from the raw id.
    char key[40];
    // Lookups need the cleaned form, because that is what was stored.
    np_clean_text("acct\r\n42\x01", key, sizeof key);
    EXPECT_TRUE(vantry_moderation_is_blocked(key));
    const std::string file = dir.read("moderation.ini");
    EXPECT_EQ(file.find('\r'), std::string::npos);
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
    // Level 0 removes the entry instead of storing it.
    np_moderate("acct42", "", 0);
    EXPECT_EQ(vantry_moderation_count(), 0);
}

TEST_F(BlockUpload, ThreeHundredLongIdsGoOutWholeAndAgainAfterAReconnect) {
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        char id[40];
        // Five characters and 34 digits make 39 bytes, which with the closing zero fill the buffer
        // exactly.
        std::snprintf(id, sizeof id, "acct-%034d", i);  // 39 bytes
        vantry_moderation_set(id, "x", 2);
        expected += (i > 0 ? ";" : "") + std::string(id);
    }
    ASSERT_EQ(vantry_moderation_count(), 300);
    FakeNetplay fake;
    auto m = netplay_model(fake);
    np_push_blocks(m.get());
    EXPECT_TRUE(fake.blocked_sent.empty());  // not connected yet
    fake.connected = true;
    np_push_blocks(m.get());
    np_push_blocks(m.get());
    // Two pushes while connected send the list once; an unchanged list is not repeated.
    ASSERT_EQ(fake.blocked_sent.size(), 1u);
    EXPECT_EQ(fake.blocked_sent[0], expected);
    // 300 ids of 39 bytes and 299 separators make 11700 + 299 = 11999 bytes, so no id was cut or
    // left out.
    EXPECT_EQ(fake.blocked_sent[0].size(), 300u * 40u - 1u);

    fake.connected = false;
    // Nothing is sent while offline, but after this push the unchanged list goes out once more on
    // the new connection.
    np_push_blocks(m.get());
    fake.connected = true;
    np_push_blocks(m.get());
    ASSERT_EQ(fake.blocked_sent.size(), 2u);
    EXPECT_EQ(fake.blocked_sent[1], expected);

    // A change goes out while connected, an empty list too.
    for (int i = 0; i < 300; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "acct-%034d", i);
        vantry_moderation_set(id, nullptr, 0);
    }
    np_push_blocks(m.get());
    ASSERT_EQ(fake.blocked_sent.size(), 3u);
    // The empty list is sent as an empty string. Skipping it would leave the old 300 ids as the
    // last list handed over.
    EXPECT_EQ(fake.blocked_sent[2], "");
}

}  // namespace
