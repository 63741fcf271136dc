/*
 * Tests a store of key bindings with eight actions of two slots each, kept as "keyboard." lines in
 * a preferences file shared with other settings. Loading reads the lines, fills gaps with defaults
 * and settles keys bound twice, all in memory; a change or a reset is what writes the file. The
 * tests therefore compare both the values read back and the exact text on disk. Calls take the
 * path each time, and a null path keeps everything in memory.
 */
#include "launcher/binds/gb_binds.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bind_files.h"

using halvex::testing::BindStoreTest;
using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

namespace {

using GbBinds = BindStoreTest;

// The values are the action numbers passed to the store and follow the order of its lines. They
// also rank actions when a key is bound twice, and 8 is the first number out of range.
enum Action : unsigned { kUp, kDown, kLeft, kRight, kA, kB, kStart, kSelect };

// The full block in the order it is written: by action, then by slot. A slot without a key has
// code 0 in memory and "none" in the file.
const char* const kDefaultLines =
    "keyboard.up.0=key:82\n"
    "keyboard.up.1=key:26\n"
    "keyboard.down.0=key:81\n"
    "keyboard.down.1=key:22\n"
    "keyboard.left.0=key:80\n"
    "keyboard.left.1=key:4\n"
    "keyboard.right.0=key:79\n"
    "keyboard.right.1=key:7\n"
    "keyboard.a.0=key:29\n"
    "keyboard.a.1=key:13\n"
    "keyboard.b.0=key:27\n"
    "keyboard.b.1=key:14\n"
    "keyboard.start.0=key:40\n"
    "keyboard.start.1=none\n"
    "keyboard.select.0=key:42\n"
    "keyboard.select.1=key:229\n";

int slot(const std::string& path, unsigned action, unsigned s) {
    return snt_gb_binds_get_slot(path.c_str(), action, s);
}

}  // namespace

TEST_F(GbBinds, FirstChangeAppendsTheSixteenLines) {
    ScratchDir dir("gb_append");
    const std::string path = dir.file("runtime_prefs.ini");
    const std::string before = "# prefs\nvideo.scale=3\n\naudio.volume = 80\r\n";
    write_text(path, before);
    snt_gb_binds_init(path.c_str());
    EXPECT_EQ(read_text(path), before);
    // This slot is empty by default, so the call changes no value, yet it still writes the whole
    // block.
    snt_gb_binds_set_slot(path.c_str(), kStart, 1, 0);
    // Foreign lines keep their spacing, but the CR LF ending comes back as a plain LF.
    EXPECT_EQ(read_text(path), "# prefs\nvideo.scale=3\n\naudio.volume = 80\n" + std::string(kDefaultLines));
    EXPECT_FALSE(exists(path + ".tmp"));
}

TEST_F(GbBinds, LinesAreReplacedInTheirPlace) {
    ScratchDir dir("gb_inplace");
    const std::string path = dir.file("runtime_prefs.ini");
    write_text(path, "x=1\n  keyboard.a.0 =  key:82 \ny=2\nkeyboard.start.1=bogus\n");
    snt_gb_binds_init(path.c_str());
    // 82 is also the default of Up in slot 0; the value from the file wins, and Up is left empty
    // rather than sharing the key.
    EXPECT_EQ(slot(path, kA, 0), 82);
    EXPECT_EQ(slot(path, kUp, 0), 0);  // Up went to the button the user chose
    EXPECT_EQ(slot(path, kStart, 1), 0);
    // The call without a slot sets slot 0, as the b.0 line below shows.
    snt_gb_binds_set(path.c_str(), kB, 5);
    const std::string text = read_text(path);
    EXPECT_TRUE(
        text.starts_with("x=1\nkeyboard.a.0=key:82\ny=2\nkeyboard.start.1=none\nkeyboard.up.0=none\n"))
        << text;
    EXPECT_NE(text.find("keyboard.b.0=key:5\n"), std::string::npos);
}

