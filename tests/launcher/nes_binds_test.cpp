/*
 * Checks the NES keybinds file: what a new one contains, how an existing one is read, and how
 * single changes are written back. The calls take the path of the file, a player or camera index
 * and an SDL scancode, and 0 stands for unbound. Changes are made line by line inside the text, so
 * the tests compare whole files to show that sections and comments the store doesn't use survive.
 * Loaded data is shared between calls until reset_binding_stores drops it.
 */
#include "launcher/binds/nes_binds.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bind_files.h"

using halvex::testing::BindStoreTest;
using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

namespace {

using NesBinds = BindStoreTest;

// The lines stand in the order of the camera indexes: look_up is 0, zoom_in 6, reset 10 and toggle
// 11. An old file gets the missing ones appended in this same order.
const char* const kCameraSection =
    "[camera]\n"
    "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n"
    "look_up = Keypad 8\n"
    "look_down = Keypad 2\n"
    "look_left = Keypad 4\n"
    "look_right = Keypad 6\n"
    "roll_left = Keypad 7\n"
    "roll_right = Keypad 9\n"
    "zoom_in = Keypad +\n"
    "zoom_out = Keypad -\n"
    "sprite_smaller = Keypad 1\n"
    "sprite_larger = Keypad 3\n"
    "reset = Keypad 5\n"
    "toggle = Keypad 0\n"
    "\n";

// The tests compare this part as text and read no value from it. It has to come through each
// rewrite unchanged.
const char* const kGamepads =
    "# Gamepad bindings (SDL game-controller button names).\n"
    "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
    "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
    "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
    "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
    "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
    "\n"
    "[gamepad1]\n"
    "a = a,b\n"
    "b = x,y\n"
    "select = back\n"
    "start = start\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "deadzone = 16000\n"
    "analog = true\n"
    "\n"
    "[gamepad2]\n"
    "a = a,b\n"
    "b = x,y\n"
    "select = back\n"
    "start = start\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "deadzone = 16000\n"
    "analog = true\n"
    "\n";

// Builds the expected new file. The player sections list a, b, select, start and then the
// directions, but the button indexes run up, down, left, right, a, b, start, select, so index 4 is
// a and index 6 is start. The leading std::string is needed because two string pointers can't be
// joined with a plus sign.
std::string new_file() {
    return std::string(
               "# NES Controller Keybinds\n"
               "# Edit key names to customize. Use SDL key names.\n"
               "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
               "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
               "\n"
               "[player1]\n"
               "a = Z\n"
               "b = X\n"
               "select = \\\n"  // SDL names scancode 49 "\\"

               "start = Return\n"
               "up = Up\n"
               "down = Down\n"
               "left = Left\n"
               "right = Right\n"
               "\n"
               "[player2]\n"
               "a = K\n"
               "b = L\n"
               "select = Right Shift\n"
               "start = \\\n"

               "up = W\n"
               "down = S\n"
               "left = A\n"
               "right = D\n"
               "\n"
               "[zapper]\n"
               "# Mouse as the Zapper light gun (default on for Zapper games):\n"
               "# left click = trigger, mouse position = aim.  Set false to disable.\n"
               "mouse = true\n"
               "# Show a crosshair at the aim point (and hide the OS cursor).\n"
               "crosshair = true\n"
               "\n") +
           kCameraSection + kGamepads;
}

}  // namespace

TEST_F(NesBinds, MissingFileIsCreated) {
    ScratchDir dir("nes_new");
    const std::string path = dir.file("keybinds.ini");
    snt_nes_binds_init(path.c_str());
    EXPECT_EQ(read_text(path), new_file());
    EXPECT_FALSE(exists(path + ".tmp"));
    // Index 2 is the third player, who has no section in a new file and so no keys.
    EXPECT_EQ(snt_nes_binds_get(path.c_str(), 2, 0), 0);
    // Player index 1 with button 6 is the start key of [player2], the backslash.
    EXPECT_EQ(snt_nes_binds_get(path.c_str(), 1, 6), 49);
    // Index 11, toggle, is the last camera key, so 12 falls outside and reads as unbound.
    EXPECT_EQ(snt_nes_camera_bind_get(path.c_str(), 11), 98);
    EXPECT_EQ(snt_nes_camera_bind_get(path.c_str(), 12), 0);
    // Loading the file it wrote changes nothing.
    snt_nes_binds_init(path.c_str());
    EXPECT_EQ(read_text(path), new_file());
}

TEST_F(NesBinds, OldFileGainsTheCamera) {
    ScratchDir dir("nes_camera");
    const std::string path = dir.file("keybinds.ini");
    // The unknown turbo key and its trailing blanks must survive. The camera section has two of
    // its twelve keys, one of them unbound on purpose.
    const std::string before =
        "[player1]\nup = W\n\n[gamepad1]\na = b\nturbo = x  \n\n[camera]\nlook_up = I\nzoom_in = None\n";
    write_text(path, before);
    snt_nes_binds_init(path.c_str());
    // The ten missing camera keys go in at the end of the section. Neither a [zapper] section nor
    // the missing player keys are added.
    EXPECT_EQ(
        read_text(path),
        "[player1]\nup = W\n\n[gamepad1]\na = b\nturbo = x  \n\n[camera]\nlook_up = I\nzoom_in = None\n"
        "look_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\nroll_left = Keypad 7\n"
        "roll_right = Keypad 9\nzoom_out = Keypad -\nsprite_smaller = Keypad 1\nsprite_larger = Keypad 3\n"
        "reset = Keypad 5\ntoggle = Keypad 0\n");
    EXPECT_EQ(snt_nes_camera_bind_get(path.c_str(), 0), 12);
    // zoom_in is present as None, so it counts as set and doesn't get Keypad + back.
    EXPECT_EQ(snt_nes_camera_bind_get(path.c_str(), 6), 0);
    EXPECT_EQ(snt_nes_binds_get(path.c_str(), 0, 0), 26);

    // A file that has no camera section at all gets one at its end.
    halvex::launcher::binds::reset_binding_stores();
    // The path is the same as before, so the reset above keeps data of the first file out of this
    // check.
    write_text(path, "[player1]\nup = W\n");
    snt_nes_binds_init(path.c_str());
    const std::string text = read_text(path);
    // A blank line is put between the old end of the file and the new section.
    EXPECT_TRUE(text.starts_with("[player1]\nup = W\n\n[camera]\nlook_up = Keypad 8\n")) << text;
    EXPECT_TRUE(text.ends_with("reset = Keypad 5\ntoggle = Keypad 0\n")) << text;
}

