/*
 * Tests per-player bindings stored in an INI file, one section for each of four players with
 * twelve "key." and twelve "pad." lines. Loading leaves the file alone; setting or resetting a
 * binding writes that player's complete section, in place if it exists and at the end if not, and
 * keeps other sections. Players count from 0 in calls and from 1 in section names, so player 3 is
 * [input.p4]. Expected files are compared as whole texts, which pins down order, spacing and line
 * endings too.
 */
#include "launcher/binds/genesis_binds.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bind_files.h"

using halvex::testing::BindStoreTest;
using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

namespace {

using GenesisBinds = BindStoreTest;

// Buttons are numbered in the order of the lines below, so Up is 0, A is 4 and Mode is 11; 12 is
// the first invalid number.
constexpr unsigned kStart = 7;

// The same pad defaults appear for players 1, 2 and 4, whereas the key defaults differ and are all
// 0 for player 4.
const char* const kPadDefaults =
    "pad.Up = button:11\n"
    "pad.Down = button:12\n"
    "pad.Left = button:13\n"
    "pad.Right = button:14\n"
    "pad.A = button:1\n"
    "pad.B = button:0\n"
    "pad.C = button:2\n"
    "pad.Start = button:6\n"
    "pad.X = button:3\n"
    "pad.Y = button:9\n"
    "pad.Z = button:10\n"
    "pad.Mode = button:4\n";

// In kind, 0 means unbound, 1 a button and 2 an axis. The direction is -1 or 1 for an axis and 0
// otherwise.
struct Pad {
    int kind, index, direction;
    bool operator==(const Pad&) const = default;
};

Pad pad(const char* path, unsigned player, unsigned button) {
    // Starts from values no test expects, so a getter that leaves its outputs untouched fails the
    // comparison. Invalid players and buttons must give zeros.
    Pad p{9, 9, 9};
    snt_genesis_binds_get_pad(path, player, button, &p.kind, &p.index, &p.direction);
    return p;
}

}  // namespace

TEST_F(GenesisBinds, NewSectionAfterOtherSections) {
    ScratchDir dir("gen_append");
    const std::string path = dir.file("settings.ini");
    const std::string before = "[video]\nscale = 3\n\n[input.p2]\nkey.Up = 12\n[audio]\nvolume=80";
    write_text(path, before);
    snt_genesis_binds_init(path.c_str());
    EXPECT_EQ(read_text(path), before);  // loading writes nothing
    snt_genesis_binds_set_key(path.c_str(), 0, kStart, 44);
    // The old text has no final line feed, so the first of the two ends "volume=80" and the second
    // makes the blank line. The incomplete [input.p2] stays as it is, since only player 1 was
    // changed.
    EXPECT_EQ(read_text(path), before +
                                   "\n\n[input.p1]\n"
                                   "key.Up = 82\nkey.Down = 81\nkey.Left = 80\nkey.Right = 79\nkey.A = 29\n"
                                   "key.B = 27\nkey.C = 6\nkey.Start = 44\nkey.X = 4\nkey.Y = 22\nkey.Z = 7\n"
                                   "key.Mode = 42\n" +
                                   kPadDefaults);
    EXPECT_FALSE(exists(path + ".tmp"));
}

TEST_F(GenesisBinds, MissingFileBecomesTheSection) {
    ScratchDir dir("gen_new");
    const std::string path = dir.file("settings.ini");
    snt_genesis_binds_init(path.c_str());
    EXPECT_FALSE(exists(path));
    // Resetting writes the section even though nothing was changed before, and a new file starts
    // with the header, without a blank line.
    snt_genesis_binds_reset(path.c_str(), 3);
    EXPECT_EQ(read_text(path),
              "[input.p4]\n"
              "key.Up = 0\nkey.Down = 0\nkey.Left = 0\nkey.Right = 0\nkey.A = 0\nkey.B = 0\nkey.C = 0\n"
              "key.Start = 0\nkey.X = 0\nkey.Y = 0\nkey.Z = 0\nkey.Mode = 0\n" +
                  std::string(kPadDefaults));
}

