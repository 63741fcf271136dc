// The SNES game's [GamepadMap] lists and "Controller.<guid>" pad profiles in
// the configuration file, with one and two players on gamepads.

#include "launcher/facade/snes_gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/facade_fixture.h"

namespace halvex::launcher::test {
namespace {

constexpr const char* kGuid = "030000005e0400008e02000014010000";
constexpr const char* kGuid2 = "030000004c050000cc09000011810000";

// SetUp does not load the bindings, because reading the lists works without it. Tests that bind
// buttons or use the model's labels load first.
class SnesGamepad : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        use(kSystemProfileSnes);
    }
    // Returns one player's list as the file reader sees it, with the player counted from 0, unlike
    // in the facade calls.
    std::vector<std::string> list(int player_index) {
        char entries[SNES_GAMEPAD_ENTRIES][SNES_GAMEPAD_ENTRY_CHARS];
        snes_gamepad_read_config_order(player_index, entries);
        return std::vector<std::string>(entries, entries + SNES_GAMEPAD_ENTRIES);
    }
};

// Builds the expected list from the defaults. Positions are those in the file's list, not the
// launcher's button numbers: SNES A is button 4 in the launcher but position 6 here.
std::vector<std::string> defaults_with(std::vector<std::pair<int, std::string>> changes) {
    std::vector<std::string> out(kSnesGamepadDefaultControls,
                                 kSnesGamepadDefaultControls + SNES_GAMEPAD_ENTRIES);
    for (const auto& [at, entry] : changes) out[static_cast<std::size_t>(at)] = entry;
    return out;
}

