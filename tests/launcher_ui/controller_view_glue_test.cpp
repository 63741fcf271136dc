// The controller page put together: the console sections at their places in
// the view for each profile, the shared source list in the page's combo, and
// the dashboard card naming the user's seat in a netplay lobby. Drawn in a
// window-less ImGui context.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/binds/store_reset.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/model/model_api.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/pages/controller_config.h"
#include "launcher_ui/panels/player_cards.h"
#include "support/blank_model.h"
#include "support/fake_netplay.h"
#include "support/panel_driver.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::FakeNetplay;
using halvex::launcher_ui::test::HeadlessImGui;
using halvex::launcher_ui::test::member;
using halvex::launcher_ui::test::netplay_model;
using halvex::launcher_ui::test::PanelDriver;

namespace {

// Gives each test a scratch folder as its current directory and clears the shared state around it.
// The binding stores, the automap cursor and the pad list are globals, so what one test leaves in
// them would reach the next. Tests build a model with model_for(), draw the page through a
// PanelDriver, and then read the windows and items of the last frame.
class ControllerView : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder changes before the stores are reset, so anything the reset touches by a
        // relative path is in the scratch folder.
        std::filesystem::current_path(dir.path());
        halvex::launcher::binds::reset_binding_stores();
        // Both indices outlive a test. At -1 no automap is in progress when the page is first
        // drawn.
        s_automap_i = -1;
        s_automap_player = -1;
    }
    void TearDown() override {
        halvex::launcher::binds::reset_binding_stores();
        // Dropping the count is enough to hide a pad that a test put in g_pads; the entry itself
        // stays in the array.
        g_pad_count = 0;
    }
    // Returns a model whose first `players` seats all use the keyboard, with the bindings loaded
    // after the sources are set. The caller owns it, and may still change the offers and the
    // sources before drawing.
    std::unique_ptr<LauncherModel> model_for(const SystemProfile* profile, int players) {
        auto m = halvex::launcher_ui::test::blank_model(profile, players);
        for (int p = 0; p < players; ++p) m->settings.player_source[p] = LAUNCHER_SOURCE_KEYBOARD;
        launcher_binds_load(m.get(), nullptr, nullptr);
        return m;
    }
    // The sections drawn in the last frame, top to bottom.
    static std::vector<std::string> sections() {
        // A window missing from this list goes unnoticed. A name listed here but absent from a
        // case's expectation, such as cfg_camera, fails the comparison if it is drawn.
        const char* names[] = {"cfg_src",    "cfg_pak",   "cfg_mouse",  "cfg_motion",
                               "cfg_camera", "cfg_binds", "cfg_zapper", "cfg_assist_binds"};
        // The pair puts y first, so sorting orders the windows by height on the page. Two windows
        // at the same y fall back to the order of their names.
        std::vector<std::pair<float, std::string>> found;
        for (const char* n : names) {
            if (ImGuiWindow* w = HeadlessImGui::window_named(n)) found.emplace_back(w->Pos.y, n);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (const auto& f : found) out.push_back(f.second);
        return out;
    }

    // Members are destroyed in reverse order, so the guard of the current directory goes before
    // the scratch folder does. Keep the two declarations in this order.
    halvex::test::ScratchDir dir;
    halvex::test::CwdGuard cwd;
};

