// The player's own dumps, walked as the README tells it, from a scratch copy
// of the project (a fresh clone: the sources, no build tree), without a
// display, with scripts/run.sh:
//   1. a ROM that is not the title's, and a BIOS of the wrong size, are
//      refused before anything is translated or the game built, with the
//      reason, and generated/ is untouched; the launcher's verdict on that
//      ROM is not "verified", even with the digest a translation of it would
//      give the title;
//   2. the default build plays the test cartridge and keeps its save;
//   3. --dumps with a stand-in the title's rule accepts (the test cartridge
//      under another title name, header complement fixed: another title, as
//      far as any digest can tell) translates it, rebuilds the game and plays
//      it on a save of its own: it never reads the test cartridge's save;
//   4. the README's undo (git checkout generated, the new files removed),
//      then scripts/run.sh: the test cartridge plays again, on its own save.
// It builds the game in the copy (what playing needs, not the tests), which
// takes minutes: labelled "slow", and skipped in the sanitizer builds, where
// it would only repeat the optimised build's walk (the game it builds is the
// scripts' own, without the sanitizers).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "common/title_check.h"
#include "launcher/entry/run_window.h"
#include "launcher/model/model_api.h"
#include "session/launcher_preboot.h"
#include "session/run_options.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

#if HALVEX_TESTCART_AVAILABLE && !defined(HALVEX_SANITIZED_BUILD)

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sha1_of(const Bytes& bytes) {
    return halvex::common::sha1(bytes.data(), bytes.size()).hex();
}

// A program on the search path, by its absolute path ("" when there is none).
std::string on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t from = 0; from <= dirs.size();) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(from, to - from)) / name;
        std::error_code ec;
        if (to > from && fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        from = to + 1;
    }
    return {};
}

struct ScriptRun {
    halvex::test::ChildExit exit;
    std::string out;
    std::string err;
    bool ok(int code = 0) const { return exit.exited && exit.code == code; }
    std::string describe() const {
        return "exit " + std::to_string(exit.code) + " signal " + std::to_string(exit.signal) +
               "\nstdout:\n" + out.substr(out.size() > 6000 ? out.size() - 6000 : 0) + "\nstderr:\n" +
               err.substr(err.size() > 6000 ? err.size() - 6000 : 0);
    }
};

// The stand-in launcher window: the launcher's own model over the descriptor
// the game's hand-off fills, judging the ROM it is given.
const char* s_judged_rom = nullptr;
int s_verified = -1;
int judge_in_launcher(const char*, LauncherSettings* settings, const LauncherDescriptor* desc, const char*,
                      const char*, char*, std::size_t) {
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), settings, desc, s_judged_rom);
    s_verified = launcher_model_rom_verified(model.get());
    return VANTRY_LAUNCHER_QUIT;
}

class OwnDumpsWalk : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path source = HALVEX_SOURCE_DIR;
        if (fs::exists(source / "generated" / "title_data.c"))
            GTEST_SKIP() << "generated/ of the checkout holds a translated title; the walk starts from the "
                            "default build (git checkout generated)";
        git = on_path("git");
        if (git.empty()) GTEST_SKIP() << "git is not installed (scripts/setup.sh installs it)";
        // The project as a clone has it: the sources, no build tree.
        fs::create_directories(project);
        for (const char* entry : {"CMakeLists.txt", "README.md", ".clang-format", ".gitignore", "cmake",
                                  "src", "generated", "tests", "tools", "bench", "scripts"}) {
            if (!fs::exists(source / entry)) continue;
            fs::copy(source / entry, project / entry, fs::copy_options::recursive);
        }
        // The packages are the build machine's own: the walk installs none
        // (scripts/setup.sh would ask for root to add a missing one).
        std::ofstream(project / "scripts" / "setup.sh", std::ios::trunc) << "#!/bin/sh\nexit 0\n";
        ASSERT_TRUE(git_ok({"init", "-q"}));
        ASSERT_TRUE(git_ok({"add", "-A"}));
        ASSERT_TRUE(
            git_ok({"-c", "user.name=walk", "-c", "user.email=walk@localhost", "commit", "-qm", "clone"}));
        fs::create_directories(dumps);
    }

    ScriptRun run(const std::string& tag, std::vector<std::string> argv, std::chrono::minutes limit = 45min) {
        // Headless, as on a machine without a desktop; nothing of the test's
        // own environment steers the game.
        const std::vector<std::pair<std::string, const char*>> env = {{"DISPLAY", nullptr},
                                                                      {"WAYLAND_DISPLAY", nullptr},
                                                                      {"HALVEX_NO_LAUNCHER", nullptr},
                                                                      {"HALVEX_DEBUG_DUMPS", nullptr},
                                                                      {"HALVEX_ENABLE_TEST_INPUT", nullptr}};
        ScriptRun r;
        {
            halvex::test::ChildProcess child(argv, env, dir.file(tag + ".out"), dir.file(tag + ".err"), false,
                                             project.string());
            r.exit = child.wait_for(limit);
        }
        r.out = dir.read(tag + ".out");
        r.err = dir.read(tag + ".err");
        return r;
    }
    bool git_ok(std::vector<std::string> args) {
        args.insert(args.begin(), git);
        const ScriptRun r = run("git", args, 2min);
        EXPECT_TRUE(r.ok()) << r.describe();
        return r.ok();
    }
    std::string git_status_generated() {
        const ScriptRun r =
            run("git", {git, "status", "--porcelain", "--untracked-files=all", "--", "generated"}, 2min);
        return r.out;
    }
    ScriptRun run_sh(const std::string& tag, std::vector<std::string> args) {
        args.insert(args.begin(), (project / "scripts" / "run.sh").string());
        return run(tag, args);
    }

    halvex::test::ScratchDir dir;
    std::string git;
    const fs::path project = dir.path() / "tidewake";
    const fs::path dumps = dir.path() / "dumps";
    const fs::path build = project / "build";
};

