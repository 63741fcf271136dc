// The launcher hand-off inside the game's start-up, against a scripted
// stand-in of the launcher window: whether the window runs, what it is shown,
// and what a launch or a quit leaves in "config.ini", the sidecars and the
// argument list the session then parses.

#include "session/launcher_preboot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/entry/run_window.h"
#include "launcher/model/model_api.h"
#include "session/args.h"
#include "session/command_line.h"
#include "session/game_entry.h"
#include "support/argv.h"
#include "support/scoped_env.h"
#include "support/title_dumps.h"

namespace {

using halvex::test::Argv;
using halvex::test::TitleDumps;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// What the stand-in window saw, and how it ends.
struct Window {
    int result = VANTRY_LAUNCHER_NO_WINDOW;
    std::string hand_back;  // written to `out` on launch
    void (*change)(LauncherSettings*) = nullptr;
    const char* verify_bios = nullptr;  // judged through the descriptor's BIOS check
    bool confirm_skip = false;          // the player ticks "Skip launcher on boot" and confirms
    const char* judge_rom = nullptr;    // loaded into a launcher model built from the descriptor

    int calls = 0;
    std::string title;
    std::string rom_path;
    std::string base_dir;
    std::string config_path;
    std::string save_path;
    std::string accepted_sha1;
    std::string console;
    std::string bios_verdict;
    std::string save_kind;          // the descriptor's answer for the ROM the window starts with
    std::string config_after_skip;  // "config.ini" right after the confirmation
    int rom_verified = -1;          // the model's verdict on judge_rom
    std::string rom_error;
    LauncherSettings settings{};
    std::uint64_t values[3] = {};
};
Window g_window;

std::string read_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int stand_in_window(const char* title, LauncherSettings* settings, const LauncherDescriptor* desc,
                    const char* base_dir, const char* rom_path, char* out, std::size_t out_size) {
    Window& w = g_window;
    ++w.calls;
    w.title = title;
    w.rom_path = rom_path;
    w.base_dir = base_dir;
    w.config_path = desc->config_path;
    w.save_path = desc->save_path != nullptr ? desc->save_path : "";
    w.accepted_sha1 = desc->rom_expected_sha1_count == 1 ? desc->rom_expected_sha1[0] : "";
    w.console = desc->console_name;
    w.settings = *settings;
    LauncherSaveKind kind{};
    if (desc->save_kind_cb != nullptr && desc->save_kind_cb(rom_path, &kind) != 0) w.save_kind = kind.name;
    w.values[0] = desc->launcher_value_a;
    w.values[1] = desc->launcher_value_b;
    w.values[2] = desc->launcher_value_c;
    if (w.verify_bios != nullptr) {
        VantryLauncherCBiosVerify verdict{};
        desc->bios_verify_cb(w.verify_bios, &verdict);
        w.bios_verdict = std::to_string(verdict.valid) + " " + verdict.message;
    }
    if (w.confirm_skip || w.judge_rom != nullptr) {
        // The launcher's own model over this descriptor, as the window builds it.
        auto model = std::make_unique<LauncherModel>();
        launcher_model_init(model.get(), settings, desc, w.judge_rom != nullptr ? w.judge_rom : rom_path);
        if (w.judge_rom != nullptr) {
            w.rom_verified = launcher_model_rom_verified(model.get());
            w.rom_error = model->setup_error;
        }
        if (w.confirm_skip) {
            launcher_model_request_skip_toggle(model.get());
            launcher_model_skip_confirm(model.get());
            w.config_after_skip = read_file_text(w.config_path);
        }
    }
    if (w.result == VANTRY_LAUNCHER_LAUNCH) {
        std::snprintf(out, out_size, "%s", w.hand_back.c_str());
        if (w.change != nullptr) w.change(settings);
    }
    return w.result;
}

// A session that only keeps the arguments it was started with.
Strings g_session_args;
int keep_session_args(int argc, char** argv, const halvex::RunOptions&) {
    g_session_args.assign(argv, argv + argc);
    return 0;
}

class Handoff : public ::testing::Test {
protected:
    // The game's entry gives these their shipping defaults.
    EnvGuard env{{"HALVEX_NO_LAUNCHER", "HALVEX_SELFHEAL_RECOMPILE", "HALVEX_MISS_FRAG",
                  "HALVEX_COVERAGE_JSON", "HALVEX_SESSION_DIAGNOSTICS", "HALVEX_PRESENT_IN_PLACE",
                  "HALVEX_HANG_WATCHDOG", "HALVEX_ENABLE_TEST_INPUT", "HALVEX_INPUT_REPLAY",
                  "HALVEX_DEBUG_DUMPS", "HALVEX_INPUT_RECORD", "HALVEX_DUMP_STATE", "HALVEX_AUDIO_WAV",
                  "HALVEX_FP_SAVE", "HALVEX_IRQ_LOG", "HALVEX_SWI_LOG", "HALVEX_IWRAM_DUMP",
                  "HALVEX_FRAME_PHASE"}};
    halvex::test::CwdGuard cwd;
    TitleDumps t;
    halvex::RunOptions options{};
    std::string save = t.dir.file("saves/tdw.sav");

