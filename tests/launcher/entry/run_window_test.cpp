// The launcher window entry on a private X server, with a stand-in of the
// user interface's frame loop that ends the way each test asks: the result
// codes, the ROM path handed back, what quitting clears, and the relaunch
// program. Skipped without Xvfb.

#include "launcher/entry/run_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/boot_timing.h"
#include "launcher/entry/gba_profile.h"
#include "launcher/model/sidecars.h"
#include "launcher/window/launcher_platform.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/xvfb.h"

namespace {

using halvex::test::ScratchDir;

// Works in both directions: action and relaunch_exe tell the loop how to end, while calls,
// rom_seen and theme_bg record what the loop was given.
struct StandIn {
    int action = LAUNCHER_ACTION_LAUNCH;
    const char* relaunch_exe = "";
    int calls = 0;
    std::string rom_seen;
    std::string theme_bg;
};
// Global because the frame loop is a plain function whose parameters have no room for a test's own
// data. SetUp replaces it before each test.
StandIn g_stand_in;

// Takes the place of the real frame loop: it notes the model and theme it receives, then ends at
// once with the scripted action, set in the model as well as returned.
int stand_in_loop(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme) {
    ++g_stand_in.calls;
    EXPECT_NE(platform->window, nullptr);
    g_stand_in.rom_seen = model->rom_path;
    g_stand_in.theme_bg = std::to_string(theme->bg.b);
    std::snprintf(model->relaunch_exe, sizeof model->relaunch_exe, "%s", g_stand_in.relaunch_exe);
    model->action = g_stand_in.action;
    return g_stand_in.action;
}

class RunWindow : public ::testing::Test {
protected:
    EnvGuard env{{"LNG_SCRIPT", "LNG_TEST_HIDDEN", "SORNET_PICKER_SELFTEST"}};
    halvex::test::CwdGuard cwd;
    ScratchDir dir;
    std::string config;
    std::string keybinds;
    std::string rom;
    LauncherDescriptor desc{};
    LauncherSettings settings{};
    char out[64] = {};

