// The game as a new user meets it, from a fresh copy of the built program
// folder (the game and its launcher's assets) laid out as in the project:
// "build/halvex", the title's images in "build/tests/fixtures". On a private
// X server, in order: "--help"; the README's debug-server line; a start as
// scripts/run.sh makes it without a display; a start without options whose
// launcher plays through PLAY; the launcher skipped by its saved setting and
// the game started from another working folder. The files the game keeps
// beside itself, its one save file and the working folders are checked on
// the way. Skipped without Xvfb.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debug/support/debug_client.h"
#include "platform/tcp_socket.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/scratch_folder.h"
// Last: Xlib's macros.
#include "support/x_server.h"

#if HALVEX_TESTCART_AVAILABLE

namespace {

using halvex::test::ChildExit;
using halvex::test::ChildProcess;
using halvex::test::ScratchDir;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A hard link where the file system allows one, else a copy.
void link_or_copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
}

// The README's line that starts the debug server, cut into its words.
Strings readme_debug_server_line() {
    std::istringstream readme(read_text(fs::path(HALVEX_SOURCE_DIR) / "README.md"));
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("    build/halvex --rom ", 0) != 0 || line.find(" --tcp ") == std::string::npos)
            continue;
        std::istringstream words(line);
        Strings argv;
        for (std::string w; words >> w;) argv.push_back(w);
        return argv;
    }
    return {};
}

// A port nothing listened on a moment ago.
std::uint16_t free_port() {
    halvex::platform::TcpListener probe;
    if (probe.open_loopback(0, 1) != halvex::platform::TcpListener::OpenResult::ok) return 0;
    return probe.local_port();
}

// Every "*.sav" below `root`, relative to it.
std::set<std::string> save_files(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".sav")
            found.insert(fs::relative(e.path(), root).string());
    return found;
}

class UserWalk : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!halvex::test::XServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(x.start(&why)) << why;
        // The program folder as the build leaves it: the game and the
        // launcher's assets, nothing remembered yet.
        const fs::path built = fs::path(HALVEX_GAME).parent_path();
        fs::create_directories(build / "tests" / "fixtures");
        link_or_copy(HALVEX_GAME, build / "halvex");
        fs::copy(built / "assets", build / "assets", fs::copy_options::recursive);
        fs::copy_file(HALVEX_TESTCART_ROM, build / "tests/fixtures/testcart.gba");
        fs::copy_file(HALVEX_TESTBIOS_IMAGE, build / "tests/fixtures/testbios.bin");
        fs::create_directories(elsewhere);
        fs::create_directories(logs);
        lsan_options =
            "suppressions=" + dir.write("logs/lsan.supp", std::string("leak:libdbus-1.so\nleak:libX11.so\n"));
    }

    ChildProcess start(const std::string& tag, const Strings& argv, const fs::path& cwd,
                       const char* script = nullptr) {
        return ChildProcess(argv, halvex::test::launcher_run_env(x.name(), lsan_options, script),
                            log(tag + ".out"), log(tag + ".err"), false, cwd.string());
    }

    // Escape on the game's window until the process ends, once the
    // cartridge's programs (its SRAM test among them) are done: a loaded
    // machine may focus a new window late.
    ChildExit close_game_window(ChildProcess& game) {
        std::this_thread::sleep_for(1500ms);
        ChildExit e;
        for (int tries = 0; tries < 60; ++tries) {
            x.type(XK_Escape);
            if (game.ended_within(1s, &e)) return e;
        }
        return game.wait_for(0s);
    }

    // The game's own save file, marked so that the next start shows whether
    // it played on it: the cartridge rewrites its SRAM in its first frames.
    void mark_save() {
        fs::create_directories(build / "saves");
        std::ofstream(build / "saves/testcart.sav", std::ios::binary) << std::string(32768, '\x77');
    }
    bool save_played_on() const {
        const std::string now = read_text(build / "saves/testcart.sav");
        return now.size() == 32768 && now != std::string(32768, '\x77');
    }

    std::string log(const std::string& name) const { return (logs / name).string(); }
    std::string read_log(const std::string& name) const { return read_text(logs / name); }

    halvex::test::XServer x;
    ScratchDir dir;
    const fs::path build = dir.path() / "build";
    const fs::path elsewhere = dir.path() / "elsewhere";
    const fs::path logs = dir.path() / "logs";
    std::string lsan_options;
};

