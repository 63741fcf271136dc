// The controller configuration view on the hidden launcher window: the Game
// Boy Advance page, its automatic mapping written through the two-player
// store into "keybinds.ini" and read back by the game's own reader, the
// assist shortcuts, and the grid and pad-code texts the view builds on.

#include "launcher_ui/pages/controller_config.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/input/key_bindings.h"
#include "launcher/binds/store_reset.h"
#include "launcher/facade/binds_facade.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/input/pad_labels.h"
#include "launcher_ui/pages/assist_tools.h"
#include "support/click_at.h"
#include "support/ui_harness.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::UiHarness;

namespace {

constexpr const char* kAssistNames[] = {"Rewind", "Fast-forward"};
constexpr int32_t kAssistKeys[8] = {30, 31};
constexpr int32_t kAssistPads[8] = {109, 111};

class ControllerPage : public ::testing::Test {
protected:
    UiHarness ui;
    void SetUp() override {
        if (!ui.open()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        halvex::launcher::binds::reset_binding_stores();
        s_automap_i = -1;
        s_automap_player = -1;
    }
    void TearDown() override {
        halvex::launcher::binds::reset_binding_stores();
        s_automap_i = -1;
        s_automap_player = -1;
    }
    // The title, its bindings loaded from the scratch folder (where the game
    // reads "keybinds.ini"), and the page of player 1.
    void open_page(bool assist = false) {
        if (assist) {
            ui.title.prepare(ui.dir);
            ui.title.desc.assist_flag = 1;
            ui.title.desc.assist_binding_names = kAssistNames;
            ui.title.desc.assist_binding_count = 2;
            ui.title.desc.assist_default_keys = kAssistKeys;
            ui.title.desc.assist_default_pads = kAssistPads;
            ui.title.desc.fast_forward_min = 2;
            ui.title.desc.fast_forward_max = 10;
            LauncherSettings settings{};
            launcher_model_init(ui.model.get(), &settings, &ui.title.desc, ui.title.rom_path.c_str());
        } else {
            ui.init_gba(true, true);
        }
        launcher_binds_load(ui.model.get(), ui.dir.file("config.ini").c_str(),
                            ui.dir.file("keybinds.ini").c_str());
        launcher_model_open_config(ui.model.get(), 0);
        ui.start();
        ui.frames(2);
    }
    // Labels of the last frame's items, in drawing order, inside the child.
    std::vector<std::string> labels_in(const char* child) const {
        std::vector<std::string> out;
        for (const ProbeItem& item : probe_items()) {
            if (item.window.find(std::string("/") + child) != std::string::npos) out.push_back(item.label);
        }
        return out;
    }
};

TEST_F(ControllerPage, GameBoyAdvancePageShowsSourceDeadZoneAndTenButtonsInProfileOrder) {
    open_page();
    EXPECT_NE(ui.find("CONTROLLER - PLAYER 1"), nullptr);
    EXPECT_NE(ui.find("Input source"), nullptr);
    EXPECT_NE(ui.find("Deadzone"), nullptr);
    EXPECT_NE(ui.find("Auto Map All"), nullptr);
    EXPECT_NE(ui.find("Reset to Defaults"), nullptr);
    // Without assist bindings there is no shortcuts table.
    EXPECT_EQ(UiHarness::window_named("cfg_assist_binds"), nullptr);

    // Each button's name, then its key (the store's defaults), in profile order.
    std::vector<std::string> grid = labels_in("cfg_binds");
    ASSERT_GE(grid.size(), 21u);
    EXPECT_EQ(grid[0], "KEYBOARD BINDINGS - PLAYER 1");
    grid.erase(grid.begin());
    grid.resize(20);
    const std::vector<std::string> expected = {
        "Up", "Up", "Down", "Down", "Left", "Left", "Right", "Right",  "A",      "X",
        "B",  "Z",  "L",    "C",    "R",    "V",    "Start", "Return", "Select", "Right Shift",
    };
    EXPECT_EQ(grid, expected);
}

// The game's reading of "keybinds.ini" in the scratch folder.
halvex::host_detail::InputBindings game_bindings(const UiHarness& ui) {
    halvex::host_detail::InputBindings b;
    halvex::host_detail::set_default_bindings(b);
    halvex::host_detail::load_input_files(ui.dir.path().c_str(), true, 4, b);
    return b;
}

// The game's keypad order: A, B, Select, Start, Right, Left, Up, Down, R, L.
enum GameKey { kA, kB, kSelect, kStart, kRight, kLeft, kUp, kDown, kR, kL };

// The keys the game reads for the listed buttons of its keypad.
void expect_game_keys(const UiHarness& ui, std::initializer_list<std::pair<GameKey, SDL_Scancode>> keys) {
    const halvex::host_detail::InputBindings b = game_bindings(ui);
    for (const auto& [button, key] : keys) EXPECT_EQ(b.key_scancodes[button], key) << "keypad bit " << button;
}

TEST_F(ControllerPage, AutoMapWritesKeybindsInProfileOrderAndTheGameReadsThem) {
    open_page();
    ui.click("Auto Map All");
    // The first capture started in the frame of the click.
    EXPECT_TRUE(ui.model->capture_active);
    EXPECT_EQ(ui.model->capture_button, 0);
    ASSERT_NE(ui.find("Auto Map 1/10 - press Up"), nullptr);

    // Up, Down, Left, Right, A, B, L, R, Start, Select.
    const SDL_Scancode keys[10] = {SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L,
                                   SDL_SCANCODE_D, SDL_SCANCODE_F, SDL_SCANCODE_Q, SDL_SCANCODE_E,
                                   SDL_SCANCODE_N, SDL_SCANCODE_M};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ui.model->capture_button, i) << "step " << i;
        ui.key(keys[i]);
        ui.frames(1);
    }
    ui.frames(1);
    EXPECT_FALSE(ui.model->capture_active);
    EXPECT_EQ(s_automap_i, -1);
    EXPECT_NE(ui.find("Auto Map All"), nullptr);
    EXPECT_EQ(ui.find("Cancel Auto Map"), nullptr);