    void SetUp() override {
        // A skip here leaves SetUp at once and the test body does not run, but TearDown still
        // does. What TearDown resets must therefore be fit to reset even when SetUp never set it.
        if (!halvex::testing::xvfb_installed())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(halvex::testing::ensure_xvfb());
        // Clearing comes before setting, so values from the caller's environment cannot leak into
        // a run.
        env.unset_all();
        env.set("LNG_SCRIPT", "wait:1");  // unattended: the window is created hidden
        env.set("LNG_TEST_HIDDEN", "");
        launcher_platform_set_quit_sdl(0);
        // Relative file names now land in the scratch folder.
        std::filesystem::current_path(dir.path());
        halvex::launcher::set_program_folder(dir.path().c_str());
        config = dir.file("config.ini");
        keybinds = dir.file("keybinds.ini");
        rom = dir.write("game.gba", std::string(512, 'x'));
        // Applied before the title and paths, so the assignments below have the last word over
        // whatever the profile fills in.
        launcher_profile_apply(&desc);
        desc.title = "Tidewake";
        // The strings are members of the fixture and are not changed after this, so the pointers
        // taken here hold for the whole test.
        desc.config_path = config.c_str();
        desc.keybinds_path = keybinds.c_str();
        g_stand_in = StandIn{};
        vantry_launcher_set_frame_loop(stand_in_loop);
        // Fills the buffer without a terminator, so out[0] still being '#' proves that a run wrote
        // nothing. Read it as a string only after a run that hands a path back.
        std::memset(out, '#', sizeof out);
    }
    void TearDown() override {
        vantry_launcher_set_frame_loop(nullptr);
        halvex::launcher::set_program_folder(nullptr);
        launcher_platform_set_quit_sdl(1);
    }
    // Passes the fixture's settings and descriptor by address, so what a run commits or clears can
    // be read from settings afterwards.
    int run(const char* rom_path) {
        return vantry_launcher_run_window("Tidewake \xE2\x80\x94 Launcher", &settings, &desc, "ignored",
                                          rom_path, out, sizeof out);
    }
};

TEST_F(RunWindow, LaunchHandsBackTheRomPath) {
    settings.window_scale = 4;
    EXPECT_EQ(run(rom.c_str()), VANTRY_LAUNCHER_LAUNCH);
    EXPECT_EQ(g_stand_in.calls, 1);
    EXPECT_EQ(g_stand_in.rom_seen, rom);
    EXPECT_EQ(std::string(out), rom);
    EXPECT_EQ(settings.window_scale, 4);                    // committed back
    // Both floats go through std::to_string, so the comparison is between texts with six decimals.
    EXPECT_EQ(g_stand_in.theme_bg, std::to_string(0.09f));  // the Game Boy Advance palette

    // Without an initial ROM and none chosen, the path handed back is empty.
    std::memset(out, '#', sizeof out);
    // The first run may have left a remembered choice in these files, which would defeat the null
    // ROM below. Removing a file that is absent is no error, so it does not matter which of them
    // exists.
    std::filesystem::remove(dir.file("rom.cfg"));
    std::filesystem::remove(dir.file("disc.cfg"));
    EXPECT_EQ(run(nullptr), VANTRY_LAUNCHER_LAUNCH);
    EXPECT_STREQ(out, "");
}

TEST_F(RunWindow, QuitClearsTheNetplayRecordAndRelaunchKeepsTheProgram) {
    // Ten bytes hold nine characters and the terminator, so "/games/tidewake-new" comes back as
    // "/games/ti", still with result 1.
    char program[10];
    EXPECT_EQ(vantry_launcher_relaunch_exe(program, sizeof program), 0);

    g_stand_in.action = LAUNCHER_ACTION_QUIT;
    // Non-zero bytes make the clearing visible; only the first byte is checked afterwards.
    std::memset(settings.netplay_launch, 7, sizeof settings.netplay_launch);
    EXPECT_EQ(run(rom.c_str()), VANTRY_LAUNCHER_QUIT);
    EXPECT_EQ(settings.netplay_launch[0], 0);
    EXPECT_EQ(out[0], '#');  // untouched

    g_stand_in.action = LAUNCHER_ACTION_RELAUNCH;
    g_stand_in.relaunch_exe = "/games/tidewake-new";
    EXPECT_EQ(run(rom.c_str()), VANTRY_LAUNCHER_RELAUNCH);
    EXPECT_EQ(std::string(out), rom);
    ASSERT_EQ(vantry_launcher_relaunch_exe(program, sizeof program), 1);
    EXPECT_STREQ(program, "/games/ti");  // cut to the buffer

    // A plain launch after a relaunch has to drop the stored program, so the query returns 0
    // again.
    g_stand_in.action = LAUNCHER_ACTION_LAUNCH;
    EXPECT_EQ(run(rom.c_str()), VANTRY_LAUNCHER_LAUNCH);
    EXPECT_EQ(vantry_launcher_relaunch_exe(program, sizeof program), 0);
}

// A missing loop is found out before anything is handed back or saved: the buffer keeps its fill
// and no config file appears.
TEST_F(RunWindow, WithoutAFrameLoopNoWindowIsShown) {
    vantry_launcher_set_frame_loop(nullptr);
    EXPECT_EQ(run(rom.c_str()), VANTRY_LAUNCHER_NO_WINDOW);
    EXPECT_EQ(out[0], '#');
    EXPECT_FALSE(std::filesystem::exists(config));
}

TEST(SidecarPath, RelativeToTheSidecarAndOnlyWhenItExists) {
    ScratchDir dir;
    dir.write("roms/game.gba", std::string("x"));
    const std::string sidecar = dir.file("rom.cfg");
    // Results are compared as text, so the expected path is made canonical as well, in case the
    // scratch folder is reached through a symbolic link. This needs the file to exist already.
    const std::string game = std::filesystem::canonical(dir.file("roms/game.gba")).string();
    EXPECT_EQ(resolve_sidecar_path("roms/game.gba", sidecar), game);
    EXPECT_EQ(resolve_sidecar_path("roms/../roms/./game.gba", sidecar), game);
    // An absolute path stands on its own: the sidecar's folder plays no part and need not exist.
    EXPECT_EQ(resolve_sidecar_path(game, "/elsewhere/rom.cfg"), game);
    // A folder counts as existing too; only missing or empty entries give an empty result.
    EXPECT_EQ(resolve_sidecar_path("roms", sidecar), std::filesystem::canonical(dir.file("roms")).string());
    EXPECT_EQ(resolve_sidecar_path("roms/missing.gba", sidecar), "");
    EXPECT_EQ(resolve_sidecar_path("", sidecar), "");
}

}  // namespace

namespace {

// Fails the test if it is reached, then returns quit so the run can still finish.
int never_called_loop(LauncherPlatform*, LauncherModel*, const LauncherTheme*) {
    ADD_FAILURE() << "the frame loop ran without a desktop";
    return LAUNCHER_ACTION_QUIT;
}

TEST(RunWindowWithoutDesktop, NoWindowAfterTheFirstTimingMark) {
    EnvGuard env{{"DISPLAY", "WAYLAND_DISPLAY", "LNG_BOOT_TIMING", "PSX_LAUNCHER_BOOT_TIMING",
                  "SORNET_PICKER_SELFTEST"}};
    // With both display variables unset there is no desktop to open a window on. The timing
    // variable is set only after this, since it is in the same guarded list.
    env.unset_all();
    env.set("LNG_BOOT_TIMING", "1");
    // The marks are process-wide state, so they are reset for this mark to count as the first,
    // with 0.0 ms in both columns. The second reset keeps later tests from continuing this count.
    halvex::launcher::boot_timing_reset();
    vantry_launcher_set_frame_loop(never_called_loop);
    LauncherSettings settings{};
    char out[8] = "keep";
    ::testing::internal::CaptureStderr();
    const int result =
        vantry_launcher_run_window(nullptr, &settings, nullptr, nullptr, nullptr, out, sizeof out);
    const std::string err = ::testing::internal::GetCapturedStderr();
    vantry_launcher_set_frame_loop(nullptr);
    halvex::launcher::boot_timing_reset();
    EXPECT_EQ(result, VANTRY_LAUNCHER_NO_WINDOW);
    // Compares the whole of stderr, so a second timing mark or any other message would fail as
    // well.
    EXPECT_EQ(err, "[boot-timing] +    0.0 ms  total     0.0 ms  snt:run_window:enter\n");
    EXPECT_STREQ(out, "keep");
}

}  // namespace
