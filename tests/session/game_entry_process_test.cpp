// The game executable's entry as a process: halvex-entry-probe runs the real
// entry over this build's title data (the test cartridge and test BIOS) and a
// session that prints the arguments it was handed. Each case checks the exit
// status, the standard error text and what reached the session.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using halvex::test::ScratchDir;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

struct ProbeRun {
    halvex::platform::ProcessResult process;
    std::string out;
    std::string err;
    Strings session_args;  // empty when no session ran
    std::string session_line(const std::string& key) const {
        const std::string tag = "[session] " + key + "=";
        const std::size_t at = out.find(tag);
        if (at == std::string::npos) return {};
        const std::size_t end = out.find('\n', at);
        return out.substr(at + tag.size(), end - at - tag.size());
    }
};

// The probe linked into a scratch folder, so that the program's folder (where
// the sidecars, "gba_bios.bin" and the save files are looked for) is the
// test's own.
class EntryProcess : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string program;

    // The launcher's own path has tests of its own: these start without it.
    ScopedEnv no_launcher{"HALVEX_NO_LAUNCHER", "1"};

    void SetUp() override {
        program = dir.file("halvex");
        fs::create_symlink(HALVEX_ENTRY_PROBE, program);
    }

    ProbeRun run(const Strings& args) const {
        Strings argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        ProbeRun r;
        halvex::platform::ProcessOptions options;
        options.log_path = dir.file("stderr.txt");
        options.output = &r.out;
        options.timeout = std::chrono::seconds(60);
        r.process = halvex::platform::run_process(argv, options);
        r.err = dir.read("stderr.txt");
        const std::string tag = "[session] argv=";
        for (std::size_t at = r.out.find(tag); at != std::string::npos; at = r.out.find(tag, at + 1)) {
            const std::size_t end = r.out.find('\n', at);
            r.session_args.push_back(r.out.substr(at + tag.size(), end - at - tag.size()));
        }
        return r;
    }
};

int exit_code(const ProbeRun& r) {
    EXPECT_EQ(r.process.outcome, halvex::platform::ProcessOutcome::Exited) << r.process.error;
    return r.process.exit_code;
}

Strings concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

#if HALVEX_TESTCART_AVAILABLE

class EntryWithTestImages : public EntryProcess {
protected:
    const std::string rom = HALVEX_TESTCART_ROM;
    const std::string bios = HALVEX_TESTBIOS_IMAGE;
    std::vector<std::uint8_t> rom_bytes;
    std::string rom_sha1;

    void SetUp() override {
        EntryProcess::SetUp();
        std::ifstream in(rom, std::ios::binary);
        rom_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_EQ(rom_bytes.size(), 16u << 20) << "the test cartridge is a 16 MiB image";
        rom_sha1 = halvex::common::sha1(rom_bytes.data(), rom_bytes.size()).hex();
    }
    Strings validated() const { return {"--rom", rom, "--bios", bios, "--rom-sha1", rom_sha1, "--bios-hle"}; }
};

TEST_F(EntryWithTestImages, TestCartridgeAndBiosPassAndTheArgumentsAreCompleted) {
    const ProbeRun r = run({"--rom", rom, "--bios", bios});
    ASSERT_EQ(exit_code(r), 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.session_args, concat({program, "--rom", rom, "--bios", bios}, validated()));
    EXPECT_EQ(r.session_line("save_file_path"), dir.file("saves/tdw.sav"));
}

