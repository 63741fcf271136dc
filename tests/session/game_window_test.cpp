// The game in its window, on a private X server with the dummy sound
// driver, played through synthetic key presses: the state slots restore the
// very state they saved and a failed slot write keeps the old slot; a
// session recorded in the window replays headless with the same memory,
// frame by frame. Skipped without Xvfb.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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

bool wait_for_text(const ScratchDir& dir, const std::string& file, const std::string& text,
                   std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (dir.read(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!halvex::test::XServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(x.start(&why)) << why;
    }

    halvex::test::Env window_env(halvex::test::Env more = {}) {
        more.push_back({"DISPLAY", x.name().c_str()});
        more.push_back({"SDL_VIDEODRIVER", "x11"});
        more.push_back({"SDL_AUDIODRIVER", "dummy"});
        // Under the leak checker: the D-Bus client SDL loads keeps one buffer
        // for the life of the process, and Xlib's text conversion loses a
        // few bytes; neither is the game's.
        lsan_options =
            "suppressions=" + dir.write("lsan.supp", std::string("leak:libdbus-1.so\nleak:libX11.so\n"));
        more.push_back({"LSAN_OPTIONS", lsan_options.c_str()});
        return more;
    }

    std::string lsan_options;

    halvex::test::XServer x;
    ScratchDir dir;
    TitleCopy title{dir};
    const std::string program = halvex::test::program_link(dir, HALVEX_GAME);
};

TEST_F(GameWindow, StateSlotsRestoreTheStateTheySaved) {
    const std::string slot3 = dir.write("title/testcart.state3", std::string("the old slot"));
    fs::create_directories(dir.file("title/testcart.state3.tmp"));  // no slot write can succeed
    halvex::test::ChildProcess game(
        {program, "--rom", title.rom, "--bios", title.bios, "--window", "--save", dir.file("w.sav")},
        // The cartridge clock at a fixed time, not the host's.
        window_env({{"VANTRY_RTC_EPOCH", "1000000000"}}), dir.file("game.out"), dir.file("game.err"));
    ASSERT_NE(x.wait_for_window("halvex", 20s), 0u) << dir.read("game.err");
    std::this_thread::sleep_for(1s);  // the cartridge's programs are done

    x.type(XK_P, true);  // Pause
    std::this_thread::sleep_for(200ms);
    x.type(XK_F1, true);
    ASSERT_TRUE(wait_for_text(dir, "game.out", "savestate_saved slot=1", 10s)) << dir.read("game.err");

    // The machine moves on: frames pass and the ring sprite moves right.
    x.type(XK_P, true);
    std::this_thread::sleep_for(300ms);
    x.type(XK_Right, false, 400ms);
    std::this_thread::sleep_for(200ms);
    x.type(XK_P, true);
    std::this_thread::sleep_for(200ms);

    x.type(XK_F1);
    ASSERT_TRUE(wait_for_text(dir, "game.out", "savestate_loaded slot=1", 10s)) << dir.read("game.err");
    x.type(XK_F2, true);
    ASSERT_TRUE(wait_for_text(dir, "game.out", "savestate_saved slot=2", 10s)) << dir.read("game.err");
    x.type(XK_F3, true);
    ASSERT_TRUE(wait_for_text(dir, "game.err", "savestate save (slot 3) failed", 10s))
        << dir.read("game.err");

    x.type(XK_Escape);
    const halvex::test::ChildExit e = game.wait_for(20s);
    EXPECT_TRUE(e.exited && e.code == 0) << dir.read("game.err");

    const std::string saved = halvex::test::file_sha1(dir.file("title/testcart.state1"));
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(halvex::test::file_sha1(dir.file("title/testcart.state2")), saved)
        << "the state saved right after the load is the state that was loaded";
    EXPECT_EQ(dir.read("title/testcart.state3"), "the old slot");
    EXPECT_NE(dir.read("game.out").find("final_pc="), std::string::npos);
}

// The launcher's "Sample rate" reaches the sound device of the game it starts.
TEST_F(GameWindow, SampleRateOptionOpensTheSoundDeviceAtThatRate) {
    halvex::test::ChildProcess game(
        {program, "--rom", title.rom, "--bios", title.bios, "--window", "--frames", "30", "--sample-rate",
         "44100", "--save", dir.file("rate.sav")},
        window_env(), dir.file("rate.out"), dir.file("rate.err"));
    const halvex::test::ChildExit e = game.wait_for(60s);
    ASSERT_TRUE(e.exited && e.code == 0) << dir.read("rate.err");
    EXPECT_NE(dir.read("rate.err").find("host_window: audio output 44100 Hz (44100 Hz asked)"),
              std::string::npos)
        << dir.read("rate.err");
}

// Without a sound device the game plays silent and says so in one line of its
// own; the sound library's own error lines stay off the terminal. ALSA with
// an empty configuration (no device at all, not even "default", which it
// reports in lines of its own) stands in for a machine without a sound card.
TEST_F(GameWindow, WithoutASoundDeviceOneLineSaysItRunsSilent) {
    const std::string no_devices = dir.write("alsa.conf", std::string());
    halvex::test::Env env = window_env({{"ALSA_CONFIG_PATH", no_devices.c_str()}});
    for (auto& [name, value] : env)
        if (name == "SDL_AUDIODRIVER") value = "alsa";
    halvex::test::ChildProcess game({program, "--rom", title.rom, "--bios", title.bios, "--window",
                                     "--frames", "30", "--save", dir.file("silent.sav")},
                                    env, dir.file("silent.out"), dir.file("silent.err"));
    const halvex::test::ChildExit e = game.wait_for(60s);
    const std::string err = dir.read("silent.err");
    ASSERT_TRUE(e.exited && e.code == 0) << err;
    EXPECT_NE(dir.read("silent.out").find("frames_presented=30"), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t at = err.find("no sound device"); at != std::string::npos;
         at = err.find("no sound device", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << err;
    EXPECT_NE(err.find("host_window: no sound device: running silent"), std::string::npos) << err;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
}

TEST_F(GameWindow, RecordedSessionReplaysHeadlessWithTheSameMemoryEachFrame) {
    const std::string keys = dir.file("keys.txt");
    const std::string window_trace = dir.file("window.jsonl");
    halvex::test::ChildProcess game({program, "--rom", title.rom, "--bios", title.bios, "--window",
                                     "--frames", "400", "--save", dir.file("rec.sav")},
                                    window_env({{"HALVEX_DEBUG_DUMPS", "1"},
                                                {"HALVEX_INPUT_RECORD", keys.c_str()},
                                                {"HALVEX_WRAM_TRACE", window_trace.c_str()},
                                                {"HALVEX_FRAME_PHASE", dir.file("phase.csv").c_str()}}),
                                    dir.file("rec.out"), dir.file("rec.err"));
    // 400 frames (almost seven seconds) leave the keys below time to arrive
    // while the session runs, also when a loaded machine maps the window late.
    ASSERT_NE(x.wait_for_window("halvex", 20s), 0u) << dir.read("rec.err");
    std::this_thread::sleep_for(400ms);
    x.type(XK_Right, false, 500ms);
    x.type(XK_Down, false, 300ms);
    x.type(XK_x, false, 200ms);  // A
    const halvex::test::ChildExit e = game.wait_for(60s);
    ASSERT_TRUE(e.exited && e.code == 0) << dir.read("rec.err");
    EXPECT_NE(dir.read("rec.out").find("frames_presented=400"), std::string::npos) << dir.read("rec.out");
    EXPECT_NE(dir.read("rec.err").find("[frame-phase] dumped 400 frames"), std::string::npos)
        << dir.read("rec.err");
    const std::string record = dir.read("keys.txt");
    ASSERT_NE(record.find("0x03EF"), std::string::npos) << "Right was recorded:\n" << record;

    const std::string replay_trace = dir.file("replay.jsonl");
    const halvex::test::GameRun replay =
        halvex::test::run_program(dir, "replay",
                                  {program, "--rom", title.rom, "--bios", title.bios, "--no-window",
                                   "--frames", "400", "--save", dir.file("rep.sav")},
                                  {{"HALVEX_ENABLE_TEST_INPUT", "1"},
                                   {"HALVEX_INPUT_REPLAY", keys.c_str()},
                                   {"HALVEX_WRAM_TRACE", replay_trace.c_str()}});
    ASSERT_TRUE(replay.exited_with(0)) << replay.describe();
    const std::string a = dir.read("window.jsonl");
    const std::string b = dir.read("replay.jsonl");
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "the replay's memory differs from the recorded session's (" << a.size() << " and "
                        << b.size() << " bytes of trace)";
}

}  // namespace

#endif
