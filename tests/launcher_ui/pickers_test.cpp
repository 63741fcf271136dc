// File picking without a window: the built-in browser's matcher, listing,
// start folder and finish, and ui_pick against a fake dialog program named
// by LNG_PICKER_PROGRAM (a script answering as zenity does).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher_ui/pickers/builtin_picker.h"
#include "launcher_ui/pickers/pick_request.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::test::ScratchDir;

namespace {

namespace fs = std::filesystem;

// Restores the two module records every test may touch.
class Picking : public ::testing::Test {
protected:
    void SetUp() override {
        env.unset_all();
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
    }
    void TearDown() override {
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
    }
    EnvGuard env{{"LNG_PICKER_PROGRAM", "DISPLAY", "WAYLAND_DISPLAY", "HOME", "VANTRY_APPIMAGE_PATH"}};
    ScratchDir dir;
    halvex::test::CwdGuard cwd;
};

std::vector<std::string> names_of(const std::vector<PickerEntry>& entries) {
    std::vector<std::string> out;
    for (const PickerEntry& e : entries) out.push_back((e.is_dir ? "[d] " : "") + e.path.filename().string());
    return out;
}

TEST_F(Picking, PatternsMatchNameEndingsInAnyLetterCase) {
    struct Case {
        std::vector<std::string> patterns;
        const char* name;
        bool passes;
    };
    const Case cases[] = {
        {{"*.gba"}, "GAME.GBA", true},
        {{"*.gba"}, "x.gba.zip", false},
        {{"*.gba"}, ".gba", true},  // a name equal to the tail passes
        {{"*.gba"}, "gba", false},  // shorter than the tail
        {{"*.GBA"}, "rom.gba", true},
        {{"*"}, "anything", true},
        {{"*.*"}, "noextension", true},
        {{""}, "noextension", true},
        {{}, "whatever.bin", true},
        {{"bios.bin"}, "BIOS.BIN", true},
        {{"bios.bin"}, "my_bios.bin", false},
        {{"a*.bin"}, "ab.bin", false},  // a star elsewhere is a plain character
        {{"*.srm", "*.sav"}, "Game.SAV", true},
    };
    for (const Case& c : cases) {
        g_picker.patterns = c.patterns;
        EXPECT_EQ(builtin_picker_matches(fs::path("/some/folder") / c.name), c.passes)
            << c.name << " against " << (c.patterns.empty() ? "(none)" : c.patterns[0]);
    }
}

TEST_F(Picking, ListingKeepsFoldersAndMatchingFilesFoldersFirst) {
    dir.write("roms/b.GBA", std::string("x"));
    dir.write("roms/a.gba", std::string("x"));
    dir.write("roms/x.gba.zip", std::string("x"));
    dir.write("roms/.hidden.gba", std::string("x"));
    dir.write("roms/notes.txt", std::string("x"));
    dir.write("roms/Zeta/inner.gba", std::string("x"));
    fs::create_directories(dir.path() / "roms" / "alpha");
    fs::create_symlink(dir.path() / "roms" / "Zeta", dir.path() / "roms" / "link_to_zeta");
    fs::create_symlink(dir.path() / "missing", dir.path() / "roms" / "dangling.gba");

    const std::string roms = dir.file("roms");
    g_picker.patterns = {"*.gba"};
    bool error = true;
    EXPECT_EQ(names_of(builtin_picker_list(roms.c_str(), &error)),
              (std::vector<std::string>{"[d] alpha", "[d] link_to_zeta", "[d] Zeta", ".hidden.gba", "a.gba",
                                        "b.GBA"}));
    EXPECT_FALSE(error);

    g_picker.kind = kPickFolder;
    EXPECT_EQ(names_of(builtin_picker_list(roms.c_str(), &error)),
              (std::vector<std::string>{"[d] alpha", "[d] link_to_zeta", "[d] Zeta"}));

    // A folder that does not exist is an error; one that may not be read is
    // simply empty.
    EXPECT_TRUE(builtin_picker_list(dir.file("nowhere").c_str(), &error).empty());
    EXPECT_TRUE(error);
    if (geteuid() != 0) {
        const std::string locked = dir.file("locked");
        fs::create_directories(locked);
        chmod(locked.c_str(), 0);
        EXPECT_TRUE(builtin_picker_list(locked.c_str(), &error).empty());
        EXPECT_FALSE(error);
        chmod(locked.c_str(), 0700);
    }
}

TEST_F(Picking, OpeningChoosesTheStartFolder) {
    const std::string rom = dir.write("roms/game.gba", std::string("x"));
    const std::string other = dir.write("other/file.bin", std::string("x"));
    fs::create_directories(dir.path() / "work");
    fs::current_path(dir.path() / "work");
    LauncherModel model{};
    auto open = [&](std::int32_t kind, const std::string& start) {
        PickRequest r;
        r.kind = kind;
        r.start_path = start;
        open_builtin_picker(&model, std::move(r));
    };

    // Nothing to go by: the working folder.
    open(kPickOpenFile, "");
    EXPECT_EQ(fs::path(g_picker.folder), fs::current_path());
    EXPECT_STREQ(g_picker.title, "Select file");
    EXPECT_TRUE(g_picker.focus_file);

    // HOME is taken unchecked, then the packaged program's folder wins over it.
    env.set("HOME", dir.file("other").c_str());
    open(kPickSaveFile, "");
    EXPECT_EQ(std::string(g_picker.folder), dir.file("other"));
    EXPECT_STREQ(g_picker.title, "Save file");
    env.set("VANTRY_APPIMAGE_PATH", dir.file("roms/Tidewake.AppImage").c_str());
    open(kPickFolder, "");
    EXPECT_EQ(std::string(g_picker.folder), dir.file("roms"));
    EXPECT_STREQ(g_picker.title, "Select folder");

    // The model's ROM, then a start file: its folder, with the file in the field.
    std::snprintf(model.rom_path, sizeof model.rom_path, "%s", rom.c_str());
    open(kPickOpenFile, "");
    EXPECT_EQ(std::string(g_picker.folder), dir.file("roms"));
    EXPECT_EQ(std::string(g_picker.file), rom);
    open(kPickOpenFile, other);
    EXPECT_EQ(std::string(g_picker.folder), dir.file("other"));
    EXPECT_EQ(std::string(g_picker.file), other);
    // A folder request never fills the file field.
    open(kPickFolder, other);
    EXPECT_EQ(std::string(g_picker.folder), dir.file("other"));
    EXPECT_STREQ(g_picker.file, "");

    // A path longer than the field is cut to 1,023 bytes.
    open(kPickOpenFile, "");
    PickRequest r;
    r.title = std::string(200, 'T');
    open_builtin_picker(&model, std::move(r));
    EXPECT_EQ(std::string(g_picker.title), std::string(95, 'T'));
}

TEST_F(Picking, FinishResetsFirstSoTheCallbackMayAskAgain) {
    std::vector<std::string> answers;
    PickRequest first;
    first.title = "First";
    first.on_pick = [&](const char* path) {
        answers.push_back(path != nullptr ? path : "(null)");
        PickRequest again;
        again.title = "Second";
        open_builtin_picker(nullptr, std::move(again));
    };
    open_builtin_picker(nullptr, std::move(first));
    std::snprintf(g_picker.file, sizeof g_picker.file, "%s", "/roms/chosen.gba");
    // The path handed in lives in the state the finish resets.
    builtin_picker_finish(g_picker.file);
    ASSERT_EQ(answers, std::vector<std::string>{"/roms/chosen.gba"});
    EXPECT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Second");

    // A pending request is dropped uncalled when another one opens; a cancel
    // calls once with null.
    int calls = 0;
    PickRequest dropped;
    dropped.on_pick = [&](const char*) { ++calls; };
    open_builtin_picker(nullptr, std::move(dropped));
    PickRequest kept;
    kept.on_pick = [&](const char* path) { calls += path == nullptr ? 10 : 100; };
    open_builtin_picker(nullptr, std::move(kept));
    builtin_picker_finish(nullptr);
    EXPECT_EQ(calls, 10);
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select file");
}

// A stand-in for zenity: prints the answer file and exits with the code in
// the code file, whatever it is asked.
class FakeDialog : public Picking {
protected:
    void SetUp() override {
        Picking::SetUp();
        program_ = dir.write("fake_dialog.sh", "#!/bin/sh\ncat '" + dir.file("answer") + "'\nexit $(cat '" +
                                                   dir.file("code") + "')\n");
        fs::permissions(program_, fs::perms::owner_all);
        env.set("DISPLAY", ":77");
        env.set("LNG_PICKER_PROGRAM", program_.c_str());
    }
    void answer(const std::string& path, int code) {
        dir.write("answer", path.empty() ? path : path + "\n");
        dir.write("code", std::to_string(code));
    }
    std::string program_;
};

TEST_F(FakeDialog, AnswersReachTheCallbackOnce) {
    std::vector<std::string> got;
    auto record = [&](const char* path) { got.push_back(path != nullptr ? path : "(null)"); };
    const std::string rom = dir.write("games/game.gba", std::string("x"));

    answer(rom, 0);
    ui_pick_file(nullptr, "Pick", {"*.gba"}, "Game (.gba)", record);
    answer("", 1);
    ui_pick_file(nullptr, nullptr, {}, nullptr, record);
    answer(dir.file("games"), 0);
    ui_pick_folder(nullptr, "Folder", record);
    // A path of 600 bytes arrives cut to 511.
    const std::string deep = "/" + std::string(599, 'p');
    answer(deep, 0);
    ui_pick_file(nullptr, nullptr, {}, nullptr, record);

    EXPECT_EQ(got, (std::vector<std::string>{rom, "(null)", dir.file("games"), deep.substr(0, 511)}));
    EXPECT_FALSE(g_native_picker_failed);
    EXPECT_FALSE(g_picker.open);
}

TEST_F(FakeDialog, AFailingOrMissingHelperHandsTheRequestToTheBuiltInBrowser) {
    int calls = 0;
    std::string got;
    const std::string start = dir.write("games/start.gba", std::string("x"));
    auto request = [&] {
        PickRequest r;
        r.kind = kPickOpenFile;
        r.title = "Select ROM";
        r.patterns = {"*.gba"};
        r.description = "GBA ROM";
        r.start_path = start;
        r.on_pick = [&](const char* path) {
            ++calls;
            got = path != nullptr ? path : "(null)";
        };
        return r;
    };

    // A dialog that exits with neither a pick nor a cancel.
    answer("", 3);
    ui_pick(nullptr, request());
    EXPECT_TRUE(g_native_picker_failed);
    ASSERT_TRUE(g_picker.open);
    EXPECT_EQ(calls, 0);
    EXPECT_STREQ(g_picker.title, "Select ROM");
    EXPECT_EQ(g_picker.patterns, std::vector<std::string>{"*.gba"});
    EXPECT_EQ(g_picker.description, "GBA ROM");
    EXPECT_EQ(std::string(g_picker.folder), dir.file("games"));
    builtin_picker_finish(start.c_str());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, start);

    // No helper at all: straight to the browser, nothing marked as failed.
    g_native_picker_failed = false;
    env.set("LNG_PICKER_PROGRAM", dir.file("no_such_dialog").c_str());
    ui_pick(nullptr, request());
    EXPECT_FALSE(g_native_picker_failed);
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(calls, 1);
}

}  // namespace