    expect_game_keys(ui, {{kA, SDL_SCANCODE_D},
                          {kB, SDL_SCANCODE_F},
                          {kSelect, SDL_SCANCODE_M},
                          {kStart, SDL_SCANCODE_N},
                          {kRight, SDL_SCANCODE_L},
                          {kLeft, SDL_SCANCODE_J},
                          {kUp, SDL_SCANCODE_I},
                          {kDown, SDL_SCANCODE_K},
                          {kR, SDL_SCANCODE_E},
                          {kL, SDL_SCANCODE_Q}});
}

// Every capture of the sequence takes all input, so leaving goes past it:
// one click on "Cancel Auto Map" or one Escape ends the whole mapping, and
// the keys already set stay in "keybinds.ini".
TEST_F(ControllerPage, CancelClickOrOneEscapeLeavesAutoMapKeepingTheKeysSetSoFar) {
    for (const bool by_click : {true, false}) {
        SCOPED_TRACE(by_click ? "Cancel Auto Map" : "Escape");
        if (by_click) {
            open_page();
        } else {
            launcher_binds_reset_player(ui.model.get(), 1);
            ui.frames(1);
        }
        ui.click("Auto Map All");
        EXPECT_NE(ui.find("Esc or \"Cancel Auto Map\" stops Auto Map; the keys set so far stay."), nullptr);
        for (const SDL_Scancode key : {SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J}) {
            ui.key(key);
            ui.frames(1);
        }
        ASSERT_TRUE(ui.model->capture_active);
        ASSERT_EQ(ui.model->capture_button, 3);
        ASSERT_NE(ui.find("Auto Map 4/10 - press Right"), nullptr);
        if (by_click) {
            ui.click("Cancel Auto Map");
        } else {
            ui.key(SDL_SCANCODE_ESCAPE);
            ui.frames(2);
        }
        EXPECT_FALSE(ui.model->capture_active);
        EXPECT_EQ(s_automap_i, -1);
        EXPECT_NE(ui.find("Auto Map All"), nullptr);
        EXPECT_EQ(ui.find("Auto Map 5/10 - press A"), nullptr);

        // The rest keep their defaults (Right is the arrow key, A is X).
        expect_game_keys(ui, {{kUp, SDL_SCANCODE_I},
                              {kDown, SDL_SCANCODE_K},
                              {kLeft, SDL_SCANCODE_J},
                              {kRight, SDL_SCANCODE_RIGHT},
                              {kA, SDL_SCANCODE_X},
                              {kSelect, SDL_SCANCODE_RSHIFT}});
    }
}

