/*
 * Runs game_main inside the test process with a fake session and scripted dialogs, then checks the
 * arguments, title and save path the session received, the exit status and the message boxes. The
 * fake is a plain function without a context pointer, so it reports through the global g_session,
 * which the fixture resets before each test. Command line, environment variables and sidecar files
 * have to be in place before run is called. The last tests call the helpers directly: the save
 * file search, the bare start check, the program folder and the environment defaults.
 */
#include "session/game_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/executable_folder.h"
#include "session/environment_defaults.h"
#include "support/argv.h"
#include "support/scoped_env.h"
#include "support/scripted_dialogs.h"
#include "support/title_dumps.h"

using halvex::test::Argv;
using halvex::test::ScratchDir;
using halvex::test::TitleDumps;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Shared by the fixture and the environment test, which also unsets each name before it begins. A
// variable that a test here sets or that the defaults touch belongs in this list.
const Strings kEnvNames = {
    "HALVEX_SELFHEAL_RECOMPILE",
    "HALVEX_MISS_FRAG",
    "HALVEX_COVERAGE_JSON",
    "HALVEX_SESSION_DIAGNOSTICS",
    "HALVEX_PRESENT_IN_PLACE",
    "HALVEX_HANG_WATCHDOG",
    "HALVEX_ENABLE_TEST_INPUT",
    "HALVEX_INPUT_REPLAY",
    "HALVEX_DEBUG_DUMPS",
    "HALVEX_INPUT_RECORD",
    "HALVEX_DUMP_STATE",
    "HALVEX_AUDIO_WAV",
    "HALVEX_FP_SAVE",
    "HALVEX_IRQ_LOG",
    "HALVEX_SWI_LOG",
    "HALVEX_IWRAM_DUMP",
    "HALVEX_FRAME_PHASE",
    "HALVEX_NO_LAUNCHER",
    "DISPLAY",
    "WAYLAND_DISPLAY",
};

// What the session was started with.
struct SessionCall {
    // Zero after a run means the start was refused before the session; a session that failed still
    // counts.
    int calls = 0;
    Strings args;
    std::string title;
    std::string save_file_path;
    // Set by a test before run; the fake returns it and game_main has to pass it on.
    int result = 0;
};
// The strings describe the latest call, while calls adds up when one test runs the game more than
// once.
SessionCall g_session;

int fake_run_game(int argc, char** argv, const halvex::RunOptions& options) {
    ++g_session.calls;
    // Copied into strings, so the checks do not depend on argv's memory after game_main returns.
    g_session.args.assign(argv, argv + argc);
    g_session.title = options.title;
    g_session.save_file_path = options.save_file_path;
    return g_session.result;
}

class GameEntry : public ::testing::Test {
protected:
    EnvGuard env{kEnvNames};
    // A bare start changes the working folder, which belongs to the whole process and not to one
    // test.
    halvex::test::CwdGuard cwd;
    TitleDumps t;
    halvex::test::ScriptedDialogs dialogs;

    void SetUp() override {
        g_session = SessionCall{};
        // The launcher's own path has tests of its own (launcher_preboot_test).
        env.set("HALVEX_NO_LAUNCHER", "1");
        // No desktop: nothing is shown in a box.
        env.unset("DISPLAY");
        // Tests that want a desktop set DISPLAY again; this one stays unset.
        env.unset("WAYLAND_DISPLAY");
    }
    // Captures stdout only. Tests that check stderr start and end that capture around this call
    // themselves.
    int run(Argv& argv) {
        ::testing::internal::CaptureStdout();
        const int r = halvex::game_main(argv.argc(), argv.argv(), t.identity, fake_run_game, dialogs);
        // Ends the capture on each run: GoogleTest allows only one stdout capture at a time.
        stdout_text = ::testing::internal::GetCapturedStdout();
        return r;
    }
    // Writes the sidecars, so a start that names no ROM or no BIOS still finds it. The line end
    // must not become part of the path, since validated() expects the bare paths.
    void remember_dumps() {
        t.dir.write("bios.cfg", t.bios_path + "\n");
        t.dir.write("rom.cfg", t.rom_path + "\n");
    }
    // The options expected in the session's arguments once both dumps pass. They follow what the
    // player gave, so a start with its own --rom and --bios carries each of them twice.
    Strings validated() const {
        return {"--rom", t.rom_path, "--bios", t.bios_path, "--rom-sha1", t.rom_sha1, "--bios-hle"};
    }
    std::string stdout_text;
};