TEST_F(NesBinds, ReadRules) {
    ScratchDir dir("nes_read");
    const std::string path = dir.file("keybinds.ini");
    const char* p = path.c_str();
    // Section names must match in case, but key names needn't: A under [player2] is taken. Of the
    // switch values, YES, 1 and TRUE count as true, and on doesn't.
    write_text(path,
               "[Player1]\nup = Q\n"
               "[player2]\nA = Space\nstart = enter\nselect = Hyperdrive\n"
               "[zapper]\nmouse = YES\ncrosshair = on\n"
               "[camera]\nlook_up = None\nlook_down = Keypad 8\n");
    snt_nes_binds_init(p);
    EXPECT_EQ(snt_nes_binds_get(p, 0, 0), 82);  // [Player1] is no player section
    EXPECT_EQ(snt_nes_binds_get(p, 1, 4), 44);
    // The name enter is accepted for Return, scancode 40.
    EXPECT_EQ(snt_nes_binds_get(p, 1, 6), 40);
    // An unknown key name unbinds the button; the default Right Shift isn't used in its place.
    EXPECT_EQ(snt_nes_binds_get(p, 1, 7), 0);
    // -1 is no possible answer, so both outputs must really be written.
    int mouse = -1, crosshair = -1;
    snt_nes_zapper_get(p, &mouse, &crosshair);
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(crosshair, 0);
    EXPECT_EQ(snt_nes_camera_bind_get(p, 0), 0);
    EXPECT_EQ(snt_nes_camera_bind_get(p, 1), 96);

    halvex::launcher::binds::reset_binding_stores();
    write_text(path, "[zapper]\nmouse = 1\ncrosshair = TRUE\n");
    // There is no init after the reset: reading the zapper switches loads the file by itself.
    snt_nes_zapper_get(p, &mouse, &crosshair);
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(crosshair, 1);
    // Both outputs may be null.
    snt_nes_zapper_get(p, nullptr, nullptr);
}

TEST_F(NesBinds, ChangesAreWrittenKeyByKey) {
    ScratchDir dir("nes_set");
    const std::string path = dir.file("keybinds.ini");
    const char* p = path.c_str();
    snt_nes_binds_init(p);
    snt_nes_binds_set(p, 2, 0, 82);
    // The new section gets the one key that was set, and the rest of the file stays as it was.
    EXPECT_EQ(read_text(path), new_file() + "[player3]\nup = Up\n");
    snt_nes_binds_reset(p, 2);
    // Player 3 has no defaults, so a reset writes None for all eight buttons. The keys follow the
    // button indexes here, not the order used for players 1 and 2.
    EXPECT_EQ(read_text(path), new_file() +
                                   "[player3]\nup = None\ndown = None\nleft = None\nright = None\n"
                                   "a = None\nb = None\nstart = None\nselect = None\n");
    snt_nes_binds_set(p, 4, 0, 82);  // no such player
    snt_nes_binds_set(p, 0, 8, 82);  // no such button
    // 513 lies past SDL's scancodes, so the button is stored as None.
    snt_nes_binds_set(p, 0, 4, 513);
    EXPECT_NE(read_text(path).find("[player1]\na = None\nb = X\n"), std::string::npos);
    snt_nes_zapper_set(p, 0, 7);
    // The comment line right after the value shows that the line was replaced where it stood.
    EXPECT_NE(read_text(path).find("mouse = false\n# Show"), std::string::npos);
    snt_nes_camera_bind_set(p, 10, 44);
    // Camera index 10 is the key named reset, and scancode 44 is Space.
    EXPECT_NE(read_text(path).find("\nreset = Space\ntoggle = Keypad 0\n"), std::string::npos);
    snt_nes_camera_bind_reset(p);
    // This brings a back to Z, which the reload below reads as scancode 29.
    snt_nes_binds_reset(p, 0);
    snt_nes_zapper_set(p, 1, 1);
    // Back to the defaults: the runner's sections came through untouched.
    EXPECT_EQ(read_text(path), new_file() +
                                   "[player3]\nup = None\ndown = None\nleft = None\nright = None\n"
                                   "a = None\nb = None\nstart = None\nselect = None\n");

    halvex::launcher::binds::reset_binding_stores();
    snt_nes_binds_init(p);
    EXPECT_EQ(snt_nes_binds_get(p, 0, 4), 29);
    // The None lines of [player3] load as unbound.
    EXPECT_EQ(snt_nes_binds_get(p, 2, 0), 0);
}