TEST_F(ControllerPage, EscapeOnASingleCaptureCancelsOnlyThatButton) {
    open_page();
    const ProbeItem* b_key = nullptr;
    for (const ProbeItem& item : probe_items()) {
        if (item.label == "Z") b_key = &item;
    }
    ASSERT_NE(b_key, nullptr);
    ui.click(b_key->label);
    ASSERT_TRUE(ui.model->capture_active);
    EXPECT_EQ(ui.model->capture_button, 5);
    ui.key(SDL_SCANCODE_ESCAPE);
    ui.frames(2);
    EXPECT_FALSE(ui.model->capture_active);
    EXPECT_EQ(s_automap_i, -1);
    expect_game_keys(ui, {{kB, SDL_SCANCODE_Z}});
    // Nothing else opened: the next key binds nothing.
    ui.key(SDL_SCANCODE_Q);
    ui.frames(1);
    expect_game_keys(ui, {{kB, SDL_SCANCODE_Z}});
}

TEST_F(ControllerPage, BackspaceUnbindsAndResetRestoresTheDefaults) {
    open_page();
    ui.click("X");  // button A's key
    ui.frames(1);
    EXPECT_TRUE(ui.model->capture_active);
    EXPECT_EQ(ui.model->capture_button, 4);
    EXPECT_NE(ui.find("Listening... (Esc cancels, Backspace unbinds)"), nullptr);
    EXPECT_NE(ui.find("[ press a key... ]"), nullptr);
    ui.key(SDL_SCANCODE_BACKSPACE);
    ui.frames(2);
    EXPECT_FALSE(ui.model->capture_active);
    halvex::host_detail::InputBindings b;
    halvex::host_detail::load_input_files(ui.dir.path().c_str(), true, 4, b);
    EXPECT_EQ(b.key_scancodes[0], 0);

    ui.click("Reset to Defaults");
    halvex::host_detail::load_input_files(ui.dir.path().c_str(), true, 4, b);
    EXPECT_EQ(b.key_scancodes[0], SDL_SCANCODE_X);
    ui.frames(1);
    EXPECT_NE(ui.find("X"), nullptr);
}

TEST_F(ControllerPage, ADeadZoneAbove50WidensTheSliderUntilItIsBackAt50OrLess) {
    open_page();
    ui.model->settings.deadzone[0] = 51;
    ui.frames(1);
    // The middle of the track: half of 0..100, then half of 0..50.
    ASSERT_TRUE(halvex::launcher_ui::test::click_id(ui, "##dz"));
    EXPECT_EQ(ui.model->settings.deadzone[0], 50);
    ui.model->settings.deadzone[0] = 40;
    ui.frames(1);
    ASSERT_TRUE(halvex::launcher_ui::test::click_id(ui, "##dz"));
    EXPECT_EQ(ui.model->settings.deadzone[0], 25);
}