// Takes the first list by value, so calls can be nested without changing the caller's list.
Strings concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(GameEntry, BareStartRunsBesideTheExecutable) {
    remember_dumps();
    Argv argv(Strings{t.program()});
    EXPECT_EQ(run(argv), 0);
    ASSERT_EQ(g_session.calls, 1);
    const std::string save = t.dir.file("saves/tdw.sav");
    EXPECT_EQ(g_session.args, concat(concat({t.program()}, validated()), {"--save", save, "--window"}));
    EXPECT_EQ(g_session.title, "Tidewake");
    EXPECT_EQ(g_session.save_file_path, save);
    EXPECT_EQ(fs::current_path(), t.dir.path());
    EXPECT_TRUE(fs::is_directory(t.dir.file("saves")));
    EXPECT_TRUE(dialogs.messages.empty());
}

// The expected list is that of a start with no arguments: --launcher must vanish, and must not
// count as an argument that would hold back --save and --window.
TEST_F(GameEntry, LauncherAloneIsABareStartAndTheOptionIsTakenOut) {
    remember_dumps();
    Argv argv(Strings{t.program(), "--launcher"});
    EXPECT_EQ(run(argv), 0);
    EXPECT_EQ(g_session.args, concat(concat({t.program()}, validated()),
                                     {"--save", t.dir.file("saves/tdw.sav"), "--window"}));
}

TEST_F(GameEntry, StartWithArgumentsAddsNoSaveAndNoWindowAndNoBox) {
    // Neither success (0) nor a rejected dump (1), so a 3 from run must be the session's own
    // status.
    g_session.result = 3;
    Argv argv(
        Strings{t.program(), "--launcher", "--rom", t.rom_path, "--bios", t.bios_path, "--no-launcher"});
    EXPECT_EQ(run(argv), 3);
    // Both launcher options are gone, one from the front and one from the end, and the rest keep
    // their order.
    EXPECT_EQ(g_session.args, concat({t.program(), "--rom", t.rom_path, "--bios", t.bios_path}, validated()));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_session.save_file_path, t.dir.file("saves/tdw.sav"));  // chosen all the same
}

// On a desktop only: without a display the session's own line on the
// terminal has said why, and a box would add a wrong reason.
TEST_F(GameEntry, FailedBareStartShowsTheBoxOnADesktop) {
    remember_dumps();
    g_session.result = 1;
    Argv argv(Strings{t.program()});
    EXPECT_EQ(run(argv), 1);
    EXPECT_TRUE(dialogs.messages.empty());
    // The same argv runs again with only the display changed, so the box must come from that. The
    // count goes from 0 to 1.
    env.set("DISPLAY", ":77");
    EXPECT_EQ(run(argv), 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, halvex::platform::MessageKind::error);
    EXPECT_EQ(dialogs.messages[0].caption, "Tidewake Vantry");
    // A failed session gives only a status, so the text is general; a rejected dump has its own
    // reason in the box.
    EXPECT_EQ(dialogs.messages[0].text, "The game could not start. Check your ROM and GBA BIOS dumps.");
}

TEST_F(GameEntry, RejectedDumpsEndWithOneAndNoSession) {
    Argv argv(Strings{t.program()});  // bare, but nothing to find, and no display
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(argv), 1);
    // Neither dump can be found here, yet only the BIOS is named: its absence is reported ahead of
    // the ROM's.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[tdw] Retail BIOS required: select it in the launcher or pass --bios.\n");
    EXPECT_EQ(g_session.calls, 0);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Opened from the desktop there is no terminal for the "[tdw]" line: a bare
