// The root page, its dialogs and the footer, driven through the headless
// probe: a hidden launcher window whose items are found by label and
// clicked with SDL events.

#include "launcher_ui/root/root_page.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/entry/snes_settings.h"
#include "launcher/seam/seam_config.h"
#include "launcher_ui/footer/footer.h"
#include "launcher_ui/pages/pages.h"
#include "support/scratch_folder.h"
#include "support/ui_harness.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::UiHarness;

namespace {

// Drives the root page by filling a model, starting the harness on it and running frames before
// items are looked up, since an item exists for the probe once a frame has drawn it. Clicks and
// keys then change the model, and the tests read the result from its fields or from the action
// that finish() returns. The later tests call the helpers behind the page directly, without a
// window: the tooltip reasons, the steps of a PLAY press and the text of the skip dialog.
class RootPage : public ::testing::Test {
protected:
    UiHarness ui;
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests can rely on an open
        // window.
        if (!ui.open()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    }
};

TEST_F(RootPage, PlayIsDisabledWithoutARomAndSaysWhy) {
    // The first flag gives the model a valid ROM and the second a valid BIOS; here the ROM is the
    // one lacking.
    ui.init_gba(false, true);
    ui.start();
    ui.frames(2);
    const ProbeItem* play = ui.find("PLAY");
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->enabled);
    ui.move_to(*play);
    ui.frames(2);
    // The item is looked up again because the frames in between have redrawn the page, and the
    // tooltip belongs to the hovered state.
    play = ui.find("PLAY");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->tooltip, "Select a valid ROM first");

    // A click on the disabled button does nothing for a title without set-up.
    ui.click("PLAY");
    EXPECT_EQ(ui.model->action, LAUNCHER_ACTION_NONE);
    EXPECT_EQ(ui.model->setup_open, 0);
}

TEST_F(RootPage, WithoutABiosTheTooltipAsksForTheBios) {
    ui.init_gba(true, false);
    ui.start();
    ui.frames(1);
    ui.move_to(*ui.find("PLAY"));
    ui.frames(2);
    EXPECT_EQ(ui.find("PLAY")->tooltip,
              "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
}

TEST_F(RootPage, OneClickOnPlayLaunchesAVerifiedRom) {
    ui.init_gba(true, true);
    // Checked on the model before the page starts, so a failure here points at the set-up and not
    // at the button.
    ASSERT_EQ(launcher_model_can_launch(ui.model.get()), 1);
    ui.start();
    ui.frames(2);
    const ProbeItem* play = ui.find("PLAY");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->enabled);
    ui.click("PLAY");
    EXPECT_EQ(ui.finish(), LAUNCHER_ACTION_LAUNCH);
    // The launch must use the ROM the title itself named, with no other path put in its place.
    EXPECT_EQ(std::string(launcher_model_effective_rom_path(ui.model.get())), ui.title.rom_path);
}

TEST_F(RootPage, BackspaceFocusesPlayAndSpacePressesIt) {
    ui.init_gba(true, true);
    ui.start();
    ui.frames(2);
    ui.key(SDL_SCANCODE_BACKSPACE);
    // The focus has to settle in frames of its own before Space arrives, because Space presses
    // whatever item holds it.
    ui.frames(2);
    ui.key(SDL_SCANCODE_SPACE);
    ui.frames(3);
    EXPECT_EQ(ui.model->action, LAUNCHER_ACTION_LAUNCH);
}

