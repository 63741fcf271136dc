// The dashboard's game and controller panels, the system panel and the
// built-in file browser in a hidden launcher window: items found by label in
// the probe's record, clicks, keys and typed text sent as SDL events. A fake
// dialog program (LNG_PICKER_PROGRAM) answers the native picks.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/gamepad/gamepad_poll.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/pickers/builtin_picker.h"
#include "support/ui_harness.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::UiHarness;

namespace {

namespace fs = std::filesystem;

// Gives the first line without its newline, or an empty string when the file is missing or empty.
// A comparison with a real path or password therefore also fails if the file was never written.
std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Runs the launcher in a hidden window and works it as a user would. A test prepares the model
// with one of the init calls, chooses how the native dialog behaves, and then starts the
// interface. The helpers send input and run enough frames for its effect to reach the probe's
// record, which the checks read along with the model and the files on disk.
class DashboardPanels : public ::testing::Test {
protected:
    UiHarness ui;
    EnvGuard env{{"LNG_PICKER_PROGRAM", "HOME", "VANTRY_APPIMAGE_PATH", "VANTRY_DISC_HINT"}};
    // The model is given a pointer to this string's characters, so it must not be assigned again
    // while the model uses it.
    std::string save_path;

    void SetUp() override {
        // Cleared before the window opens, so that a dialog program, home folder or disc hint from
        // the developer's own shell can't steer the test.
        env.unset_all();
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
        // The skip leaves SetUp and the test body is not run, but TearDown still is, so it must
        // cope with a window that never opened.
        if (!ui.open()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    }
    void TearDown() override {
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
    }

    // The fake dialog: prints the answer file and exits with the code file's
    // number, as zenity answers.
    void use_fake_dialog() {
        // The script reads both files each time it runs, so answer() can change the next reply
        // without touching the program. The answer must be written before the click that starts
        // the dialog.
        const std::string program =
            ui.dir.write("fake_dialog.sh", "#!/bin/sh\ncat '" + ui.dir.file("answer") + "'\nexit $(cat '" +
                                               ui.dir.file("code") + "')\n");
        // Gives the owner the right to execute; a newly written file doesn't have it.
        fs::permissions(program, fs::perms::owner_all);
        env.set("LNG_PICKER_PROGRAM", program.c_str());
    }
    // The tests use code 0 for a pick, 1 for a cancelled dialog and 3 for a dialog that could not
    // be shown.
    void answer(const std::string& path, int code = 0) {
        ui.dir.write("answer", path + "\n");
        ui.dir.write("code", std::to_string(code));
    }
    // Points at a program that doesn't exist, which stands for a desktop without any picker. That
    // is another case than a picker that starts and fails, which answer() plays with code 3.
    void no_dialog() { env.set("LNG_PICKER_PROGRAM", ui.dir.file("no_such_dialog").c_str()); }

    // Text as the keyboard's text events bring it, in pieces SDL's event holds.
    void type(const std::string& text) {
        // SDL's text event holds 32 bytes with the closing zero, so 16 bytes fit: a path of 40
        // goes out as 16, 16 and 8. The cut counts bytes, so text should be ASCII, or a longer
        // character could be split.
        for (std::size_t at = 0; at < text.size(); at += 16) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = SDL_GetWindowID(ui.platform.window);
            const std::string piece = text.substr(at, 16);
            std::memcpy(e.text.text, piece.c_str(), piece.size() + 1);
            SDL_PushEvent(&e);
        }
        ui.frames(2);
    }
    // Ctrl+A in the active field (the back end reads Ctrl from SDL's state).
    void select_all() {
        // Ctrl must still be down in the frame that handles the A, and up again before anything is
        // typed, or the next keys would act as shortcuts.
        SDL_SetModState(KMOD_LCTRL);
        ui.key(SDL_SCANCODE_A);
        ui.frame();
        SDL_SetModState(KMOD_NONE);
        ui.frames(2);
    }
    // A click, then frames for what it changed to show (a dialog that grows
    // is centred again and moves its items).
    void tap(const std::string& label) {
        ui.click(label);
        ui.frames(2);
    }
    void press(SDL_Scancode key) {
        ui.key(key);
        ui.frames(3);
    }
    // Looks the item up by its id, for labels whose text is the thing under test. The marker for a
    // missing item keeps it apart from an empty label and shows up in the failure text.
    std::string label_of(const std::string& id) const {
        for (const ProbeItem& item : probe_items()) {
            if (item.id == id) return item.label;
        }
        return "(absent)";
    }
    // A missing item fails the test as well as giving false. Without that,
    // EXPECT_FALSE(enabled(...)) would pass for a button that isn't there.
    bool enabled(const std::string& label) const {
        const ProbeItem* item = ui.find(label);
        EXPECT_NE(item, nullptr) << label;
        return item != nullptr && item->enabled;
    }
    std::string tooltip_of(const std::string& label) {
        const ProbeItem* item = ui.find(label);
        if (item == nullptr) return "(absent)";
        ui.move_to(*item);
        ui.frames(2);
        // The item is looked up again because the frames since the move have drawn it anew, and
        // the tooltip belongs to the hovered one.
        item = ui.find(label);
        return item != nullptr ? item->tooltip : "(absent)";
    }
};

TEST_F(DashboardPanels, BuiltInBrowserPicksTheRomThatPlayLaunches) {
    ui.init_gba(false, true);
    no_dialog();
    const fs::path picks = ui.dir.path() / "picks";
    fs::create_directories(picks / "sub");
    // The capital extension checks that the filter ignores case. The archive below checks that its
    // last extension decides: x.gba.zip has .gba in its name and still isn't listed.
    fs::copy_file(ui.title.rom_path, picks / "TIDEWAKE.GBA");
    ui.dir.write("picks/x.gba.zip", std::string("zip"));
    ui.start();
    ui.frames(2);
    EXPECT_EQ(label_of("##game_status"), "No ROM loaded");
    ASSERT_NE(ui.find("No desktop file picker (zenity/kdialog) found."), nullptr);
    tap("Browse For ROM (built-in)");
    ui.frames(1);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select ROM");

    // Type the folder and press Enter.
    tap("Folder field");
    // The field already holds a folder, so its text is selected for the typed path to replace it.
    select_all();
    type(picks.string());
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(std::string(g_picker.folder), picks.string());
    EXPECT_STREQ(g_picker.message, "");
    EXPECT_NE(ui.find("[Folder] sub"), nullptr);
    EXPECT_NE(ui.find("TIDEWAKE.GBA"), nullptr);
    EXPECT_EQ(ui.find("x.gba.zip"), nullptr);

    // Without a row "Use selected file" only explains.
    tap("Use selected file");
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(std::string(g_picker.message), "Select an existing file matching: Game Boy Advance ROM (.gba)");

    tap("TIDEWAKE.GBA");
    EXPECT_EQ(std::string(g_picker.file), (picks / "TIDEWAKE.GBA").string());
    tap("Use selected file");
    ui.frames(2);
    EXPECT_FALSE(g_picker.open);
    // Clicking the row set just the picker's own file. The path reaches the model when the
    // selection is confirmed.
    EXPECT_EQ(std::string(ui.model->rom_path), (picks / "TIDEWAKE.GBA").string());
    EXPECT_EQ(label_of("##game_status"), "ROM verified");
    EXPECT_EQ(label_of("##meta_File"), "TIDEWAKE.GBA");

    ASSERT_TRUE(enabled("PLAY"));
    tap("PLAY");
    ASSERT_EQ(ui.finish(), LAUNCHER_ACTION_LAUNCH);
    LauncherSettings out{};
    launcher_model_commit(ui.model.get(), &out);  // what the window entry does after a launch
    // Follows the pick to its end: the same path must be on the first line of the sidecar in the
    // program folder.
    EXPECT_EQ(first_line(ui.dir.file("program/rom.cfg")), (picks / "TIDEWAKE.GBA").string());
}

TEST_F(DashboardPanels, AFailedDesktopPickerLeavesTheBuiltInButtonAndItsNote) {
    ui.init_gba(false, true);
    use_fake_dialog();
    answer("", 3);  // the dialog program cannot show its dialog
    ui.start();
    ui.frames(2);
    EXPECT_EQ(ui.find("Browse For ROM (built-in)"), nullptr) << "a desktop picker exists";
    tap("Browse For ROM");
    // One click on the native button leads straight to the built-in browser when the dialog fails;
    // the user need not ask again.
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select ROM");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.gba", "*.agb", "*.bin"}));
    tap("Cancel");
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(ui.model->rom_path, "");
    EXPECT_NE(ui.find("The desktop file picker could not run."), nullptr);
    // The failure is remembered after the browser is closed, so the button that was absent before
    // the first attempt is now offered.
    EXPECT_NE(ui.find("Browse For ROM (built-in)"), nullptr);
}

