// The pickers against a stand-in helper program that LNG_PICKER_PROGRAM
// names: it records its arguments, answers FAKE_PICK and exits with
// FAKE_STATUS, as zenity and kdialog do.

#include "launcher/pickers/file_pickers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using halvex::test::ScratchDir;

namespace {

// Each argument is ended by a zero byte, so blanks and line breaks inside an argument survive. The
// record is replaced on each run. The script needs no program from PATH, as printf and the bracket
// test are built into the usual shells, and that lets it run with the empty PATH of the fixture.
constexpr char kFakeHelper[] =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$@\" > \"$FAKE_ARGS_OUT\"\n"
    "[ -n \"$FAKE_PICK\" ] && printf '%s\\n' \"$FAKE_PICK\"\n"
    "exit ${FAKE_STATUS:-0}\n";

// Gives each test a helper in the zenity style and a record of its arguments. Tests choose the
// answer through FAKE_PICK and FAKE_STATUS, call a picker, and then compare args() with the
// command line they expect.
class Pickers : public ::testing::Test {
protected:
    EnvGuard env{{"PATH", "DISPLAY", "WAYLAND_DISPLAY", "LNG_PICKER_PROGRAM", "LNG_SCRIPT", "LNG_TEST_HIDDEN",
                  "SORNET_PICKER_SELFTEST", "FAKE_ARGS_OUT", "FAKE_PICK", "FAKE_STATUS"}};
    ScratchDir dir;
    // The old text shows whether a call cleared the buffer, filled it or left it alone.
    char out[256] = "stale";

    // Starts from an environment without the listed variables, so settings of the user's session
    // can't change a result. PATH names a folder that isn't there, which keeps a really installed
    // zenity or kdialog from being found.
    void SetUp() override {
        env.unset_all();
        env.set("PATH", dir.file("nothing-on-path").c_str());
        env.set("DISPLAY", ":99");
        env.set("LNG_TEST_HIDDEN", "1");  // refusals are logged, not shown
        env.set("FAKE_ARGS_OUT", dir.file("args.out").c_str());
        // The folder differs from the bin folder that a later test puts on PATH, so this helper
        // can't be found by searching.
        env.set("LNG_PICKER_PROGRAM", install("zenity", "named").c_str());
    }

