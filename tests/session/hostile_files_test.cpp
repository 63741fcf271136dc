// The game executable against hostile entries where it reads or replaces a
// file: a named pipe, a folder, /dev/zero, a symbolic-link loop, a link
// planted at "<target>.tmp" and a target that is itself a link. Every run
// ends promptly with a message; nothing outside the target changes, and a
// linked target is updated through its link. Also the end of a headless
// session by a signal: the final save flush still happens.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/scratch_folder.h"

#if HALVEX_TESTCART_AVAILABLE

namespace {

using halvex::test::GameRun;
using halvex::test::ScratchDir;
using halvex::test::TitleCopy;
namespace fs = std::filesystem;

// Long enough for a loaded machine; a run that waits on a pipe never ends
// and is killed here.
constexpr std::chrono::seconds kPrompt{60};

enum class Entry { pipe, folder, dev_zero, link_loop };

const char* name_of(Entry e) {
    switch (e) {
        case Entry::pipe:
            return "named pipe";
        case Entry::folder:
            return "folder";
        case Entry::dev_zero:
            return "/dev/zero";
        case Entry::link_loop:
            return "link loop";
    }
    return "";
}

constexpr Entry kEntries[] = {Entry::pipe, Entry::folder, Entry::dev_zero, Entry::link_loop};

// Puts the hostile entry at `path`.
void plant(Entry e, const std::string& path) {
    switch (e) {
        case Entry::pipe:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Entry::folder:
            fs::create_directories(path + "/inside");
            break;
        case Entry::dev_zero:
            fs::create_symlink("/dev/zero", path);
            break;
        case Entry::link_loop:
            fs::create_symlink(path + ".other", path);
            fs::create_symlink(path, path + ".other");
            break;
    }
}

// The entry is still what was planted.
void expect_intact(Entry e, const std::string& path) {
    const fs::file_status st = fs::symlink_status(path);
    switch (e) {
        case Entry::pipe:
            EXPECT_EQ(st.type(), fs::file_type::fifo) << path;
            break;
        case Entry::folder:
            EXPECT_TRUE(fs::exists(path + "/inside")) << path;
            break;
        case Entry::dev_zero:
            EXPECT_EQ(fs::read_symlink(path), "/dev/zero") << path;
            break;
        case Entry::link_loop:
            EXPECT_EQ(fs::read_symlink(path), path + ".other") << path;
            break;
    }
}

class HostileFiles : public ::testing::Test {
protected:
    ScratchDir dir;
    TitleCopy title{dir};
    const std::string linked_game = halvex::test::program_link(dir, HALVEX_GAME);