TEST_F(ControllerPage, PadAutoMapWaitsUntilTheControllerIsAtRest) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "real joysticks are connected";
    // Instance ids count from 0, which the model reads as "no pad": the pad
    // under test is the second one plugged in, told apart by its product id
    // (the page finds a player's pad again by its GUID).
    SDL_JoystickID pad = 0;
    for (Uint16 product = 1; product <= 2; ++product) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 0x1234;
        desc.product_id = product;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickGetDeviceInstanceID(index);
    }
    SDL_Joystick* joy = SDL_JoystickOpen(SDL_NumJoysticks() - 1);
    auto hold = [&](int button, bool down) {
        SDL_JoystickSetVirtualButton(joy, button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    };

    // A profile whose store binds gamepad inputs, with player 1 on the pad.
    ui.title.prepare(ui.dir);
    ui.title.desc.console_name = "SUPER NINTENDO";
    ui.title.desc.platform_id = "snes";
    ui.title.desc.bios_required_flag = 0;
    LauncherSettings settings{};
    launcher_model_init(ui.model.get(), &settings, &ui.title.desc, ui.title.rom_path.c_str());
    launcher_binds_load(ui.model.get(), ui.dir.file("config.ini").c_str(),
                        ui.dir.file("keybinds.ini").c_str());
    launcher_model_open_config(ui.model.get(), 0);
    ui.start();
    ui.frames(2);
    const char* guid = nullptr;
    for (int i = 0; i < g_pad_count; ++i) {
        if (g_pads[i].instance_id == pad) guid = g_pads[i].guid;
    }
    ASSERT_NE(guid, nullptr);
    launcher_model_set_source(ui.model.get(), 0, 2, pad, "Pad", guid);
    ui.frames(1);
    EXPECT_NE(ui.find("INPUT BINDINGS - PLAYER 1"), nullptr);

    hold(SDL_CONTROLLER_BUTTON_A, true);
    ui.click("Auto Map All");
    EXPECT_FALSE(ui.model->capture_active);
    EXPECT_EQ(s_automap_i, 0);
    EXPECT_NE(ui.find("Auto Map - release the controller to continue"), nullptr);

    hold(SDL_CONTROLLER_BUTTON_A, false);
    ui.frames(2);
    EXPECT_TRUE(ui.model->capture_active);
    EXPECT_TRUE(ui.model->capture_pad);
    EXPECT_EQ(ui.model->capture_button, 0);
    EXPECT_NE(ui.find("Auto Map 1/12 - press Up on the controller"), nullptr);

    // The press binds Up; the next capture waits for its release.
    hold(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    ui.frames(2);
    EXPECT_FALSE(ui.model->capture_active);
    EXPECT_EQ(s_automap_i, 1);
    EXPECT_NE(ui.find("Auto Map - release the controller to continue"), nullptr);
    hold(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    ui.frames(2);
    EXPECT_TRUE(ui.model->capture_active);
    EXPECT_EQ(ui.model->capture_button, 1);

    // Escape ends the whole sequence.
    ui.key(SDL_SCANCODE_ESCAPE);
    ui.frames(2);
    EXPECT_FALSE(ui.model->capture_active);
    EXPECT_EQ(s_automap_i, -1);

    ui.finish();
    launcher_input_shutdown();
    g_pad_count = 0;
    SDL_JoystickClose(joy);
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
}

TEST_F(ControllerPage, ASequenceOfAnotherPlayerLeavesThisPageAlone) {
    open_page();
    s_automap_i = 2;
    s_automap_player = 1;
    ui.frames(2);
    EXPECT_NE(ui.find("Auto Map All"), nullptr);
    EXPECT_FALSE(ui.model->capture_active);
    EXPECT_EQ(s_automap_i, 2);
}

TEST_F(ControllerPage, AssistShortcutsAreDisplayOnlyWithoutCapturableBindings) {
    open_page(true);
    ASSERT_NE(UiHarness::window_named("cfg_assist_binds"), nullptr);
    EXPECT_NE(ui.find("ASSIST SHORTCUTS"), nullptr);
    EXPECT_NE(ui.find("(global; requires Assist Tools)"), nullptr);
    EXPECT_NE(ui.find("Rewind"), nullptr);
    EXPECT_NE(ui.find("Fast-forward"), nullptr);
    EXPECT_NE(ui.find("1"), nullptr);
    EXPECT_NE(ui.find("2"), nullptr);
    EXPECT_NE(ui.find("lefttrigger+"), nullptr);
    EXPECT_NE(ui.find("righttrigger+"), nullptr);
    ui.click("1");
    EXPECT_FALSE(ui.model->capture_active);
}

TEST(BindGrid, ProfileOrderOnlyWhenItsGridMatchesTheButtonCount) {
    static constexpr int32_t kOrder[6] = {0, 2, 4, 1, 3, 5};
    SystemProfile profile = kSystemProfileGba;
    profile.button_order = kOrder;
    profile.button_grid[0] = 2;
    profile.button_grid[1] = 3;
    LauncherModel m{};
    m.profile = &profile;
    // Two columns over three rows: cell k shows order[k / 2 + (k % 2) * 3].
    const BindGrid laid = bind_grid(&m, 6, 1000.0f, 200.0f);
    EXPECT_EQ(laid.columns, 2);
    std::vector<int> cells;
    for (int k = 0; k < 6; ++k) cells.push_back(laid.cell_button(k));
    EXPECT_EQ(cells, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(laid.cell_button(6), -1);

    struct Case {
        int count;
        float width;
        int columns;
    };
    for (const Case c :
         {Case{10, 1000.0f, 4}, Case{10, 399.0f, 1}, Case{10, 600.0f, 3}, Case{10, 10.0f, 1}}) {
        const BindGrid g = bind_grid(&m, c.count, c.width, 200.0f);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_EQ(g.cell_button(7), 7);
    }
}

TEST(PadLabels, PadCodesReadAsButtonsAxesAndChords) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "(unbound)"}, {-4, "(unbound)"},     {1, "a"},        {5, "select"},       {101, "leftx+"},
        {100, "leftx-"},  {109, "lefttrigger+"}, {1003, "a + b"}, {1000, "(unbound)"}, {1001, "a"},
    };
    for (const Case& c : cases) {
        char out[96];
        settings_pad_label(c.code, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.code;
    }
    char small[4];
    settings_pad_label(1003, small, sizeof small);
    EXPECT_STREQ(small, "a +");
}

TEST(AssistPadColumn, OnlyThePlayStationNeedsPlayerOnesConnectedPad) {
    LauncherModel m{};
    EXPECT_TRUE(assist_pad_column_available(nullptr));
    EXPECT_TRUE(assist_pad_column_available(&m));
    m.profile = &kSystemProfileGba;
    EXPECT_TRUE(assist_pad_column_available(&m));
    m.profile = &kSystemProfilePsx;
    EXPECT_FALSE(assist_pad_column_available(&m));  // keyboard player
    m.settings.player_source[0] = 2;
    std::snprintf(m.settings.pad_guid[0], sizeof m.settings.pad_guid[0], "%s", "03000000abcd");
    g_pad_count = 0;
    EXPECT_FALSE(assist_pad_column_available(&m));  // nothing connected
    g_pad_count = 1;
    g_pads[0] = LauncherGamepad{};
    g_pads[0].instance_id = 7;
    std::snprintf(g_pads[0].guid, sizeof g_pads[0].guid, "%s", "03000000abcd");
    EXPECT_TRUE(assist_pad_column_available(&m));  // by GUID
    std::snprintf(g_pads[0].guid, sizeof g_pads[0].guid, "%s", "other");
    EXPECT_FALSE(assist_pad_column_available(&m));
    m.pad_instance[0] = 7;
    EXPECT_TRUE(assist_pad_column_available(&m));  // by instance id
    g_pad_count = 0;

    // "select + " only before a single button on the PlayStation.
    char out[96];
    assist_pad_text(&m, 5, out, sizeof out);
    EXPECT_STREQ(out, "select + select");
    assist_pad_text(&m, 1001, out, sizeof out);
    EXPECT_STREQ(out, "a");
    m.profile = &kSystemProfileGba;
    assist_pad_text(&m, 1, out, sizeof out);
    EXPECT_STREQ(out, "a");
}

}  // namespace
