// The game executable under hostile use, as a player or an attacker meets
// it: the debug-mode session writes its save while it runs and when a
// signal ends it; a start without a display ends at once with a word
// instead of running an invisible window; the debug server's file commands
// never touch the session's own files; output into a closed pipe and a
// file-size limit end nothing and lose nothing; a second session on a save
// that a running one holds is refused; a replaced save keeps its mode.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "debug/support/debug_client.h"
#include "debug/support/json_check.h"
#include "support/debug_game.h"
#include "support/game_run.h"
#include "support/scratch_folder.h"

#if HALVEX_TESTCART_AVAILABLE

namespace {

using halvex::debug::testing::LineClient;
using halvex::test::DebugGame;
using halvex::test::GameRun;
using halvex::test::ScratchDir;
using halvex::test::TitleCopy;
namespace fs = std::filesystem;

constexpr std::chrono::seconds kPrompt{60};
// Select held (active-low key bits): the test cartridge then rewrites its
// whole SRAM every frame, from about frame 10 on.
constexpr char kSelectHeld[] = "1019";
constexpr std::uintmax_t kSramBytes = 32768;

std::string error_of(const std::string& reply) {
    halvex::json::Value v;
    std::string error;
    return halvex::json::parse(reply, v, error) ? v.str("error", "<ok>") : "<not json: " + reply + ">";
}

// The environment of a start with no display at all.
const halvex::test::Env kNoDisplay{
    {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};

class HostileUse : public ::testing::Test {
protected:
    ScratchDir dir;
    TitleCopy title{dir};
    const std::string program = halvex::test::program_link(dir, HALVEX_GAME);

    GameRun game(const std::string& tag, std::vector<std::string> args, halvex::test::Env env = {}) {
        std::vector<std::string> argv{program, "--rom", title.rom, "--bios", title.bios};
        argv.insert(argv.end(), args.begin(), args.end());
        env.insert(env.end(), kNoDisplay.begin(), kNoDisplay.end());
        return halvex::test::run_program(dir, tag, argv, env, kPrompt);
    }
    // Holds Select through a key replay, for the headless runs.
    halvex::test::Env select_held() {
        keys_ = dir.write("select.txt", "0,0x3FB\n");
        return {{"HALVEX_ENABLE_TEST_INPUT", "1"}, {"HALVEX_INPUT_REPLAY", keys_.c_str()}};
    }
    std::string run_frames(LineClient& c, int n) {
        return c.request("{\"cmd\":\"run_frames\",\"n\":" + std::to_string(n) +
                         ",\"keyinput\":" + kSelectHeld + "}");
    }

private:
    std::string keys_;
};

// The rule of the window and headless loops: the save is written once the
// game has written it and 60 frames have passed since the last attempt. The
// debug session runs frames without pacing, so that is a fraction of a second.
TEST_F(HostileUse, TheDebugSessionWritesTheSaveWhileItRuns) {
    const std::string save = dir.file("flush.sav");
    DebugGame g(dir, "flush");
    ASSERT_TRUE(g.listening()) << g.out() << g.err();
    LineClient c(g.port());
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(halvex::debug::testing::reply_number(run_frames(c, 50), "frames"), 50u);
    EXPECT_FALSE(fs::exists(save)) << "written, but not yet 60 frames";
    EXPECT_EQ(halvex::debug::testing::reply_number(run_frames(c, 20), "frames"), 20u);
    ASSERT_TRUE(fs::exists(save)) << "flushed at frame 60, while the session goes on\n" << g.err();
    EXPECT_EQ(fs::file_size(save), kSramBytes);
    EXPECT_FALSE(fs::exists(save + ".tmp"));

    // Running freely: the file follows within about a second.
    fs::remove(save);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.request("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
    while (!fs::exists(save) && std::chrono::steady_clock::now() - start < kPrompt)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(fs::exists(save));
    std::printf("[debug-flush] a free-running debug session wrote its save %lld ms after it was let run\n",
                static_cast<long long>(took.count()));
    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const halvex::test::ChildExit exit = g.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << g.out() << g.err();
}

// SIGTERM, SIGINT and SIGHUP end a debug session as "quit" does, wherever its
// server waits (for a request of a connected client, with the guest running
// freely, for a client to connect): the final flush writes the save, the
// status is 0.
TEST_F(HostileUse, ATerminationSignalEndsTheDebugSessionWithTheFinalSave) {
    struct Case {
        int signal_number;
        bool running;    // the guest runs freely when the signal comes
        bool connected;  // a client stays connected
    };
    for (const Case& k : {Case{SIGTERM, false, true}, Case{SIGINT, true, true}, Case{SIGHUP, false, false}}) {
        SCOPED_TRACE(k.signal_number);
        const std::string tag = "signal" + std::to_string(k.signal_number);
        const std::string save = dir.file(tag + ".sav");
        DebugGame g(dir, tag);
        ASSERT_TRUE(g.listening()) << g.out() << g.err();
        {
            LineClient c(g.port());
            ASSERT_TRUE(c.connected());
            EXPECT_EQ(halvex::debug::testing::reply_number(run_frames(c, 30), "frames"), 30u);
            ASSERT_FALSE(fs::exists(save)) << "only the final flush can have written it";
            if (k.running) {
                EXPECT_EQ(c.request("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
            }
            if (k.connected) {
                g.send(k.signal_number);
                const halvex::test::ChildExit exit = g.wait(kPrompt);
                ASSERT_TRUE(exit.exited && exit.code == 0) << "signal " << exit.signal << "\n" << g.err();
            }
        }
        if (!k.connected) {
            g.send(k.signal_number);
            const halvex::test::ChildExit exit = g.wait(kPrompt);
            ASSERT_TRUE(exit.exited && exit.code == 0) << "signal " << exit.signal << "\n" << g.err();
        }
        EXPECT_NE(g.err().find("[halvex:runtime] signal " + std::to_string(k.signal_number) + " ("),
                  std::string::npos)
            << g.err();
        ASSERT_TRUE(fs::exists(save)) << g.err();
        EXPECT_EQ(fs::file_size(save), kSramBytes);
        EXPECT_FALSE(fs::exists(save + ".tmp"));
        EXPECT_FALSE(fs::exists(save + ".lock")) << "the lock goes with the session";
    }
}

// Without a display (DISPLAY and WAYLAND_DISPLAY unset, no video driver
// named) a window session ends at once with one line, where SDL would open
// its window on a driver nobody sees; a start with no run option runs its
// one headless frame and ends, saying why.
TEST_F(HostileUse, AStartWithoutADisplayEndsPromptlyWithAWord) {
    dir.write("program/rom.cfg", title.rom + "\n");
    dir.write("program/bios.cfg", title.bios + "\n");
    const auto start = std::chrono::steady_clock::now();
    const GameRun bare = halvex::test::run_program(dir, "bare", {program}, kNoDisplay, kPrompt);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(bare.exited_with(1)) << bare.describe();
    EXPECT_LT(took, std::chrono::seconds(30)) << "ended at once, not by the test's limit";
    EXPECT_EQ(bare.err,
              "[halvex:runtime] no display for the game's window (DISPLAY and WAYLAND_DISPLAY are unset): "
              "start the game on a desktop, or headless with --no-window\n")
        << bare.describe();

    const GameRun stray = halvex::test::run_program(dir, "stray", {program, "stray"}, kNoDisplay, kPrompt);
    ASSERT_TRUE(stray.exited_with(0)) << stray.describe();
    EXPECT_NE(stray.err.find("[halvex:runtime] no display (DISPLAY and WAYLAND_DISPLAY are unset): one frame "
                             "headless instead of the window"),
              std::string::npos)
        << stray.describe();
    EXPECT_NE(stray.out.find("ppu_frames=1 frames_presented=0"), std::string::npos) << stray.describe();

    // A video driver named on purpose (a test's offscreen window) is a display.
    // Its OpenGL driver is unloaded before the leak check, so the few blocks
    // it keeps belong to no module a suppression can name; the game's own
    // leaks are checked by the session tests without a window.
    const GameRun offscreen =
        halvex::test::run_program(dir, "offscreen",
                                  {program, "--rom", title.rom, "--bios", title.bios, "--window", "--frames",
                                   "3", "--save", dir.file("o.sav")},
                                  {{"DISPLAY", nullptr},
                                   {"WAYLAND_DISPLAY", nullptr},
                                   {"SDL_VIDEODRIVER", "offscreen"},
                                   {"SDL_AUDIODRIVER", "dummy"},
                                   {"ASAN_OPTIONS", "detect_leaks=0"}},
                                  kPrompt);
    EXPECT_TRUE(offscreen.exited_with(0)) << offscreen.describe();
    EXPECT_NE(offscreen.out.find("frames_presented=3"), std::string::npos) << offscreen.describe();
}

// Output into a pipe whose reader has gone (`| head -1`) ends nothing: the
// session runs to its end and writes its save.
TEST_F(HostileUse, AClosedOutputPipeEndsNothing) {
    const std::string pipe = dir.file("out.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string save = dir.file("pipe.sav");
    std::vector<std::string> argv{program,       "--rom",    title.rom, "--bios", title.bios,
                                  "--no-window", "--frames", "200",     "--save", save};
    halvex::test::Env env = select_held();
    env.insert(env.end(), kNoDisplay.begin(), kNoDisplay.end());
    halvex::test::ChildProcess child(argv, env, pipe, dir.file("pipe.err"));
    // The reader takes the first line and goes, as head does.
    const int reader = ::open(pipe.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    std::string first;
    char c = 0;
    while (::read(reader, &c, 1) == 1 && c != '\n') first += c;
    ::close(reader);
    EXPECT_EQ(first.rfind("bios_loaded sha1=", 0), 0u) << first;
    const halvex::test::ChildExit exit = child.wait_for(kPrompt);
    EXPECT_TRUE(exit.exited && exit.code == 0) << "signal " << exit.signal << "\n" << dir.read("pipe.err");
    ASSERT_TRUE(fs::exists(save)) << dir.read("pipe.err");
    EXPECT_EQ(fs::file_size(save), kSramBytes);
    EXPECT_FALSE(fs::exists(save + ".tmp"));
}

// A write past the file-size limit (`ulimit -f`) takes the path of a full
// disk: the old save is kept whole, the partial temporary removed, and a line
// says why; the session runs to its end (its status says the save failed).
TEST_F(HostileUse, AFileSizeLimitKeepsTheOldSave) {
    const std::string old_save(8192, '\x5A');
    const std::string save = dir.write("limited.sav", old_save);
    std::vector<std::string> argv{program,       "--rom",    title.rom, "--bios", title.bios,
                                  "--no-window", "--frames", "100",     "--save", save};
    halvex::test::Env env = select_held();
    env.insert(env.end(), kNoDisplay.begin(), kNoDisplay.end());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The limit is the child's alone: set for the fork, taken back at once.
    const rlimit limit{16384, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    halvex::test::ChildProcess child(argv, env, dir.file("limited.out"), dir.file("limited.err"));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    const halvex::test::ChildExit exit = child.wait_for(kPrompt);
    const std::string out = dir.read("limited.out"), err = dir.read("limited.err");
    EXPECT_TRUE(exit.exited && exit.code == 1) << "signal " << exit.signal << "\n" << out << err;
    EXPECT_NE(err.find("[halvex:runtime] could not write save file " + save + ".tmp: File too large"),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("final_pc="), std::string::npos) << "the session ran to its end\n" << out;
    EXPECT_EQ(dir.read("limited.sav"), old_save);
    EXPECT_FALSE(fs::exists(save + ".tmp"));
}

// A running session holds its save: a second one on the same file (by its
// name or through a link), in any mode, is refused before it reads it; once
// the first has ended the save is free again.
TEST_F(HostileUse, ASecondSessionOnAHeldSaveIsRefused) {
    const std::string save = dir.file("shared.sav");
    DebugGame holder(dir, "holder", {"--save", save});
    ASSERT_TRUE(holder.listening()) << holder.out() << holder.err();
    LineClient c(holder.port());
    ASSERT_TRUE(c.connected());
    run_frames(c, 70);  // the holder writes the save
    ASSERT_TRUE(fs::exists(save));
    const std::string written = dir.read("shared.sav");
    fs::create_symlink(save, dir.file("alias.sav"));

    const std::string refusal = "[halvex:runtime] save file ";
    const std::string held_by = " is in use by another running session of the game (process ";
    const std::string port = std::to_string(halvex::test::free_port());
    struct Attempt {
        const char* tag;
        std::vector<std::string> args;
        std::string named;
    };
    const Attempt attempts[] = {
        {"headless", {"--no-window", "--frames", "5", "--save", save}, save},
        {"window", {"--window", "--save", save}, save},
        {"debug", {"--tcp", port, "--save", save}, save},
        {"link", {"--no-window", "--frames", "5", "--save", dir.file("alias.sav")}, dir.file("alias.sav")},
    };
    for (const Attempt& a : attempts) {
        const GameRun r = game(a.tag, a.args);
        EXPECT_TRUE(r.exited_with(1)) << a.tag << "\n" << r.describe();
        EXPECT_NE(r.err.find(refusal + a.named + held_by), std::string::npos) << a.tag << "\n"
                                                                              << r.describe();
        EXPECT_EQ(r.lines("final_pc=").size(), 0u) << a.tag;
    }
    EXPECT_EQ(dir.read("shared.sav"), written) << "the holder's save is untouched";

    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const halvex::test::ChildExit exit = holder.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << holder.err();
    EXPECT_FALSE(fs::exists(save + ".lock"));
    const GameRun after = game("after", {"--no-window", "--frames", "5", "--save", save});
    EXPECT_TRUE(after.exited_with(0)) << after.describe();
}

// A save only its owner may read stays so after a flush (the temporary is
// made with the old file's mode, not the default); a new save gets the
// default, 0666 less the umask.
TEST_F(HostileUse, AReplacedSaveKeepsItsMode) {
    const std::string save = dir.write("private.sav", std::string(kSramBytes, '\x11'));
    ASSERT_EQ(::chmod(save.c_str(), 0600), 0);
    const GameRun r = game("private", {"--no-window", "--frames", "100", "--save", save}, select_held());
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    ASSERT_GE(r.lines("save_flushed path=").size(), 2u) << r.out;
    EXPECT_NE(dir.read("private.sav"), std::string(kSramBytes, '\x11')) << "replaced";
    struct stat st {};
    ASSERT_EQ(::stat(save.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const mode_t mask = ::umask(0);
    ::umask(mask);
    const std::string fresh = dir.file("fresh.sav");
    const GameRun n = game("fresh", {"--no-window", "--frames", "30", "--save", fresh}, select_held());
    ASSERT_TRUE(n.exited_with(0)) << n.describe();
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// The debug server's file commands refuse the session's own files, whatever
// name reaches them: the save (before it exists too), its lock, the ROM and
// BIOS (also as a link and as a hard link), the sidecars. The state folder
// (the ROM's, here also the executable's, where the sidecars live) is left as
// it was, and the next start runs. Lines that are JSON but no object, and a
// "cmd" named twice, are malformed requests.
TEST_F(HostileUse, TheFileCommandsRefuseTheSessionsOwnFiles) {
    const std::string rom = dir.file("program/testcart.gba"), bios = dir.file("program/testbios.bin");
    fs::copy_file(title.rom, rom);
    fs::copy_file(title.bios, bios);
    fs::create_symlink("testcart.gba", dir.file("program/alias.gba"));
    fs::create_hard_link(bios, dir.file("program/copy.bin"));
    DebugGame g(dir, "own", DebugGame::Arguments{{program, "--rom", rom, "--bios", bios}});
    ASSERT_TRUE(g.listening()) << g.out() << g.err();
    ASSERT_TRUE(fs::exists(dir.file("program/rom.cfg")));
    ASSERT_TRUE(fs::exists(dir.file("program/testcart.sav.lock")));
    const auto listing = [&] {
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(dir.path() / "program")) {
            std::string entry = e.path().filename().string();
            if (fs::is_symlink(e.symlink_status()))
                entry += " -> " + fs::read_symlink(e.path()).string();
            else if (fs::is_regular_file(e.status()))
                entry += " " + halvex::test::file_sha1(e.path().string());
            entries.push_back(entry);
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> before = listing();

    LineClient c(g.port());
    ASSERT_TRUE(c.connected());
    struct Own {
        const char* name;
        const char* what;
    };
    const Own owned[] = {
        {"testcart.sav", "save file"},
        {"testcart.sav.lock", "save file's lock"},
        {"testcart.gba", "ROM"},
        {"alias.gba", "ROM"},
        {"testbios.bin", "BIOS"},
        {"copy.bin", "BIOS"},
        {"rom.cfg", "ROM sidecar (rom.cfg)"},
        {"bios.cfg", "BIOS sidecar (bios.cfg)"},
        {"config.ini", "settings file (config.ini)"},
    };
    for (const char* cmd : {"savestate_save", "savestate_load", "fp_save"}) {
        for (const Own& o : owned) {
            const std::string reply =
                c.request(std::string("{\"cmd\":\"") + cmd + "\",\"path\":\"" + o.name + "\"}");
            EXPECT_EQ(error_of(reply), std::string("path refused: ") + o.name + " is the session's " + o.what)
                << cmd << " " << reply;
        }
    }
    EXPECT_EQ(listing(), before);

    for (const char* line : {"[]", "\"x\"", "1", "{\"cmd\":\"ping\",\"cmd\":\"quit\"}"}) {
        const std::string reply = c.request(line);
        EXPECT_EQ(error_of(reply).rfind("malformed request: ", 0), 0u) << line << " -> " << reply;
    }
    // The server and the session go on as before.
    EXPECT_EQ(c.request("{\"cmd\":\"savestate_save\",\"path\":\"run1.gbas\"}"),
              "{\"ok\":true,\"saved\":\"run1.gbas\"}");
    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const halvex::test::ChildExit exit = g.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << g.err();

    const GameRun next = halvex::test::run_program(
        dir, "next", {program, "--rom", rom, "--bios", bios, "--no-window", "--frames", "5"}, kNoDisplay,
        kPrompt);
    EXPECT_TRUE(next.exited_with(0)) << next.describe();
}

}  // namespace

#endif  // HALVEX_TESTCART_AVAILABLE
