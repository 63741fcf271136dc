// The game started as a user starts it, on a private X server: the launcher
// window comes first, a scripted PLAY starts the game on the title's files
// from "rom.cfg" and "bios.cfg", and a scripted quit ends the process without
// touching the settings. Skipped without Xvfb.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/game_run.h"
#include "support/scratch_folder.h"
// Last: Xlib's macros.
#include "support/x_server.h"

#if HALVEX_TESTCART_AVAILABLE

namespace {

using halvex::test::ScratchDir;
using halvex::test::TitleCopy;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kUserConfig = "[KeyMap]\nPause = Shift+P\n";

class GameLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!halvex::test::XServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(x.start(&why)) << why;
        // The game's program in the test's folder, which thereby holds its
        // settings and sidecars.
        fs::create_symlink(HALVEX_GAME, program);
        dir.write("rom.cfg", title.rom + "\n");
        dir.write("bios.cfg", title.bios + "\n");
        dir.write("config.ini", kUserConfig);
        lsan_options =
            "suppressions=" + dir.write("lsan.supp", std::string("leak:libdbus-1.so\nleak:libX11.so\n"));
    }

    halvex::test::Env env(const char* script) {
        return halvex::test::launcher_run_env(x.name(), lsan_options, script);
    }

    std::string lsan_options;
    halvex::test::XServer x;
    ScratchDir dir;
    TitleCopy title{dir};
    std::string program = dir.file("halvex");
};

TEST_F(GameLauncher, PlayStartsTheGameOnTheRememberedFiles) {
    // Backspace moves the focus onto PLAY, Space presses it.
    halvex::test::ChildProcess game({program}, env("wait:5;key:Backspace;wait:2;key:Space;wait:600"),
                                    dir.file("game.out"), dir.file("game.err"), false, dir.path().string());
    ASSERT_NE(x.wait_for_window("halvex", 60s), 0u) << dir.read("game.err");
    // Escape until the game ends: on a loaded machine the window may take
    // its keyboard focus a while after it appears.
    halvex::test::ChildExit e;
    bool ended = false;
    for (int tries = 0; tries < 60 && !ended; ++tries) {
        x.type(XK_Escape);
        ended = game.ended_within(1s, &e);
    }
    if (!ended) e = game.wait_for(0s);
    const std::string out = dir.read("game.out");
    const std::string err = dir.read("game.err");
    EXPECT_TRUE(e.exited && e.code == 0) << err;

    // The launcher ran first, timed from its first mark.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1),
              "[boot-timing] +    0.0 ms  total     0.0 ms  snt:run_window:enter\n");
    EXPECT_NE(err.find("snt:action_requested"), std::string::npos) << err;
    // The game passed the title's checks, opened its window (above) and ran
    // its session to the end (a window run prints only its closing report).
    EXPECT_EQ(err.find("[tdw]"), std::string::npos) << err;
    EXPECT_NE(out.find(" frames_presented="), std::string::npos) << out;
    // The launch saved the settings after the user's own sections.
    const std::string config = dir.read("config.ini");
    EXPECT_EQ(config.rfind(std::string(kUserConfig) + "\n[Launcher]\nscale = 3\n", 0), 0u) << config;
    EXPECT_EQ(dir.read("rom.cfg"), title.rom + "\n");
}

TEST_F(GameLauncher, QuitEndsTheProcessAndKeepsTheSettings) {
    // Not a bare start: the working folder stays the test's own.
    halvex::test::ChildProcess game({program, "--window"}, env("wait:5;quit"), dir.file("game.out"),
                                    dir.file("game.err"), false, dir.path().string());
    const halvex::test::ChildExit e = game.wait_for(60s);
    EXPECT_TRUE(e.exited && e.code == 0) << dir.read("game.err");
    EXPECT_NE(dir.read("game.err").find("snt:platform_closed"), std::string::npos);
    EXPECT_EQ(dir.read("game.out").find("frames_presented="), std::string::npos);
    EXPECT_EQ(dir.read("game.err").find("[tdw]"), std::string::npos);
    EXPECT_EQ(dir.read("config.ini"), kUserConfig);
}

}  // namespace

#else

TEST(GameLauncher, Skipped) {
    GTEST_SKIP() << "the test cartridge and test BIOS are not built: " HALVEX_TESTCART_MISSING;
}

#endif