    GameRun run(const std::string& tag, std::vector<std::string> argv, const halvex::test::Env& env = {}) {
        return halvex::test::run_program(dir, tag, argv, env, kPrompt);
    }
    GameRun game(const std::string& tag, const std::vector<std::string>& args,
                 const halvex::test::Env& env = {}) {
        std::vector<std::string> argv{linked_game, "--rom", title.rom, "--bios", title.bios, "--no-window"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(tag, argv, env);
    }
    // Holds Select: the test cartridge then rewrites its SRAM every frame.
    halvex::test::Env select_held() {
        keys_ = dir.write("select.txt", "0,0x3FB\n");
        return {{"HALVEX_ENABLE_TEST_INPUT", "1"}, {"HALVEX_INPUT_REPLAY", keys_.c_str()}};
    }

private:
    std::string keys_;
};

// Inputs named on the command line: each hostile entry is refused with a
// message and the session does not start.
TEST_F(HostileFiles, InputsThatAreNotRegularFilesAreRefusedPromptly) {
    const char* options[] = {"--rom", "--bios", "--load-state", "--save", "--config"};
    for (const char* option : options) {
        for (const Entry e : kEntries) {
            SCOPED_TRACE(std::string(option) + " " + name_of(e));
            const std::string tag = std::string(option + 2) + "_" + std::to_string(static_cast<int>(e));
            const std::string path = dir.file(tag + ".in");
            plant(e, path);
            std::vector<std::string> argv{linked_game, "--rom",       title.rom,  "--bios",
                                          title.bios,  "--no-window", "--frames", "2"};
            const std::string opt(option);
            if (opt == "--rom" || opt == "--bios") {
                argv[opt == "--rom" ? 2 : 4] = path;
            } else {
                argv.push_back(opt);
                argv.push_back(path);
            }
            const GameRun r = run(tag, argv);
            EXPECT_TRUE(r.exited_with(1)) << r.describe();
            EXPECT_FALSE(r.err.empty()) << r.describe();
            EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << "no session ran\n" << r.describe();
            EXPECT_EQ(r.err.find("9223372036854775807"), std::string::npos) << r.describe();
            if (opt != "--rom") {
                EXPECT_NE(r.err.find(path), std::string::npos) << r.describe();
            }
            expect_intact(e, path);
        }
    }
}

// The sidecars and config.ini beside the program (a link to the game in the
// scratch folder makes that folder the program's): each hostile entry is
// reported and then treated as no file at all.
TEST_F(HostileFiles, SidecarsAndLauncherSettingsThatAreNotRegularFilesAreSkippedWithAWord) {
    const std::string program = dir.file("halvex");
    fs::create_symlink(HALVEX_GAME, program);
    for (const char* name : {"rom.cfg", "bios.cfg", "config.ini"}) {
        for (const Entry e : kEntries) {
            SCOPED_TRACE(std::string(name) + " " + name_of(e));
            const std::string path = dir.file(name);
            plant(e, path);
            std::vector<std::string> argv{program, "--no-window", "--frames", "2"};
            const std::string n(name);
            if (n != "rom.cfg") argv.insert(argv.end(), {"--rom", title.rom});
            if (n != "bios.cfg") argv.insert(argv.end(), {"--bios", title.bios});
            const GameRun r = run("sidecar", argv);
            EXPECT_TRUE(r.exited_with(n == "config.ini" ? 0 : 1)) << r.describe();
            EXPECT_NE(r.err.find("ignoring " + path + ": "), std::string::npos) << r.describe();
            expect_intact(e, path);
            fs::remove_all(path);
            fs::remove(path + ".other");
        }
    }
}

// Text read from a sidecar reaches the terminal with its control bytes
// escaped: an escape sequence in bios.cfg cannot steer the terminal.
TEST_F(HostileFiles, TextFromASidecarIsEchoedEscaped) {
    const std::string program = dir.file("halvex");
    fs::create_symlink(HALVEX_GAME, program);
    dir.write("bios.cfg", "\x1b]0;owned\x07/nowhere\x1b[2J\n");
    const GameRun r = run("garbage", {program, "--no-window", "--frames", "2", "--rom", title.rom});
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.describe();
    EXPECT_NE(r.err.find("\\x1B]0;owned\\x07/nowhere\\x1B[2J"), std::string::npos) << r.describe();
}

// The files the session replaces: the save file, a state dump and the final
// picture. A link planted at "<target>.tmp" is never followed; a target that
// is a link is updated through it; a loop, a folder or a pipe that no one
// reads is refused with a message.
TEST_F(HostileFiles, ReplacedFilesNeverFollowAPlantedTemporaryAndWriteThroughALinkedTarget) {
    struct Output {
        const char* name;
        std::vector<std::string> args;  // with {} where the path goes
        const char* env;                // the variable that names the path, or null
    };
    const Output outputs[] = {
        {"save", {"--frames", "70", "--save", "{}"}, nullptr},
        {"state", {"--frames", "5"}, "HALVEX_DUMP_STATE"},
        {"picture", {"--frames", "5", "--dump-png", "{}"}, nullptr},
    };
    const std::string victim = dir.write("victim.txt", "the player's file");
    int n = 0;
    for (const Output& o : outputs) {
        for (const char* setup : {"planted tmp", "linked target", "link loop", "folder", "pipe"}) {
            SCOPED_TRACE(std::string(o.name) + ": " + setup);
            const std::string tag = std::string(o.name) + std::to_string(n++);
            const std::string path = dir.file(tag + ".target");
            const std::string real = dir.file(tag + ".real");
            const std::string s(setup);
            if (s == "planted tmp") {
                fs::create_symlink(victim, path + ".tmp");
            } else if (s == "linked target") {
                dir.write(tag + ".real", "old");
                fs::create_symlink(real, path);
            } else {
                plant(s == "link loop" ? Entry::link_loop
                      : s == "folder"  ? Entry::folder
                                       : Entry::pipe,
                      path);
            }
            std::vector<std::string> args;
            for (const std::string& a : o.args) args.push_back(a == "{}" ? path : a);
            halvex::test::Env env = select_held();
            if (o.env != nullptr) {
                env.push_back({o.env, path.c_str()});
                env.push_back({"HALVEX_DEBUG_DUMPS", "1"});
            }
            const GameRun r = game(tag, args, env);

            EXPECT_EQ(dir.read("victim.txt"), "the player's file");
            if (s == "planted tmp") {
                EXPECT_TRUE(r.exited_with(0)) << r.describe();
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << r.describe();
                EXPECT_GT(fs::file_size(path), 0u);
                EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp"))) << "the planted link is gone";
            } else if (s == "linked target") {
                EXPECT_TRUE(r.exited_with(0)) << r.describe();
                EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
                EXPECT_NE(dir.read(tag + ".real"), "old") << "the file it names is replaced";
                EXPECT_GT(fs::file_size(real), 3u);
            } else {
                EXPECT_TRUE(r.exited_with(1)) << r.describe();
                EXPECT_NE(r.err.find(path), std::string::npos) << r.describe();
                expect_intact(s == "link loop" ? Entry::link_loop
                              : s == "folder"  ? Entry::folder
                                               : Entry::pipe,
                              path);
            }
        }
    }
}

// SIGINT, SIGTERM and SIGHUP end a headless session the normal way: the
// final flush writes the last save, the summary is printed, the status is 0.
TEST_F(HostileFiles, ATerminationSignalEndsTheSessionWithTheFinalSave) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const std::string tag = "signal" + std::to_string(signal_number);
        const std::string save = dir.file(tag + ".sav");
        halvex::test::ChildProcess child({linked_game, "--rom", title.rom, "--bios", title.bios,
                                          "--no-window", "--frames", "1000000", "--save", save},
                                         select_held(), dir.file(tag + ".out"), dir.file(tag + ".err"));
        // Once the first periodic flush has landed the session is in its loop.
        const auto deadline = std::chrono::steady_clock::now() + kPrompt;
        while (dir.read(tag + ".out").find("save_flushed") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child.send(signal_number);
        const halvex::test::ChildExit exit = child.wait_for(kPrompt);
        const std::string out = dir.read(tag + ".out"), err = dir.read(tag + ".err");
        ASSERT_TRUE(exit.exited && exit.code == 0) << "signal " << exit.signal << "\n" << out << err;
        EXPECT_NE(err.find("[halvex:runtime] signal " + std::to_string(signal_number)), std::string::npos)
            << err;
        // The last flush comes after the signal: the final one, then the summary.
        const std::size_t last_flush = out.rfind("save_flushed path=");
        ASSERT_NE(last_flush, std::string::npos) << out;
        EXPECT_LT(last_flush, out.find("final_pc=")) << out;
        EXPECT_LT(out.find("save_flushed path="), last_flush) << "a periodic flush, then the final one\n"
                                                              << out;
        EXPECT_EQ(fs::file_size(save), 32768u);
        EXPECT_FALSE(fs::exists(save + ".tmp"));
    }
}

}  // namespace

#endif  // HALVEX_TESTCART_AVAILABLE