// start with a display also shows it in a box; a start with arguments does
// not.
TEST_F(GameEntry, RejectedDumpsOfABareStartOnADesktopAreShownInABox) {
    env.set("DISPLAY", ":77");
    Argv bare(Strings{t.program()});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(bare), 1);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, halvex::platform::MessageKind::error);
    EXPECT_EQ(dialogs.messages[0].caption, "Tidewake Vantry");
    // The terminal line without its "[tdw] " tag and line end.
    EXPECT_EQ(dialogs.messages[0].text, "Retail BIOS required: select it in the launcher or pass --bios.");

    Argv tool(Strings{t.program(), "--bios", t.dir.file("none.bin")});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(tool), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[tdw] BIOS file not found: " + t.dir.file("none.bin") + "\n");
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(g_session.calls, 0);
}

// A bare start from another working folder with a relative program path,
// with the launcher refused or skipped by the saved setting: the sidecars,
// the save and the configuration are the ones beside the executable.
TEST_F(GameEntry, BareStartWithoutTheLauncherFindsItsFilesFromAnyWorkingFolder) {
    remember_dumps();
    // Resolves only from the parent of the scratch folder. The run moves the working folder into
    // the scratch folder, so each pass has to go back to the parent first.
    const std::string relative = (t.dir.path().filename() / "halvex").string();
    const std::string save = t.dir.file("saves/tdw.sav");
    // The order matters: the second pass unsets the variable and writes config.ini, and neither is
    // undone, so the variable has to be tried first.
    for (const bool skipped_by_setting : {false, true}) {
        SCOPED_TRACE(skipped_by_setting ? "skip_launcher = 1" : "HALVEX_NO_LAUNCHER=1");
        g_session = SessionCall{};
        if (skipped_by_setting) {
            env.unset("HALVEX_NO_LAUNCHER");
            t.dir.write("config.ini", "[Launcher]\nskip_launcher = 1\n");
        }
        fs::current_path(t.dir.path().parent_path());
        Argv argv(Strings{relative});
        ASSERT_EQ(run(argv), 0);
        ASSERT_EQ(g_session.calls, 1);
        EXPECT_EQ(fs::current_path(), t.dir.path());
        const Strings& a = g_session.args;
        EXPECT_EQ(a.front(), t.program()) << "the session gets the absolute program path";
        // Looks for the options as one unbroken block in the given order, wherever it stands.
        // Inside the lambda, run is the parameter and hides the fixture's method.
        const auto has = [&](const Strings& run) {
            return std::search(a.begin(), a.end(), run.begin(), run.end()) != a.end();
        };
        EXPECT_TRUE(has(validated())) << ::testing::PrintToString(a);
        EXPECT_TRUE(has({"--save", save, "--window"})) << ::testing::PrintToString(a);
    }
}

// "--help" and "-h" answer with the usage and nothing else: no launcher, no
// check of the dumps, no save folder, no session.
TEST_F(GameEntry, HelpPrintsTheUsageAndRunsNothing) {
    env.unset("HALVEX_NO_LAUNCHER");
    // The last command line puts --help behind a complete --rom pair, so it must be honoured in a
    // later position too.
    for (const Strings& tail : {Strings{"--help"}, Strings{"-h"}, Strings{"--rom", t.rom_path, "--help"}}) {
        Argv argv(concat({t.program()}, tail));
        EXPECT_EQ(run(argv), 0);
        // rfind from position 0 can match only at the very start, so nothing may be printed ahead
        // of the usage.
        EXPECT_EQ(stdout_text.rfind("usage: halvex [options] [config.toml]\n", 0), 0u) << stdout_text;
        EXPECT_NE(stdout_text.find("--view-width N"), std::string::npos);
    }
    EXPECT_EQ(g_session.calls, 0);
    EXPECT_FALSE(fs::exists(t.dir.file("saves")));
}

