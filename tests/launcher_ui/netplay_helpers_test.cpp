// The netplay pages' shared steps against a stand-in netplay table: joining
// (by the list, with a password, by address), the error codes, hosting with
// its port checks, the local address list and the network settings file.
// Port probes for hosting bind on the loopback address only; the guest-bind
// probe is answered by a stand-in.

#include "launcher_ui/netplay/netplay_helpers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "launcher/net/endpoint_text.h"
#include "launcher/net/udp_ports.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/netplay/netplay_pages.h"
#include "support/fake_netplay.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::FakeNetplay;
using halvex::launcher_ui::test::lobby;
using halvex::launcher_ui::test::netplay_model;

namespace {

// Guest binds are granted without touching any interface.
const halvex::launcher::UdpProbeOps kGuestBindOk{[] { return 0; },
                                                 [](std::uint32_t, std::uint16_t) { return true; }};

class NetplayJoin : public ::testing::Test {
protected:
    // The probe table is installed by address, so it has to outlive the test, as the
    // namespace-level constant does. TearDown takes it out again so that it does not carry over
    // into the hosting tests, which run in the same process.
    void SetUp() override { halvex::launcher::udp_probe_ops_install(&kGuestBindOk); }
    void TearDown() override { halvex::launcher::udp_probe_ops_install(nullptr); }
    FakeNetplay fake;
};

TEST_F(NetplayJoin, JoinResultsFromTheListAndTheirLanEndpoints) {
    struct Case {
        const char* endpoint;
        int max_players;
        int result;
        const char* status;
        int lan;
        const char* lan_endpoint;
        int seats;
    };
    // A "lan:" prefix decides the lobby kind: it is stripped to give the LAN endpoint and sets the
    // LAN flag, while any other id leaves both empty. On a non-zero result the endpoint and the
    // seat count stay as they were. Code -2 gets the general message here, because an unlocked
    // lobby was joined without a password.
    const Case cases[] = {
        {"lan:10.0.0.2:7777", 4, 0, "", 1, "10.0.0.2:7777", 4},
        {"a1b2c3", 1, 0, "", 0, "", 3},  // a limit of 1 falls back to the title's 3 players
        {"a1b2c3", 2, -3,
         "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.", 0,
         "old", 0},
        {"a1b2c3", 2, -2, "Could not join lobby.", 0, "old", 0},
        {"a1b2c3", 2, 7, "Could not join lobby.", 0, "old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " result " + std::to_string(c.result));
        auto m = netplay_model(fake, 3);
        // The "old" marker separates an endpoint that was cleared from one that was not touched:
        // joining a1b2c3 must leave "", a failed join must leave "old".
        std::snprintf(m->np_lan_endpoint, sizeof m->np_lan_endpoint, "old");
        fake.lobbies = {lobby(c.endpoint, c.max_players)};
        fake.join_result = c.result;
        m->lobby_selected = 0;
        np_join_selected(m.get());
        EXPECT_EQ(fake.joined_endpoint, c.endpoint);
        EXPECT_EQ(fake.joined_password, "");
        // rfind with position 0 matches only at the start, so this is a prefix test. The bind
        // covers all interfaces, and the port after the colon is left open.
        EXPECT_EQ(fake.joined_bind.rfind("0.0.0.0:", 0), 0u);
        EXPECT_STREQ(m->netplay_status, c.status);
        EXPECT_EQ(m->np_lan_lobby, c.lan);
        EXPECT_STREQ(m->np_lan_endpoint, c.lan_endpoint);
        // The seats come from the lobby's own limit when it is usable. The first row gives 4
        // although the title has 3, the second has a limit of 1 and so gives 3, and the failed
        // rows stay at 0.
        EXPECT_EQ(m->np_player_count, c.seats);
    }
}

TEST_F(NetplayJoin, NoSelectionAGoneLobbyAndALockedLobby) {
    auto m = netplay_model(fake);
    np_join_selected(m.get());
    EXPECT_STREQ(m->netplay_status, "Select a lobby from the server list.");
    // The list is still empty, so index 3 points past its end. That has its own message, apart
    // from having nothing selected.
    m->lobby_selected = 3;
    np_join_selected(m.get());
    EXPECT_STREQ(m->netplay_status, "Selected lobby is no longer available.");

    // A locked lobby asks for its password first; the dialog joins.
    fake.lobbies = {lobby("lan:192.168.1.4:7800", 2, 1)};
    m->lobby_selected = 0;
    // The old text shows that opening the password dialog wipes the field, so a password typed for
    // one lobby is not offered to the next.
    std::snprintf(m->netplay_password, sizeof m->netplay_password, "stale");
    np_join_selected(m.get());
    EXPECT_TRUE(fake.joined_endpoint.empty());
    EXPECT_EQ(m->np_join_open, 1);
    EXPECT_STREQ(m->netplay_password, "");

    // The password has to be typed after the dialog opens, since opening clears the field. It is
    // entered once and still reaches the table on the fourth try, so a failed attempt must leave
    // it in place.
    std::snprintf(m->netplay_password, sizeof m->netplay_password, "hunter2");
    fake.join_result = -2;
    // With a password given, -2 means that it was wrong. The dialog stays open so the user can try
    // again.
    EXPECT_FALSE(np_join_with_password(m.get()));
    EXPECT_STREQ(m->netplay_status, "Incorrect password.");
    EXPECT_EQ(m->np_join_open, 1);
    fake.join_result = -3;
    EXPECT_FALSE(np_join_with_password(m.get()));
    EXPECT_STREQ(m->netplay_status, "No LAN/Direct IP lobby at that address.");
    fake.join_result = -9;
    EXPECT_FALSE(np_join_with_password(m.get()));
    EXPECT_STREQ(m->netplay_status, "Could not join lobby.");
    fake.join_result = 0;
    // Only a result of 0 closes the dialog. It also clears the message of the last failure and
    // records the endpoint without its "lan:" prefix, as a join from the list does.
    EXPECT_TRUE(np_join_with_password(m.get()));
    EXPECT_EQ(fake.joined_password, "hunter2");
    EXPECT_EQ(m->np_join_open, 0);
    EXPECT_STREQ(m->netplay_status, "");
    EXPECT_EQ(m->np_lan_lobby, 1);
    EXPECT_STREQ(m->np_lan_endpoint, "192.168.1.4:7800");
}

TEST_F(NetplayJoin, JoinDirectBuildsALanEndpoint) {
    auto m = netplay_model(fake, 4);
    std::snprintf(m->netplay_join_address, sizeof m->netplay_join_address, "10.0.0.2");
    std::snprintf(m->netplay_join_port, sizeof m->netplay_join_port, "7777");
    m->np_join_direct_open = 1;
    fake.join_result = -3;
    EXPECT_FALSE(np_join_direct(m.get()));
    EXPECT_EQ(fake.joined_endpoint, "lan:10.0.0.2:7777");
    EXPECT_STREQ(
        m->netplay_status,
        "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
        "firewall allows the game port.");
    // A positive result is a failure too; anything but 0 must not be taken as a join.
    fake.join_result = 1;
    EXPECT_FALSE(np_join_direct(m.get()));
    EXPECT_STREQ(m->netplay_status,
                 "Could not join (lobby full, already started, or game/version mismatch).");
    fake.join_result = 0;
    EXPECT_TRUE(np_join_direct(m.get()));
    EXPECT_EQ(m->np_lan_lobby, 1);
    EXPECT_STREQ(m->np_lan_endpoint, "10.0.0.2:7777");
    // A typed address has no list entry to give a player limit, so the seats come from the 4
    // players the model was set up with.
    EXPECT_EQ(m->np_player_count, 4);
    EXPECT_EQ(m->np_join_direct_open, 0);

    // An address too long for the lobby record is refused, never cut.
    fake.joined_endpoint.clear();
    // With the port field still at 7777 the endpoint would be "lan:" (4), the name (38) and
    // ":7777" (5), 47 characters before the terminator.
    std::snprintf(m->netplay_join_address, sizeof m->netplay_join_address, "%s",
                  "a-very-long-host-name.example.internal");
    EXPECT_FALSE(np_join_direct(m.get()));
    EXPECT_TRUE(fake.joined_endpoint.empty());
}

// A port text is digits only, over its whole length, with a value from 1 to 65535. Leading zeros
// are fine, so "08000" is 8000. The sign, the leading blank and the trailing letter must each be
// refused, though a plain strtol or atoi would read past them or stop early. The twelve-digit
// value does not fit in 32 bits and must not wrap into range.
TEST(NetplayPorts, PortTexts) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"08000", true}, {"1", true}, {"65535", true}, {"0", false},   {"65536", false},
                 {"80a", false},  {"", false}, {"-1", false},   {" 80", false}, {"999999999999", false}};
    for (const auto& c : cases) EXPECT_EQ(np_port_text_valid(c.text), c.ok) << '"' << c.text << '"';
}