    // Writes the script under the given name, makes it executable and returns its path. The name
    // matters, since the launcher chooses its argument style by it.
    std::string install(const std::string& name, const std::string& folder = "bin") {
        const std::string path = dir.write(folder + "/" + name, kFakeHelper);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // The record exists once a helper has run and until args() removes it.
    bool ran() const { return std::filesystem::exists(dir.file("args.out")); }

    // Returns the arguments of the last run and deletes the record, so a later check can't pass on
    // old data.
    std::vector<std::string> args() {
        const std::string raw = dir.read("args.out");
        std::filesystem::remove(dir.file("args.out"));
        std::vector<std::string> a;
        for (std::size_t start = 0; start < raw.size();) {
            // Each argument has its own zero byte at the end, so the search finds one for each
            // start. A record of --save, zero, T, zero gives two entries.
            const std::size_t end = raw.find('\0', start);
            a.push_back(raw.substr(start, end - start));
            start = end + 1;
        }
        return a;
    }
};

TEST_F(Pickers, PatternTable) {
    const char* cue[] = {"*.cue"};
    const char* bin_or_any[] = {"*.bin", "*"};
    const char* gba[] = {"*.gba"};
    const char* any_dot[] = {"*.*"};
    // None of these names an extension: null, empty, no star and dot, and nothing after the dot.
    const char* blanks[] = {nullptr, "", "gba", "*."};
    // The last rows separate two cases: a list whose patterns are all unusable accepts nothing,
    // but a missing or empty list accepts any file.
    const struct {
        const char* const* patterns;
        int count;
        const char* picked;
        int result;
    } cases[] = {
        {cue, 1, "/discs/DISC.CUE", 1},
        {cue, 1, "/discs/disc.bin", 0},
        {bin_or_any, 2, "/roms/anything.iso", 1},
        {bin_or_any, 2, "/roms/noext", 1},
        {gba, 1, "/roms/Game.GBA", 1},
        {gba, 1, "/roms/game.gbax", 0},
        {gba, 1, "/roms/game", 0},
        {any_dot, 1, "/roms/game", 1},
        {gba, 1, "/roms/my.gba/game", 0},       // a dot before the last separator does not count
        {gba, 1, "C:\\roms\\v1.gba\\game", 0},  // nor before a backslash
        {gba, 1, "C:\\roms\\game.gba", 1},
        {blanks, 4, "/roms/game.gba", 0},  // nothing usable accepts nothing
        {gba, 0, "/roms/readme.txt", 1},   // no patterns: anything
        {gba, -1, "/roms/readme.txt", 1},
        {nullptr, 3, "/roms/readme.txt", 1},
    };
    for (const auto& c : cases) {
        env.set("FAKE_PICK", c.picked);
        // The buffer is filled again for each row, so a path from the row before can't hide a
        // missing write.
        std::strcpy(out, "stale");
        ::testing::internal::CaptureStderr();
        const int r = launcher_try_pick_file("Pick a game", c.patterns, c.count, "Games", out, sizeof out);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.result) << c.picked;
        // A refused path isn't handed out; the buffer comes back empty.
        EXPECT_STREQ(out, c.result == 1 ? c.picked : "") << c.picked;
        if (c.result == 0) {
            // The hidden test mode sends the refusal to stderr, with the dialog title in front of
            // the text.
            EXPECT_EQ(log, std::string("[launcher] Pick a game: ") +
                               halvex::launcher::picker_refused_text("Games", c.patterns, c.count) + "\n");
        } else {
            EXPECT_EQ(log, "");
        }
        // The boolean form asks again through the same helper and must agree with the three-way
        // result.
        EXPECT_EQ(launcher_pick_file("Pick a game", c.patterns, c.count, "Games", out, sizeof out),
                  c.result == 1);
    }
}

TEST_F(Pickers, RefusalBoxTitleFallsBackAndCancelIsQuiet) {
    const char* cue[] = {"*.cue"};
    env.set("FAKE_PICK", "/discs/disc.bin");
    ::testing::internal::CaptureStderr();
    // An empty title falls back to Select file, in the same way as a null one.
    EXPECT_EQ(launcher_try_pick_file("", cue, 1, nullptr, out, sizeof out), 0);
    // Searching backwards from position 0 can match at the start of the log alone, which makes
    // this a prefix test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("[launcher] Select file: That file type", 0),
              0u);

    env.set("FAKE_STATUS", "1");  // closed without a choice
    ::testing::internal::CaptureStderr();
    // FAKE_PICK is still set, so the helper prints a path as well. The exit status decides, and
    // the path is ignored.
    EXPECT_EQ(launcher_try_pick_file(nullptr, cue, 1, nullptr, out, sizeof out), 0);
    // Closing the dialog gives the same 0 as a refused file, but without a warning.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(out, "");
    env.set("FAKE_STATUS", "0");
    env.set("FAKE_PICK", "");  // an empty answer is a cancel too
    EXPECT_EQ(launcher_try_pick_file(nullptr, cue, 1, nullptr, out, sizeof out), 0);
}

// The warning names what the picker takes; only a disc picker speaks of
// PlayStation discs (a Game Boy Advance BIOS pick never does).
TEST(PickerRefusedText, NamesTheFilterAndOnlyDiscPickersTheCueSheet) {
    const char* bios[] = {"*.bin", "*.rom"};
    // The null entry has to be skipped when the patterns are listed.
    const char* gba[] = {"*.gba", nullptr, "*.agb"};
    // The upper-case extension must still bring the cue sheet advice.
    const char* disc[] = {"*.CUE", "*.bin"};
    const std::string head =
        "That file type is not allowed for this picker.\nPlease choose a file matching the filter";
    EXPECT_EQ(halvex::launcher::picker_refused_text("BIOS image (.bin .rom)", bios, 2),
              head + ": BIOS image (.bin .rom).");
    // Without a filter name the patterns themselves are listed.
    EXPECT_EQ(halvex::launcher::picker_refused_text(nullptr, gba, 3), head + ": *.gba *.agb.");
    EXPECT_EQ(halvex::launcher::picker_refused_text("PlayStation disc", disc, 2),
              head + ": PlayStation disc.\nFor PlayStation discs, select the .cue sheet.");
    // With neither a name nor patterns the sentence simply ends.
    EXPECT_EQ(halvex::launcher::picker_refused_text("", nullptr, 0), head + ".");
}