TEST_F(DashboardPanels, SavingOverAFileTakesTwoPressesAndAFolderIsNeverTheTarget) {
    ui.init_gba(true, true);
    const std::string existing = ui.dir.write("saves/game.sav", std::string("old"));
    fs::create_directories(ui.dir.path() / "saves" / "sub");
    std::vector<std::string> got;
    auto ask = [&](const std::string& start) {
        PickRequest r;
        r.kind = kPickSaveFile;
        r.start_path = start;
        // A cancelled request passes null, from which a std::string can't be made, so it is
        // recorded as a word. The list keeps every answer in order, which lets the later checks
        // count them.
        r.on_pick = [&](const char* path) { got.push_back(path != nullptr ? path : "(null)"); };
        open_builtin_picker(ui.model.get(), std::move(r));
    };
    ui.start();
    ask(existing);
    ui.frames(2);
    tap("Save here");
    EXPECT_EQ(std::string(g_picker.message), "That file already exists. Press Overwrite to replace it.");
    ASSERT_NE(ui.find("Overwrite"), nullptr);
    // Editing the name needs the two presses again.
    tap("File field");
    type("x");
    EXPECT_NE(ui.find("Save here"), nullptr);
    EXPECT_EQ(ui.find("Overwrite"), nullptr);
    // Removing the x brings the old name back but not the confirmation: "Save here" has to be
    // pressed again before "Overwrite" appears.
    press(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(std::string(g_picker.file), existing);
    tap("Save here");
    tap("Overwrite");
    EXPECT_EQ(got, std::vector<std::string>{existing});
    EXPECT_FALSE(g_picker.open);

    // A bare name lands in the shown folder; an existing folder is refused
    // however often it is pressed.
    ask(ui.dir.file("saves"));
    ui.frames(2);
    // No field is clicked first: the picker opens with the file field active, so the text lands
    // there.
    type("sub");
    tap("Save here");
    EXPECT_EQ(std::string(g_picker.message), "That is a folder. Type a file name to save as.");
    // The second press is the one that would overwrite an ordinary file. For a folder the picker
    // stays open and no further answer is recorded.
    tap("Save here");
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(got.size(), 1u);
    tap("File field");
    select_all();
    type("fresh.sav");
    tap("Save here");
    EXPECT_EQ(got, (std::vector<std::string>{existing, ui.dir.file("saves/fresh.sav")}));

    // Cancel answers null once.
    ask("");
    ui.frames(2);
    tap("Cancel");
    EXPECT_EQ(got.back(), "(null)");
    // Three requests, three answers: the overwritten file, the new file and the null from Cancel.
    EXPECT_EQ(got.size(), 3u);
}

TEST_F(DashboardPanels, BiosPickVerdictsAndClear) {
    ui.init_gba(true, false);
    use_fake_dialog();
    // One byte more than 16 KB (16 * 1024 = 16384). The .bin extension passes the dialog's filter,
    // so this file is turned down for what it holds and not for its type.
    const std::string wrong = ui.dir.write("dumps/bios_plus_one.bin", std::vector<std::uint8_t>(16385, 0x5A));
    ui.start();
    ui.frames(2);
    tap("Settings");
    ui.frames(2);
    EXPECT_EQ(label_of("##bios_value"), "Retail GBA BIOS required");
    EXPECT_EQ(ui.find("Clear"), nullptr);

    // A file of another type is refused with the BIOS filter's words, not
    // another console's (unattended, the warning goes to standard error).
    ui.env.set("LNG_TEST_HIDDEN", "1");
    answer(ui.dir.write("notes.txt", std::string("text")));
    ::testing::internal::CaptureStderr();
    tap("Browse");
    // Taking the text also ends the capture, which had to begin before the click for the warning
    // to be in it.
    const std::string refused = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(refused.find("Please choose a file matching the filter: BIOS image (.bin .rom)."),
              std::string::npos)
        << refused;
    EXPECT_EQ(refused.find("PlayStation"), std::string::npos) << refused;
    EXPECT_STREQ(ui.model->settings.bios_path, "");

    answer(wrong);
    tap("Browse");
    ui.frames(2);
    // A rejected BIOS is not stored. The verdict line explains the refusal while the setting stays
    // empty and PLAY stays off.
    EXPECT_STREQ(ui.model->settings.bios_path, "");
    EXPECT_EQ(label_of("##bios_verdict"), "Not a Game Boy Advance BIOS (16 KB expected).");
    EXPECT_FALSE(enabled("PLAY"));
    EXPECT_EQ(tooltip_of("PLAY"), "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");

    answer(ui.title.bios_path);
    tap("Browse");
    ui.frames(2);
    EXPECT_EQ(std::string(ui.model->settings.bios_path), ui.title.bios_path);
    EXPECT_EQ(label_of("##bios_verdict"), "Retail Game Boy Advance BIOS verified (16 KB).");
    EXPECT_TRUE(enabled("PLAY"));
    // The pick is written to the sidecar at once, without waiting for a launch; Clear below must
    // remove the file again.
    EXPECT_TRUE(fs::exists(ui.dir.file("program/bios.cfg")));
    EXPECT_EQ(tooltip_of("Clear"),
              "Remove this selection. A retail GBA BIOS is required before the game can launch.");

    // Clear really drops the choice: PLAY goes off and the sidecar goes away.
    tap("Clear");
    ui.frames(2);
    EXPECT_STREQ(ui.model->settings.bios_path, "");
    EXPECT_EQ(label_of("##bios_value"), "Retail GBA BIOS required");
    EXPECT_EQ(label_of("##bios_verdict"), "Retail Game Boy Advance BIOS required (16 KB).");
    EXPECT_FALSE(enabled("PLAY"));
    EXPECT_FALSE(fs::exists(ui.dir.file("program/bios.cfg")));
    EXPECT_EQ(ui.find("Clear"), nullptr);
}

// A title whose game image keeps a 128 KiB Flash save.
int flash_128k(const char*, LauncherSaveKind* out) {
    // Names the save kind and lists one accepted size, 128 * 1024 = 131072 bytes. The import check
    // compares against this size, and its refusal quotes the name.
    std::snprintf(out->name, sizeof out->name, "Flash 128 KiB");
    out->sizes[0] = 131072;
    out->size_count = 1;
    return 1;
}

TEST_F(DashboardPanels, SaveRowImportsWithABackupAndRefusesWhatIsNoSave) {
    ui.init_gba(true, true);
    ui.model->save_kind_cb = flash_128k;
    use_fake_dialog();
    // Two saves of the right size with different letters, so that a file read back shows which of
    // them it holds.
    const std::string old_save(131072, 'O');
    const std::string new_save(131072, 'N');
    save_path = ui.dir.write("Tidewake.sav", old_save);
    const std::string incoming = ui.dir.write("import/new.sav", new_save);
    const std::string one_byte = ui.dir.write("import/one.sav", std::string("x"));
    ui.model->has_save_path = 1;
    ui.model->save_path = save_path.c_str();
    ui.start();
    ui.frames(2);
    EXPECT_EQ(label_of("##save_value"), "Tidewake.sav");
    EXPECT_TRUE(enabled("Clear"));

    answer(incoming);
    tap("Import");
    EXPECT_EQ(ui.dir.read("Tidewake.sav"), new_save);
    // The save being replaced moves to the .bak file, so the O's are there and the N's are in the
    // save.
    EXPECT_EQ(ui.dir.read("Tidewake.sav.bak"), old_save);
    EXPECT_EQ(label_of("##save_status"),
              "Imported \"new.sav\". The previous save is kept as " + save_path + ".bak.");

    // A 1-byte file is no save of this title: refused, said so, nothing changed.
    answer(one_byte);
    tap("Import");
    EXPECT_EQ(ui.dir.read("Tidewake.sav"), new_save);
    // A refused import must leave the backup alone too. Had it been made before the size check,
    // the N's would have replaced the O's here.
    EXPECT_EQ(ui.dir.read("Tidewake.sav.bak"), old_save);
    EXPECT_EQ(label_of("##save_status"),
              "Not imported: \"one.sav\" is 1 byte; this game's Flash 128 KiB save is 131072 bytes. The "
              "current save is "
              "unchanged.");

    // Picking the current save has the right size and would pass the size check, so it needs a
    // refusal of its own.
    answer(save_path);
    tap("Import");
    EXPECT_EQ(ui.dir.read("Tidewake.sav"), new_save);
    EXPECT_EQ(label_of("##save_status"), "Not imported: \"Tidewake.sav\" is the current save.");

    // A cancelled import changes nothing.
    answer("", 1);
    tap("Import");
    EXPECT_EQ(ui.dir.read("Tidewake.sav"), new_save);

    // Clear asks first; Cancel keeps the save.
    tap("Clear");
    ASSERT_NE(ui.find("Delete Save"), nullptr);
    // The question names the backup before anything is deleted, and the file is still there while
    // it is open.
    EXPECT_NE(ui.find("A copy is kept as " + save_path + ".bak; \"Import\" can bring it back."), nullptr);
    EXPECT_TRUE(fs::exists(save_path));
    tap("Cancel");
    EXPECT_EQ(ui.find("Delete Save"), nullptr);
    EXPECT_EQ(ui.dir.read("Tidewake.sav"), new_save);

    // An empty save is still a save: it can be cleared, after the question,
    // and the row says where the copy went.
    ui.dir.write("Tidewake.sav", std::string());
    // The file was changed behind the launcher's back; a frame lets the row take notice.
    ui.frames(1);
    EXPECT_EQ(label_of("##save_value"), "Tidewake.sav");
    ASSERT_TRUE(enabled("Clear"));
    tap("Clear");
    tap("Delete Save");
    EXPECT_FALSE(fs::exists(save_path));
    // Until now the backup held the O's. Deleting replaces it with the save being removed, even an
    // empty one, so there is one backup and it is the latest.
    EXPECT_EQ(ui.dir.read("Tidewake.sav.bak"), "");
    EXPECT_EQ(label_of("##save_value"), "no save yet");
    EXPECT_EQ(label_of("##save_status"), "Save deleted. A copy is kept as " + save_path + ".bak.");
    EXPECT_FALSE(enabled("Clear"));
}

TEST_F(DashboardPanels, PasswordRowEditsThroughTheModel) {
    ui.init_gba(true, true);
    // The model gets the path while the file doesn't exist yet, which the row shows as "(Not
    // set)".
    const std::string pw = ui.dir.file("password.txt");
    ui.model->password_text_file = pw.c_str();
    ui.start();
    ui.frames(2);
    EXPECT_EQ(label_of("##pwvalue"), "(Not set)");
    EXPECT_EQ(ui.find("Import"), nullptr) << "no save path: the password row alone";

    tap("Edit");
    ASSERT_NE(ui.find("Password field"), nullptr);
    tap("Cancel");
    EXPECT_EQ(label_of("##pwvalue"), "(Not set)");
    // Opening the editor and cancelling must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(pw));

    tap("Edit");
    tap("Password field");
    type("tide 42");
    tap("Save");
    EXPECT_EQ(label_of("##pwvalue"), "tide 42");
    // The row and the file are checked separately: the text must be shown and also be saved.
    EXPECT_EQ(first_line(pw), "tide 42");
}

// Virtual controllers with their own names and GUIDs.
class PadSources : public DashboardPanels {
protected:
    void TearDown() override {
        // The launcher lets go of its input devices before the virtual ones are detached. They are
        // then removed from the last index down until none is left, so no pad is still plugged in
        // for the next test.
        launcher_input_shutdown();
        g_pad_count = 0;
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        DashboardPanels::TearDown();
    }
    // Attaches a virtual controller with SDL's full set of axes and buttons. The vendor id goes
    // into the GUID that SDL builds, so pads with different vendors can be told apart. A failed
    // assertion here leaves this helper but not the test that called it.
    void plug(const char* name, Uint16 vendor) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = 0x0101;
        desc.name = name;
        ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0) << SDL_GetError();
    }
    // Item ids end in "##" and the pad's GUID; ImGui doesn't show that part, but it keeps items
    // with equal names apart. The match uses the GUID, so the text in front of it can change
    // freely.
    const ProbeItem* pad_item(const LauncherGamepad& pad) const {
        const std::string suffix = std::string("##") + pad.guid;
        for (const ProbeItem& item : probe_items()) {
            if (item.id.size() > suffix.size() && item.id.ends_with(suffix)) return &item;
        }
        return nullptr;
    }
};

