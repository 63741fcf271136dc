// The bindings facade over the consoles with stores of their own: PlayStation
// slots and pads, Nintendo 64 devices, NES keys, camera and light gun,
// Genesis keys and pads, the Game Boy's two slots.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/binds/gb_binds.h"
#include "launcher/binds/n64_binds.h"
#include "launcher/binds/nes_binds.h"
#include "launcher/binds/psx_binds.h"
#include "support/facade_fixture.h"

namespace halvex::launcher::test {
namespace {

using ConsoleStores = FacadeTest;

constexpr const char* kGuid = "03000000aaaabbbbccccddddeeee0001";

// Slot 0 fills key_label and slot 1 key_label_alt. The facade counts players from 1, while the
// label arrays and the store's own functions count from 0.
TEST_F(ConsoleStores, PsxSlotTakesTheKeyFromTheOtherSlot) {
    use(kSystemProfilePsx);
    launcher_binds_load(mp(), nullptr, nullptr);
    EXPECT_STREQ(m().key_label[0][8], "Q");  // L1
    EXPECT_STREQ(m().key_label_alt[0][8], "(unbound)");
    launcher_binds_set_button_slot(mp(), 1, 8, 1, SDL_SCANCODE_Q);
    EXPECT_STREQ(m().key_label[0][8], "(unbound)");
    EXPECT_STREQ(m().key_label_alt[0][8], "Q");
    // Reads the store directly: code 0 means the first slot is empty on disk too, not just in the
    // labels.
    EXPECT_EQ(snt_psx_binds_get_slot("keybinds.ini", 0, 8, 0), 0);

    launcher_binds_set_button(mp(), 5, 23, SDL_SCANCODE_G);  // the last button of player 5
    EXPECT_STREQ(m().key_label[4][23], "G");
    // Button 24 is one past the last and player 9 does not exist, so both calls must leave the
    // file exactly as it was.
    const std::string before = text("keybinds.ini");
    launcher_binds_set_button_slot(mp(), 1, 24, 0, SDL_SCANCODE_G);
    launcher_binds_set_button_slot(mp(), 9, 0, 0, SDL_SCANCODE_G);
    EXPECT_EQ(text("keybinds.ini"), before);
}

TEST_F(ConsoleStores, PsxPadBindingAndResetFollowTheController) {
    use(kSystemProfilePsx);
    launcher_binds_load(mp(), nullptr, nullptr);
    give_pad(0, kGuid, "Pad One");
    // The arguments are player, button, kind, code and value. Kind 1 is a controller button; kind
    // 2 is an axis, where only the sign of the value matters, so -5 gives "righty-".
    launcher_binds_set_pad_button(mp(), 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    EXPECT_STREQ(m().pad_label[0][6], "y");
    launcher_binds_set_pad_button(mp(), 1, 16, 2, SDL_CONTROLLER_AXIS_RIGHTY, -5);
    EXPECT_STREQ(m().pad_label[0][16], "righty-");
    EXPECT_NE(text("input.ini").find("Pad One"), std::string::npos) << "the pad is remembered by name";
    launcher_binds_set_button(mp(), 1, 6, SDL_SCANCODE_K);

    // A player with a controller but a keyboard source: reset restores the
    // controller's mapping and leaves the keyboard slots alone.
    m().settings.player_source[0] = 1;
    launcher_binds_reset_player(mp(), 1);
    EXPECT_STREQ(m().pad_label[0][6], "a");
    EXPECT_STREQ(m().pad_label[0][16], "lefty-") << "a stick direction's default";
    EXPECT_STREQ(m().key_label[0][6], "K");

    // An emptied GUID means the player has no controller. The same reset now goes to the keyboard
    // and turns K back into the default X.
    m().settings.pad_guid[0][0] = '\0';
    launcher_binds_reset_player(mp(), 1);
    EXPECT_STREQ(m().key_label[0][6], "X");
}

TEST_F(ConsoleStores, N64KeyboardIsSharedByAllPlayers) {
    use(kSystemProfileN64);
    launcher_binds_load(mp(), nullptr, nullptr);
    launcher_binds_set_button(mp(), 3, 0, SDL_SCANCODE_J);
    // The binding was made for player 3, yet each player's label has to change, because there is a
    // single keyboard device behind them.
    for (int p = 0; p < LAUNCHER_MAX_PLAYERS; ++p) EXPECT_STREQ(m().key_label[p][0], "J") << p;
    launcher_binds_set_button(mp(), 1, 18, SDL_SCANCODE_K);
    // Input 18 was bound to K just before, and input 0 must still hold J. In the store kind 1
    // marks a key, with its scancode as the code.
    int kind = 0, code = 0;
    snt_n64_binds_get("input.cfg", 0, 0, 0, &kind, &code);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(code, SDL_SCANCODE_J);
}

// A pad binding is mirrored into the input config's gamepad device.
TEST_F(ConsoleStores, N64PadBindingsAreMirrored) {
    use(kSystemProfileN64);
    launcher_binds_load(mp(), nullptr, nullptr);
    give_pad(1, kGuid);
    // The store has its own numbering of kinds: 2 is a button, 3 an axis towards plus, 4 an axis
    // towards minus, and 0 with code -1 is empty. A value of 0 counts as plus, so the second row
    // gives "lefty+". Clearing in the last row empties the device entry while the label shows "b".
    const struct {
        int input, kind, code, value;
        int device_kind, device_code;
        const char* label;
    } cases[] = {
        {14, 2, SDL_CONTROLLER_AXIS_LEFTY, -1, 4, SDL_CONTROLLER_AXIS_LEFTY, "lefty-"},
        {15, 2, SDL_CONTROLLER_AXIS_LEFTY, 0, 3, SDL_CONTROLLER_AXIS_LEFTY, "lefty+"},
        {0, 1, SDL_CONTROLLER_BUTTON_X, 0, 2, SDL_CONTROLLER_BUTTON_X, "x"},
        {1, 0, 0, 0, 0, -1, "b"},
    };
    for (const auto& c : cases) {
        launcher_binds_set_pad_button(mp(), 2, c.input, c.kind, c.code, c.value);
        // No row expects -9, so outputs the store never wrote would fail.
        int kind = -9, code = -9;
        // The 1 is the gamepad device, not the player: the binding was made for player 2, and
        // device 0 is the keyboard.
        snt_n64_binds_get("input.cfg", 1, static_cast<unsigned>(c.input), 0, &kind, &code);
        EXPECT_EQ(kind, c.device_kind) << c.input;
        EXPECT_EQ(code, c.device_code) << c.input;
        EXPECT_STREQ(m().pad_label[1][c.input], c.label) << c.input;
    }
    EXPECT_NE(text("input.ini").find(kGuid), std::string::npos);
    // Without a controller nothing is bound.
    const std::string before = text("input.cfg");
    launcher_binds_set_pad_button(mp(), 3, 0, 1, 0, 0);
    EXPECT_EQ(text("input.cfg"), before);
}

TEST_F(ConsoleStores, N64FieldsChooseTheDevice) {
    use(kSystemProfileN64);
    launcher_binds_load(mp(), nullptr, nullptr);
    give_pad(0, kGuid);
    // Player 1 now has a pad and player 2 is set to the keyboard, which is the difference the rows
    // below depend on.
    m().settings.player_source[1] = 1;
    const struct {
        int player, kind, code;
        unsigned device;
    } cases[] = {
        {1, 1, SDL_SCANCODE_M, 0},  // a key always goes to the keyboard
        {1, 5, 3, 1},               // the gamepad player's joystick button
        {2, 5, 4, 0},               // a keyboard player's joystick button
    };
    for (const auto& c : cases) {
        // Writes input 2, slot 1 for the player. Rows one and three end up in the same place on
        // the keyboard device, so each row is read back before the next one overwrites it.
        launcher_binds_set_field(mp(), c.player, 2, 1, c.kind, c.code);
        int kind = 0, code = 0;
        snt_n64_binds_get("input.cfg", c.device, 2, 1, &kind, &code);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(code, c.code);
    }
    launcher_binds_set_field(mp(), 1, 2, 1, 0, -1);  // the page clears a slot so
    // Device 1 held joystick button 3 from the second row, so kind 0 and code -1 show that the
    // gamepad entry was emptied.
    int kind = 9, code = 9;
    snt_n64_binds_get("input.cfg", 1, 2, 1, &kind, &code);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(code, -1);
}

TEST_F(ConsoleStores, N64ResetChoosesTheDevice) {
    use(kSystemProfileN64);
    launcher_binds_load(mp(), nullptr, nullptr);
    give_pad(0, kGuid);
    // Both the pad and the keyboard are moved off their defaults first, so each reset shows which
    // of the two it touched.
    launcher_binds_set_pad_button(mp(), 1, 0, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    launcher_binds_set_button(mp(), 1, 0, SDL_SCANCODE_J);
    launcher_binds_reset_player(mp(), 1);
    EXPECT_STREQ(m().pad_label[0][0], "a");
    EXPECT_STREQ(m().key_label[0][0], "J") << "the gamepad player's reset leaves the keyboard";
    // Here the player source decides, although the controller is still assigned. On the
    // PlayStation an assigned controller decides instead, whatever the source says.
    m().settings.player_source[0] = 1;
    launcher_binds_reset_player(mp(), 1);
    EXPECT_STRNE(m().key_label[0][0], "J");
}

TEST_F(ConsoleStores, NesKeysCameraAndLightGun) {
    use(kSystemProfileNes);
    // Written before the load, so the light gun values checked below come from the file.
    write("keybinds.ini", "[zapper]\nmouse = true\ncrosshair = false\n");
    launcher_binds_load(mp(), nullptr, nullptr);
    EXPECT_EQ(m().zapper_mouse, 1);
    EXPECT_EQ(m().zapper_crosshair, 0);
    EXPECT_STRNE(m().camera_label[0], "");

    launcher_binds_set_button(mp(), 4, 7, SDL_SCANCODE_H);
    EXPECT_STREQ(m().key_label[3][7], "H");
    EXPECT_NE(text("keybinds.ini").find("[player4]"), std::string::npos);
    // A std::string copy, because the label array itself is overwritten by the next call.
    const std::string default_camera = m().camera_label[11];
    // Camera codes go beyond keyboard scancodes: 515 is a mouse button and is labelled "Mouse3".
    launcher_binds_set_camera(mp(), 11, 515);
    EXPECT_STREQ(m().camera_label[11], "Mouse3");
    launcher_binds_set_camera(mp(), 12, SDL_SCANCODE_H);
    launcher_binds_reset_camera(mp());
    EXPECT_EQ(m().camera_label[11], default_camera);

    // This call takes no model, so it changes only the file. The load that follows is what brings
    // 0 and 1 into the model.
    launcher_binds_set_zapper(0, 1);
    EXPECT_NE(text("keybinds.ini").find("mouse = false\ncrosshair = true\n"), std::string::npos);
    launcher_binds_load(mp(), nullptr, nullptr);
    EXPECT_EQ(m().zapper_mouse, 0);
    EXPECT_EQ(m().zapper_crosshair, 1);
}

TEST_F(ConsoleStores, GenesisPadLabels) {
    use(kSystemProfileGenesis);
    launcher_binds_load(mp(), nullptr, nullptr);
    // An unknown button, 99, is shown as unbound, but an unknown axis keeps a general name with
    // its direction, "axis+". Kind 0 clears the binding.
    const struct {
        int kind, code, value;
        const char* label;
    } cases[] = {
        {1, SDL_CONTROLLER_BUTTON_B, 0, "b"},
        {2, SDL_CONTROLLER_AXIS_LEFTX, -1, "leftx-"},
        {2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1, "lefttrigger+"},
        {1, 99, 0, "(unbound)"},
        {2, 99, 1, "axis+"},
        {0, 0, 0, "(unbound)"},
    };
    for (const auto& c : cases) {
        launcher_binds_set_pad_button(mp(), 2, 11, c.kind, c.code, c.value);
        EXPECT_STREQ(m().pad_label[1][11], c.label) << c.kind << "/" << c.code;
    }
    launcher_binds_set_button(mp(), 2, 11, SDL_SCANCODE_T);
    EXPECT_STREQ(m().key_label[1][11], "T");
    // A marker in the labels of player 3, who has no bindings on this console. Neither the key nor
    // the pad call may replace it or add a section for that player to the file.
    std::strcpy(m().key_label[2][0], "keep");
    launcher_binds_set_button(mp(), 3, 0, SDL_SCANCODE_T);
    launcher_binds_set_pad_button(mp(), 3, 0, 1, 0, 0);
    EXPECT_STREQ(m().key_label[2][0], "keep");
    EXPECT_EQ(text("settings.ini").find("[input.p3]"), std::string::npos);
}

TEST_F(ConsoleStores, GameBoyHasOnePlayerWithTwoSlots) {
    use(kSystemProfileGbc);
    launcher_binds_load(mp(), nullptr, nullptr);
    // Fills the second slot first, so the later call without a slot can be seen to write only the
    // first.
    launcher_binds_set_button_slot(mp(), 1, 7, 1, SDL_SCANCODE_U);
    EXPECT_STREQ(m().key_label_alt[0][7], "U");
    launcher_binds_set_button(mp(), 1, 7, SDL_SCANCODE_I);
    EXPECT_STREQ(m().key_label[0][7], "I");
    // In this file button 7 is called "select" and its second slot has index 1. The value is the
    // scancode as a number, and it is still there after the first slot was set.
    EXPECT_NE(text("runtime_prefs.ini").find("keyboard.select.1=key:" + std::to_string(SDL_SCANCODE_U)),
              std::string::npos);
    // There is no second player here, so the call is ignored and the label stays empty.
    launcher_binds_set_button(mp(), 2, 0, SDL_SCANCODE_O);
    EXPECT_STREQ(m().key_label[1][0], "");
    // One reset restores both slots, each to a default of its own.
    launcher_binds_reset_player(mp(), 1);
    EXPECT_STREQ(m().key_label[0][7], "Backspace");
    EXPECT_STREQ(m().key_label_alt[0][7], "Right Shift");
}

}  // namespace
}  // namespace halvex::launcher::test