TEST_F(Pickers, DialogArguments) {
    // The pattern *.* is passed on as a bare star, because in a helper's filter it would leave out
    // names without a dot. The null entry is dropped.
    const char* roms[] = {"*.gba", "*.*", nullptr};
    env.set("FAKE_PICK", "/roms/a.gba");
    ASSERT_EQ(launcher_try_pick_file(nullptr, roms, 3, "Game Boy Advance ROMs", out, sizeof out), 1);
    EXPECT_EQ(args(), (std::vector<std::string>{"--file-selection", "--title=Select file",
                                                "--file-filter=Game Boy Advance ROMs | *.gba *"}));
    // The count of 1 hides the other patterns, and without a filter name the pattern takes its
    // place before the bar.
    ASSERT_EQ(launcher_try_pick_file("T", roms, 1, nullptr, out, sizeof out), 1);
    EXPECT_EQ(args(),
              (std::vector<std::string>{"--file-selection", "--title=T", "--file-filter=*.gba | *.gba"}));
    ASSERT_TRUE(launcher_pick_rom(out, sizeof out));
    // This picker passes no filter, so the helper shows all files.
    EXPECT_EQ(args(), (std::vector<std::string>{"--file-selection", "--title=Select game file"}));

    env.set("FAKE_PICK", "/saves");
    ASSERT_EQ(launcher_try_pick_folder(nullptr, out, sizeof out), 1);
    EXPECT_STREQ(out, "/saves");
    EXPECT_EQ(args(), (std::vector<std::string>{"--file-selection", "--directory", "--title=Select folder"}));

    // The save dialog filters its list but checks nothing itself.
    const char* cards[] = {"*.mcr"};
    // The extension .card doesn't match *.mcr, and the path is accepted all the same.
    env.set("FAKE_PICK", "/saves/new.card");
    ASSERT_EQ(launcher_try_pick_save_file(nullptr, cards, 1, "Memory cards", out, sizeof out), 1);
    EXPECT_STREQ(out, "/saves/new.card");
    EXPECT_EQ(args(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                "--title=Save file", "--file-filter=Memory cards | *.mcr"}));
    EXPECT_TRUE(launcher_pick_save_file("Name it", cards, 1, nullptr, out, sizeof out));
    // Clears the record of the call above before the next helper is checked.
    args();

    // A helper named kdialog is spoken to in its own dialect, from the working folder.
    env.set("LNG_PICKER_PROGRAM", install("kdialog", "named").c_str());
    // kdialog gets the start folder as a separate argument, and the slash at its end is part of
    // the expected text.
    const std::string start = std::filesystem::current_path().string() + "/";
    env.set("FAKE_PICK", "/roms/b.gba");
    ASSERT_EQ(launcher_try_pick_file("Pick", roms, 2, "ROMs", out, sizeof out), 1);
    EXPECT_EQ(args(),
              (std::vector<std::string>{"--title=Pick", "--getopenfilename", start, "ROMs (*.gba *)"}));
    ASSERT_TRUE(launcher_pick_folder(nullptr, out, sizeof out));
    EXPECT_EQ(args(), (std::vector<std::string>{"--title=Select folder", "--getexistingdirectory", start}));
    ASSERT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    // Without patterns the filter argument is left out instead of being passed empty.
    EXPECT_EQ(args(), (std::vector<std::string>{"--title=Save file", "--getsavefilename", start}));
}

