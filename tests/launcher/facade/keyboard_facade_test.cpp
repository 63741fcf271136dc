// The bindings facade over the generic two-player keyboard store (the Game
// Boy Advance's path): the file the game reads, its button rows, labels,
// resets and the remembered paths.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/input/key_bindings.h"
#include "launcher/binds/two_player_keybinds.h"
#include "support/facade_fixture.h"

namespace halvex::launcher::test {
namespace {

using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::write_text;

// Tests that need other locations call launcher_binds_load themselves, with null paths or with
// folders of their own.
class KeyboardFacade : public FacadeTest {
protected:
    // Loads with the configuration and binding files in the program folder,
    // where the game reads them.
    void load_beside_program() {
        config_ = program_dir() + "/config.ini";
        keybinds_ = program_dir() + "/keybinds.ini";
        launcher_binds_load(mp(), config_.c_str(), keybinds_.c_str());
    }
    std::string config_, keybinds_;
};

// Finds a row of the store by its name, so the tests do not depend on the store's row order. 99
// marks a name that was not found, which keeps it from passing as row 0.
unsigned store_row(const char* name) {
    for (unsigned row = 0; row < sornet_keybinds_button_count(); ++row)
        if (std::string(sornet_keybinds_button_name(row)) == name) return row;
    return 99;
}

TEST_F(KeyboardFacade, GameReadsTheButtonTheLauncherSet) {
    use(kSystemProfileGba);
    // The file exists in the program folder before the load, so the label "Z" can only come from
    // there.
    write_text(program_dir() + "/keybinds.ini", "[player1]\na = Z\n");
    load_beside_program();
    EXPECT_STREQ(m().key_label[0][4], "Z");
    EXPECT_FALSE(exists(file("keybinds.ini"))) << "the store must not open the working folder's file";

    // Players are counted from 1 in the calls and from 0 in the model's arrays; buttons are
    // counted from 0 in both.
    launcher_binds_set_button(mp(), 1, 4, SDL_SCANCODE_X);
    EXPECT_STREQ(m().key_label[0][4], "X");
    const std::string written = read_text(keybinds_);
    const std::size_t section = written.find("[player1]\n");
    ASSERT_NE(section, std::string::npos);
    // The header with its newline is 10 characters long, so the entry must be the very next line.
    // Names are padded to 8 columns before the equals sign.
    EXPECT_EQ(written.find("a       = X\n", section), section + 10);

    host_detail::InputBindings game;
    host_detail::set_default_bindings(game);
    // The default key is wiped first, so the X found afterwards must have been read from the file.
    game.key_scancodes[0] = 0;
    host_detail::load_input_files(program_dir().c_str(), true, 4, game);
    // The game keeps "a" at index 0 while the launcher's button number for it is 4; only the name
    // in the file links the two.
    EXPECT_EQ(std::string(host_detail::kBindKeys[0]), "a");
    EXPECT_EQ(game.key_scancodes[0], SDL_SCANCODE_X);

    // Player 3 and button 10 do not exist on this console: nothing changes.
    const std::string before = read_text(keybinds_);
    // A marker text in the row of the missing player shows whether one of the calls below redraws
    // it.
    std::strcpy(m().key_label[2][4], "keep");
    launcher_binds_set_button(mp(), 3, 4, SDL_SCANCODE_Q);
    launcher_binds_set_button(mp(), 1, 10, SDL_SCANCODE_Q);
    launcher_binds_reset_player(mp(), 3);
    reload_player_display(mp(), 3);
    EXPECT_EQ(read_text(keybinds_), before);
    EXPECT_STREQ(m().key_label[2][4], "keep");
    EXPECT_STREQ(m().key_label[0][10], "");
}

// Each profile button lands on its own row of the store; the rows the
// profile lacks keep their keys.
TEST_F(KeyboardFacade, ButtonRowsOfTheProfiles) {
    // The position in rows is the launcher's button number and the text is the store's row name.
    // The same number can mean different rows: button 6 is "l" on the Game Boy Advance but "x" on
    // the Nintendo DS. A null profile behaves like the twelve-button one.
    struct Case {
        const SystemProfile* profile;
        std::vector<const char*> rows;
    };
    const Case cases[] = {
        {&kSystemProfileGba, {"up", "down", "left", "right", "a", "b", "l", "r", "start", "select"}},
        {&kSystemProfileNds,
         {"up", "down", "left", "right", "a", "b", "x", "y", "l", "r", "start", "select"}},
        {nullptr, {"up", "down", "left", "right", "a", "b", "x", "y", "l", "r", "start", "select"}},
    };
    for (const Case& c : cases) {
        // Each round begins with the stores reset, so that keys set under one profile are not
        // carried into the next.
        binds::reset_binding_stores();
        m().profile = c.profile;
        launcher_binds_load(mp(), nullptr, nullptr);
        const int count = static_cast<int>(c.rows.size());
        // Each button gets its own key, F1 up to at most F12, so two swapped rows would show.
        for (int b = 0; b < count; ++b) launcher_binds_set_button(mp(), 2, b, SDL_SCANCODE_F1 + b);
        launcher_binds_set_button(mp(), 2, count, SDL_SCANCODE_KP_1);  // one past the last button
        for (int b = 0; b < count; ++b) {
            // The key is read from the store by row name, past the facade, so a wrong row cannot
            // be hidden by a matching label.
            EXPECT_EQ(sornet_keybinds_get_button(2, store_row(c.rows[b])), SDL_SCANCODE_F1 + b) << c.rows[b];
            EXPECT_STREQ(m().key_label[1][b],
                         SDL_GetScancodeName(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + b)));
        }
        // Keypad 1 is used for the surplus button alone, so finding it in a row would mean that
        // the call had spilled into a row the profile lacks.
        for (unsigned row = 0; row < sornet_keybinds_button_count(); ++row)
            EXPECT_NE(sornet_keybinds_get_button(2, row), SDL_SCANCODE_KP_1);
        EXPECT_TRUE(exists(file("keybinds.ini"))) << "no binding path: the working folder";
    }
}

TEST_F(KeyboardFacade, KeyLabels) {
    use(kSystemProfileGba);
    launcher_binds_load(mp(), nullptr, nullptr);
    // Mouse buttons are stored as 512 plus their number: 513 is Mouse1 and 517 is Mouse5, while
    // 512 and 518 fall just outside that range. Code 2 is a scancode without a name in SDL, and it
    // shows as unbound like zero and negative codes.
    const struct {
        int32_t code;
        const char* label;
    } cases[] = {
        {0, "(unbound)"}, {513, "Mouse1"},    {514, "Mouse2"},
        {517, "Mouse5"},  {512, "(unbound)"}, {518, "(unbound)"},
        {2, "(unbound)"}, {-4, "(unbound)"},  {SDL_SCANCODE_RSHIFT, "Right Shift"},
    };
    for (const auto& c : cases) {
        launcher_binds_set_button(mp(), 1, 0, c.code);
        EXPECT_STREQ(m().key_label[0][0], c.label) << c.code;
    }
}

TEST_F(KeyboardFacade, ResetRestoresTheDefaultsInFileAndRows) {
    use(kSystemProfileGba);
    load_beside_program();
    // Taken before either change, this text is what the reset must reproduce byte for byte.
    const std::string fresh = read_text(keybinds_);
    launcher_binds_set_button(mp(), 1, 0, SDL_SCANCODE_W);
    // Code 0 removes the key from button 9, which is Select here.
    launcher_binds_set_button(mp(), 1, 9, 0);
    EXPECT_STREQ(m().key_label[0][9], "(unbound)");
    launcher_binds_reset_player(mp(), 1);
    EXPECT_EQ(read_text(keybinds_), fresh);
    EXPECT_STREQ(m().key_label[0][0], "Up");
    EXPECT_STREQ(m().key_label[0][9], "Right Shift");
}

// The paths are remembered between calls, and the newest load replaces both of them. Each later
// set call must therefore write under "b" alone.
TEST_F(KeyboardFacade, ASecondLoadMovesEveryLaterCall) {
    use(kSystemProfileGba);
    std::filesystem::create_directories(file("a"));
    std::filesystem::create_directories(file("b"));
    launcher_binds_load(mp(), file("a/config.ini").c_str(), file("a/keybinds.ini").c_str());
    launcher_binds_load(mp(), file("b/config.ini").c_str(), file("b/keybinds.ini").c_str());
    EXPECT_STREQ(g_launcher_config_path, file("b/config.ini").c_str());
    launcher_binds_set_button(mp(), 1, 4, SDL_SCANCODE_K);
    launcher_binds_set_hotkey(mp(), 1, SDLK_k, 0);
    EXPECT_NE(read_text(file("b/keybinds.ini")).find("a       = K\n"), std::string::npos);
    // Only the new key is looked for here, since the first load may have created this file itself.
    EXPECT_EQ(read_text(file("a/keybinds.ini")).find("= K\n"), std::string::npos);
    EXPECT_EQ(read_text(file("b/config.ini")), "[KeyMap]\nReset = K\n");
    // Loading does not create a configuration file; it appears with the first hotkey that is set.
    EXPECT_FALSE(exists(file("a/config.ini")));
}

}  // namespace
}  // namespace halvex::launcher::test