TEST_F(RootPage, HeaderButtonsAndBackNavigation) {
    ui.init_gba(true, true);
    ui.start();
    ui.frames(2);
    // Only "Settings" on the dashboard, right-aligned to the content edge.
    const ProbeItem* settings = ui.find("Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_FLOAT_EQ(settings->max.x, static_cast<float>(ui.platform.width) - ui.theme.window_pad);
    EXPECT_FLOAT_EQ(settings->max.x - settings->min.x, kPageButtonWidth);
    // The model has no credits text here, and the button depends on it; the next test sets the
    // text and finds the button.
    EXPECT_EQ(ui.find("Credits"), nullptr);
    ui.click("Settings");
    EXPECT_EQ(ui.model->view, LAUNCHER_VIEW_SETTINGS);
    // The click has already switched the view, but "< Back" of the new page can be found after a
    // frame has drawn it.
    ui.frames(1);
    ui.click("< Back");
    EXPECT_EQ(ui.model->view, LAUNCHER_VIEW_DASHBOARD);

    // The sign-in wait goes back to the netplay mode page.
    launcher_model_set_view(ui.model.get(), LAUNCHER_VIEW_SIGN_IN_WAIT);
    ui.frames(1);
    ui.click("< Back");
    EXPECT_EQ(ui.model->view, LAUNCHER_VIEW_NETPLAY_MODE);
}

TEST_F(RootPage, CreditsButtonAndPage) {
    ui.init_gba(true, true);
    ui.model->credits_text = "Made by %s %n people";  // drawn as text, never as a format
    ui.start();
    ui.frames(2);
    const ProbeItem* settings = ui.find("Settings");
    const ProbeItem* credits = ui.find("Credits");
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(credits, nullptr);
    // Credits stands to the right of Settings, so with credits text Settings gives up the place at
    // the content edge.
    EXPECT_FLOAT_EQ(credits->min.x - settings->max.x, kPageButtonGap);
    ui.click("Credits");
    EXPECT_EQ(ui.model->view, LAUNCHER_VIEW_CREDITS);
    ui.frames(2);
    EXPECT_NE(UiHarness::window_named("credits_page"), nullptr);
}

TEST_F(RootPage, NarrowWindowStacksTheDashboard) {
    ui.init_gba(true, true);
    ui.start();
    ui.frames(2);
    EXPECT_NE(UiHarness::window_named("dash_l"), nullptr);
    SDL_SetWindowSize(ui.platform.window, 800, 880);
    ui.frames(3);
    // Guards the next check: unless the new width has reached the platform and lies under the
    // limit, a missing "dash_l" would prove nothing about stacking.
    ASSERT_LT(ui.platform.width, kDashboardWideWidth);
    EXPECT_EQ(UiHarness::window_named("dash_l"), nullptr);
}

// The choice is handed to the title the moment it is made (the game stores
// it in "config.ini" at once): confirmed on, or switched off; a cancelled
// dialog hands nothing.
std::vector<int> g_skip_stored;
// A plain function pointer cannot capture, so the values go to a global list, in call order; the
// context pointer is not used.
int store_skip(void*, int skip_launcher) {
    g_skip_stored.push_back(skip_launcher);
    return 1;
}

TEST_F(RootPage, SkipLauncherCheckboxAsksFirst) {
    ui.init_gba(true, true);
    // The list outlives a test, so values from an earlier run in the same process are dropped
    // first.
    g_skip_stored.clear();
    ui.model->persist_skip_cb = store_skip;
    ui.start();
    ui.frames(2);
    ui.click("Skip launcher on boot");
    ui.frames(2);
    ui.click("Cancel");
    EXPECT_EQ(ui.model->skip_confirm_open, 0);
    ui.frames(2);
    // Asking a second time shows that a cancelled dialog leaves the box off and able to open the
    // question again.
    ui.click("Skip launcher on boot");
    EXPECT_EQ(ui.model->skip_confirm_open, 1);
    EXPECT_EQ(ui.model->settings.skip_launcher, 0);
    EXPECT_TRUE(g_skip_stored.empty()) << "nothing stored before the confirmation";
    ui.frames(2);
    ui.click("Skip on Boot");
    EXPECT_EQ(ui.model->settings.skip_launcher, 1);
    EXPECT_EQ(ui.model->skip_confirm_open, 0);
    EXPECT_EQ(g_skip_stored, std::vector<int>{1});
    ui.frames(2);
    EXPECT_EQ(ui.find("Skip on Boot"), nullptr);
    ui.click("Skip launcher on boot");  // off again: at once, no question
    EXPECT_EQ(ui.model->settings.skip_launcher, 0);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(g_skip_stored, (std::vector<int>{1, 0}));
}

TEST_F(RootPage, SwitchBiosGenerateIsDisabledWithoutAJob) {
    ui.init_gba(true, true);
    // Opens the dialog through its model flag, without going through the control that normally
    // raises it.
    ui.model->bios_confirm_open = 1;
    ui.start();
    ui.frames(3);
    const ProbeItem* gen = ui.find("Generate & rebuild\xE2\x80\xA6");
    ASSERT_NE(gen, nullptr);
    EXPECT_FALSE(gen->enabled);
    ui.move_to(*gen);
    ui.frames(2);
    EXPECT_EQ(
        ui.find("Generate & rebuild\xE2\x80\xA6")->tooltip,
        "Generate is unavailable (project/SDK not found).\nLaunch from Pellarin, or run the game from its "
        "source tree (src/current).");
    ui.click("Cancel");
    EXPECT_EQ(ui.model->bios_confirm_open, 0);
}

TEST_F(RootPage, ResumeModeOffersQuitGame) {
    ui.init_gba(true, true);
    // Set before the start, so the first frame already shows RESUME where PLAY would be.
    ui.model->resume_mode = 1;
    ui.start();
    ui.frames(2);
    EXPECT_NE(ui.find("RESUME"), nullptr);
    EXPECT_EQ(ui.find("PLAY"), nullptr);
    ui.click("QUIT GAME");
    EXPECT_EQ(ui.finish(), LAUNCHER_ACTION_QUIT);
}

// One model is carried through the steps: each change removes the reason just reported, and the
// next one in the order must then appear. The order is BIOS, missing medium, unverified disc,
// running job.
TEST(PlayTooltip, ReasonsInOrder) {
    LauncherModel m{};
    char out[160];
    m.media_noun = "Disc";
    m.bios_required = 1;
    play_blocked_reason(&m, out, sizeof out);
    EXPECT_STREQ(out, "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
    m.bios_valid = 1;
    play_blocked_reason(&m, out, sizeof out);
    EXPECT_STREQ(out, "Select a valid Disc first");
    m.rom_loaded = 1;
    std::snprintf(m.rom_size_text, sizeof m.rom_size_text, "%s", "1.00 MB (8 Mbit)");
    m.profile = &kSystemProfilePsx;
    // A loaded disc with 3 here is still refused as unverified, while 1 lets the check move on to
    // the running job.
    m.disc_info.accepted = 3;
    play_blocked_reason(&m, out, sizeof out);
    EXPECT_STREQ(out, "Select a verified Disc first");
    m.disc_info.accepted = 1;
    m.job_running = 1;
    play_blocked_reason(&m, out, sizeof out);
    EXPECT_STREQ(out, "Wait for the current setup job to finish");
    m.media_noun = nullptr;
    m.job_running = 0;
    // A size text of "--" counts as no valid medium even though rom_loaded is still 1. With the
    // noun null as well, the message falls back to "ROM".
    std::snprintf(m.rom_size_text, sizeof m.rom_size_text, "%s", "--");
    play_blocked_reason(&m, out, sizeof out);
    EXPECT_STREQ(out, "Select a valid ROM first");
}

TEST(PressPlay, BiosBlockPatchFailureAndMods) {
    LauncherModel m{};
    // No patch, no mods: launch.
    EXPECT_EQ(press_play(&m), LAUNCHER_ACTION_LAUNCH);

    struct Mods {
        // Returning 0 reports failure, and the empty error text below makes press_play supply its
        // own general message.
        static int refuse(void*, const char*) { return 0; }
        static const char* none(void*) { return ""; }
    };
    LauncherModCallbacks mods{};
    mods.apply_mods = Mods::refuse;
    mods.last_error = Mods::none;
    LauncherModel n{};
    n.mod_callbacks = &mods;
    EXPECT_EQ(press_play(&n), LAUNCHER_ACTION_NONE);
    EXPECT_STREQ(n.mod_status, "The mod operation failed.");

    // An enabled patch without a file fails its step: the patch page shows.
    LauncherModel p{};
    p.rom_patch_offered = 1;
    p.settings.rom_patch_enabled = 1;
    std::snprintf(p.settings.rom_patch_path, sizeof p.settings.rom_patch_path, "%s", "/nonexistent/x.ips");
    EXPECT_EQ(press_play(&p), LAUNCHER_ACTION_NONE);
    // The failed step does more than block the launch: it moves the view to the page where the
    // patch can be changed.
    EXPECT_EQ(p.view, LAUNCHER_VIEW_PATCHES_AND_MODS);
}

}  // namespace

// The way back the skip dialog tells: the key and section quoted in its text,
// written into a "config.ini" where the skip is on, turn it off as the
// title's start-up reads the file (the settings seam's [Launcher] section, or
// the SNES titles' own keys).
TEST(SkipLauncherText, NamesTheKeyTheStartUpReads) {
    halvex::test::ScratchDir dir;
    // Returns what stands between the opening text and the next closing character, or an empty
    // string if the opening is not found. For example, set "k = 0" with the opening set " gives k
    // = 0.
    const auto between = [](const std::string& text, const std::string& open, char close) {
        const std::size_t at = text.find(open);
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + open.size();
        return text.substr(from, text.find(close, from) - from);
    };
    auto model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);

    std::string text = skip_launcher_text(model.get());
    std::string key = between(text, "set \"", '"');
    std::string section = between(text, "under [", ']');
    ASSERT_FALSE(key.empty()) << text;
    // The skip is switched on first and the quoted line follows in the same section, so a result
    // of 0 shows that the dialog's line was understood and overrides the earlier one.
    const std::string config = dir.write("config.ini", "[" + section + "]\nskip_launcher = 1\n" + key + "\n");
    halvex_seam::SeamConfig seam;
    halvex_seam::seam_config_load(config, &seam);
    EXPECT_EQ(seam.skip_launcher, 0) << text;

    model->snes_settings = 1;
    text = skip_launcher_text(model.get());
    key = between(text, "set \"", '"');
    section = between(text, "under [", ']');
    const std::string snes = dir.write("snes.ini", "[" + section + "]\n" + key + "\n");
    LauncherDescriptor desc{};
    desc.console_name = "SUPER NINTENDO";
    // The descriptor keeps a bare pointer into the string, so the string has to live until the
    // settings are loaded.
    desc.config_path = snes.c_str();
    LauncherSettings settings{};
    // The file holds just the quoted line, so the skip starts on in memory; it can end as 0 only
    // if loading that line clears it.
    settings.skip_launcher = 1;
    launcher_settings_load(&settings, &desc);
    EXPECT_EQ(settings.skip_launcher, 0) << text;
}