TEST_F(UserWalk, FromHelpToPlayingWithTheLauncherSkipped) {
    const std::string rom = (build / "tests/fixtures/testcart.gba").string();
    const std::string bios = (build / "tests/fixtures/testbios.bin").string();
    const std::set<fs::path> pristine{build / "halvex", build / "assets", build / "tests"};
    const auto program_folder = [&] {
        std::set<fs::path> entries;
        for (const auto& e : fs::directory_iterator(build)) entries.insert(e.path());
        return entries;
    };

    {
        SCOPED_TRACE("--help: the usage, at once, with no window and nothing written");
        ChildProcess help = start("help", {(build / "halvex").string(), "--help"}, dir.path());
        const ChildExit e = help.wait_for(5s);  // a game would still run, in its window
        EXPECT_TRUE(e.exited && e.code == 0) << read_log("help.err");
        EXPECT_EQ(read_log("help.out").rfind("usage: halvex", 0), 0u) << read_log("help.out");
        EXPECT_EQ(read_log("help.err"), "");
        EXPECT_EQ(program_folder(), pristine);
    }

    {
        SCOPED_TRACE("the README's debug-server line, typed in the project folder");
        Strings argv = readme_debug_server_line();
        ASSERT_GE(argv.size(), 7u) << "the README shows the debug-server line";
        const std::uint16_t port = free_port();
        ASSERT_NE(port, 0);
        argv.back() = std::to_string(port);
        ChildProcess game = start("tcp", argv, dir.path());
        const std::string listening = "listening on 127.0.0.1:" + std::to_string(port);
        const auto until = std::chrono::steady_clock::now() + 120s;
        while (read_log("tcp.out").find(listening) == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(read_log("tcp.out").find(listening), std::string::npos) << read_log("tcp.err");
        halvex::debug::testing::LineClient client(port);
        ASSERT_TRUE(client.connected());
        client.request(R"({"cmd":"quit"})");
        const ChildExit e = game.wait_for(60s);
        EXPECT_TRUE(e.exited && e.code == 0) << read_log("tcp.err");
        // Remembered as absolute paths: they name the same files from any folder.
        EXPECT_EQ(read_text(build / "rom.cfg"), rom + "\n");
        EXPECT_EQ(read_text(build / "bios.cfg"), bios + "\n");
    }

    {
        SCOPED_TRACE("as scripts/run.sh starts it without a display");
        mark_save();
        ChildProcess game =
            start("run", {(build / "halvex").string(), "--no-window", "--frames", "60"}, dir.path());
        const ChildExit e = game.wait_for(120s);
        EXPECT_TRUE(e.exited && e.code == 0) << read_log("run.err");
        EXPECT_NE(
            read_log("run.out").find("save_flushed path=\"" + (build / "saves/testcart.sav").string() + "\""),
            std::string::npos)
            << read_log("run.out");
        EXPECT_TRUE(save_played_on());
    }

    {
        SCOPED_TRACE("a start without options: the launcher, whose PLAY is enabled, then the game");
        mark_save();
        // Backspace moves the focus onto PLAY, Space presses it; a disabled
        // PLAY would leave the launcher to close when the script ends.
        ChildProcess game =
            start("play", {"build/halvex"}, dir.path(), "wait:5;key:Backspace;wait:2;key:Space;wait:600");
        ASSERT_NE(x.wait_for_window("halvex", 60s), 0u) << read_log("play.err");
        const ChildExit e = close_game_window(game);
        const std::string err = read_log("play.err");
        EXPECT_TRUE(e.exited && e.code == 0) << err;
        EXPECT_NE(err.find("snt:run_window:enter"), std::string::npos) << err;
        EXPECT_EQ(err.find("[tdw]"), std::string::npos) << err;
        EXPECT_NE(read_log("play.out").find(" frames_presented="), std::string::npos) << read_log("play.out");
        EXPECT_TRUE(save_played_on());
    }

    {
        SCOPED_TRACE("the launcher skipped on boot, the game started from another folder");
        std::string config = read_text(build / "config.ini");
        const std::size_t at = config.find("skip_launcher = 0\n");
        ASSERT_NE(at, std::string::npos) << "the launch saved its settings:\n" << config;
        config.replace(at, std::string("skip_launcher = 0").size(), "skip_launcher = 1");
        std::ofstream(build / "config.ini", std::ios::binary) << config;
        mark_save();
        ChildProcess game = start("skip", {"../build/halvex"}, elsewhere);
        ASSERT_NE(x.wait_for_window("halvex", 60s), 0u) << read_log("skip.err");
        const ChildExit e = close_game_window(game);
        const std::string err = read_log("skip.err");
        EXPECT_TRUE(e.exited && e.code == 0) << err;
        EXPECT_EQ(err.find("snt:run_window:enter"), std::string::npos) << "no launcher:\n" << err;
        EXPECT_EQ(err.find("[tdw]"), std::string::npos) << err;
        EXPECT_NE(read_log("skip.out").find(" frames_presented="), std::string::npos) << read_log("skip.out");
        EXPECT_TRUE(save_played_on());
    }

    // One save file for the game's own starts; the start that named the ROM
    // (the debug server's) would keep its save beside the ROM.
    std::set<std::string> saves = save_files(dir.path());
    saves.erase("build/tests/fixtures/testcart.sav");
    EXPECT_EQ(saves, std::set<std::string>{"build/saves/testcart.sav"});
    // The working folders got nothing: the game keeps its files beside itself.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path() == build || e.path() == elsewhere || e.path() == logs) << e.path();
}

}  // namespace

#else

TEST(UserWalk, Skipped) {
    GTEST_SKIP() << "the test cartridge and test BIOS are not built: " HALVEX_TESTCART_MISSING;
}

#endif