TEST_F(ControllerView, EachProfileGetsItsSectionsInStepOrder) {
    struct Case {
        const char* name;
        const SystemProfile* profile;
        int player;
        std::vector<std::string> sections;
        const char* profile_button;  // in the source card; null: none
        const char* grid_button;     // the generic grid's or the PlayStation grids' own
    };
    // The pak section is expected for the N64 alone, for both of its players, and the other
    // sections keep the same order around it. The last case differs from the second just in the
    // player, which costs it the mouse and motion sections.
    const Case cases[] = {
        {"gba",
         &kSystemProfileGba,
         0,
         {"cfg_src", "cfg_mouse", "cfg_motion", "cfg_binds", "cfg_zapper"},
         nullptr,
         "Auto Map All"},
        {"n64",
         &kSystemProfileN64,
         0,
         {"cfg_src", "cfg_pak", "cfg_mouse", "cfg_motion", "cfg_binds", "cfg_zapper"},
         "Rename Gamepad",
         "Auto Map All"},
        {"psx",
         &kSystemProfilePsx,
         0,
         {"cfg_src", "cfg_mouse", "cfg_motion", "cfg_binds", "cfg_zapper"},
         "Rename Gamepad",
         "Map All Bindings"},
        {"snes",
         &kSystemProfileSnes,
         0,
         {"cfg_src", "cfg_mouse", "cfg_motion", "cfg_binds", "cfg_zapper"},
         "Rename",
         "Auto Map All"},
        // Motion is player 1's alone; the mouse needs a keyboard player.
        {"n64 player 2",
         &kSystemProfileN64,
         1,
         {"cfg_src", "cfg_pak", "cfg_binds", "cfg_zapper"},
         "Rename Gamepad",
         "Auto Map All"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = model_for(c.profile, 2);
        // All three are offered in every case, so a section that is missing comes from the
        // profile, the player or the source, not from the offer.
        m->mouse_offered = 1;
        m->gyro_offered = 1;
        m->zapper_offered = 1;
        // Indices count from 0, so 1 is player 2. Taking the keyboard away from that seat is what
        // removes cfg_mouse; with the keyboard kept, the expected list would be wrong.
        if (c.player == 1) m->settings.player_source[1] = LAUNCHER_SOURCE_NONE;
        m->config_player = c.player;
        PanelDriver d(900.0f, 2400.0f);
        auto draw = [&] { draw_controller_config_view(m.get(), d.ui.theme); };
        // ImGui lays out a window with the content size it measured in the frame before, so
        // positions are read after a second frame.
        d.frames(2, draw);
        EXPECT_EQ(sections(), c.sections);
        if (c.profile_button != nullptr) {
            const ProbeItem* b = PanelDriver::find(c.profile_button);
            // A fatal check, because the next line reads through the pointer. It also ends the
            // test, so later cases don't run.
            ASSERT_NE(b, nullptr);
            // ImGui names a child window after its parent, a slash and its own id, so this finds
            // the button inside the source card whatever the page's window is called.
            EXPECT_NE(b->window.find("/cfg_src"), std::string::npos) << b->window;
        }
        const ProbeItem* grid = PanelDriver::find(c.grid_button);
        ASSERT_NE(grid, nullptr);
        EXPECT_NE(grid->window.find("/cfg_binds"), std::string::npos) << grid->window;
        // The generic grid and the PlayStation grids never share the card.
        EXPECT_EQ(PanelDriver::find("Map All Bindings") != nullptr, c.profile == &kSystemProfilePsx);
        EXPECT_EQ(PanelDriver::find("Auto Map All") != nullptr, c.profile != &kSystemProfilePsx);
    }
}

// A title that takes its input elsewhere says so in its descriptor: the
// page keeps the source card and the console sections above the bindings,
// and leaves out the bindings, the light gun and the shortcuts.
TEST_F(ControllerView, BindingsHiddenByTheDescriptorEndTheViewAfterTheConsoleSections) {
    // The descriptor holds pointers to these arrays and not copies, so they must live as long as
    // it is in use.
    static const char* const kAssistNames[] = {"Rewind", "Fast-forward"};
    // Two of the eight slots are given and the rest are zero; assist_binding_count below says that
    // two count.
    static const int32_t kKeys[8] = {30, 31};
    static const int32_t kPads[8] = {109, 111};
    struct Case {
        int hidden;
        std::vector<std::string> sections;
    };
    // The hidden flag is the one input that differs between the cases, so the three sections lost
    // in the second come from it.
    const Case cases[] = {
        {0, {"cfg_src", "cfg_mouse", "cfg_motion", "cfg_binds", "cfg_zapper", "cfg_assist_binds"}},
        {1, {"cfg_src", "cfg_mouse", "cfg_motion"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden ? "hidden" : "shown");
        LauncherDescriptor desc{};
        desc.console_name = "GAME BOY ADVANCE";
        desc.mouse_flag = 1;
        desc.gyro_flag = 1;
        desc.zapper_flag = 1;
        desc.assist_flag = 1;
        desc.assist_binding_names = kAssistNames;
        desc.assist_binding_count = 2;
        desc.assist_default_keys = kKeys;
        desc.assist_default_pads = kPads;
        desc.bindings_hidden_flag = c.hidden;
        LauncherSettings settings{};
        auto m = std::make_unique<LauncherModel>();
        // Here the flags travel from the descriptor into the model, where the test above sets them
        // on the model itself. The settings and the descriptor are declared before the model and
        // so outlive it.
        launcher_model_init(m.get(), &settings, &desc, nullptr);
        launcher_binds_load(m.get(), nullptr, nullptr);
        launcher_model_open_config(m.get(), 0);
        PanelDriver d(900.0f, 2400.0f);
        d.frames(2, [&] { draw_controller_config_view(m.get(), d.ui.theme); });
        EXPECT_EQ(sections(), c.sections);
        EXPECT_EQ(PanelDriver::find("Auto Map All") != nullptr, c.hidden == 0);
    }
}

TEST_F(ControllerView, SourceComboListsTheDashboardsSourcesAndKeepsATakenPadOff) {
    auto m = model_for(&kSystemProfileGba, 2);
    m->mouse_source_offered = 1;
    // The pad exists just as an entry in the launcher's list; no SDL device stands behind it. Its
    // instance id, name and guid are repeated in the call that gives it to player 2, so that the
    // combo can match the two.
    g_pad_count = 1;
    g_pads[0] = LauncherGamepad{};
    g_pads[0].instance_id = 7;
    std::snprintf(g_pads[0].name, sizeof g_pads[0].name, "%s", "Pad Seven");
    std::snprintf(g_pads[0].guid, sizeof g_pads[0].guid, "%s", "0300000000000000000000000000007");
    launcher_model_set_source(m.get(), 1, LAUNCHER_SOURCE_GAMEPAD, 7, "Pad Seven", g_pads[0].guid);
    PanelDriver d(900.0f, 1600.0f);
    auto draw = [&] { draw_controller_config_view(m.get(), d.ui.theme); };
    d.frames(2, draw);
    ASSERT_TRUE(d.click_id("##csrc", draw));
    // The click opens the combo; its items are in the record after one more frame.
    d.frame(draw);
    // Player 1 of a title with the mouse: both keyboard items; player 2's pad
    // is listed but cannot be chosen.
    ASSERT_NE(PanelDriver::find("Keyboard + Mouse"), nullptr);
    const ProbeItem* pad = nullptr;
    for (const ProbeItem& item : probe_items()) {
        // Matches the start of the label, since the item may carry more text after the pad's name.
        if (item.label.rfind("Pad Seven", 0) == 0) pad = &item;
    }
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(pad->enabled);
    ASSERT_TRUE(d.click("Keyboard + Mouse", draw));
    // Player 1 had the keyboard from the start, so the mouse setting below is what sets this item
    // apart from the plain keyboard one.
    EXPECT_EQ(m->settings.player_source[0], LAUNCHER_SOURCE_KEYBOARD);
    EXPECT_EQ(m->settings.mouse_enabled, 1);
}

// Seats count from 0 and titles from 1: the user at seat 2 reads PLAYER 3. Without a seat of the
// user's own in a joined lobby, the card falls back to its own player, index 0, hence PLAYER 1.
// One model serves all the cases, so each frame must follow the lobby as it is then, leaving
// included.
TEST(PlayerCard, NetplayTitleNamesTheUsersLobbySeat) {
    FakeNetplay fake;
    fake.add_page_ops();
    auto m = netplay_model(fake);
    m->profile = &kSystemProfileGba;
    PanelDriver d(400.0f, 400.0f);
    auto draw = [&] { draw_player_panel(m.get(), d.ui.theme, 0, 320.0f); };
    struct Case {
        bool in_lobby;
        std::vector<VantryLauncherCNetplayMember> members;
        const char* title;
    };
    const Case cases[] = {
        {false, {}, "PLAYER 1 / NETPLAY"},
        {true, {member(0, "Host", false, true), member(2, "Me", true)}, "PLAYER 3 / NETPLAY"},
        {true, {member(1, "Host", false, true), member(0, "Ann")}, "PLAYER 1 / NETPLAY"},  // not seated
        {false, {member(2, "Me", true)}, "PLAYER 1 / NETPLAY"},                            // left the lobby
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fake.in_lobby = c.in_lobby;
        fake.members = c.members;
        d.frame(draw);
        // Comparing the whole list also fails when the title is drawn twice or not at all.
        EXPECT_EQ(PanelDriver::labels_of("##player_title"), std::vector<std::string>{c.title});
    }
    // With netplay no longer offered, the suffix must go as well, not just the lobby seat.
    m->netplay_offered = 0;
    d.frame(draw);
    EXPECT_EQ(PanelDriver::labels_of("##player_title"), std::vector<std::string>{"PLAYER 1"});
}

}  // namespace
