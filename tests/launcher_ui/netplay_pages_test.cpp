// The netplay pages in the launcher window, against a stand-in netplay
// table: the mode page's cards, the sign-in wait, the lobby list with its
// footer and dialogs, and the lobby page that follows the table's lobby.
// Every dialog is drawn at least once, so ImGui's own checks see them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/moderation/moderation.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "support/fake_netplay.h"
#include "support/ui_harness.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::FakeNetplay;
using halvex::launcher_ui::test::lobby;
using halvex::launcher_ui::test::member;
using halvex::launcher_ui::test::UiHarness;

namespace {

const char* const kViews[] = {"Normal", "Large"};

class NetplayPages : public ::testing::Test {
protected:
    UiHarness ui;
    FakeNetplay fake;
    // Borrowed from the harness and null until SetUp has prepared the model.
    LauncherModel* m = nullptr;

    // A member, so that a derived fixture can change it in its constructor, before SetUp opens the
    // window.
    int width = 1100;

    void SetUp() override {
        // Skipping leaves SetUp at once. The test body is then not run, so m may stay null, but
        // TearDown still runs.
        if (!ui.open(width, 880)) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        // Moderation data, the "settings loaded" mark and the push blocks live outside the model,
        // so they are reset here to keep one test's state from reaching the next.
        halvex::launcher::moderation::reset();
        vantry_moderation_load(".");
        np_reset_network_settings_loaded();
        np_reset_push_blocks();
        ui.init_gba(true, true);
        m = ui.model.get();
        fake.add_page_ops();
        m->netplay_offered = 1;
        m->netplay_callbacks = &fake.table;
        m->netplay_modes = kViews;
        m->netplay_mode_count = 2;
    }
    void TearDown() override { halvex::launcher::moderation::reset(); }