// One save file per start mode: the game's own beside the executable for
// every start that names neither the ROM nor the save; beside the ROM (the
// session's choice, no "--save") for a start that names the ROM.
TEST_F(GameEntry, OneSaveFilePerStartMode) {
    remember_dumps();
    const std::string own = t.dir.file("saves/tdw.sav");
    // Names only the ROM; the BIOS still comes from the sidecar.
    Argv rom_start(Strings{t.program(), "--rom", t.rom_path, "--no-window"});
    EXPECT_EQ(run(rom_start), 0);
    EXPECT_EQ(std::count(g_session.args.begin(), g_session.args.end(), "--save"), 0);
    // Has to be checked before the next start, which creates this folder.
    EXPECT_FALSE(fs::exists(t.dir.file("saves"))) << "a start that names the ROM makes no save folder";

    // Not a bare start, but it names neither ROM nor save: it gets the game's own save file and no
    // --window.
    Argv tool_start(Strings{t.program(), "--no-window", "--frames", "5"});
    EXPECT_EQ(run(tool_start), 0);
    EXPECT_EQ(g_session.args,
              concat(concat({t.program(), "--no-window", "--frames", "5"}, validated()), {"--save", own}));
    EXPECT_TRUE(fs::is_directory(t.dir.file("saves")));
}

TEST_F(GameEntry, GivenSavePathIsKept) {
    remember_dumps();
    Argv argv(Strings{t.program(), "--save", "mine.sav"});
    EXPECT_EQ(run(argv), 0);
    EXPECT_EQ(g_session.save_file_path, "mine.sav");
    // The relative path stays as typed, is not joined to the program's folder and gets no second
    // --save after the validated options.
    EXPECT_EQ(g_session.args, concat({t.program(), "--save", "mine.sav"}, validated()));
    EXPECT_FALSE(fs::exists(t.dir.file("saves")));
}