// The rules apply in this order: a binding that differs from its default beats a default one, then
// slot 0 beats slot 1, then the lower action number wins. In the second case Select keeps 44
// although Left comes earlier, because its slot is 0.
TEST_F(GbBinds, DuplicatesAtLoad) {
    struct Case {
        const char* what;
        const char* file;
        unsigned keep_action, keep_slot;
        unsigned lose_action, lose_slot;
        int code;
    };
    const Case cases[] = {
        {"a changed binding beats a default one", "keyboard.a.0=key:82\n", kA, 0, kUp, 0, 82},
        {"slot 0 beats slot 1", "keyboard.left.1=key:44\nkeyboard.select.0=key:44\n", kSelect, 0, kLeft, 1,
         44},
        {"the earlier action wins", "keyboard.a.1=key:44\nkeyboard.left.1=key:44\n", kLeft, 1, kA, 1, 44},
        {"three holders", "keyboard.select.1=key:44\nkeyboard.left.1=key:44\nkeyboard.a.0=key:44\n", kA, 0,
         kSelect, 1, 44},
    };
    for (const Case& c : cases) {
        // Clears what the case before left in memory, so that this case's file is really read.
        halvex::launcher::binds::reset_binding_stores();
        ScratchDir dir("gb_dup");
        const std::string path = dir.file("runtime_prefs.ini");
        write_text(path, c.file);
        snt_gb_binds_init(path.c_str());
        EXPECT_EQ(slot(path, c.keep_action, c.keep_slot), c.code) << c.what;
        EXPECT_EQ(slot(path, c.lose_action, c.lose_slot), 0) << c.what;
        EXPECT_EQ(read_text(path), c.file) << c.what;  // resolved in memory only
    }
}

TEST_F(GbBinds, SettingTakesTheKeyFromOtherButtons) {
    ScratchDir dir("gb_set");
    const std::string path = dir.file("runtime_prefs.ini");
    snt_gb_binds_init(path.c_str());
    EXPECT_FALSE(exists(path));
    // The three calls below are out of range by slot, code and action, and must neither change a
    // value nor create the file.
    snt_gb_binds_set_slot(path.c_str(), kSelect, 2, 4);    // no slot 2
    snt_gb_binds_set_slot(path.c_str(), kSelect, 0, 513);  // mouse codes are refused
    snt_gb_binds_set_slot(path.c_str(), 8, 0, 4);          // no action 8
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(slot(path, kSelect, 0), 42);
    // 4 is the default of Left in slot 1, so Left loses it, in memory and in the file.
    snt_gb_binds_set_slot(path.c_str(), kSelect, 0, 4);
    EXPECT_EQ(slot(path, kSelect, 0), 4);
    EXPECT_EQ(slot(path, kLeft, 1), 0);
    EXPECT_NE(read_text(path).find("keyboard.left.1=none\n"), std::string::npos);
    EXPECT_EQ(snt_gb_binds_get(path.c_str(), kSelect), 4);
    EXPECT_EQ(snt_gb_binds_get(path.c_str(), 8), 0);
    EXPECT_EQ(slot(path, kUp, 2), 0);
    // Every slot returns to its default, so Left gets key 4 back and the file holds just the
    // standard block.
    snt_gb_binds_reset(path.c_str());
    EXPECT_EQ(read_text(path), kDefaultLines);
}

TEST_F(GbBinds, NullPathStaysInMemory) {
    ScratchDir dir("gb_null");
    snt_gb_binds_set(nullptr, kA, 44);
    EXPECT_EQ(snt_gb_binds_get(nullptr, kA), 44);
    snt_gb_binds_reset(nullptr);
    EXPECT_EQ(snt_gb_binds_get(nullptr, kA), 29);
    // The bare name is looked up in the current directory, where a store falling back to a default
    // file name would have written.
    EXPECT_FALSE(exists("runtime_prefs.ini"));
}