TEST_F(SnesGamepad, ReadingTheLists) {
    const std::string long_entry(60, 'e');
    // Positions after the last item keep their defaults, while an empty item between commas is a
    // real, empty entry. The first matching line wins, text from '#' on is cut, a thirteenth item
    // is dropped, and each entry holds at most 47 characters.
    const struct {
        const char* what;
        std::string file;  // empty: no file
        int player_index;
        std::vector<std::string> entries;
    } cases[] = {
        {"no file", "", 0, defaults_with({})},
        {"two items", "[GamepadMap]\nControls = A, B\n", 0, defaults_with({{0, "A"}, {1, "B"}})},
        {"commas only", "[GamepadMap]\nControls = ,,,,,,,,,,,\n", 0, std::vector<std::string>(12)},
        {"a second line is ignored", "[GamepadMap]\nControls = X\nControls = Y\n", 0,
         defaults_with({{0, "X"}})},
        {"player 2's key only", "[GamepadMap]\nControlsP2 = X\nControls = Y\n", 1, defaults_with({{0, "X"}})},
        {"player 1's key only", "[GamepadMap]\nControlsP2 = X\nControls = Y\n", 0, defaults_with({{0, "Y"}})},
        {"header in any case", "[gamepadmap]\r\n  controls\t= Guide ,\tStart \r\n", 0,
         defaults_with({{0, "Guide"}, {1, "Start"}})},
        {"another section", "[GamepadMapX]\nControls = X\n[Other]\nControls = Y\n", 0, defaults_with({})},
        {"comment cut", "[GamepadMap]\n# Controls = Z\nControls = A, , B # old: X, Y\n", 0,
         defaults_with({{0, "A"}, {1, ""}, {2, "B"}})},
        {"thirteen items",
         "[GamepadMap]\nControls = 1,2,3,4,5,6,7,8,9,10,11,12,13\n",
         0,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
        {"long item", "[GamepadMap]\nControls = " + long_entry + "\n", 0,
         defaults_with({{0, long_entry.substr(0, 47)}})},
    };
    for (const auto& c : cases) {
        // Removing the file keeps one row's text from reaching a row that expects no file.
        std::filesystem::remove(file("config.ini"));
        if (!c.file.empty()) write("config.ini", c.file);
        EXPECT_EQ(list(c.player_index), c.entries) << c.what;
    }
}

TEST_F(SnesGamepad, BindingAButton) {
    launcher_binds_load(mp(), nullptr, nullptr);
    // "B" is already the default at this position, yet the line is written out with all twelve
    // entries. Player 2 has a key of their own, ControlsP2.
    launcher_binds_set_pad_button(mp(), 2, 4, 1, SDL_CONTROLLER_BUTTON_B, 0);  // SNES A
    EXPECT_EQ(list(1), defaults_with({{6, "B"}}));
    EXPECT_STREQ(m().pad_label[1][4], "B");
    EXPECT_NE(text("config.ini")
                  .find("[GamepadMap]\nControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, "
                        "Start, B, A, Y, X, Lb, Rb\n"),
              std::string::npos);

    const std::string before = text("config.ini");
    // The list can name a trigger only when it is pulled, so direction -1 is refused, and a stick
    // axis has no name at all. Launcher buttons end at 11 and players at 2, so 12 and 3 are
    // refused as well.
    launcher_binds_set_pad_button(mp(), 1, 8, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1);
    launcher_binds_set_pad_button(mp(), 1, 8, 2, SDL_CONTROLLER_AXIS_LEFTX, 1);
    launcher_binds_set_pad_button(mp(), 1, 8, 1, 15, 0);
    launcher_binds_set_pad_button(mp(), 1, 12, 1, 0, 0);
    launcher_binds_set_pad_button(mp(), 3, 8, 1, 0, 0);
    EXPECT_EQ(text("config.ini"), before) << "inputs without an entry name change nothing";

    // Any fixed value of 1 is not required for the direction: 7 is accepted for the trigger too.
    // Launcher button 8 goes to position 10.
    launcher_binds_set_pad_button(mp(), 1, 8, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 7);  // L
    EXPECT_EQ(list(0), defaults_with({{10, "L2"}}));
    EXPECT_STREQ(m().pad_label[0][8], "L2");
    launcher_binds_set_pad_button(mp(), 1, 11, 1, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);  // Select
    // The earlier change is still there, so each binding alters one entry of the stored list and
    // keeps the others. Button 11 goes to position 4.
    EXPECT_EQ(list(0), defaults_with({{10, "L2"}, {4, "DpadRight"}}));
    EXPECT_STREQ(m().pad_label[0][11], "D-Pad Right");
    // Kind 0 clears the binding. The entry is stored empty, because a missing one would read as
    // its default again.
    launcher_binds_set_pad_button(mp(), 1, 0, 0, 0, 0);
    EXPECT_EQ(list(0)[0], "");
    EXPECT_STREQ(m().pad_label[0][0], "(unbound)");

    launcher_binds_reset_player(mp(), 1);
    EXPECT_EQ(list(0), defaults_with({}));
    EXPECT_STREQ(m().pad_label[0][0], "D-Pad Up");
}

TEST_F(SnesGamepad, Labels) {
    // Names match in any case, and the two spellings "LB" and "l1" share one label. An unknown
    // name is shown as written, cut to the 31 characters that fit in the buffer beside its
    // terminator.
    const struct {
        const char* entry;
        const char* label;
    } cases[] = {
        {"rb", "R1"},
        {"LB", "L1"},
        {"l1", "L1"},
        {"R2", "R2"},
        {"l3", "L3"},
        {"back", "Back"},
        {"GUIDE", "Guide"},
        {"start", "Start"},
        {"dpadup", "D-Pad Up"},
        {"dpadright", "D-Pad Right"},
        {"x", "x"},
        {"", "(unbound)"},
        {"ThisEntryNameIsLongerThanThirtyOneCharacters", "ThisEntryNameIsLongerThanThirty"},
    };
    for (const auto& c : cases) {
        char out[32];
        snes_gamepad_label(c.entry, out);
        EXPECT_STREQ(out, c.label) << c.entry;
    }
}

// The display step shows the list in the launcher's button order.
TEST_F(SnesGamepad, DisplayRows) {
    // Only eight entries are given, so the last four come from the defaults. "rb" at position 6
    // belongs to SNES A and appears in row 4, while "Back" at position 4 moves to the last row.
    write("config.ini",
          "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, rb, a\n");
    launcher_binds_load(mp(), nullptr, nullptr);
    const char* expected[12] = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "R1",    "a",
                                "Y",        "X",          "L1",         "R1",          "Start", "Back"};
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(m().pad_label[0][i], expected[i]) << i;
    EXPECT_STREQ(m().key_label[0][6], "S") << "X uses the store's x row";
}