// Together the cases fix the order: the long name beside the program, tdw.sav beside it,
// saves/tdw.sav, then the long name in saves. With no regular file among them the answer is
// saves/tdw.sav, which need not exist yet.
TEST(SaveSearch, FirstRegularFileInOrder) {
    const halvex::TitleIdentity id;
    // Written out, not read from id, so the cases pin the literal names searched for with a
    // default TitleIdentity.
    const std::string long_name = "Tidewake(UE)(Nintendo)(128Mb).sav";
    const struct {
        Strings files;    // created as files
        Strings folders;  // created as folders
        std::string chosen;
    } cases[] = {
        {{"tdw.sav", long_name}, {}, long_name},
        {{"tdw.sav", "saves/tdw.sav"}, {}, "tdw.sav"},
        {{"saves/" + long_name, "saves/tdw.sav"}, {}, "saves/tdw.sav"},
        {{"saves/" + long_name}, {}, "saves/" + long_name},
        {{}, {"tdw.sav"}, "saves/tdw.sav"},  // a folder is no save file
        {{"saves/" + long_name}, {long_name}, "saves/" + long_name},
        {{}, {}, "saves/tdw.sav"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, as a file left by an earlier one could win the search.
        ScratchDir dir;
        for (const std::string& f : c.files) dir.write(f, "x");
        for (const std::string& f : c.folders) fs::create_directories(dir.path() / f);
        const halvex::SaveChoice s = halvex::choose_save_file({"halvex"}, dir.path(), id);
        EXPECT_EQ(s.path, dir.file(c.chosen));
        EXPECT_FALSE(s.from_arguments);
    }

    ScratchDir dir;
    dir.write("tdw.sav", "x");
    halvex::SaveChoice s =
        halvex::choose_save_file({"halvex", "--save-path", "a.sav", "--save", "b"}, dir.path(), id);
    // The argument beats the tdw.sav that exists in the folder, and comes back as written, not
    // joined to it.
    EXPECT_EQ(s.path, "a.sav");
    EXPECT_TRUE(s.from_arguments);
    s = halvex::choose_save_file({"halvex", "--rom", "r", "--save"}, dir.path(), id);  // last: search
    EXPECT_EQ(s.path, dir.file("tdw.sav"));
    EXPECT_FALSE(s.from_arguments);
}

TEST(BareStart, NoArgumentsOrLauncherAlone) {
    Argv none(Strings{"halvex"});
    Argv launcher(Strings{"halvex", "--launcher"});
    Argv launcher_more(Strings{"halvex", "--launcher", "--quiet"});
    // Not bare, although game_main takes this option out just as it does --launcher.
    Argv other(Strings{"halvex", "--no-launcher"});
    EXPECT_TRUE(halvex::is_bare_start(none.argc(), none.argv()));
    EXPECT_TRUE(halvex::is_bare_start(launcher.argc(), launcher.argv()));
    EXPECT_FALSE(halvex::is_bare_start(launcher_more.argc(), launcher_more.argv()));
    EXPECT_FALSE(halvex::is_bare_start(other.argc(), other.argv()));

    // The test creates no such folder, so the answer has to come from the text of the path.
    const halvex::ProgramBase b = halvex::program_base("/opt/tidewake/halvex");
    EXPECT_TRUE(b.absolute_ok);
    EXPECT_EQ(b.folder, "/opt/tidewake");
    // Started as "./halvex" the folder is written without the ".".
    EXPECT_EQ(halvex::program_base("/opt/./tidewake/./halvex").folder, "/opt/tidewake");
    // A bare name was found on the search path: the running executable's folder.
    const halvex::ProgramBase searched = halvex::program_base("halvex");
    EXPECT_TRUE(searched.absolute_ok);
    EXPECT_EQ(searched.folder, halvex::platform::executable_folder());
    // The given name is kept and joined to that folder, whatever the test executable itself is
    // called.
    EXPECT_EQ(searched.program, searched.folder / "halvex");
    // An empty name leaves nothing to resolve: absolute_ok is false and the working folder stands
    // in.
    const halvex::ProgramBase empty = halvex::program_base("");
    EXPECT_FALSE(empty.absolute_ok);
    EXPECT_EQ(empty.folder, fs::current_path());
}

TEST(EnvironmentDefaults, ShippingValuesAndGatedOutputs) {
    EnvGuard env(kEnvNames);
    const auto env_get = [](const char* name) { return std::getenv(name); };
    // Clears inherited values, which could otherwise pass for defaults.
    for (const std::string& n : kEnvNames) env.unset(n.c_str());
    env.set("HALVEX_SELFHEAL_RECOMPILE", "1");
    env.set("HALVEX_MISS_FRAG", "");
    // The gates open on exactly "1". The trailing space here and the "true" below leave both shut,
    // so the first call must remove the replay and log variables.
    env.set("HALVEX_ENABLE_TEST_INPUT", "1 ");
    env.set("HALVEX_INPUT_REPLAY", "keys.txt");
    env.set("HALVEX_DEBUG_DUMPS", "true");
    env.set("HALVEX_IRQ_LOG", "irq.csv");
    // Empty but set: a gated variable is removed even so, while the empty HALVEX_MISS_FRAG is
    // kept.
    env.set("HALVEX_FRAME_PHASE", "");
    halvex::apply_environment_defaults();
    EXPECT_STREQ(env_get("HALVEX_SELFHEAL_RECOMPILE"), "1");
    EXPECT_STREQ(env_get("HALVEX_MISS_FRAG"), "");  // set, even empty: kept
    // This and the next three were unset before the call, so they show the values it fills in.
    EXPECT_STREQ(env_get("HALVEX_COVERAGE_JSON"), "NUL");
    EXPECT_STREQ(env_get("HALVEX_SESSION_DIAGNOSTICS"), "0");
    EXPECT_STREQ(env_get("HALVEX_PRESENT_IN_PLACE"), "0");
    EXPECT_STREQ(env_get("HALVEX_HANG_WATCHDOG"), "0");
    // Removed, not emptied: nothing reads them as set.
    EXPECT_EQ(env_get("HALVEX_INPUT_REPLAY"), nullptr);
    EXPECT_EQ(env_get("HALVEX_IRQ_LOG"), nullptr);
    EXPECT_EQ(env_get("HALVEX_FRAME_PHASE"), nullptr);

    // Both gates now hold exactly "1". The replay and log variables must be set again, because the
    // first call took them out of the environment.
    env.set("HALVEX_ENABLE_TEST_INPUT", "1");
    env.set("HALVEX_INPUT_REPLAY", "keys.txt");
    env.set("HALVEX_DEBUG_DUMPS", "1");
    env.set("HALVEX_IRQ_LOG", "irq.csv");
    halvex::apply_environment_defaults();
    EXPECT_STREQ(env_get("HALVEX_INPUT_REPLAY"), "keys.txt");
    EXPECT_STREQ(env_get("HALVEX_IRQ_LOG"), "irq.csv");
}
