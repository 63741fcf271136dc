// The hotkeys: chord texts written under [KeyMap], read back by the game's
// own hotkey reader, and the labels the [KeyMap] load step shows.

#include <gtest/gtest.h>

#include <string>

#include "host/input/key_bindings.h"
#include "support/facade_fixture.h"

namespace halvex::launcher::test {
namespace {

using Hotkeys = FacadeTest;

// The rows run in order on one model and one file, so "key 0 clears" starts from the Turbo chord
// that the first row stored.
TEST_F(Hotkeys, ChordsWrittenAndShown) {
    use(kSystemProfileGba);
    launcher_binds_load(mp(), nullptr, nullptr);
    // Left and right modifiers count alike and are written in the fixed order Ctrl, Alt, Shift,
    // whatever the order of the bits. Key 0, or a key code SDL has no name for, drops the
    // modifiers too and is stored as "None", which the label shows as "(unbound)".
    const struct {
        const char* what;
        unsigned hotkey;
        int key;
        int mods;
        const char* key_name;
        const char* value;
        const char* label;
    } cases[] = {
        {"ctrl and shift", 4, SDLK_TAB, KMOD_LSHIFT | KMOD_RCTRL, "Turbo", "Ctrl+Shift+Tab",
         "Ctrl+Shift+Tab"},
        {"all three, other bits ignored", 0, SDLK_RETURN,
         KMOD_RALT | KMOD_RSHIFT | KMOD_LCTRL | KMOD_GUI | KMOD_NUM | KMOD_CAPS | KMOD_MODE, "Fullscreen",
         "Ctrl+Alt+Shift+Return", "Ctrl+Alt+Shift+Return"},
        {"a letter", 17, SDLK_q, 0, "TurboToggle", "Q", "Q"},
        {"key 0 clears", 4, 0, KMOD_CTRL, "Turbo", "None", "(unbound)"},
        {"a key without a name", 9, SDLK_SCANCODE_MASK, KMOD_CTRL, "DisplayPerf", "None", "(unbound)"},
    };
    for (const auto& c : cases) {
        launcher_binds_set_hotkey(mp(), c.hotkey, c.key, c.mods);
        EXPECT_STREQ(m().hotkey_label[c.hotkey], c.label) << c.what;
        // The newline in the searched text makes the value match to the end of its line, so a
        // longer chord that merely starts the same would fail.
        EXPECT_NE(text("config.ini").find(std::string(c.key_name) + " = " + c.value + "\n"),
                  std::string::npos)
            << c.what << "\n"
            << text("config.ini");
    }
    const std::string before = text("config.ini");
    // Index 17 is accepted above and 18 is refused, without touching the file.
    launcher_binds_set_hotkey(mp(), 18, SDLK_a, 0);
    EXPECT_EQ(text("config.ini"), before);
}

// The game's own reader takes the chord the launcher wrote, and "None" as unbound.
TEST_F(Hotkeys, GameReadsTheChord) {
    use(kSystemProfileGba);
    // The paths point into the program folder because load_input_files is given that folder
    // further down.
    const std::string config = program_dir() + "/config.ini";
    launcher_binds_load(mp(), config.c_str(), (program_dir() + "/keybinds.ini").c_str());
    launcher_binds_set_hotkey(mp(), 4, SDLK_TAB, KMOD_LCTRL | KMOD_LSHIFT);
    // The whole file is compared: setting one hotkey writes that line alone and does not add the
    // defaults of the others.
    EXPECT_EQ(halvex::testing::read_text(config), "[KeyMap]\nTurbo = Ctrl+Shift+Tab\n");

    host_detail::InputBindings game;
    host_detail::set_default_bindings(game);
    host_detail::load_input_files(program_dir().c_str(), true, 4, game);
    // The launcher addresses this hotkey by the number 4 and the game by its own constant; the
    // shared name in the file is what ties them together.
    EXPECT_EQ(std::string(host_detail::kHotkeyNames[host_detail::kHotkeyTurbo]), "Turbo");
    EXPECT_EQ(game.hotkeys[host_detail::kHotkeyTurbo].key, SDLK_TAB);
    // The file holds no left or right side, so the modifiers are compared for agreement and not
    // for equal bits.
    EXPECT_TRUE(
        host_detail::modifiers_agree(game.hotkeys[host_detail::kHotkeyTurbo].mods, KMOD_CTRL | KMOD_SHIFT));

    launcher_binds_set_hotkey(mp(), 4, 0, 0);
    EXPECT_EQ(halvex::testing::read_text(config), "[KeyMap]\nTurbo = None\n");
    // The bindings are not reset before this second read, so "None" has to clear the Tab chord
    // left from the first one.
    host_detail::load_input_files(program_dir().c_str(), true, 4, game);
    EXPECT_EQ(game.hotkeys[host_detail::kHotkeyTurbo], HotkeyBinding{});
}

TEST_F(Hotkeys, LoadWithoutAFileShowsTheDefaults) {
    launcher_binds_load(mp(), nullptr, nullptr);
    EXPECT_STREQ(m().hotkey_label[7], "Keypad +");
    EXPECT_STREQ(m().hotkey_label[0], "Alt+Return");
    // An empty label differs from "(unbound)", which stands for an entry that was explicitly
    // cleared.
    EXPECT_STREQ(m().hotkey_label[5], "") << "no default chord: an empty label, not \"(unbound)\"";
    EXPECT_STREQ(m().hotkey_label[17], "F9");
}

TEST_F(Hotkeys, LoadReadsKeyMapEntries) {
    const std::string long_value(40, 'k');
    // The header matches in any case and may have text after it, and values are trimmed and cut at
    // '#'. "[ KeyMap ]" with inner spaces is a different section that ends the first one, so
    // DisplayPerf keeps its default "F".
    write("config.ini",
          "[Launcher]\nSolarDimmer = Wrong\n"
          "[keymap] trailing text\n"
          "  turbo = none   \r\n"
          "Pause=\n"
          "Reset = (UNBOUND)\n"
          "Fullscreen =\tF11 # the usual\n"
          "; Rewind = F1\n"
          "# Rewind = F2\n"
          "VolumeUp = " +
              long_value +
              "\n"
              "TurboToggle = F5\n"
              "TurboToggle = F6\n"
              "TurboX = F7\n"
              "OpenLauncher\n"
              "[ KeyMap ]\n"
              "DisplayPerf = G\n"
              "[KeyMapX]\n"
              "SolarLive = H\n");
    launcher_binds_load(mp(), nullptr, nullptr);
    // The last of two equal keys wins, so TurboToggle shows F6. An empty value, "none" and
    // "(unbound)" all clear the hotkey. Other text is shown without being checked as a key, cut to
    // 31 characters, as the 40 letters of VolumeUp show.
    const struct {
        int hotkey;
        std::string label;
    } cases[] = {
        {4, "(unbound)"}, {2, "(unbound)"}, {1, "(unbound)"},
        {0, "F11"},       {14, "F8"},       {7, long_value.substr(0, 31)},
        {17, "F6"},       {16, "Ctrl+L"},   {9, "F"},
        {13, ""},         {12, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(m().hotkey_label[c.hotkey], c.label) << c.hotkey;
}

}  // namespace
}  // namespace halvex::launcher::test