TEST_F(GenesisBinds, HandWrittenSectionIsCompletedInPlace) {
    ScratchDir dir("gen_fill");
    const std::string path = dir.file("settings.ini");
    write_text(path, "; top\n  [input.p2]  \r\n\tkey.Up\t= 12 \r\n\r\n[other]\nkey.Up = 1\n");
    // Player 1 is [input.p2] and button 4 is A. Only the sign of an axis direction counts, so -5
    // is written as "-". No init call comes first, yet the user's key.Up = 12 survives, so the
    // setter has read the file itself.
    snt_genesis_binds_set_pad(path.c_str(), 1, 4, 2, 2, -5);
    EXPECT_EQ(read_text(path),
              "; top\n  [input.p2]  \n"
              "key.Up = 12\nkey.Down = 14\nkey.Left = 13\nkey.Right = 15\nkey.A = 17\nkey.B = 16\n"
              "key.C = 54\nkey.Start = 229\nkey.X = 24\nkey.Y = 18\nkey.Z = 19\nkey.Mode = 56\n"
              "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\npad.Right = button:14\n"
              "pad.A = axis:2:-\npad.B = button:0\npad.C = button:2\npad.Start = button:6\npad.X = button:3\n"
              "pad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n"
              "\n[other]\nkey.Up = 1\n");
}

// Shows what the reader makes of odd lines. An unknown name leaves the default, a known name with
// an unusable value becomes unbound, and a number is read up to its first non-digit, so "7x" gives
// 7.
TEST_F(GenesisBinds, ReadRules) {
    ScratchDir dir("gen_read");
    const std::string path = dir.file("settings.ini");
    const char* p = path.c_str();
    write_text(path,
               "[input.p1]\n"
               "key.up = 5\n"  // button names keep their capitals
               "key.Down = Up\n"
               "key.Left = 7x\n"
               "pad.A = axis:2:-\n"
               "pad.B = axis:2\n"
               "pad.C = button:x\n"
               "pad.X = dpad\n"
               "[input.p1\n"  // no "]": still player 1
               "key.Right = 9\n"
               "[input.p5]\n"
               "key.Up = 1\n"
               "[input.p2] trailing\n"
               "key.Up = 3\n");
    snt_genesis_binds_init(p);
    EXPECT_EQ(snt_genesis_binds_get_key(p, 0, 0), 82);
    EXPECT_EQ(snt_genesis_binds_get_key(p, 0, 1), 0);
    EXPECT_EQ(snt_genesis_binds_get_key(p, 0, 2), 7);
    EXPECT_EQ(snt_genesis_binds_get_key(p, 0, 3), 9);
    // Text after the bracket doesn't hide the header, and the key.Up under [input.p5] belongs to
    // no player, so neither player 1 nor player 2 picks it up.
    EXPECT_EQ(snt_genesis_binds_get_key(p, 1, 0), 3);
    EXPECT_EQ(pad(p, 0, 4), (Pad{2, 2, -1}));
    // An axis without a sign counts as positive, and is written back with an explicit "+" further
    // down.
    EXPECT_EQ(pad(p, 0, 5), (Pad{2, 2, 1}));
    EXPECT_EQ(pad(p, 0, 6), (Pad{0, 0, 0}));
    EXPECT_EQ(pad(p, 0, 8), (Pad{0, 0, 0}));
    EXPECT_EQ(pad(p, 4, 0), (Pad{0, 0, 0}));
    EXPECT_EQ(pad(p, 0, 12), (Pad{0, 0, 0}));
    EXPECT_EQ(snt_genesis_binds_get_key(p, 4, 0), 0);

    // The direction of -1 is dropped for a button, so it reads back as 0 and the line has no third
    // part.
    snt_genesis_binds_set_pad(p, 0, 0, 1, 11, -1);  // direction only for an axis
    const std::string text = read_text(path);
    EXPECT_NE(text.find("pad.Up = button:11\n"), std::string::npos);
    // Writing puts the values into standard form, so the unreadable "button:x" is replaced by
    // "none" on disk.
    EXPECT_NE(text.find("pad.A = axis:2:-\npad.B = axis:2:+\npad.C = none\n"), std::string::npos);
    EXPECT_EQ(pad(p, 0, 0), (Pad{1, 11, 0}));
}
