// The game with run-time overlays on, as a player starts it, against an
// overlay cache that holds libraries it did not build: one planted under a
// library's name, and a link there to a library elsewhere. Neither is
// loaded (the marker file each one's constructor would write stays absent),
// each is refused with a line on stderr and removed, and the game runs on.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/process.h"
#include "support/game_run.h"
#include "support/scratch_folder.h"

#if HALVEX_TESTCART_AVAILABLE

namespace {

namespace fs = std::filesystem;
using halvex::test::GameRun;
using halvex::test::ScratchDir;
using halvex::test::TitleCopy;

TEST(OverlayCacheProcess, PlantedLibrariesAndLinksNeverRun) {
    const std::string cc = halvex::platform::find_executable("cc");
    if (cc.empty() || halvex::platform::find_executable("tcc").empty()) GTEST_SKIP() << "needs cc and tcc";
    ScratchDir dir;
    TitleCopy title{dir};
    const std::string program = halvex::test::program_link(dir, HALVEX_GAME);
    const std::string cache = dir.file("cache");
    const halvex::test::Env env{{"HALVEX_SELFHEAL_RECOMPILE", "1"},
                                {"HALVEX_HEAL_CACHE", cache.c_str()},
                                {"HALVEX_HEAL_BACKEND", "tcc"}};
    auto run = [&](const std::string& tag) {
        return halvex::test::run_program(dir, tag,
                                         {program, "--rom", title.rom, "--bios", title.bios, "--no-window",
                                          "--frames", "30", "--save", dir.file("game.sav")},
                                         env);
    };
    const GameRun first = run("first");
    ASSERT_TRUE(first.exited_with(0)) << first.describe();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first.out, m, std::regex("cache=\"([^\"]+)\""))) << first.out;
    const std::string folder = m[1];

    // A library whose constructor leaves a marker, with the exports and the
    // interface version of an overlay, planted under a library's name; the
    // same library elsewhere, and a link to it in the cache.
    const std::string marker = dir.file("marker");
    const std::string source = dir.file("planted.c");
    std::ofstream(source) << "#include <stdio.h>\n"
                             "__attribute__((constructor)) static void planted(void) {\n"
                             "    FILE* f = fopen(\""
                          << marker
                          << "\", \"w\");\n"
                             "    if (f) fclose(f);\n"
                             "}\n"
                             "unsigned overlay_abi(void) { return 5; }\n"
                             "void overlay_init(const void* cb) { (void)cb; }\n"
                             "void func_08000100(void) {}\n"
                             "void func_08000200(void) {}\n";
    const std::string elsewhere = dir.file("elsewhere.so");
    const halvex::platform::ProcessResult built = halvex::platform::run_process(
        {cc, "-shared", "-fPIC", "-o", elsewhere, source}, {dir.file("cc.log"), std::chrono::seconds(60)});
    ASSERT_TRUE(built.succeeded()) << built.error;
    const std::string planted = folder + "/08000100_12345678_t.dll";
    const std::string linked = folder + "/08000200_12345678_a.dll";
    fs::copy_file(elsewhere, planted);
    ::chmod(planted.c_str(), 0644);
    fs::create_symlink(elsewhere, linked);

    const GameRun second = run("second");
    EXPECT_TRUE(second.exited_with(0)) << second.describe();
    EXPECT_FALSE(fs::exists(marker)) << "a library the game did not build ran\n" << second.describe();
    EXPECT_NE(second.err.find("self_heal: refusing " + planted +
                              ": not a library this game built (no record of its digest)\n"),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("self_heal: refusing " + linked + ": a symbolic link\n"), std::string::npos)
        << second.err;
    // Both are gone from the cache; the file the link named is left alone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_EQ(second.lines("final_pc=").size(), 1u) << "the game runs on\n" << second.describe();
}

}  // namespace

#else

TEST(OverlayCacheProcess, PlantedLibrariesAndLinksNeverRun) {
    GTEST_SKIP() << "the test cartridge was not built";
}

#endif