TEST_F(EntryWithTestImages, BareStartFindsTheSidecarsAndPlaysBesideTheExecutable) {
    dir.write("rom.cfg", rom + "\n");
    dir.write("bios.cfg", bios + "\r\n");
    const ProbeRun r = run({});
    ASSERT_EQ(exit_code(r), 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string save = dir.file("saves/tdw.sav");
    EXPECT_EQ(r.session_args, concat(concat({program}, validated()), {"--save", save, "--window"}));
    EXPECT_EQ(r.session_line("cwd"), dir.path().string());
    EXPECT_TRUE(fs::is_directory(dir.file("saves")));
}

TEST_F(EntryWithTestImages, EachWrongDumpPrintsItsOneLineAndEndsWithOne) {
    std::vector<std::uint8_t> bytes = rom_bytes;
    bytes.resize(8u << 20);
    const std::string half = dir.write("dumps/half.gba", bytes);
    bytes = rom_bytes;
    bytes[0xAC] = 'A';
    const std::string other_game = dir.write("dumps/other.gba", bytes);
    bytes = rom_bytes;
    bytes[0xA0] ^= 0x01;  // the title's first letter: the complement no longer fits
    const std::string altered = dir.write("dumps/altered.gba", bytes);
    // The letter grew or shrank by one, so the complement must shrink or grow by one.
    const unsigned fitting = (rom_bytes[0xBD] + ((rom_bytes[0xA0] & 1) == 0 ? 0xFFu : 1u)) & 0xFFu;
    char complement[128];
    std::snprintf(complement, sizeof complement,
                  "[tdw] Header complement mismatch at 0xBD; expected 0x%02X, found 0x%02X (a damaged or "
                  "altered header).\n",
                  fitting, rom_bytes[0xBD]);
    bytes = rom_bytes;
    bytes.back() ^= 0xFF;
    const std::string changed = dir.write("dumps/changed.gba", bytes);
    const std::string changed_sha1 = halvex::common::sha1(bytes.data(), bytes.size()).hex();
    const std::string tiny = dir.write("dumps/tiny.gba", std::string(100, 'x'));
    // Paths that give no bytes, each named with what is wrong with it.
    const std::string folder = dir.file("dumps/folder.gba");
    fs::create_directories(folder);
    const std::string fifo = dir.file("dumps/pipe.gba");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto expected = [](const std::string& found) {
        return "[tdw] Expected the 16 MiB USA/Europe BKZP ROM (" + found +
               "); select it in the launcher or pass --rom.\n";
    };

    struct Case {
        Strings args;
        std::string line;
    };
    std::vector<Case> cases = {
        {{"--rom", half, "--bios", bios}, expected("found header code BKZP, 8 MiB")},
        {{"--rom", tiny, "--bios", bios}, expected("found no cartridge header, 100 bytes")},
        {{"--rom", folder, "--bios", bios}, expected(folder + ": not a regular file (a folder)")},
        {{"--rom", fifo, "--bios", bios}, expected(fifo + ": not a regular file (a named pipe)")},
        {{"--rom", "/dev/null", "--bios", bios}, expected("/dev/null: not a regular file (a device)")},
        {{"--rom", other_game, "--bios", bios},
         "[tdw] Game code mismatch at 0xAC; expected 'BKZP', found 'AKZP'.\n"},
        {{"--rom", altered, "--bios", bios}, complement},
        {{"--rom", rom}, "[tdw] Retail BIOS required: select it in the launcher or pass --bios.\n"},
        {{"--rom", dir.file("dumps/none.gba"), "--bios", bios},
         "[tdw] ROM file not found: " + dir.file("dumps/none.gba") + "\n"},
        {{"--rom", rom, "--bios", dir.file("dumps/none.bin")},
         "[tdw] BIOS file not found: " + dir.file("dumps/none.bin") + "\n"},
        {{"--rom", changed, "--bios", bios},
         "[tdw] ROM SHA-1 mismatch; expected " + rom_sha1 + ", got " + changed_sha1 + ".\n"},
    };
    for (const auto& c : cases) {
        const ProbeRun r = run(c.args);
        EXPECT_EQ(exit_code(r), 1) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_TRUE(r.session_args.empty()) << "no session after a rejected dump: " << r.out;
    }
    EXPECT_FALSE(fs::exists(dir.file("saves"))) << "a start that names the ROM makes no save folder";
}

// A dump the player may not read is named with the system's reason. The
// entry runs as "nobody" when the tests run as root, who reads any file.
TEST_F(EntryWithTestImages, AnUnreadableRomIsNamedWithItsReason) {
    const std::string locked = dir.write("locked.gba", rom_bytes);
    ::chmod(locked.c_str(), 0);
    ::chmod(dir.path().c_str(), 0755);
    const bool as_nobody = ::geteuid() == 0;
    halvex::test::ChildExit e;
    {
        halvex::test::ChildProcess entry({program, "--rom", locked, "--bios", bios}, {},
                                         dir.file("locked.out"), dir.file("locked.err"), as_nobody);
        e = entry.wait_for(std::chrono::seconds(60));
    }
    if (e.exited && e.code == 125) GTEST_SKIP() << "cannot run the entry as an unprivileged user";
    EXPECT_TRUE(e.exited && e.code == 1) << dir.read("locked.err");
    EXPECT_EQ(dir.read("locked.err"), "[tdw] Expected the 16 MiB USA/Europe BKZP ROM (" + locked +
                                          ": Permission denied); select it in the launcher or pass --rom.\n");
}

#else

TEST(EntryWithTestImages, Skipped) {
    GTEST_SKIP() << "the test cartridge and test BIOS are not built: " HALVEX_TESTCART_MISSING;
}

#endif

// What the test's folder holds besides the program and the captured stderr.
Strings written(const ScratchDir& dir) {
    Strings names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name != "halvex" && name != "stderr.txt") names.push_back(name);
    }
    return names;
}

TEST_F(EntryProcess, HelpPrintsTheUsageAndRunsNothing) {
    for (const char* help : {"--help", "-h"}) {
        const ProbeRun r = run({help});  // no dumps anywhere
        ASSERT_EQ(exit_code(r), 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: halvex [options] [config.toml]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("  --rom PATH "), std::string::npos);
        EXPECT_TRUE(r.session_args.empty()) << r.out;
    }
    EXPECT_EQ(written(dir), Strings{});
}

// A mistake on the command line: the session's message and a line that says
// what to give and points to --help, status 2, before the launcher, the dumps or the session, and nothing
// written.
TEST_F(EntryProcess, CommandLineMistakesAreRefusedBeforeStartUp) {
    // The launcher would run for most of these lines, were they accepted.
    ScopedEnv with_launcher{"HALVEX_NO_LAUNCHER", nullptr};
    ScopedEnv no_display{"DISPLAY", nullptr};
    const struct {
        Strings args;
        std::string line;
    } cases[] = {
        {{"--frobnicate"}, "[tdw] unknown argument --frobnicate\n[tdw] see --help for the options\n"},
        {{"--window", "-x"}, "[tdw] unknown argument -x\n[tdw] see --help for the options\n"},
        {{"--frames", "abc"},
         "[tdw] invalid --frames value\n[tdw] --frames takes a whole number of frames; see --help\n"},
        {{"--tcp", "port"},
         "[tdw] invalid --tcp value\n[tdw] --tcp takes the debug server's port, 1 to 65535; see --help\n"},
        {{"--launcher", "--volume", "101"},
         "[tdw] invalid --volume value (expected 0..100)\n[tdw] see --help for the options\n"},
        {{"--rom"}, "[tdw] missing value for --rom\n[tdw] see --help for the options\n"},
    };
    for (const auto& c : cases) {
        const ProbeRun r = run(c.args);
        EXPECT_EQ(exit_code(r), 2) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_TRUE(r.session_args.empty()) << r.out;
    }
    EXPECT_EQ(written(dir), Strings{});
}

}  // namespace
