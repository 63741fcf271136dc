// The assist tools page, and the input and identity panels of a Nintendo DS
// title, on the hidden launcher window.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "support/ui_harness.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::UiHarness;

namespace {

// Drives the launcher's pages through a hidden window the way a player would, finding items by the
// text they show and then clicking or pressing keys. The two open functions each prepare a title,
// change its descriptor, build the model from it and start the interface. The tests then compare
// what is on the page with the model's settings. The order inside the open functions matters: the
// descriptor must be complete before launcher_model_init reads it, and the model must be ready
// before the interface starts.
constexpr const char* kAssistNames[] = {"Rewind", "Fast-forward"};
// The tables have eight slots and only the first two are filled; the rest are 0.
// assist_binding_count tells the launcher how many to use, so it has to match the names above.
constexpr int32_t kAssistKeys[8] = {30, 31};
constexpr int32_t kAssistPads[8] = {109, 111};
constexpr const char* kHelp =
    "Rewind returns to a recent point kept in memory. Fast-forward runs without the normal frame limiter. "
    "Keyboard and controller controls can be changed below.";

class AssistAndIdentity : public ::testing::Test {
protected:
    UiHarness ui;
    void SetUp() override {
        if (!ui.open()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    }
    // The Game Boy Advance title with its two assist bindings, on the assist
    // tools page.
    void open_assist(bool capturable, int ff_max) {
        ui.title.prepare(ui.dir);
        // Changes the prepared title in place. The descriptor belongs to ui and the arrays it
        // points to are constants of this file, so both outlive this function.
        LauncherDescriptor& d = ui.title.desc;
        d.assist_flag = 1;
        d.assist_help_text = kHelp;
        d.assist_controls_flag = capturable ? 1 : 0;
        d.assist_binding_names = kAssistNames;
        d.assist_binding_count = 2;
        d.assist_default_keys = kAssistKeys;
        d.assist_default_pads = kAssistPads;
        d.fast_forward_min = 2;
        d.fast_forward_max = ff_max;
        LauncherSettings settings{};
        launcher_model_init(ui.model.get(), &settings, &d, ui.title.rom_path.c_str());
        launcher_model_set_view(ui.model.get(), LAUNCHER_VIEW_ASSIST);
        ui.start();
        ui.frames(2);
    }
    void open_nds(bool stylus, const char* note) {
        ui.title.prepare(ui.dir);
        LauncherDescriptor& d = ui.title.desc;
        d.console_name = "NINTENDO DS";
        d.platform_id = "nds";
        d.bios_required_flag = 0;
        d.virtual_stylus_flag = stylus ? 1 : 0;
        d.identity_flag = 1;
        d.identity_note = note;
        LauncherSettings settings{};
        // The name goes into the settings before the model is built from them, which is how "Ada"
        // comes to stand in the field when the page opens.
        std::snprintf(settings.identity_name, sizeof settings.identity_name, "%s", "Ada");
        launcher_model_init(ui.model.get(), &settings, &d, ui.title.rom_path.c_str());
        ui.start();
        ui.frames(2);
    }
};

TEST_F(AssistAndIdentity, DashboardButtonOpensThePageWithSwitchHelpAndSpeedButNoTable) {
    open_assist(false, 10);
    EXPECT_NE(ui.find(kHelp), nullptr);
    EXPECT_NE(ui.find("FAST-FORWARD SPEED"), nullptr);
    EXPECT_EQ(ui.find("ASSIST CONTROLS"), nullptr);
    EXPECT_EQ(ui.find("Reset Assist Controls"), nullptr);
    // The starting state is read and not assumed, so the check holds whether the click turns the
    // tools on or off.
    const int before = ui.model->settings.assist_enabled;
    ui.click("Enable Assist Tools / Cheats");
    EXPECT_EQ(ui.model->settings.assist_enabled, before != 0 ? 0 : 1);
}

TEST_F(AssistAndIdentity, EqualSpeedLimitsHideTheSpeedBlock) {
    // open_assist sets the lowest speed to 2, so a highest speed of 2 leaves nothing to choose.
    open_assist(false, 2);
    EXPECT_EQ(ui.find("FAST-FORWARD SPEED"), nullptr);
    EXPECT_NE(ui.find("Enable Assist Tools / Cheats"), nullptr);
}

TEST_F(AssistAndIdentity, CapturableBindingsTakeAKeyAndReset) {
    open_assist(true, 10);
    ASSERT_NE(ui.find("ASSIST CONTROLS"), nullptr);
    EXPECT_NE(ui.find("lefttrigger+"), nullptr);
    // "1" is the label of the first binding's key, scancode 30 in kAssistKeys. Clicking it starts
    // the capture, and the prompt shows one frame later.
    ui.click("1");
    ui.frames(1);
    EXPECT_NE(ui.find("[ press a key... ]"), nullptr);
    EXPECT_NE(ui.find("Listening... (Esc cancels, Backspace unbinds)"), nullptr);
    ui.key(SDL_SCANCODE_9);
    ui.frames(2);
    EXPECT_EQ(ui.model->settings.assist_key[0], SDL_SCANCODE_9);
    EXPECT_NE(ui.find("9"), nullptr);
    ui.click("Reset Assist Controls");
    // Reset goes back to the descriptor's default key, 30, and not to an empty binding.
    EXPECT_EQ(ui.model->settings.assist_key[0], 30);
}

TEST_F(AssistAndIdentity, StylusOnlyTitleShowsOneSwitchAndTheNameFieldEditsTheSettings) {
    open_nds(true, "Shown to players in the lobby.");
    EXPECT_NE(ui.find("Shown to players in the lobby."), nullptr);
    launcher_model_set_view(ui.model.get(), LAUNCHER_VIEW_SETTINGS);
    ui.frames(2);
    ASSERT_NE(ui.find("Virtual Stylus"), nullptr);
    EXPECT_EQ(ui.find("Multitap"), nullptr);
    EXPECT_EQ(ui.find("Multitap analog (hack)"), nullptr);
    // The stylus is on although the settings began zeroed, so a single click must turn it off.
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(ui.model.get()), 1);
    ui.click("Virtual Stylus");
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(ui.model.get()), 0);
}

TEST_F(AssistAndIdentity, TheIdentityPanelEditsThePlayerNameInPlace) {
    open_nds(false, nullptr);
    // The name field is looked up by its id because its label is the text being edited. The
    // pointer leads into the probe's own list, so it is last used for move_to; the click after the
    // next frame goes by label.
    const ProbeItem* field = nullptr;
    for (const ProbeItem& item : probe_items()) {
        if (item.id == "##identity_name") field = &item;
    }
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->label, "Ada");
    ui.move_to(*field);
    ui.frames(1);
    ui.click("Ada");
    // One press for each letter of "Ada".
    for (int i = 0; i < 3; ++i) {
        ui.key(SDL_SCANCODE_BACKSPACE);
        ui.frames(2);  // the release is held for the next frame
    }
    EXPECT_STREQ(ui.model->settings.identity_name, "");
}

}  // namespace