    bool has(const char* label) const { return ui.find(label) != nullptr; }
};

TEST_F(NetplayPages, LanCardTheNamePromptAndJoinDirect) {
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
    ui.start();
    ui.frames(2);
    ASSERT_TRUE(has("LAN / Direct IP"));
    ASSERT_TRUE(has("Online Netplay"));
    ui.click("LAN / Direct IP");
    ui.frames(2);
    EXPECT_EQ(m->view, LAUNCHER_VIEW_NETPLAY);
    // np_state is 1 after the LAN card and 2 after the online one.
    EXPECT_EQ(m->np_state, 1);

    // No name yet: the dialog asks once; Save takes the typed name.
    EXPECT_EQ(m->np_name_open, 1);
    // The text is put straight into the edit buffer, and a frame is drawn before Save is clicked.
    std::snprintf(m->netplay_name_edit, sizeof m->netplay_name_edit, "Zed");
    ui.frames(1);
    ui.click("Save");
    ui.frames(1);
    EXPECT_STREQ(m->settings.netplay_name, "Zed");
    EXPECT_EQ(m->np_name_open, 0);
    EXPECT_TRUE(has("Zed"));  // the header's name button

    ASSERT_TRUE(has("Join Direct"));
    EXPECT_FALSE(has("Actions"));
    ui.click("Join Direct");
    ui.frames(2);
    EXPECT_EQ(m->np_join_direct_open, 1);
    m->np_join_direct_open = 0;
    ui.frames(2);
    EXPECT_EQ(ui.finish(), LAUNCHER_ACTION_NONE);
}

TEST_F(NetplayPages, OnlineThroughSignInThenEveryDialog) {
    std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Zed");
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
    ui.start();
    ui.frames(2);
    ui.click("Online Netplay");
    ui.frames(1);
    EXPECT_EQ(m->view, LAUNCHER_VIEW_SIGN_IN_WAIT);
    ui.click("Sign in with Discord");
    ui.frames(2);
    EXPECT_EQ(fake.signin_state, 1);
    fake.signin_state = 2;
    // Set before the next frame, so that the lobby list finds an attempt already running and must
    // not start a second one.
    fake.connecting = true;
    ui.frames(2);
    EXPECT_EQ(m->view, LAUNCHER_VIEW_NETPLAY);
    EXPECT_EQ(m->np_state, 2);
    EXPECT_EQ(fake.connects, 0);  // a connection attempt is already under way
    EXPECT_EQ(fake.refreshes, 1);
    EXPECT_STREQ(m->netplay_status, "Connecting to lobby server\xE2\x80\xA6");

    // Unreachable: neither connected nor connecting.
    fake.connecting = false;
    ui.frames(1);
    EXPECT_STREQ(m->netplay_status, "Could not reach lobby server.");

    fake.connected = true;
    fake.lobbies = {lobby("lan:127.0.0.1:7777", 2), lobby("abc", 4, 1)};
    VantryLauncherCNetplayPeer me{};
    std::snprintf(me.name, sizeof me.name, "Zed");
    me.is_self = 1;
    // A copy of the first peer, so both show the name "Zed" and differ only in is_self and the
    // account id. The list has to cope with equal names.
    VantryLauncherCNetplayPeer other = me;
    other.is_self = 0;
    std::snprintf(other.account_id, sizeof other.account_id, "acct-other");
    fake.peers = {me, other};
    VantryLauncherCNetplayChatLine line{};
    std::snprintf(line.name, sizeof line.name, "Ann");
    // The message holds a literal "%s", copied in through a "%s" format. A page that used chat
    // text as a format string would read an argument that was never passed.
    std::snprintf(line.text, sizeof line.text, "%s", "hello %s");
    line.sequence = 1;
    fake.chat = {line};
    // Leaving the view and coming back enters the lobby list anew, now with a connection, lobbies,
    // peers and chat in place.
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    ui.frames(3);
    EXPECT_TRUE(has("Join"));
    EXPECT_TRUE(has("Refresh"));
    EXPECT_TRUE(has("Send"));  // the server chat

    // Every dialog of the lobby list, one after another.
    ui.click("Host Lobby");
    ui.frames(2);
    EXPECT_EQ(m->np_host_open, 1);
    ASSERT_TRUE(has("Create Lobby"));
    EXPECT_TRUE(ui.find("Create Lobby")->enabled);
    ui.click("Cancel");
    ui.frames(1);
    EXPECT_EQ(m->np_host_open, 0);

    fake.queues = {"casual", "ranked"};
    char automatch[80];  // the lightning sign shows as its sprite when the emoji font has it
    emoji_display("\xE2\x9A\xA1 Automatch", automatch, sizeof automatch);
    ui.click(automatch);
    ui.frames(2);
    EXPECT_EQ(m->np_automatch_open, 1);
    ui.click("ranked");
    ui.frames(1);
    EXPECT_EQ(fake.calls.back(), "enqueue ranked");
    EXPECT_EQ(m->np_automatch_open, 0);

    // State 2 brings up the match popup with Accept and Decline. Declining sends "respond 0", and
    // once the state has gone through 3 back to 0 the popup must be closed.
    fake.match_state = 2;
    ui.frames(2);
    ASSERT_TRUE(has("Accept"));
    ui.click("Decline");
    EXPECT_EQ(fake.calls.back(), "respond 0");
    fake.match_state = 3;
    ui.frames(2);
    fake.match_state = 0;
    ui.frames(2);
    EXPECT_EQ(m->np_match_popup_open, 0);
    EXPECT_FALSE(has("Accept"));

    // Opens one dialog at a time through a pointer to its flag and closes it before the next, so
    // the Cancel or Close that is found belongs to the dialog under test.
    for (uint8_t LauncherModel::*flag :
         {&LauncherModel::np_settings_open, &LauncherModel::np_join_open, &LauncherModel::np_moderation_open,
          &LauncherModel::np_report_open}) {
        std::snprintf(m->np_report_message_id, sizeof m->np_report_message_id, "msg-1");
        m->*flag = 1;
        ui.frames(2);
        EXPECT_TRUE(has("Cancel") || has("Close"));
        m->*flag = 0;
        ui.frames(2);
    }
    EXPECT_EQ(ui.finish(), LAUNCHER_ACTION_NONE);
}

TEST_F(NetplayPages, TheLobbyPageFollowsTheTable) {
    std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Zed");
    m->np_state = 2;
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    // The members are set up before in_lobby turns true. The test does not change the view itself:
    // the page must move to the lobby when the table reports one, and back to the list when it no
    // longer does.
    fake.host = true;
    fake.members = {member(0, "Zed", true, true), member(1, "Ann", false, false, 80)};
    fake.members[1].ready = 1;
    ui.start();
    ui.frames(2);
    fake.in_lobby = true;
    ui.frames(2);
    EXPECT_EQ(m->view, LAUNCHER_VIEW_LOBBY);
    ASSERT_TRUE(has("Leave Lobby"));
    ASSERT_TRUE(has("PLAY"));
    EXPECT_TRUE(ui.find("PLAY")->enabled);

    ui.click("Settings");
    ui.frames(2);
    EXPECT_EQ(m->np_lobby_flags[0], 1);
    ui.click("Close");
    ui.frames(1);
    EXPECT_EQ(m->np_lobby_flags[0], 0);

    fake.swap_pending = 1;
    ui.frames(2);
    ASSERT_TRUE(has("Keep my seat"));
    ui.click("Keep my seat");
    EXPECT_EQ(fake.calls.back(), "answer_swap 0");
    ui.frames(2);
    // swap_pending is still 1 here, so the question would come straight back if the refusal were
    // not remembered. The last call stays the same, so no further answer was sent either.
    EXPECT_FALSE(has("Keep my seat"));  // declined without asking for 30 s
    EXPECT_EQ(fake.calls.back(), "answer_swap 0");
    fake.swap_pending = 0;

    // Emptied so that the list below holds exactly the calls PLAY makes, in their order.
    fake.calls.clear();
    ui.click("PLAY");
    // Ann's 80 ms with rollback: delay 6, window 10.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"option 1", "delay 6", "window 10"}));
    EXPECT_STREQ(m->netplay_status, "Starting match\xE2\x80\xA6");

    fake.in_lobby = false;
    ui.frames(2);
    EXPECT_EQ(m->view, LAUNCHER_VIEW_NETPLAY);
    EXPECT_EQ(ui.finish(), LAUNCHER_ACTION_NONE);
}

class NarrowNetplayPages : public NetplayPages {
protected:
    // Runs after the base class is built but before SetUp, so the window opens 640 wide instead of
    // 1100.
    NarrowNetplayPages() { width = 640; }
};

// The counterpart of the narrow test below: at 1100 the actions are separate buttons and there is
// no Actions menu.
TEST_F(NetplayPages, AWideWindowShowsTheListActionsAsButtons) {
    std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Zed");
    m->np_state = 2;
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    ui.start();
    ui.frames(2);
    EXPECT_TRUE(has("Refresh"));
    EXPECT_TRUE(has("Network Settings"));
    EXPECT_FALSE(has("Actions"));
    ui.finish();
}

TEST_F(NarrowNetplayPages, ANarrowWindowPutsTheListActionsInAMenu) {
    std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Zed");
    m->np_state = 2;
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    ui.start();
    ui.frames(2);
    ASSERT_TRUE(has("Actions"));
    EXPECT_FALSE(has("Refresh"));
    // Showing the page may already have asked for a refresh, so the click is measured against the
    // count just before it.
    const int before = fake.refreshes;
    ui.click("Actions");
    ui.frames(1);
    // Refresh exists only while the menu is open, so a frame must be drawn after the click on
    // Actions before it can be found.
    ASSERT_TRUE(has("Refresh"));
    ui.click("Refresh");
    EXPECT_EQ(fake.refreshes, before + 1);
    ui.finish();
}

}  // namespace