TEST_F(OwnDumpsWalk, WrongDumpsAreRefusedFirstAndTheUndoPlaysTheTestCartridgeAgain) {
    const Bytes testcart = read_bytes(HALVEX_TESTCART_ROM);
    const Bytes testbios = read_bytes(HALVEX_TESTBIOS_IMAGE);
    ASSERT_EQ(testcart.size(), 16u << 20);
    const std::string bios = dir.write("dumps/gba_bios.bin", testbios);

    // 1. Another game's ROM: the public homebrew cartridge where the shared
    //    test ROMs hold it, else the test cartridge cut to 2 MiB with that
    //    game's code.
    const fs::path hat =
        fs::path(HALVEX_TESTROMS_DIR) / "homebrew/the-hat-chooses-the-wizard/the-hat-chooses-the-wizard.gba";
    Bytes wrong = fs::exists(hat) ? read_bytes(hat) : Bytes(testcart.begin(), testcart.begin() + (2u << 20));
    std::memcpy(wrong.data() + 0xAC, "HATW", 4);
    const std::string wrong_rom = dir.write("dumps/hat.gba", wrong);
    const std::string generated_before = git_status_generated();
    {
        SCOPED_TRACE("a ROM that is not the title's");
        const ScriptRun r = run_sh("wrong_rom", {"--dumps", wrong_rom, bios});
        EXPECT_TRUE(r.ok(1)) << r.describe();
        EXPECT_NE(r.err.find("[tdw] Expected the 16 MiB USA/Europe BKZP ROM (found header code HATW, 2 MiB); "
                             "select it in the launcher or pass --rom."),
                  std::string::npos)
            << r.describe();
        EXPECT_NE(r.err.find("run: nothing was translated or rebuilt"), std::string::npos) << r.describe();
    }
    {
        SCOPED_TRACE("a BIOS of the wrong size");
        const std::string short_bios =
            dir.write("dumps/short.bin", Bytes(testbios.begin(), testbios.begin() + 1000));
        const ScriptRun r = run_sh("wrong_bios", {"--dumps", HALVEX_TESTCART_ROM, short_bios});
        EXPECT_TRUE(r.ok(1)) << r.describe();
        EXPECT_NE(
            r.err.find("[tdw] BIOS identity rejected: BIOS size mismatch: expected 16384 bytes, got 1000"),
            std::string::npos)
            << r.describe();
    }
    EXPECT_EQ(git_status_generated(), generated_before) << "generated/ untouched";
    EXPECT_EQ(generated_before, "");
    EXPECT_FALSE(fs::exists(build / "tools" / "halvex-translate"))
        << "nothing translated: no translator built";
    EXPECT_FALSE(fs::exists(build / "halvex")) << "the game was not built";
    {
        SCOPED_TRACE("the launcher's verdict, with the digest a translation of that ROM gives the title");
        halvex::TitleIdentity identity;
        const std::string digest = sha1_of(wrong);
        identity.expected_rom_sha1 = digest.c_str();
        halvex::RunOptions options = halvex::make_run_options(identity);
        std::vector<std::string> args{(build / "halvex").string()};
        s_judged_rom = wrong_rom.c_str();
        halvex::set_launcher_window(judge_in_launcher);
        EXPECT_EQ(halvex_launcher_preboot(args, options, dir.path().string()), 1);
        halvex::set_launcher_window(nullptr);
        EXPECT_EQ(s_verified, 0) << "the launcher calls the ROM verified";
        for (const char* written : {"config.ini", "rom.cfg", "bios.cfg"})
            EXPECT_FALSE(fs::exists(dir.path() / written)) << written;
    }

    // 2. The default build: the test cartridge, on its own save.
    const fs::path testcart_save = build / "saves" / "testcart.sav";
    const fs::path title_save = build / "saves" / "tdw.sav";
    {
        SCOPED_TRACE("scripts/run.sh: the default build");
        const ScriptRun r = run_sh("default", {"--", "--frames", "60"});
        ASSERT_TRUE(r.ok()) << r.describe();
        EXPECT_NE(r.out.find("rom_loaded sha1=" + sha1_of(testcart)), std::string::npos) << r.describe();
        EXPECT_NE(r.out.find("save_flushed path=\"" + testcart_save.string() + "\""), std::string::npos)
            << r.describe();
        EXPECT_FALSE(fs::exists(title_save));
    }
    const std::string testcart_save_bytes = dir.read("tidewake/build/saves/testcart.sav");
    ASSERT_FALSE(testcart_save_bytes.empty());

    // 3. A stand-in for the player's dumps: the title's rule accepts it.
    Bytes standin = testcart;
    std::memcpy(standin.data() + 0xA0, "STANDIN", 7);
    standin[halvex::common::kHeaderComplementOffset] = halvex::common::cart_header_complement(standin.data());
    const std::string standin_rom = dir.write("dumps/tidewake.gba", standin);
    {
        SCOPED_TRACE("scripts/run.sh --dumps with a stand-in");
        const ScriptRun r = run_sh("dumps", {"--dumps", standin_rom, bios, "--", "--frames", "60"});
        ASSERT_TRUE(r.ok()) << r.describe();
        EXPECT_NE(r.out.find("the Tidewake ROM (header code BKZP, 16 MiB)"), std::string::npos)
            << r.describe();
        EXPECT_NE(r.out.find("rom_loaded sha1=" + sha1_of(standin)), std::string::npos) << r.describe();
        // Its own save, new: the test cartridge's is never read.
        EXPECT_EQ(r.out.find("save_loaded"), std::string::npos) << r.describe();
        EXPECT_NE(r.out.find("save_flushed path=\"" + title_save.string() + "\""), std::string::npos)
            << r.describe();
        EXPECT_EQ(dir.read("tidewake/build/saves/testcart.sav"), testcart_save_bytes);
        EXPECT_TRUE(fs::exists(project / "generated" / "title_data.c"));
        EXPECT_EQ(dir.read("tidewake/build/rom.cfg"), standin_rom + "\n");
    }

    // 4. The README's undo, then scripts/run.sh.
    ASSERT_TRUE(git_ok({"checkout", "-q", "--", "generated"}));
    ASSERT_TRUE(git_ok({"clean", "-fdq", "--", "generated"}));
    {
        SCOPED_TRACE("after the undo: scripts/run.sh");
        const ScriptRun r = run_sh("undone", {"--", "--frames", "60"});
        ASSERT_TRUE(r.ok()) << r.describe();
        EXPECT_NE(r.err.find("run: build/rom.cfg named " + standin_rom), std::string::npos) << r.describe();
        EXPECT_NE(r.out.find("rom_loaded sha1=" + sha1_of(testcart)), std::string::npos) << r.describe();
        EXPECT_NE(r.out.find("save_loaded path=\"" + testcart_save.string() + "\""), std::string::npos)
            << r.describe();
        EXPECT_EQ(dir.read("tidewake/build/rom.cfg"),
                  (build / "tests/fixtures/testcart.gba").string() + "\n");
    }
    EXPECT_EQ(git_status_generated(), "");
}

}  // namespace

#elif !HALVEX_TESTCART_AVAILABLE

TEST(OwnDumpsWalk, Skipped) {
    GTEST_SKIP() << "the test cartridge and test BIOS are not built: " HALVEX_TESTCART_MISSING;
}

#else

TEST(OwnDumpsWalk, Skipped) {
    GTEST_SKIP() << "left to the optimised build: the walk builds the scripts' own game (without the "
                    "sanitizers) in a scratch copy, minutes of compiling that would only repeat that build's "
                    "walk here";
}

#endif
