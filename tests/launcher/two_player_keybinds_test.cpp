/*
 * Drives the two-player key store through its C functions, with scratch folders holding the
 * keybinds.ini it reads and writes. The tests follow a binding from setter to saved text and back,
 * into the game's own reader, and into the button mask built from a keyboard state. Buttons are
 * addressed by row number, which row_of looks up from the name in the file. The store lives in the
 * process rather than in an object, so a test that loads a second file and needs fresh values
 * calls reset_binding_stores first.
 */
#include "launcher/binds/two_player_keybinds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/input/key_bindings.h"
#include "support/bind_files.h"

using halvex::testing::BindStoreTest;
using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

namespace {

using TwoPlayerKeybinds = BindStoreTest;

// The first test compares the whole written file with this text, so a change to the writer's
// wording or spacing has to be made here as well.
const char* const kHeader =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// Names are padded to eight columns before the equals sign, and the lines stand in row order, from
// a at row 0 to r3 at row 15. The closing blank line belongs to the section.
const char* const kDefaultSection =
    "a       = X\n"
    "b       = Z\n"
    "x       = S\n"
    "y       = A\n"
    "l       = C\n"
    "r       = V\n"
    "start   = Return\n"
    "select  = Right Shift\n"
    "up      = Up\n"
    "down    = Down\n"
    "left    = Left\n"
    "right   = Right\n"
    "l2      = Q\n"
    "r2      = E\n"
    "l3      = None\n"
    "r3      = None\n"
    "\n";

// What init has to write, byte for byte, when the folder holds no file yet.
std::string default_file() {
    return std::string(kHeader) + "[player1]\n" + kDefaultSection + "[player2]\n" + kDefaultSection;
}

// 99 lies past the sixteen rows, so a misspelt name cannot land on a real button.
unsigned row_of(const char* name) {
    for (unsigned row = 0; row < sornet_keybinds_button_count(); ++row)
        if (std::string(sornet_keybinds_button_name(row)) == name) return row;
    return 99;
}

}  // namespace

// The launcher writes the file and the game's own reader takes player 1's ten
// Game Boy Advance buttons back from it.
TEST_F(TwoPlayerKeybinds, GameReadsBackWhatTheLauncherWrote) {
    ScratchDir dir("kb_game");
    // No such file exists; the hint gives just the folder, and keybinds.ini is created beside it.
    const std::string hint = dir.file("launcher.exe");
    sornet_keybinds_init(hint.c_str());
    ASSERT_EQ(read_text(dir.file("keybinds.ini")), default_file());

    struct Choice {
        const char* row;
        int code;
        const char* line;
    };
    // The codes are SDL scancodes, where A is 4 and the letters follow in order, so J is 4 + 9 =
    // 13. All ten differ from each other, so two swapped buttons would show.
    const Choice choices[] = {
        {"a", 13, "a       = J"},       {"b", 14, "b       = K"},    {"select", 44, "select  = Space"},
        {"start", 43, "start   = Tab"}, {"right", 7, "right   = D"}, {"left", 4, "left    = A"},
        {"up", 26, "up      = W"},      {"down", 22, "down    = S"}, {"r", 21, "r       = R"},
        {"l", 20, "l       = Q"},
    };
    for (const Choice& c : choices) sornet_keybinds_set_button(1, row_of(c.row), c.code);
    ASSERT_EQ(sornet_keybinds_save(), 1);
    const std::string text = read_text(dir.file("keybinds.ini"));
    EXPECT_TRUE(text.starts_with(std::string(kHeader) + "[player1]\n"));
    // Player 2's section still holds the defaults, and no choice equals the default of its row, so
    // a matching line can only come from player 1.
    for (const Choice& c : choices)
        EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << c.line;
    EXPECT_FALSE(exists(dir.file("keybinds.ini.tmp")));

    using namespace halvex::host_detail;
    InputBindings game;
    set_default_bindings(game);
    // The game's reader is given the folder, not the file, and starts from its own defaults. A
    // line it failed to read would therefore keep a default code and miss the comparison below.
    load_input_files(dir.dir().c_str(), true, 4, game);
    for (int i = 0; i < kGuestKeyCount; ++i)
        EXPECT_EQ(game.key_scancodes[i], sornet_keybinds_get_button(1, row_of(kBindKeys[i]))) << kBindKeys[i];
    // The loop above would also pass if both sides held the same wrong code, so this one compares
    // the game with the table itself. A button missing from kBindKeys leaves read false and fails
    // too.
    for (const Choice& c : choices) {
        bool read = false;
        for (int i = 0; i < kGuestKeyCount; ++i)
            if (std::string(kBindKeys[i]) == c.row) read = game.key_scancodes[i] == c.code;
        EXPECT_TRUE(read) << c.row;
    }
}