TEST_F(PadSources, ConnectedPadsAreOfferedAndAPadInUseIsNot) {
    ui.init_gba(true, true);
    // The Game Boy Advance has one player; a second shows what a pad in use
    // looks like.
    ui.model->player_count = 2;
    ui.start();
    // The pads are plugged in after the interface has started, so the frames that follow have to
    // pick them up while it runs.
    plug("Harbor Pad", 0x1111);
    plug("Reef Pad", 0x2222);
    ui.frames(2);
    ASSERT_EQ(g_pad_count, 2);
    // Copies, since the launcher may fill its list again in the frames below.
    const LauncherGamepad a = g_pads[0];
    const LauncherGamepad b = g_pads[1];
    // The checks below find each pad by its GUID and would mean nothing if the two were equal.
    ASSERT_STRNE(a.guid, b.guid);
    EXPECT_EQ(label_of("##connection"), "not assigned");

    // Seat 1 is player 2, and source 2 is the gamepad. Taking the second pad leaves the first one
    // free for player 1.
    launcher_model_set_source(ui.model.get(), 1, 2, b.instance_id, b.name, b.guid);
    ui.frames(1);
    tap("Source combo");  // player 1's card comes first
    ui.frames(1);
    ASSERT_NE(pad_item(a), nullptr);
    ASSERT_NE(pad_item(b), nullptr);
    EXPECT_TRUE(pad_item(a)->enabled);
    EXPECT_FALSE(pad_item(b)->enabled) << "player 2 plays with it";
    EXPECT_NE(ui.find("None"), nullptr);
    EXPECT_NE(ui.find("Keyboard"), nullptr);

    tap(pad_item(a)->label);
    ui.frames(1);
    EXPECT_EQ(ui.model->settings.player_source[0], 2);
    EXPECT_STREQ(ui.model->settings.pad_guid[0], a.guid);
    // The same card said "not assigned" before the pick, so the status has followed the new
    // source.
    EXPECT_EQ(label_of("##connection"), "connected");
}

}  // namespace