TEST_F(SnesGamepad, ProfileApply) {
    // A missing or empty dead zone gives 10, and other numbers are clamped to 0 to 100.
    const struct {
        const char* deadzone_line;
        int deadzone;
    } cases[] = {{"", 10},
                 {"Deadzone = 250\n", 100},
                 {"Deadzone = -5\n", 0},
                 {"Deadzone = 17\n", 17},
                 {"Deadzone =\n", 10}};
    for (const auto& c : cases) {
        // The player's own list starts as "Y", so finding "A, Weird" there afterwards shows that
        // the profile's list replaced it.
        write("config.ini", std::string("[controller.") + kGuid + "]\nControls = A, Weird\nName = My Pad\n" +
                                c.deadzone_line + "\n[GamepadMap]\nControls = Y\n");
        launcher_binds_load(mp(), nullptr, nullptr);
        give_pad(0, kGuid, "Xbox Controller");
        // 55 is none of the expected results, so a dead zone left untouched would be noticed.
        m().settings.deadzone[0] = 55;
        launcher_binds_apply_snes_pad_profile(mp(), 1);
        EXPECT_EQ(m().settings.deadzone[0], c.deadzone) << c.deadzone_line;
        EXPECT_STREQ(m().pad_name[0], "My Pad");
        EXPECT_EQ(list(0), defaults_with({{0, "A"}, {1, "Weird"}})) << "copied unchanged";
        EXPECT_STREQ(m().pad_label[0][1], "Weird");
    }
}

TEST_F(SnesGamepad, ProfileSaveRenameDelete) {
    launcher_binds_load(mp(), nullptr, nullptr);
    give_pad(1, kGuid, "Xbox Controller");
    EXPECT_EQ(launcher_binds_snes_profile_exists(mp(), 2), 0);
    m().settings.deadzone[1] = 140;
    // This changes player 2's list, which the save then copies into the profile: "A" stands first
    // there and the other entries are defaults.
    launcher_binds_set_pad_button(mp(), 2, 0, 1, SDL_CONTROLLER_BUTTON_A, 0);
    launcher_binds_save_snes_gamepad(mp(), 2);
    const std::string section = std::string("[Controller.") + kGuid + "]\n";
    EXPECT_NE(
        text("config.ini")
            .find(section + "Controls = A, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
                            "Deadzone = 100\nName = Xbox Controller\n"),
        std::string::npos)
        << text("config.ini");
    EXPECT_EQ(launcher_binds_snes_profile_exists(mp(), 2), 1);

    launcher_binds_rename_snes_gamepad(mp(), 2, "Couch Pad");
    // An empty name is ignored, so the one before it stays in the model and in the file.
    launcher_binds_rename_snes_gamepad(mp(), 2, "");
    EXPECT_STREQ(m().pad_name[1], "Couch Pad");
    char value[64];
    // Keys of a profile are found in any case: "NAME" reads the line written as "Name".
    EXPECT_EQ(snes_profile_get(kGuid, "NAME", value, sizeof value), 1);
    EXPECT_STREQ(value, "Couch Pad");
    EXPECT_EQ(snes_profile_get(kGuid, "NameCustom", value, sizeof value), 1);
    EXPECT_STREQ(value, "1");

    launcher_binds_delete_snes_gamepad(mp(), 2);
    // Deleting empties the values but keeps the section and its lines. A profile therefore counts
    // as existing by its contents, not by its header.
    EXPECT_NE(text("config.ini").find(section + "Controls = \nDeadzone = \nName = \nNameCustom = 0\n"),
              std::string::npos)
        << text("config.ini");
    EXPECT_EQ(launcher_binds_snes_profile_exists(mp(), 2), 0);
    EXPECT_STREQ(m().pad_name[1], "Couch Pad") << "delete leaves the model alone";

    // Other consoles, players and players without a controller: nothing.
    const std::string before = text("config.ini");
    // Player 1 was never given a controller, and player 3 does not exist on this console.
    launcher_binds_save_snes_gamepad(mp(), 1);
    launcher_binds_rename_snes_gamepad(mp(), 3, "x");
    use(kSystemProfileGba);
    launcher_binds_save_snes_gamepad(mp(), 2);
    launcher_binds_delete_snes_gamepad(mp(), 2);
    EXPECT_EQ(text("config.ini"), before);
}