TEST_F(TwoPlayerKeybinds, ExistingFileIsLoadedNotRewritten) {
    ScratchDir dir("kb_load");
    const std::string path = dir.file("keybinds.ini");
    // Both comment styles and a lone binding for player 2: a rewrite would drop the remarks or add
    // the other rows, so equal bytes show the file was left alone.
    const std::string before = "; mine\n[player2]\nup = W\n# keep\n";
    write_text(path, before);
    ::testing::internal::CaptureStdout();
    sornet_keybinds_init(path.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Keybinds] Loaded " + path + "\n");
    EXPECT_EQ(read_text(path), before);
    EXPECT_EQ(sornet_keybinds_get_button(2, row_of("up")), 26);
    // Player 1 has no section in the file and keeps the default, Up, which is 82.
    EXPECT_EQ(sornet_keybinds_get_button(1, row_of("up")), 82);
}

TEST_F(TwoPlayerKeybinds, LoadRules) {
    struct Case {
        const char* what;
        std::string text;
        const char* row;
        int player1;
        int player2;
    };
    // For button a, 27 is the default X and shows the line was ignored, 20 is Q and shows it was
    // taken, and 0 means unbound. An unknown key name therefore unbinds, while an unknown section
    // or a line without an equals sign changes nothing. The long comment puts 2 + 253 = 255
    // characters before its "a = Q", just what a 256-byte buffer holds besides the terminator.
    const Case cases[] = {
        {"capitalised section is ignored", "[Player1]\na = Q\n[PLAYER2]\na = Q\n", "a", 27, 27},
        {"key case is ignored", "[player1]\nA = Q\n", "a", 20, 27},
        {"empty value unbinds", "[player1]\na =\n", "a", 0, 27},
        {"None unbinds", "[player1]\na = None\n", "a", 0, 27},
        {"unknown name unbinds", "[player1]\na = Hyperdrive\n", "a", 0, 27},
        {"enter", "[player1]\nstart = enter\n", "start", 40, 40},
        {"Enter", "[player1]\nstart = Enter\n", "start", 40, 40},
        {"Return", "[player2]\nstart = Return\n", "start", 40, 40},
        {"alias esc", "[player2]\nstart = ESC\n", "start", 40, 41},
        {"later line wins", "[player1]\nup = W\nup = I\n", "up", 12, 82},
        {"only up is set", "[player1]\nup = W\n", "down", 81, 81},
        {"lines before a section are ignored", "a = Q\n[player1]\n", "a", 27, 27},
        {"unknown section is ignored", "[player3]\na = Q\n", "a", 27, 27},
        {"blanks and CR LF", "  [player1]  \r\n\t b\t=\tSpace \r\n", "b", 44, 29},
        // A 256-byte line buffer would have read the tail of this comment as
        // a line of its own.
        {"over-long comment stays one line", "[player1]\n# " + std::string(253, 'x') + "a = Q\n", "a", 27,
         27},
        {"line without =", "[player1]\na Q\n", "a", 27, 27},
    };
    for (const Case& c : cases) {
        // Without the reset, a key set by one case could pass for the result of the next.
        halvex::launcher::binds::reset_binding_stores();
        ScratchDir dir("kb_rules");
        write_text(dir.file("keybinds.ini"), c.text);
        ::testing::internal::CaptureStdout();
        sornet_keybinds_init(dir.file("x").c_str());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(sornet_keybinds_get_button(1, row_of(c.row)), c.player1) << c.what;
        EXPECT_EQ(sornet_keybinds_get_button(2, row_of(c.row)), c.player2) << c.what;
    }
}

TEST_F(TwoPlayerKeybinds, UnnamedCodesAreWrittenNone) {
    ScratchDir dir("kb_mouse");
    const std::string path = dir.file("keybinds.ini");
    ::testing::internal::CaptureStdout();
    sornet_keybinds_init(path.c_str());
    // None of the three codes set here has a key name to write, yet the setter takes them; the
    // loss happens on saving.
    sornet_keybinds_set_button(1, row_of("a"), 513);  // the launcher's Mouse1 code
    sornet_keybinds_set_button(1, row_of("b"), -7);
    sornet_keybinds_set_button(2, row_of("x"), 0);
    sornet_keybinds_save();
    ::testing::internal::GetCapturedStdout();
    const std::string text = read_text(path);
    // Searching from the section header onward ties the None lines to the right player and row.
    EXPECT_NE(text.find("[player1]\na       = None\nb       = None\n"), std::string::npos);
    EXPECT_NE(text.find("[player2]\na       = X\nb       = Z\nx       = None\n"), std::string::npos);

    // Drops the codes held in memory, so the zeros below come from the file: 513 and -7 do not
    // survive a save and reload.
    halvex::launcher::binds::reset_binding_stores();
    ::testing::internal::CaptureStdout();
    sornet_keybinds_init(path.c_str());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sornet_keybinds_get_button(1, row_of("a")), 0);
    EXPECT_EQ(sornet_keybinds_get_button(1, row_of("b")), 0);
}

