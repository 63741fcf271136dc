/*
 * Checks the Nintendo 64 binding store through its C functions, from the text file on disk to the
 * names shown for a binding. Each fixture test gives a path in its own scratch folder to the calls
 * and then looks at what they return or at the bytes of the file. Loaded bindings stay in memory
 * between calls, so a test that wants the file read again first drops them with
 * reset_binding_stores. The label test needs no file, since a label depends on kind and code
 * alone.
 */
#include "launcher/binds/n64_binds.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bind_files.h"

using halvex::testing::BindStoreTest;
using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

namespace {

using N64Binds = BindStoreTest;

// Input numbers follow the line order of kDefaultFile: A is 0, B 1, Z 2, START 3, and so on to
// STICK_RIGHT at 17.
constexpr unsigned kStart = 3;

// Compared byte for byte, so line order counts. A second slot that is unbound by default, such as
// kb.A.1, has no line here.
const char* const kDefaultFile =
    "# Tamberlo input bindings - managed by the launcher's\n"
    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n"
    "kb.A.0=key:27\n"
    "kb.B.0=key:29\n"
    "kb.Z.0=key:225\n"
    "kb.Z.1=key:44\n"
    "kb.START.0=key:40\n"
    "kb.START.1=key:88\n"
    "kb.DPAD_UP.0=key:82\n"
    "kb.DPAD_DOWN.0=key:81\n"
    "kb.DPAD_LEFT.0=key:80\n"
    "kb.DPAD_RIGHT.0=key:79\n"
    "kb.L.0=key:20\n"
    "kb.R.0=key:8\n"
    "kb.C_UP.0=key:12\n"
    "kb.C_DOWN.0=key:14\n"
    "kb.C_LEFT.0=key:13\n"
    "kb.C_RIGHT.0=key:15\n"
    "kb.STICK_UP.0=key:26\n"
    "kb.STICK_DOWN.0=key:22\n"
    "kb.STICK_LEFT.0=key:4\n"
    "kb.STICK_RIGHT.0=key:7\n"
    "pad.A.0=button:0\n"
    "pad.B.0=button:1\n"
    "pad.Z.0=axis+:4\n"
    "pad.Z.1=axis+:5\n"
    "pad.START.0=button:6\n"
    "pad.DPAD_UP.0=button:11\n"
    "pad.DPAD_DOWN.0=button:12\n"
    "pad.DPAD_LEFT.0=button:13\n"
    "pad.DPAD_RIGHT.0=button:14\n"
    "pad.L.0=button:9\n"
    "pad.R.0=button:10\n"
    "pad.C_UP.0=axis-:3\n"
    "pad.C_DOWN.0=axis+:3\n"
    "pad.C_LEFT.0=axis-:2\n"
    "pad.C_RIGHT.0=axis+:2\n"
    "pad.STICK_UP.0=axis-:1\n"
    "pad.STICK_DOWN.0=axis+:1\n"
    "pad.STICK_LEFT.0=axis-:0\n"
    "pad.STICK_RIGHT.0=axis+:0\n";

// The kinds match the field words of the file: 0 none, 1 key, 2 button, 3 axis+, 4 axis-, 5
// joybtn, 7 joyaxis-. An unbound slot is kind 0 with code -1.
struct Binding {
    int kind;
    int code;
    bool operator==(const Binding&) const = default;
};

Binding get(const char* path, unsigned device, unsigned input, unsigned slot) {
    // 99 is no expected result, so a call that leaves an output unwritten fails the comparison.
    Binding b{99, 99};
    snt_n64_binds_get(path, device, input, slot, &b.kind, &b.code);
    return b;
}

std::string label(unsigned kind, int code, size_t size = 64) {
    // The filler text shows whether the call wrote anything; a size of 0 has to leave it in place.
    char buf[64] = "junk";
    snt_n64_binds_label(kind, code, buf, size);
    return buf;
}

}  // namespace

TEST_F(N64Binds, MissingFileWaitsForTheFirstChange) {
    ScratchDir dir("n64_new");
    const std::string path = dir.file("input.cfg");
    snt_n64_binds_init(path.c_str());
    EXPECT_FALSE(exists(path));
    // The second key of Z comes from the defaults, although no file exists yet.
    EXPECT_EQ(get(path.c_str(), 0, 2, 1), (Binding{1, 44}));
    // A reset writes the file even when the bindings already equal the defaults.
    snt_n64_binds_reset_device(path.c_str(), 0);
    snt_n64_binds_reset_device(path.c_str(), 1);
    EXPECT_EQ(read_text(path), kDefaultFile);
    EXPECT_FALSE(exists(path + ".tmp"));
    snt_n64_binds_reset_device(path.c_str(), 2);  // no such device
    EXPECT_EQ(read_text(path), kDefaultFile);
}