    void SetUp() override {
        env.unset_all();
        g_window = Window{};
        halvex::set_launcher_window(stand_in_window);
        options = halvex::make_run_options(t.identity);
        options.save_file_path = save.c_str();
    }
    void TearDown() override { halvex::set_launcher_window(nullptr); }

    void remember_dumps() {
        t.dir.write("rom.cfg", t.rom_path + "\n");
        t.dir.write("bios.cfg", t.bios_path + "\n");
    }
    int preboot(Strings& args) { return game_launcher_preboot(args, options); }
    // The game's entry with the stand-in window, started as `start`.
    int entry(const Strings& start) {
        g_session_args.clear();
        Argv argv(start);
        return halvex::game_main(argv.argc(), argv.argv(), t.identity, keep_session_args);
    }
};

constexpr const char* kUserConfig =
    "[KeyMap]\n"
    "Pause = Shift+P\n"
    "# the pause key\n"
    "\n"
    "[Launcher]\n"
    "scale = 5\n"
    "experimental_lle = 1\n"
    "volume = 80\n"
    "\n"
    "[Touch]\n"
    "visible = 0\n"
    "toggle_x = 12\n";

TEST_F(Handoff, LaunchSavesTheSectionAndHandsTheSessionArgumentsItAccepts) {
    remember_dumps();
    t.dir.write("config.ini", kUserConfig);
    g_window.result = VANTRY_LAUNCHER_LAUNCH;
    g_window.hand_back = t.rom_path;
    g_window.change = [](LauncherSettings* s) {
        s->window_scale = 0;  // keeps the loaded scale
        s->screen_kind = 7;   // saved as raw
        s->fullscreen = 2;
    };
    Strings args{t.program(), "--window", "--launcher"};
    ASSERT_EQ(preboot(args), 0);

    ASSERT_EQ(g_window.calls, 1);
    EXPECT_EQ(g_window.title, "Tidewake \xE2\x80\x94 Launcher");
    // The save import asks the machine's view of the chosen ROM (the test
    // image has no save library: any Game Boy Advance size).
    EXPECT_EQ(g_window.save_kind, "cartridge");
    EXPECT_EQ(g_window.rom_path, t.rom_path);
    EXPECT_EQ(g_window.base_dir, t.dir.path().string());
    EXPECT_EQ(g_window.config_path, t.dir.file("config.ini"));
    EXPECT_EQ(g_window.save_path, save);
    EXPECT_EQ(g_window.accepted_sha1, t.rom_sha1);
    EXPECT_EQ(g_window.console, "GAME BOY ADVANCE");
    EXPECT_EQ(g_window.settings.window_scale, 5);
    EXPECT_EQ(g_window.settings.volume, 80);
    EXPECT_EQ(g_window.settings.output_method, 2);
    EXPECT_EQ(g_window.settings.audio_freq, 32768);
    EXPECT_EQ(g_window.settings.assist_enabled, 1);      // the title's default
    EXPECT_EQ(g_window.settings.fast_forward_speed, 4);  // the title's default
    EXPECT_EQ(std::string(g_window.settings.bios_path), t.bios_path);

    EXPECT_EQ(t.dir.read("config.ini"),
              "[KeyMap]\nPause = Shift+P\n# the pause key\n\n[Touch]\nvisible = 0\ntoggle_x = 12\n\n"
              "[Launcher]\n"
              "scale = 5\n"
              "fullscreen = 2\n"
              "linear_filter = 0\n"
              "sharp_filter = 0\n"
              "affine_filter = 0\n"
              "screen = raw\n"
              "volume = 80\n"
              "skip_launcher = 0\n"
              "widescreen = 0\n"
              "aspect_index = 0\n"
              "adaptive_view = 0\n"
              "gyro_sensitivity = 1\n"
              "assist_tools = 1\n"
              "assist_fast_forward_multiplier = 4\n"
              "assist_rewind_key = 30\n"
              "assist_fast_key = 31\n"
              "assist_rewind_pad = 109\n"
              "assist_fast_pad = 111\n"
              "rom_patch_enabled = 0\n"
              "rom_patch_path = \n"
              "sample_rate = 32768\n"
              "experimental_lle = 1\n");
    EXPECT_FALSE(fs::exists(t.dir.file("config.ini.tmp")));
    EXPECT_EQ(t.dir.read("rom.cfg"), t.rom_path + "\n");
    EXPECT_EQ(t.dir.read("bios.cfg"), t.bios_path + "\n");

    const Strings expected{
        t.program(),       "--window", "--rom",    t.rom_path, "--bios",        t.bios_path,
        "--scale",         "5",        "--volume", "80",       "--sample-rate", "32768",
        "--linear-filter", "0",        "--screen", "raw",      "--fullscreen"};
    EXPECT_EQ(args, expected);

    // The session's own parser takes the whole list.
    Argv argv(args);
    halvex::Args parsed;
    std::string err;
    ASSERT_TRUE(halvex::parse_cli(argv.argc(), argv.argv(), &parsed, &err)) << err;
    EXPECT_EQ(parsed.rom_path, t.rom_path);
    EXPECT_EQ(parsed.bios_path, t.bios_path);
    EXPECT_EQ(parsed.scale, 5);
    EXPECT_EQ(parsed.volume, 80);
    EXPECT_EQ(parsed.sample_rate, 32768);
    EXPECT_EQ(parsed.screen, "raw");
    EXPECT_NE(parsed.fullscreen, 0);
    EXPECT_FALSE(parsed.linear_filter);
}

// What the video, audio and solar panels write into the settings (4x and
// Backlit; 44100 Hz; a postal code and a manual level) reaches the session's
// arguments and comes back in the next launch's window through [Launcher]
// and [Solar].
TEST_F(Handoff, PanelChoicesReachTheArgumentsAndTheNextLaunch) {
    remember_dumps();
    options.solar_sensor = true;
    g_window.result = VANTRY_LAUNCHER_LAUNCH;
    g_window.hand_back = t.rom_path;
    g_window.change = [](LauncherSettings* s) {
        s->window_scale = 4;
        s->screen_kind = 3;  // backlit
        s->audio_freq = 44100;
        std::snprintf(s->solar_zip, sizeof s->solar_zip, "%s", "94103");
        s->solar_source = 1;
        s->solar_manual_step = 6;
        s->solar_full_sun = 1200;
    };
    Strings args{t.program(), "--window", "--launcher"};
    ASSERT_EQ(preboot(args), 0);
    const auto at = [&](const char* option) {
        const auto it = std::find(args.begin(), args.end(), option);
        return it == args.end() || it + 1 == args.end() ? std::string() : *(it + 1);
    };
    EXPECT_EQ(at("--screen"), "backlit");
    EXPECT_EQ(at("--scale"), "4");
    EXPECT_EQ(at("--sample-rate"), "44100");

    g_window = Window{};
    g_window.result = VANTRY_LAUNCHER_QUIT;
    Strings again{t.program(), "--window", "--launcher"};
    EXPECT_EQ(preboot(again), 1);
    EXPECT_EQ(g_window.settings.window_scale, 4);
    EXPECT_EQ(g_window.settings.screen_kind, 3);
    EXPECT_EQ(g_window.settings.audio_freq, 44100);
    EXPECT_STREQ(g_window.settings.solar_zip, "94103");
    EXPECT_EQ(g_window.settings.solar_source, 1);
    EXPECT_EQ(g_window.settings.solar_manual_step, 6);
    EXPECT_EQ(g_window.settings.solar_full_sun, 1200);
}

// A patch file whose name holds a line feed cannot write "skip_launcher = 1"
// (or any other key) into [Launcher]: the save is refused, the file keeps
// what it held, and the next start still shows the launcher.
TEST_F(Handoff, APatchPathWithALineBreakCannotSetAKey) {
    remember_dumps();
    t.dir.write("config.ini", kUserConfig);
    g_window.result = VANTRY_LAUNCHER_LAUNCH;
    g_window.hand_back = t.rom_path;
    g_window.change = [](LauncherSettings* s) {
        s->rom_patch_enabled = 1;
        std::snprintf(s->rom_patch_path, sizeof s->rom_patch_path, "%s", "fix.ips\nskip_launcher = 1");
    };
    Strings args{t.program(), "--window", "--launcher"};
    ASSERT_EQ(preboot(args), 0);
    EXPECT_EQ(t.dir.read("config.ini"), kUserConfig);

    g_window = Window{};
    g_window.result = VANTRY_LAUNCHER_QUIT;
    Strings again{t.program()};
    EXPECT_EQ(preboot(again), 1);
    EXPECT_EQ(g_window.calls, 1) << "the launcher is not skipped";
    EXPECT_EQ(g_window.settings.skip_launcher, 0);
}

TEST_F(Handoff, QuitChangesNoFileAndEndsTheProcessWithoutValidation) {
    t.dir.write("config.ini", std::string(kUserConfig) + "[Launcher]\r\nscale = 2\r\n");
    const std::string before = t.dir.read("config.ini");
    g_window.result = VANTRY_LAUNCHER_QUIT;
    g_window.change = [](LauncherSettings* s) { s->window_scale = 7; };

    Strings args{t.program(), "--no-launcher", "--launcher", "--window"};
    EXPECT_EQ(preboot(args), 1);
    EXPECT_EQ(args, (Strings{t.program(), "--window"}));
    EXPECT_EQ(t.dir.read("config.ini"), before);
    EXPECT_FALSE(fs::exists(t.dir.file("rom.cfg")));

    // Through the game's entry: status 0, no "[tdw]" line, no session.
    static int sessions = 0;
    sessions = 0;
    Argv argv(Strings{t.program(), "--window"});
    ::testing::internal::CaptureStderr();
    const int status =
        halvex::game_main(argv.argc(), argv.argv(), t.identity,
                          [](int, char**, const halvex::RunOptions&) { return ++sessions, 5; });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sessions, 0);
    EXPECT_EQ(err.find("[tdw]"), std::string::npos) << err;
    EXPECT_EQ(t.dir.read("config.ini"), before);
}