TEST_F(Pickers, BuffersAreCutAndBadOnesRefusedBeforeAnythingRuns) {
    env.set("FAKE_PICK", "/a/long/path.gba");
    // Five bytes hold four characters and the terminator, so /a/long/path.gba becomes /a/l. The
    // result is still 1.
    char small[5];
    EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, small, sizeof small), 1);
    EXPECT_STREQ(small, "/a/l");
    // Removes the record of this run, since the check at the end expects that no helper ran after
    // it.
    args();

    // -1 means that no dialog could be shown, as distinct from the 0 for a cancelled or refused
    // pick.
    EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, nullptr, 10), -1);
    EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, 0), -1);
    EXPECT_EQ(launcher_try_pick_folder(nullptr, nullptr, 10), -1);
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, out, 0), -1);
    // The boolean forms have one answer for failure, so -1 becomes false here.
    EXPECT_FALSE(launcher_pick_file(nullptr, nullptr, 0, nullptr, nullptr, 10));
    EXPECT_FALSE(launcher_pick_rom(out, 0));
    EXPECT_STREQ(out, "stale") << "a zero size writes nothing";
    EXPECT_FALSE(ran());
}

TEST_F(Pickers, WithoutHelperOrDisplayNothingRuns) {
    env.set("FAKE_PICK", "/roms/a.gba");
    // No display: the named helper is not started.
    env.unset("DISPLAY");
    EXPECT_FALSE(launcher_native_file_picker_available());
    EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, sizeof out), -1);
    // The buffer is usable, so it is emptied even though no helper was started.
    EXPECT_STREQ(out, "");
    EXPECT_EQ(launcher_try_pick_folder(nullptr, out, sizeof out), -1);
    EXPECT_FALSE(ran());

    // A display but no helper installed: zenity and kdialog are not on PATH.
    env.set("DISPLAY", ":99");
    // The display is back, so from here on the missing helper alone is what makes the pickers
    // fail.
    env.unset("LNG_PICKER_PROGRAM");
    EXPECT_FALSE(launcher_native_file_picker_available());
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), -1);
    EXPECT_FALSE(launcher_pick_rom(out, sizeof out));
    EXPECT_FALSE(ran());

    // Found on PATH: zenity first, then kdialog.
    install("kdialog");
    // The bin folder holds kdialog alone at this point, so the search has to go past the missing
    // zenity.
    env.set("PATH", dir.file("bin").c_str());
    EXPECT_TRUE(launcher_native_file_picker_available());
    ASSERT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    // kdialog gets its title first, which puts the dialog option at index 1.
    EXPECT_EQ(args().at(1), "--getopenfilename");
    install("zenity");
    ASSERT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    // Both helpers are in the folder now and zenity is chosen. Its dialog option comes first, at
    // index 0.
    EXPECT_EQ(args().at(0), "--file-selection");
}

TEST_F(Pickers, SelfTest) {
    env.set("FAKE_PICK", "/roms/picked.gba");
    // A null pointer stands for the variable not being set. The cast gives it the type of the
    // other entries, without which the list has no common type.
    for (const char* off : {static_cast<const char*>(nullptr), "", "0", "false"}) {
        if (off != nullptr)
            env.set("SORNET_PICKER_SELFTEST", off);
        else
            env.unset("SORNET_PICKER_SELFTEST");
        ::testing::internal::CaptureStdout();
        // 0 means that the self-test was not asked for, and then it prints nothing.
        EXPECT_EQ(launcher_file_picker_selftest(), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_FALSE(ran());

    env.set("SORNET_PICKER_SELFTEST", "no");  // any other value runs it
    ::testing::internal::CaptureStdout();
    // 1 means that the self-test ran, whatever the pick itself gave; the run without a helper
    // further down returns it too.
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n"
              "[picker-selftest] result=1 path=[/roms/picked.gba]\n"
              "[picker-selftest] builtin_fallback=no\n");
    // The self-test opens the same dialog as launcher_pick_rom.
    EXPECT_EQ(args(), (std::vector<std::string>{"--file-selection", "--title=Select game file"}));

    // PATH still names a missing folder, so without the named helper none is available and the
    // built-in fallback is reported.
    env.unset("LNG_PICKER_PROGRAM");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=0\n"
              "[picker-selftest] result=0 path=[]\n"
              "[picker-selftest] builtin_fallback=yes\n");
}

}  // namespace