TEST(NetplayErrors, CodesBecomeMessages) {
    FakeNetplay fake;
    // Known codes have fixed texts. A cooldown prefers the table's matchmaking text and falls back
    // to a fixed one when that is empty. An unknown code is shown as it is, except that control
    // characters are dropped: "bad\r\ncode\x1b" becomes "badcode".
    const struct {
        const char* code;
        const char* matchmaking;
        const char* status;
    } cases[] = {
        {"need_players", "", "Need two players before starting."},
        {"not_host", "", "Only the host can start the match."},
        {"game_mismatch", "", "This lobby is for a different game."},
        {"cooldown", "", "Matchmaking: Cooldown For Declining"},
        {"cooldown", "Wait 30 s", "Matchmaking: Wait 30 s"},
        {"bogus_code", "", "Lobby error: bogus_code"},
        {"bad\r\ncode\x1b", "", "Lobby error: badcode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto m = netplay_model(fake);
        fake.error = c.code;
        fake.matchmaking = c.matchmaking;
        fake.error_cleared = false;
        np_ingest_last_error(m.get(), &fake.table);
        EXPECT_STREQ(m->netplay_status, c.status);
        EXPECT_TRUE(fake.error_cleared);
    }

    // The two codes that reopen a dialog instead.
    auto m = netplay_model(fake);
    // A refused player name is wiped from the settings and asked for again. The reason goes to the
    // name dialog's own field, so the general status line stays empty.
    std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Rude");
    fake.error = "name_rejected";
    np_ingest_last_error(m.get(), &fake.table);
    EXPECT_STREQ(m->np_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m->settings.netplay_name, "");
    EXPECT_EQ(m->np_name_open, 1);
    EXPECT_EQ(m->np_name_prompted, 1);
    EXPECT_STREQ(m->netplay_status, "");
    // A refused lobby name reopens the host dialog instead, with an error field of its own.
    fake.error = "lobby_name_rejected";
    np_ingest_last_error(m.get(), &fake.table);
    EXPECT_STREQ(m->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(m->np_host_open, 1);

    // No error: nothing happens, nothing is cleared.
    fake.error_cleared = false;
    np_ingest_last_error(m.get(), &fake.table);
    EXPECT_FALSE(fake.error_cleared);
}

TEST(NetplayAddresses, DuplicatesDropAndAMissingPreferenceFallsToTheFirst) {
    FakeNetplay fake;
    // The lambda has no captures so that it converts to the table's plain function pointer.
    // Returning 0 ends the enumeration. Entry 2 repeats the address of entry 0 under another
    // label, so duplicates are judged by address and not by label.
    fake.table.local_address_get = [](void*, int i, VantryLauncherCNetplayAddress* out) {
        static const char* kAddr[] = {"192.168.1.10", "10.0.0.5", "192.168.1.10"};
        if (i >= 3) return 0;
        std::snprintf(out->address, sizeof out->address, "%s", kAddr[i]);
        std::snprintf(out->label, sizeof out->label, "eth%d", i);
        return 1;
    };
    auto m = netplay_model(fake);
    // This address is not in the list. The first entry is used instead, and the preference itself
    // is overwritten with it, so the two fields agree afterwards.
    std::snprintf(m->np_preferred_ip, sizeof m->np_preferred_ip, "172.16.0.9");
    np_refresh_host_ip(m.get());
    // Three addresses are reported and two are kept.
    EXPECT_EQ(m->np_address_count, 2);
    EXPECT_STREQ(m->netplay_host_address, "192.168.1.10");
    EXPECT_STREQ(m->np_preferred_ip, "192.168.1.10");

    // The preferred address is the second entry, so this shows that a listed preference wins over
    // the first one.
    std::snprintf(m->np_preferred_ip, sizeof m->np_preferred_ip, "10.0.0.5");
    np_refresh_host_ip(m.get());
    EXPECT_STREQ(m->netplay_host_address, "10.0.0.5");

    // The operation is optional. Without it the list is emptied and the host address becomes the
    // word "Unavailable", which np_host_create_enabled refuses as an address.
    fake.table.local_address_get = nullptr;
    np_refresh_host_ip(m.get());
    EXPECT_EQ(m->np_address_count, 0);
    EXPECT_STREQ(m->netplay_host_address, "Unavailable");
}

class NetplayFiles : public ::testing::Test {
protected:
    // The helpers use a path relative to the working directory, so each test runs inside its own
    // scratch folder. Members are destroyed in reverse order: keep cwd after dir, so that the
    // working directory can be put back before the folder goes.
    halvex::test::ScratchDir dir;
    halvex::test::CwdGuard cwd;
    void SetUp() override { std::filesystem::current_path(dir.path()); }
};

TEST_F(NetplayFiles, NetworkSettingsRoundTripUnderSavesNetplay) {
    FakeNetplay fake;
    auto m = netplay_model(fake);
    std::snprintf(m->np_lobby_url, sizeof m->np_lobby_url, "wss://lobby.example");
    // The saved preferred_ip is taken from the host address field, not from np_preferred_ip, which
    // this test does not set before saving.
    std::snprintf(m->netplay_host_address, sizeof m->netplay_host_address, "10.1.1.1");
    std::snprintf(m->netplay_host_port, sizeof m->netplay_host_port, "7790");
    ASSERT_TRUE(np_save_network_settings(m.get()));
    EXPECT_EQ(dir.read("saves/netplay/network settings"),
              "lobby_url=wss://lobby.example\npreferred_ip=10.1.1.1\npreferred_port=7790\n");
    // A backslash is an ordinary character in a POSIX file name, so a path built with Windows
    // separators would create a single folder with this odd name instead of two nested ones.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "saves\\netplay"));

    // Reading: empty values and keys with spaces are ignored, CR is cut.
    dir.write(
        "saves/netplay/network settings",
        "lobby_url=\r\npreferred_ip=192.168.0.7\r\npreferred_port = 9000\nnoise\npreferred_port=7801\n");
    // A second model makes sure that what is checked below came from the file. "lobby_url=" is
    // empty once its CR is cut, so "kept" survives; "preferred_port " with its blank is not a
    // known key, so 9000 is passed over and 7801 is taken.
    auto r = netplay_model(fake);
    std::snprintf(r->np_lobby_url, sizeof r->np_lobby_url, "kept");
    ASSERT_TRUE(np_load_network_settings(r.get()));
    EXPECT_STREQ(r->np_lobby_url, "kept");
    EXPECT_STREQ(r->np_preferred_ip, "192.168.0.7");
    // The loaded preference also fills the host address, the field that saving reads from.
    EXPECT_STREQ(r->netplay_host_address, "192.168.0.7");
    EXPECT_STREQ(r->netplay_host_port, "7801");
}

TEST_F(NetplayFiles, AFailedWriteIsReported) {
    FakeNetplay fake;
    auto m = netplay_model(fake);
    // A regular file named "saves" stops the folder from being created whatever rights the test
    // runs with, which a permission bit would not do for root.
    dir.write("saves", "a file where the folder should be");
    EXPECT_FALSE(np_save_network_settings(m.get()));
}

// A UDP socket bound on the loopback address, holding a port.
class LoopbackHold {
public:
    // Port 0 lets the system choose a free port, and getsockname reads back which one it was. If
    // the socket or the bind fails, port_ stays 0, which NetplayHost::SetUp checks for. No address
    // reuse is set, so a second plain bind to the same address and port fails while this object
    // lives.
    LoopbackHold() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t n = sizeof a;
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
            // The port is stored in network byte order. On a little-endian machine 7777 (0x1E61)
            // would read as 24862 (0x611E) without the conversion.
            port_ = ntohs(a.sin_port);
        }
    }
    ~LoopbackHold() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Builds on NetplayFiles because a successful create also writes the network settings file. The
// model is made from fake, so fake must be declared before m. The busy socket is held for the
// whole test.
class NetplayHost : public NetplayFiles {
protected:
    FakeNetplay fake;
    std::unique_ptr<LauncherModel> m = netplay_model(fake, 4);
    LoopbackHold busy;
    void SetUp() override {
        NetplayFiles::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // port that is not really held.
        ASSERT_GT(busy.port(), 0);
        std::snprintf(m->netplay_host_address, sizeof m->netplay_host_address, "127.0.0.1");
        std::snprintf(m->netplay_host_port, sizeof m->netplay_host_port, "%d", busy.port());
        std::snprintf(m->lobby_name, sizeof m->lobby_name, "Den");
        // The limit of 3 is below the model's 4 players, so a test can tell that the dialog's
        // value was used.
        m->np_max_players = 3;
        m->np_host_open = 1;
    }
};

TEST_F(NetplayHost, ABusyLanPortIsRefused) {
    // In LAN mode the chosen port is kept or refused, not moved to another one. The reason is read
    // through np_host_create_status, and the dialog stays open so that a new port can be typed.
    m->np_lan_mode = 1;
    EXPECT_FALSE(np_host_create(m.get()));
    EXPECT_EQ(std::string(np_host_create_status()),
              "Port " + std::to_string(busy.port()) +
                  " is already in use. Choose a different port for this LAN lobby.");
    EXPECT_EQ(fake.create_lan, -1);  // never asked
    EXPECT_EQ(m->np_host_open, 1);
}

TEST_F(NetplayHost, ABusyOnlinePortIsMovedAndWrittenBack) {
    m->np_lan_mode = 0;
    fake.connected = true;
    ASSERT_TRUE(np_host_create(m.get()));
    // The port is read from the endpoint handed to the table. The search starts just above the
    // busy port and ends 31 above it: with 40000 busy, 40001 to 40031 are allowed.
    const int moved = launcher_endpoint_port(fake.create_endpoint.c_str());
    EXPECT_GT(moved, busy.port());
    EXPECT_LE(moved, busy.port() + 31);
    EXPECT_EQ(fake.create_endpoint, "127.0.0.1:" + std::to_string(moved));
    EXPECT_EQ(fake.create_lan, 0);
    EXPECT_EQ(fake.create_max, 3);
    EXPECT_EQ(std::string(m->netplay_host_port), std::to_string(moved));
    // The moved port must reach the field and the settings file as well, or the next lobby would
    // start from the busy port again.
    EXPECT_NE(
        dir.read("saves/netplay/network settings").find("preferred_port=" + std::to_string(moved) + "\n"),
        std::string::npos);
    EXPECT_EQ(m->np_host_open, 0);
    EXPECT_EQ(m->np_lan_lobby, 0);  // online and connected: the table reports the lobby
    EXPECT_EQ(m->np_player_count, 3);
    EXPECT_STREQ(np_host_create_status(), "");
}

TEST_F(NetplayHost, TheTablesPortRefusalAndOtherFailures) {
    m->np_lan_mode = 1;
    // The port after the held one is most likely free, so the launcher's own check passes and the
    // table's answer is what gets tested.
    std::snprintf(m->netplay_host_port, sizeof m->netplay_host_port, "%d", busy.port() + 1);
    fake.create_result = -4;
    // If another process holds that port, the launcher would refuse it before asking the table, so
    // the test is skipped and not failed.
    if (launcher_udp_port_available(busy.port() + 1) == 0) GTEST_SKIP() << "the next port is busy";
    EXPECT_FALSE(np_host_create(m.get()));
    // The table's -4 gives the same "already in use" message as the launcher's own check; other
    // codes, such as 5 below, get the general one.
    EXPECT_NE(std::string(np_host_create_status()).find("is already in use"), std::string::npos);
    fake.create_result = 5;
    EXPECT_FALSE(np_host_create(m.get()));
    EXPECT_STREQ(np_host_create_status(), "Could not create lobby.");
    // A LAN lobby the table rewrote: the port after its last ':' is kept.
    fake.create_result = 0;
    fake.create_rewrite = "127.0.0.1:7812";
    // The table's endpoint wins over the typed one: 7812 goes into the port field, and the whole
    // rewritten text becomes the LAN endpoint.
    EXPECT_TRUE(np_host_create(m.get()));
    EXPECT_STREQ(m->netplay_host_port, "7812");
    EXPECT_STREQ(m->np_lan_endpoint, "127.0.0.1:7812");
    EXPECT_EQ(m->np_lan_lobby, 1);
}

TEST_F(NetplayHost, CreateLobbyNeedsAUsablePortAndAddress) {
    // The port texts follow the same rule as np_port_text_valid. "Unavailable" and "Detecting..."
    // are not empty but stand for having no address yet, so they disable the button just as an
    // empty field does.
    const struct {
        const char* port;
        const char* address;
        bool enabled;
    } cases[] = {{"08000", "127.0.0.1", true},    {"65536", "127.0.0.1", false},
                 {"80a", "127.0.0.1", false},     {"", "127.0.0.1", false},
                 {"0", "127.0.0.1", false},       {"7777", "Unavailable", false},
                 {"7777", "Detecting...", false}, {"7777", "", false}};
    for (const auto& c : cases) {
        std::snprintf(m->netplay_host_port, sizeof m->netplay_host_port, "%s", c.port);
        std::snprintf(m->netplay_host_address, sizeof m->netplay_host_address, "%s", c.address);
        EXPECT_EQ(np_host_create_enabled(m.get()), c.enabled) << c.port << " " << c.address;
    }
}

}  // namespace