TEST_F(N64Binds, ReadRules) {
    ScratchDir dir("n64_read");
    const std::string path = dir.file("input.cfg");
    const char* p = path.c_str();
    // The unusable lines carry values that differ from the defaults. Had kb.A.0 been accepted, the
    // first check would see key 5 instead of 27.
    write_text(path,
               "# comment\n"
               "kb.A.0 = key:5\n"          // blanks around "=": unusable
               "kb.a.0=key:5\n"            // input names are upper case
               "kb.B.2=key:5\n"            // no slot 2
               "kb.B=key:5\n"              // one dot only
               "joy.B.0=key:5\n"           // no such device
               "kb.L.0=key:abc\n"          // no number
               "kb.R.0=bogus:4\n"          // no such kind
               "kb.C_UP.0=joyaxis-:2\r\n"  // CR LF is fine
               "pad.START.1=button:7\n"
               "pad.START.0=button:6\n"
               "pad.Z.0=button:4\n"
               "pad.Z.1=button:5\n"
               "kb.DPAD_UP.0=none\n");
    snt_n64_binds_init(p);
    EXPECT_EQ(get(p, 0, 0, 0), (Binding{1, 27}));
    EXPECT_EQ(get(p, 0, 1, 0), (Binding{1, 29}));
    EXPECT_EQ(get(p, 0, 8, 0), (Binding{1, 20}));
    EXPECT_EQ(get(p, 0, 9, 0), (Binding{1, 8}));
    EXPECT_EQ(get(p, 0, 10, 0), (Binding{7, 2}));
    EXPECT_EQ(get(p, 1, kStart, 1), (Binding{0, -1}));  // the slot-0 line came after
    EXPECT_EQ(get(p, 1, 2, 0), (Binding{2, 4}));
    EXPECT_EQ(get(p, 1, 2, 1), (Binding{2, 5}));  // after its slot-0 line: kept
    // An explicit none replaces the default key 82, whereas a line that can't be used leaves the
    // default standing.
    EXPECT_EQ(get(p, 0, 4, 0), (Binding{0, -1}));
    // Device 2, input 18 and slot 2 are each one past the end. They read as unbound, and both
    // outputs are still written.
    EXPECT_EQ(get(p, 2, 0, 0), (Binding{0, -1}));
    EXPECT_EQ(get(p, 0, 18, 0), (Binding{0, -1}));
    EXPECT_EQ(get(p, 0, 0, 2), (Binding{0, -1}));
    snt_n64_binds_get(p, 0, 0, 0, nullptr, nullptr);
}

TEST_F(N64Binds, UnbindingStaysUnbound) {
    ScratchDir dir("n64_unbind");
    const std::string path = dir.file("input.cfg");
    // No init comes first: the first call for a path loads the store, which is why the defaults of
    // the other inputs appear in the text below.
    snt_n64_binds_set(path.c_str(), 0, 0, 0, 0, -1);
    snt_n64_binds_set(path.c_str(), 1, 0, 1, 5, 3);
    snt_n64_binds_set(path.c_str(), 1, 18, 0, 1, 3);  // out of range
    const std::string text = read_text(path);
    // The unbound slot is written as none. Without a line the default key 27 would come back on
    // the next load.
    EXPECT_NE(text.find("kb.A.0=none\nkb.B.0=key:29\n"), std::string::npos);
    EXPECT_NE(text.find("pad.A.0=button:0\npad.A.1=joybtn:3\npad.B.0=button:1\n"), std::string::npos);
    // Dropping the store makes the next two reads come from the file.
    halvex::launcher::binds::reset_binding_stores();
    EXPECT_EQ(get(path.c_str(), 0, 0, 0), (Binding{0, -1}));
    EXPECT_EQ(get(path.c_str(), 1, 0, 1), (Binding{5, 3}));
}

TEST(N64BindsLabel, Texts) {
    EXPECT_EQ(label(3, 1), "L-Stick Down");
    EXPECT_EQ(label(4, 1), "L-Stick Up");
    // Axis 5 is a trigger and is named without a direction, unlike the stick axes above.
    EXPECT_EQ(label(4, 5), "RT");
    EXPECT_EQ(label(3, 6), "Axis+");
    EXPECT_EQ(label(1, 600), "Key 600");
    EXPECT_EQ(label(1, 44), "Space");
    EXPECT_EQ(label(2, 14), "D-Pad Right");
    // A button past the named ones gets a plain word, while an unknown key or a joystick button
    // keeps its number.
    EXPECT_EQ(label(2, 15), "Button");
    EXPECT_EQ(label(5, 2), "Btn 2");
    EXPECT_EQ(label(6, 1), "Axis 1+");
    EXPECT_EQ(label(7, 0), "Axis 0-");
    // The bytes are a UTF-8 em dash, shown for an unbound slot and for a kind outside the known
    // range.
    EXPECT_EQ(label(0, -1), "\xE2\x80\x94");
    EXPECT_EQ(label(8, 0), "\xE2\x80\x94");
    // Size 4 leaves room for three characters and the terminator.
    EXPECT_EQ(label(2, 11, 4), "D-P");
    EXPECT_EQ(label(2, 11, 0), "junk");
    snt_n64_binds_label(1, 4, nullptr, 8);
}