TEST_F(SnesGamepad, ProfileReadRules) {
    // The first of two equal keys wins and blanks around key and value are trimmed. Unlike in the
    // button lists, '#' inside a value is kept; it starts a comment only at the beginning of a
    // line.
    write("config.ini", std::string("; note\n[CONTROLLER.") + kGuid +
                            "] \r\n# Name = Hidden\n  Name \t=  Spaced Name  \r\nName = Second\nDeadzone\n"
                            "Controls = A # not a comment\n[Other]\nDeadzone = 30\n");
    char value[64];
    EXPECT_EQ(snes_profile_get(kGuid, "name", value, sizeof value), 1);
    EXPECT_STREQ(value, "Spaced Name");
    EXPECT_EQ(snes_profile_get(kGuid, "Controls", value, sizeof value), 1);
    EXPECT_STREQ(value, "A # not a comment");
    // The line "Deadzone" has no equals sign and so is no entry, and the one under [Other] belongs
    // to another section.
    EXPECT_EQ(snes_profile_get(kGuid, "Deadzone", value, sizeof value), 0);
    // A value too long for the buffer is cut and still counts as found: size 6 leaves five
    // characters and the terminator.
    EXPECT_EQ(snes_profile_get(kGuid, "Name", value, 6), 1);
    EXPECT_STREQ(value, "Space");
    EXPECT_EQ(snes_profile_get("", "Name", value, sizeof value), 0);
    // A failed read also empties the buffer, so the text of the previous call does not remain in
    // it.
    EXPECT_STREQ(value, "");
    EXPECT_EQ(snes_profile_get(kGuid2, "Name", value, sizeof value), 0);
}

TEST_F(SnesGamepad, HydrateAssignsControllersAndNames) {
    launcher_binds_load(mp(), nullptr, nullptr);
    const LauncherGamepad pads[] = {connected(5, "Pad A", ""), connected(7, "Pad B", kGuid),
                                    connected(9, "Pad C", kGuid2)};
    m().settings.player_source[0] = 2;
    m().settings.player_source[1] = 2;
    // The count of 1 hides the later controllers, leaving only the one without a GUID.
    launcher_binds_hydrate_snes_pad_names(mp(), pads, 1);
    EXPECT_STREQ(m().settings.pad_guid[0], "") << "a controller without a GUID is not taken";
    // A controller is not shared here, unlike with the PlayStation players: player 1 takes the
    // only usable one.
    launcher_binds_hydrate_snes_pad_names(mp(), pads, 2);
    EXPECT_STREQ(m().settings.pad_guid[0], kGuid);
    EXPECT_EQ(m().pad_instance[0], 7);
    EXPECT_STREQ(m().settings.pad_guid[1], "") << "one controller: player 2 stays unassigned";
    EXPECT_EQ(m().settings.deadzone[0], 10) << "its (missing) profile was applied";

    // This replaces the whole file, so only the second controller has a profile. Its stored name
    // is used instead of "Pad C", while player 1 keeps the name the controller reports.
    write("config.ini", std::string("[Controller.") + kGuid2 + "]\nName = Stored Name\n");
    launcher_binds_hydrate_snes_pad_names(mp(), pads, 3);
    EXPECT_STREQ(m().settings.pad_guid[1], kGuid2);
    EXPECT_STREQ(m().pad_name[1], "Stored Name");
    EXPECT_STREQ(m().pad_name[0], "Pad B");

    // A controller seen under another instance id and name.
    LauncherGamepad moved = connected(11, "Renamed By Driver", kGuid);
    // The GUID alone identifies the controller, so the player keeps it and takes over the new
    // instance and name.
    launcher_binds_hydrate_snes_pad_names(mp(), &moved, 1);
    EXPECT_EQ(m().pad_instance[0], 11);
    EXPECT_STREQ(m().pad_name[0], "Renamed By Driver");
    // With nothing connected, the last known name stays in the model.
    launcher_binds_hydrate_snes_pad_names(mp(), nullptr, 0);
    EXPECT_STREQ(m().pad_name[0], "Renamed By Driver");
}

// Both players are served in one call, so player 2's choice must already take account of what
// player 1 was given a moment before.
TEST_F(SnesGamepad, HydrateGivesTwoPlayersTwoControllers) {
    launcher_binds_load(mp(), nullptr, nullptr);
    const LauncherGamepad pads[] = {connected(1, "First", kGuid), connected(2, "Second", kGuid2)};
    m().settings.player_source[0] = 2;
    m().settings.player_source[1] = 2;
    launcher_binds_hydrate_snes_pad_names(mp(), pads, 2);
    EXPECT_STREQ(m().settings.pad_guid[0], kGuid);
    EXPECT_STREQ(m().settings.pad_guid[1], kGuid2);
    EXPECT_STREQ(m().pad_name[1], "Second");
}

}  // namespace
}  // namespace halvex::launcher::test