namespace {

TEST(NetplayLaunch, AFailedLobbyModStepDropsTheLaunch) {
    FakeNetplay fake;
    fake.launch_ready = true;
    auto m = netplay_model(fake);
    LauncherModCallbacks mods{};
    // Returning 0 means that the mods could not be applied. The launch is then dropped as a whole:
    // no action is set, no launch record stays in the settings, and the reason goes to both status
    // lines.
    mods.apply_lobby_mods = [](void*, const char*) { return 0; };
    mods.last_error = [](void*) { return "mod 'speedrun' is missing"; };
    // The model holds a pointer to this local, so the changes made to mods further down take
    // effect without setting it again.
    m->mod_callbacks = &mods;
    np_try_launch(m.get());
    EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
    EXPECT_STREQ(m->netplay_status, "Cannot start: mod 'speedrun' is missing");
    EXPECT_STREQ(m->mod_status, "mod 'speedrun' is missing");
    EXPECT_EQ(m->settings.netplay_launch[0], 0);

    // The error callback is optional; a fixed text takes its place.
    mods.last_error = nullptr;
    np_try_launch(m.get());
    EXPECT_STREQ(m->netplay_status, "Cannot start: The mod operation failed.");

    mods.apply_lobby_mods = [](void*, const char*) { return 1; };
    np_try_launch(m.get());
    EXPECT_EQ(m->action, LAUNCHER_ACTION_LAUNCH);
    // The launch record is raw bytes and not text, so its first four bytes are compared with
    // memcmp.
    EXPECT_EQ(std::memcmp(m->settings.netplay_launch, "SESS", 4), 0);

    // A record whose first four bytes are zero is no launch.
    FakeNetplay empty;
    // The callback reports success and sets a later byte, which shows that only the first four
    // bytes decide whether there is a launch.
    empty.table.take_launch = [](void*, uint8_t* out) {
        std::memset(out, 0, LAUNCHER_NETPLAY_LAUNCH_BYTES);
        out[10] = 1;
        return 1;
    };
    auto e = netplay_model(empty);
    np_try_launch(e.get());
    EXPECT_EQ(e->action, LAUNCHER_ACTION_NONE);
}

TEST(NetplayName, SavingANameAndTheLobbyNameThatFollowsIt) {
    FakeNetplay fake;
    std::string given;
    // The table takes plain function pointers, so the lambda cannot capture and reaches the local
    // string through this static pointer. It must be set before the callback runs.
    static std::string* s_given = nullptr;
    s_given = &given;
    fake.table.set_player_name = [](void*, const char* name) { *s_given = name; };
    fake.table.lobby_name_rejected = [](void*, const char* name) {
        return std::strcmp(name, "Rude") == 0 ? 1 : 0;
    };
    auto m = netplay_model(fake);
    std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Old");
    // This is the form derived from the player name. While the lobby name still equals the old
    // name plus "'s Lobby", saving a new name rebuilds it.
    std::snprintf(m->lobby_name, sizeof m->lobby_name, "Old's Lobby");
    m->np_name_open = 1;

    std::snprintf(m->netplay_name_edit, sizeof m->netplay_name_edit, "Rude");
    EXPECT_FALSE(np_save_player_name(m.get()));
    EXPECT_STREQ(m->np_name_error, "That name can't be used. Please pick another one.");
    EXPECT_EQ(m->np_name_open, 1);

    // Line breaks are removed before the name is stored, so the settings, the table and the lobby
    // name all get plain "New".
    std::snprintf(m->netplay_name_edit, sizeof m->netplay_name_edit, "New\r\n");
    EXPECT_TRUE(np_save_player_name(m.get()));
    EXPECT_STREQ(m->settings.netplay_name, "New");
    EXPECT_STREQ(m->lobby_name, "New's Lobby");
    EXPECT_EQ(given, "New");
    EXPECT_EQ(m->np_name_open, 0);
    EXPECT_STREQ(m->np_name_error, "");

    // A lobby name of the user's own choosing stays.
    std::snprintf(m->lobby_name, sizeof m->lobby_name, "Friday Night");
    std::snprintf(m->netplay_name_edit, sizeof m->netplay_name_edit, "Newer");
    EXPECT_TRUE(np_save_player_name(m.get()));
    EXPECT_STREQ(m->lobby_name, "Friday Night");
}

TEST(NetplayReport, AReasonOutOfRangeSendsTheFirst) {
    FakeNetplay fake;
    // Static, so that the lambda can use it without a capture and still convert to a function
    // pointer.
    static std::string s_sent;
    fake.table.report_message = [](void*, const char* const* ids, int count, const char* reason,
                                   const char* note) {
        s_sent = std::string(ids[0]) + "|" + std::to_string(count) + "|" + reason + "|" + note;
        // Non-zero means that sending failed. A note containing "fail" triggers it.
        return s_sent.find("fail") != std::string::npos ? 1 : 0;
    };
    auto m = netplay_model(fake);
    std::snprintf(m->np_report_message_id, sizeof m->np_report_message_id, "msg-7");
    std::snprintf(m->np_report_note, sizeof m->np_report_note, "spam links");
    // 9 is past the end of the reasons. It is set back to 0, so "harassment" is sent, and the
    // index is not used to read outside the list.
    m->np_report_reason = 9;
    m->np_report_open = 1;
    EXPECT_TRUE(np_send_report(m.get()));
    EXPECT_EQ(s_sent, "msg-7|1|harassment|spam links");
    EXPECT_EQ(m->np_report_reason, 0);
    EXPECT_EQ(m->np_report_open, 0);
    EXPECT_STREQ(m->netplay_status, "Report sent to the moderation queue.");

    m->np_report_open = 1;
    // 6 is a valid index and sends "other". The failed send leaves the dialog open and puts its
    // message in the dialog's own field.
    m->np_report_reason = 6;
    std::snprintf(m->np_report_note, sizeof m->np_report_note, "fail");
    EXPECT_FALSE(np_send_report(m.get()));
    EXPECT_EQ(s_sent, "msg-7|1|other|fail");
    EXPECT_STREQ(m->np_report_error, "Could not send the report. Are you still connected?");
    EXPECT_EQ(m->np_report_open, 1);
}

}  // namespace