// The title's three launcher values travel to the launcher's descriptor
// unchanged; the game's own record leaves them 0.
TEST_F(Handoff, TheTitlesLauncherValuesReachTheDescriptorUnchanged) {
    const halvex::RunOptions shipped = halvex::make_run_options(t.identity);
    EXPECT_EQ(shipped.launcher_value_a, 0u);
    EXPECT_EQ(shipped.launcher_value_b, 0u);
    EXPECT_EQ(shipped.launcher_value_c, 0u);

    options.launcher_value_a = 0x0123456789ABCDEFull;
    options.launcher_value_b = 1;
    options.launcher_value_c = ~0ull;
    Strings args{t.program()};
    EXPECT_EQ(preboot(args), 0);
    ASSERT_EQ(g_window.calls, 1);
    EXPECT_EQ(g_window.values[0], 0x0123456789ABCDEFull);
    EXPECT_EQ(g_window.values[1], 1u);
    EXPECT_EQ(g_window.values[2], ~0ull);
}

TEST_F(Handoff, EnvironmentAndOptionsDecideWhetherTheWindowRuns) {
    struct Case {
        const char* no_launcher;  // null: unset
        Strings options;
        bool window;
        Strings left;  // what remains after the program path
    };
    const Case cases[] = {
        {nullptr, {}, true, {}},
        {"", {"--window"}, true, {"--window"}},
        {"0abc", {}, true, {}},
        {"0", {}, true, {}},
        {"1", {}, false, {}},
        {"yes", {}, false, {}},
        {"false", {"--window"}, false, {"--window"}},
        {"1", {"--launcher"}, true, {}},
        {nullptr, {"--no-launcher"}, false, {}},
        {nullptr, {"--no-launcher", "--launcher"}, true, {}},
        {nullptr, {"--tcp", "5000", "--launcher"}, false, {"--tcp", "5000"}},
        {nullptr, {"--rom=x"}, true, {"--rom=x"}},
        {nullptr, {"--rom", "x"}, false, {"--rom", "x"}},
        {nullptr, {"--steps", "9"}, false, {"--steps", "9"}},
        {nullptr, {"--frames", "9"}, false, {"--frames", "9"}},
        {nullptr, {"--dump-png", "a.png"}, false, {"--dump-png", "a.png"}},
        {nullptr, {"--dump-bmp", "a.bmp"}, false, {"--dump-bmp", "a.bmp"}},
        {nullptr, {"--no-window"}, false, {"--no-window"}},
        {nullptr, {"--load-state", "s"}, false, {"--load-state", "s"}},
        {nullptr, {"-h"}, false, {"-h"}},
        {"0", {"--help", "--launcher"}, false, {"--help"}},
    };
    for (const Case& c : cases) {
        std::string label = std::string(c.no_launcher ? c.no_launcher : "unset") + " |";
        for (const std::string& o : c.options) label += " " + o;
        SCOPED_TRACE(label);
        if (c.no_launcher != nullptr)
            env.set("HALVEX_NO_LAUNCHER", c.no_launcher);
        else
            env.unset("HALVEX_NO_LAUNCHER");
        g_window = Window{};  // ends with "no window": the arguments stay as filtered
        Strings args{t.program()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(preboot(args), 0);
        EXPECT_EQ(g_window.calls, c.window ? 1 : 0);
        Strings left{t.program()};
        left.insert(left.end(), c.left.begin(), c.left.end());
        EXPECT_EQ(args, left);
    }
    Strings none;
    EXPECT_EQ(preboot(none), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(Handoff, SavedSkipAppendsOnlyTheSettingOptions) {
    t.dir.write("config.ini", "[Launcher]\nskip_launcher = 1\nscale = 2\nscreen = backlit\n");
    Strings args{t.program()};
    EXPECT_EQ(preboot(args), 0);
    EXPECT_EQ(g_window.calls, 0);
    EXPECT_EQ(args, (Strings{t.program(), "--scale", "2", "--volume", "100", "--sample-rate", "32768",
                             "--linear-filter", "0", "--screen", "backlit"}));

    Strings forced{t.program(), "--launcher"};
    EXPECT_EQ(preboot(forced), 0);
    EXPECT_EQ(g_window.calls, 1);
    EXPECT_EQ(forced, (Strings{t.program()}));  // "no window": unchanged, nothing appended
}

// "Skip on Boot" reads as final: once confirmed it is in [Launcher], also
// when the player then closes the launcher instead of playing, and the next
// start goes straight to the game. The rest of the file stays.
TEST_F(Handoff, AConfirmedSkipIsSavedAtOnceAndHoldsAfterAQuit) {
    remember_dumps();
    t.dir.write("config.ini", kUserConfig);
    g_window.result = VANTRY_LAUNCHER_QUIT;
    g_window.confirm_skip = true;
    Strings args{t.program()};
    EXPECT_EQ(preboot(args), 1);
    ASSERT_EQ(g_window.calls, 1);
    EXPECT_NE(g_window.config_after_skip.find("\nskip_launcher = 1\n"), std::string::npos)
        << g_window.config_after_skip;
    const std::string config = t.dir.read("config.ini");
    EXPECT_EQ(config, g_window.config_after_skip);
    for (const char* kept : {"[KeyMap]\nPause = Shift+P\n", "[Touch]\nvisible = 0\n", "scale = 5\n",
                             "volume = 80\n", "experimental_lle = 1\n"})
        EXPECT_NE(config.find(kept), std::string::npos) << kept << " in\n" << config;

    g_window = Window{};
    Strings next{t.program()};
    EXPECT_EQ(preboot(next), 0);
    EXPECT_EQ(g_window.calls, 0) << "skipped by the saved choice";
}

// An option typed for this start wins over the launcher's saved setting for
// the same thing, shown or skipped; the saved setting itself stays.
TEST_F(Handoff, OptionsTypedForThisStartWinOverTheSavedSettings) {
    remember_dumps();
    t.dir.write("config.ini", "[Launcher]\nscale = 3\nfullscreen = 1\nvolume = 80\n");
    g_window.result = VANTRY_LAUNCHER_LAUNCH;
    g_window.hand_back = t.rom_path;
    Strings args{t.program(), "--scale", "4", "--fullscreen=0", "--launcher"};
    ASSERT_EQ(preboot(args), 0);
    EXPECT_EQ(args, (Strings{t.program(), "--scale", "4", "--fullscreen=0", "--rom", t.rom_path, "--bios",
                             t.bios_path, "--volume", "80", "--sample-rate", "32768", "--linear-filter", "0",
                             "--screen", "raw"}));
    Argv argv(args);
    halvex::Args parsed;
    std::string err;
    ASSERT_TRUE(halvex::parse_cli(argv.argc(), argv.argv(), &parsed, &err)) << err;
    EXPECT_EQ(parsed.scale, 4);
    EXPECT_EQ(parsed.fullscreen, 0);
    EXPECT_NE(t.dir.read("config.ini").find("\nscale = 3\n"), std::string::npos);

    t.dir.write("config.ini", "[Launcher]\nskip_launcher = 1\nscale = 3\n");
    Strings skipped{t.program(), "--volume", "20", "--scale", "4"};
    ASSERT_EQ(preboot(skipped), 0);
    EXPECT_EQ(skipped, (Strings{t.program(), "--volume", "20", "--scale", "4", "--sample-rate", "32768",
                                "--linear-filter", "0", "--screen", "raw"}));
}

// The launcher judges a ROM by the game's own rule: a dump whose digest the
// title lists (as after translating the wrong dump) but whose header names
// another game is not verified, and the panel says why.
TEST_F(Handoff, TheLauncherJudgesTheRomByTheGamesRule) {
    std::vector<std::uint8_t> other = halvex::test::rom_image(2u << 20, "HATW");
    const std::string other_rom = t.dir.write("dumps/other.gba", other);
    const std::string other_sha1 = halvex::common::sha1(other.data(), other.size()).hex();
    options.expected_rom_sha1 = other_sha1.c_str();
    g_window.result = VANTRY_LAUNCHER_QUIT;
    g_window.judge_rom = other_rom.c_str();
    Strings args{t.program()};
    EXPECT_EQ(preboot(args), 1);
    EXPECT_EQ(g_window.rom_verified, 0);
    EXPECT_EQ(g_window.rom_error,
              "Expected the 16 MiB USA/Europe BKZP ROM (found header code HATW, 2 MiB); select it in the "
              "launcher or pass --rom.");

    options.expected_rom_sha1 = t.rom_sha1.c_str();
    g_window = Window{};
    g_window.result = VANTRY_LAUNCHER_QUIT;
    g_window.judge_rom = t.rom_path.c_str();
    Strings again{t.program()};
    EXPECT_EQ(preboot(again), 1);
    EXPECT_EQ(g_window.rom_verified, 1) << g_window.rom_error;
}

TEST_F(Handoff, BadInputReachesTheWindowAsDefaultsAndEmptyPaths) {
    // CRLF lines, letters for a number, a negative volume; a lower-case
    // section is not ours.
    t.dir.write("config.ini",
                "[Launcher]\r\nscale = abc\r\nvolume = -5\r\n[launcher]\r\nscreen = backlit\r\n");
    t.dir.write("rom.cfg", t.dir.file("dumps/missing.gba") + "\n");
    t.dir.write("bios.cfg", "dumps/gba_bios.bin \t\r\n");  // relative to the sidecar, blanks dropped
    const std::string long_bios = t.dir.write("long.bin", std::vector<std::uint8_t>(16385, 1));
    g_window.verify_bios = long_bios.c_str();
    Strings args{t.program()};
    EXPECT_EQ(preboot(args), 0);
    ASSERT_EQ(g_window.calls, 1);
    EXPECT_EQ(g_window.settings.window_scale, 1);
    EXPECT_EQ(g_window.settings.volume, 0);
    EXPECT_EQ(g_window.settings.screen_kind, 0);
    EXPECT_EQ(g_window.rom_path, "");
    EXPECT_EQ(std::string(g_window.settings.bios_path), t.bios_path);
    // The title's expected BIOS digest, judged by the machine's loader.
    EXPECT_EQ(g_window.bios_verdict, "0 BIOS size mismatch: expected 16384 bytes, got 16385");
    // A save path from the options; without one, the ROM's name with ".sav".
    EXPECT_EQ(g_window.save_path, save);
}

TEST_F(Handoff, PerGameConfigurationNamesTheFilesNoSidecarNames) {
    t.dir.write("rom.cfg", "");
    t.dir.write("game.toml",
                "[rom]\npath = \"dumps/./tidewake.gba\"\n[bios]\npath = \"dumps/gba_bios.bin\"\n");
    options.save_file_path = nullptr;
    Strings args{t.program()};
    EXPECT_EQ(preboot(args), 0);
    EXPECT_EQ(g_window.rom_path, t.rom_path);
    EXPECT_EQ(std::string(g_window.settings.bios_path), t.bios_path);
    EXPECT_EQ(g_window.save_path, t.dir.file("dumps/tidewake.sav"));
}

TEST_F(Handoff, BareStartWithARelativeProgramPathFindsItsFilesBesideTheExecutable) {
    remember_dumps();
    t.dir.write("config.ini", "[Launcher]\nscale = 6\n");
    fs::current_path(t.dir.path().parent_path());
    const std::string relative = (t.dir.path().filename() / "halvex").string();
    g_window.result = VANTRY_LAUNCHER_LAUNCH;
    g_window.hand_back = t.rom_path;
    EXPECT_EQ(entry({relative}), 0);
    const Strings& session = g_session_args;
    ASSERT_EQ(g_window.calls, 1);
    EXPECT_EQ(fs::current_path(), t.dir.path());
    ASSERT_GE(session.size(), 5u);
    EXPECT_EQ(Strings(session.begin() + 1, session.begin() + 5),
              (Strings{"--rom", t.rom_path, "--bios", t.bios_path}));
    EXPECT_EQ(g_window.config_path, t.dir.file("config.ini"));
    EXPECT_EQ(g_window.rom_path, t.rom_path);
    EXPECT_EQ(g_window.settings.window_scale, 6);
}

// The save row shows the file PLAY plays on: whether the launcher came up on
// a start without options or with some, the launch names the ROM but the
// game keeps the one save file beside the executable, whose folder is there
// for the row's import.
TEST_F(Handoff, PlayUsesTheSaveFileTheLauncherShows) {
    remember_dumps();
    g_window.result = VANTRY_LAUNCHER_LAUNCH;
    g_window.hand_back = t.rom_path;
    const Strings& session = g_session_args;
    for (const Strings& start : {Strings{t.program()}, Strings{t.program(), "--window"}}) {
        SCOPED_TRACE(start.size() == 1 ? "bare" : "--window");
        g_window.calls = 0;
        ASSERT_EQ(entry(start), 0);
        ASSERT_EQ(g_window.calls, 1);
        EXPECT_EQ(g_window.save_path, t.dir.file("saves/tdw.sav"));
        const auto save = std::find(session.begin(), session.end(), "--save");
        ASSERT_NE(save, session.end()) << ::testing::PrintToString(session);
        ASSERT_NE(save + 1, session.end());
        EXPECT_EQ(*(save + 1), g_window.save_path);
        EXPECT_EQ(std::count(session.begin(), session.end(), "--rom"), 2) << "the launch and the checks";
        EXPECT_TRUE(fs::is_directory(t.dir.file("saves")));
    }
}

}  // namespace