TEST_F(TwoPlayerKeybinds, RecordsAndKeyboardState) {
    EXPECT_EQ(sornet_keybinds_button_count(), 16u);
    EXPECT_STREQ(sornet_keybinds_button_name(0), "a");
    EXPECT_STREQ(sornet_keybinds_button_name(15), "r3");
    EXPECT_STREQ(sornet_keybinds_button_name(16), "?");
    // Row 16 is one past the end: reading it gives 0 and setting it does nothing.
    EXPECT_EQ(sornet_keybinds_get_button(1, 16), 0);
    sornet_keybinds_set_button(1, 16, 5);  // ignored

    // Player 2 is only "2"; every other number means player 1.
    sornet_keybinds_set_button(0, row_of("y"), 11);
    EXPECT_EQ(sornet_keybinds_get_button(1, row_of("y")), 11);
    sornet_keybinds_set_button(3, row_of("y"), 12);
    EXPECT_EQ(sornet_keybinds_get()[3], 12);
    // The records form one flat array, sixteen rows for player 1 and then sixteen for player 2.
    // Row y is 3, so player 2's sits at 19 and still holds A, 4.
    EXPECT_EQ(sornet_keybinds_get()[16 + 3], 4);
    sornet_keybinds_reset_player(-1);
    EXPECT_EQ(sornet_keybinds_get_button(1, row_of("y")), 4);

    // SDL's keyboard state has one entry per scancode; nothing past it is read.
    std::vector<unsigned char> state(512, 0);
    EXPECT_EQ(sornet_keybinds_read_player(nullptr, 1), 0u);
    state[40] = 1;
    state[229] = 1;
    // Return and Right Shift are start and select, rows 6 and 7, but they set bits 8 and 9: the
    // mask has its own bit order, not that of the rows.
    EXPECT_EQ(sornet_keybinds_read_player(state.data(), 1), 0x300u);
    state[27] = 1;  // a
    state[20] = 1;  // l2 has no bit
    // X adds bit 3 for a, so 0x300 becomes 0x308; Q is held as well and adds nothing.
    EXPECT_EQ(sornet_keybinds_read_player(state.data(), 2), 0x308u);
    sornet_keybinds_set_button(1, row_of("b"), 513);
    sornet_keybinds_set_button(1, row_of("up"), 100000);
    sornet_keybinds_set_button(1, row_of("down"), -3);
    // The codes 513, 100000 and -3 fall outside the 512 entries and must be skipped instead of
    // used as an index. Start, select and a still count.
    EXPECT_EQ(sornet_keybinds_read_player(state.data(), 1), 0x308u);
}

TEST_F(TwoPlayerKeybinds, PathFromHint) {
    ScratchDir dir("kb_path");
    // The working folder belongs to the whole process, so it is kept here and put back at the end.
    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(dir.dir().c_str()), 0);
    ::testing::internal::CaptureStdout();
    // Null and a bare file name both mean the working folder: the first call writes the file and
    // the second finds it.
    sornet_keybinds_init(nullptr);
    sornet_keybinds_init("game.exe");
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "[Keybinds] Wrote keybinds.ini\n[Keybinds] Loaded keybinds.ini\n");
    EXPECT_TRUE(exists(dir.file("keybinds.ini")));
    std::filesystem::create_directories(dir.file("sub"));
    ::testing::internal::CaptureStdout();
    sornet_keybinds_init("sub\\game.exe");  // a backslash separates too
    sornet_keybinds_init((dir.dir() + "/sub/").c_str());
    ::testing::internal::GetCapturedStdout();
    // The hint's own separator is kept, and on this system a backslash is an ordinary character in
    // a name. This file therefore lies in the scratch folder itself, while the next one lies
    // inside sub.
    EXPECT_TRUE(exists(dir.file("sub\\keybinds.ini")));
    EXPECT_TRUE(exists(dir.file("sub/keybinds.ini")));
    // A folder past the 511-character path falls back to the working folder.
    const std::string deep = "/" + std::string(600, 'd') + "/game.exe";
    // With the file gone, a "Wrote" line for the bare name shows that the fallback reached the
    // working folder.
    std::filesystem::remove(dir.file("keybinds.ini"));
    ::testing::internal::CaptureStdout();
    sornet_keybinds_init(deep.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n");
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}
