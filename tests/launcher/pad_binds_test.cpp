/*
 * Checks the store for controller mappings, which keeps one shared mapping and one section for
 * each remembered pad, named by its GUID. Reading an input goes from the pad's own value to the
 * shared one and then to the default. A change rewrites the sections the store owns and carries
 * foreign lines over as text. The PlayStation and Nintendo 64 functions are wrappers with a store
 * each, while the general functions take a PadBindSpec that describes the inputs. Stores stay
 * loaded between calls, and their number is limited.
 */
#include "launcher/binds/pad_binds.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/n64_binds.h"
#include "launcher/binds/psx_binds.h"
#include "support/bind_files.h"

using halvex::testing::BindStoreTest;
using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

namespace {

using PadBinds = BindStoreTest;

// Goes to the top of a new file, and also of a rewritten one that had no foreign lines, as
// MappingLines shows. A file with a [controller] section of its own keeps that instead.
const char* const kPsxSeedText =
    "; Ostrel input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

// The 24 lines are in index order: up is 0, circle 5, cross 6, square 7 and rs_right 23. Keys are
// padded to a column of nine characters, and the pad sections use the same layout.
const char* const kPsxDefaultMapping =
    "up        = dpup\n"
    "down      = dpdown\n"
    "left      = dpleft\n"
    "right     = dpright\n"
    "triangle  = y\n"
    "circle    = b\n"
    "cross     = a\n"
    "square    = x\n"
    "l1        = leftshoulder\n"
    "l2        = lefttrigger\n"
    "r1        = rightshoulder\n"
    "r2        = righttrigger\n"
    "l3        = leftstick\n"
    "r3        = rightstick\n"
    "start     = start\n"
    "select    = back\n"
    "ls_up     = lefty-\n"
    "ls_down   = lefty+\n"
    "ls_left   = leftx-\n"
    "ls_right  = leftx+\n"
    "rs_up     = righty-\n"
    "rs_down   = righty+\n"
    "rs_left   = rightx-\n"
    "rs_right  = rightx+\n";

// The last eight characters of this GUID, 10010000, appear in the name made up for a pad without a
// useful one.
const char* const kGuid = "030000005e0400008e02000010010000";
const char* const kGuid2 = "03000000de280000ff11000001000000";

// With a null or empty GUID the shared mapping is read.
std::string label(const char* path, const char* guid, int input) {
    char buf[64];
    snt_psx_pad_binds_label(path, guid, input, buf, sizeof buf);
    return buf;
}

// A three-input pad for the tests that need specs of their own.
constexpr const char* kTinyKeys[] = {"fire", "jump", "duck"};
// An empty default means that the input starts unbound; it is written as none.
constexpr const char* kTinyDefaults[] = {"a", "b", ""};
// The 20 is the default deadzone and the 4 the width of the key column. The spec holds pointers to
// the two arrays, which exist for the whole program, so a returned copy stays valid.
PadBindSpec tiny_spec() {
    return {kTinyKeys, kTinyDefaults, 3, 0, 20, 4, "; tiny\n", nullptr, 0};
}

}  // namespace

TEST_F(PadBinds, NewFileHoldsSeedAndDefaults) {
    ScratchDir dir("pad_new");
    const std::string path = dir.file("input.ini");
    snt_psx_pad_binds_init(path.c_str());
    // Seed text, shared mapping and a closing blank line are the whole new file. No pad section
    // appears before a pad is remembered.
    EXPECT_EQ(read_text(path), std::string(kPsxSeedText) + "[mapping]\n" + kPsxDefaultMapping + "\n");
    EXPECT_FALSE(exists(path + ".tmp"));

    // The Nintendo 64 pad's key column is as wide as its longest key.
    const std::string n64 = dir.file("n64/input.ini");
    std::filesystem::create_directories(dir.file("n64"));
    snt_n64_pad_binds_init(n64.c_str());
    const std::string text = read_text(n64);
    // The triggers are written with a direction here, unlike the plain lefttrigger of the
    // PlayStation mapping.
    EXPECT_NE(text.find("[mapping]\na           = a\nb           = b\nz           = lefttrigger+\n"),
              std::string::npos);
    EXPECT_NE(text.find("stick_right = leftx+\n\n"), std::string::npos);
    EXPECT_TRUE(text.starts_with("; pelmora input mapping."));
}

TEST_F(PadBinds, MappingLines) {
    ScratchDir dir("pad_lines");
    const std::string path = dir.file("input.ini");
    // Mixes odd spellings with an unknown key. The ls_up line is there because a mapping without
    // stick lines would be rewritten at load.
    write_text(path,
               "[mapping]\n"
               "UP = DPUP, dpdown\n"
               "down = none\n"
               "left = Disabled\n"
               "ls_up = lefty-\n"
               "bogus = a\n"
               "[mapping." +
                   std::string(kGuid) +
                   "]\n"
                   "deadzone = 250\n"
                   "name = Pad One\n"
                   "cross =\n"
                   "circle = X\n");
    snt_psx_pad_binds_init(path.c_str());
    // Upper case is accepted, and of the two listed sources the first one is kept.
    EXPECT_EQ(label(path.c_str(), nullptr, 0), "dpup");
    EXPECT_EQ(label(path.c_str(), "", 1), "dpdown");  // empty shared value: the default shows
    EXPECT_EQ(label(path.c_str(), kGuid, 6), "a");    // empty pad value: the shared one shows
    EXPECT_EQ(label(path.c_str(), kGuid, 5), "x");
    // There are 24 inputs, so 24 and -1 lie just outside on either side.
    EXPECT_EQ(label(path.c_str(), kGuid, 24), "(unbound)");
    EXPECT_EQ(label(path.c_str(), kGuid, -1), "(unbound)");
    // 250 is cut to the upper limit of 100. A pad that isn't remembered gets the default of 10.
    EXPECT_EQ(snt_psx_pad_binds_deadzone(path.c_str(), kGuid), 100);
    EXPECT_EQ(snt_psx_pad_binds_deadzone(path.c_str(), kGuid2), 10);
    EXPECT_EQ(snt_psx_pad_binds_known_count(path.c_str()), 1);  // a section alone remembers the pad
    char name[64];
    snt_psx_pad_binds_name(path.c_str(), kGuid, name, sizeof name);
    EXPECT_STREQ(name, "Pad One");

    // Nothing was healed and the file has stick lines, so it stays as it was
    // until a change; then "none" comes back for the unbound inputs.
    snt_psx_pad_binds_set(path.c_str(), kGuid, 7, 1, 3, 0);
    const std::string text = read_text(path);
    // The original text began with [mapping] and had nothing foreign in it, so the rewrite puts
    // the seed in front.
    EXPECT_TRUE(text.starts_with(kPsxSeedText)) << text;
    // Down and left are saved as none although the label shows the default for them. The file
    // keeps the difference between unbound and not set.
    EXPECT_NE(text.find("[gamepads]\n" + std::string(kGuid) +
                        " = Pad One\n\n[mapping]\nup        = dpup\n"
                        "down      = none\nleft      = none\n"),
              std::string::npos)
        << text;
    // The limited deadzone is what gets saved. The name came from the file and not from a rename,
    // so it isn't marked as custom.
    EXPECT_NE(text.find("[mapping." + std::string(kGuid) + "]\ndeadzone  = 100\nname_custom = 0\n"),
              std::string::npos)
        << text;
    // The pad's empty cross value is saved as none, and input 7 with button 3 became square = y.
    EXPECT_NE(text.find("cross     = none\nsquare    = y\n"), std::string::npos) << text;
}

TEST_F(PadBinds, HealsOnlyADirectionThatTookAnother) {
    ScratchDir dir("pad_heal");
    const std::string path = dir.file("input.ini");
    // Both directions read dpup. Up has its own default and stays, while down has taken the source
    // of another direction and goes back to dpdown.
    const std::string shared = "[mapping]\nup = dpup\ndown = dpup\nls_up = lefty-\n";
    write_text(path, shared);
    snt_psx_pad_binds_init(path.c_str());
    EXPECT_EQ(label(path.c_str(), nullptr, 1), "dpdown");
    EXPECT_NE(read_text(path).find("down      = dpdown\n"), std::string::npos);  // written at once

    halvex::launcher::binds::reset_binding_stores();
    // Here two directions are exchanged and each still has a source of its own, so it counts as a
    // choice and is left alone. The comment line would show any rewrite.
    const std::string swapped = "; mine\n[mapping]\nup = dpdown\ndown = dpup\nls_up = lefty-\n";
    write_text(path, swapped);
    snt_psx_pad_binds_init(path.c_str());
    EXPECT_EQ(label(path.c_str(), nullptr, 0), "dpdown");
    EXPECT_EQ(read_text(path), swapped);
}

TEST_F(PadBinds, OldFileWithoutStickLinesIsRewritten) {
    ScratchDir dir("pad_legacy");
    const std::string path = dir.file("input.ini");
    // There is no ls_ or rs_ line, which marks a mapping from before the sticks were added.
    // Loading alone completes it with the defaults.
    write_text(path, "[controller]\nenabled = true\n[mapping]\nup = dpup\n");
    snt_psx_pad_binds_init(path.c_str());
    // The [controller] lines come back as they were, with no seed text and no extra blank line.
    EXPECT_EQ(read_text(path),
              "[controller]\nenabled = true\n[mapping]\n" + std::string(kPsxDefaultMapping) + "\n");
}

TEST_F(PadBinds, NamesOfRememberedPads) {
    ScratchDir dir("pad_names");
    const std::string path = dir.file("input.ini");
    const char* p = path.c_str();
    // Gamepad is too general to tell pads apart, so a name is made from the end of the GUID.
    snt_psx_pad_binds_remember(p, kGuid, "Gamepad", 30);
    char guid[64], name[64];
    ASSERT_EQ(snt_psx_pad_binds_known_at(p, 0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, kGuid);
    // The bytes are a UTF-8 ellipsis. The literal is split because the digits after it would
    // otherwise be read as part of the hex escape.
    EXPECT_STREQ(name,
                 "Controller \xE2\x80\xA6"
                 "10010000");
    EXPECT_EQ(snt_psx_pad_binds_deadzone(p, kGuid), 30);
    // A made-up name isn't saved. The search starts with a line break because the seed text
    // mentions [gamepads] inside a comment.
    EXPECT_EQ(read_text(path).find("\n[gamepads]\n"), std::string::npos);

    snt_psx_pad_binds_rename(p, kGuid, "Left hand");
    // Seeing the pad again mustn't replace a name that was chosen by a rename, but it does update
    // the deadzone, cut here from 500 to 100.
    snt_psx_pad_binds_remember(p, kGuid, "Xbox 360 Controller", 500);
    snt_psx_pad_binds_name(p, kGuid, name, sizeof name);
    EXPECT_STREQ(name, "Left hand");
    EXPECT_EQ(snt_psx_pad_binds_name_is_custom(p, kGuid), 1);
    EXPECT_EQ(snt_psx_pad_binds_deadzone(p, kGuid), 100);
    // One pad is remembered, so index 1 is past the end and the call returns 0.
    EXPECT_EQ(snt_psx_pad_binds_known_at(p, 1, guid, sizeof guid, name, sizeof name), 0);

    // With neither a name nor a long GUID, the pad is called just Controller. The negative
    // deadzone gives the default of 10, not 0.
    snt_psx_pad_binds_save_profile(p, "abc", "", 0, -5);
    ASSERT_EQ(snt_psx_pad_binds_known_at(p, 1, guid, sizeof guid, name, 5), 1);
    EXPECT_STREQ(name, "Cont");  // "Controller", cut to the buffer
    EXPECT_EQ(snt_psx_pad_binds_deadzone(p, "abc"), 10);

    // Reloading from the file gives the same pads back.
    snt_psx_pad_binds_init(p);
    // The pad abc has no line under [gamepads]; its own mapping section is enough to bring it
    // back.
    EXPECT_EQ(snt_psx_pad_binds_known_count(p), 2);
    snt_psx_pad_binds_name(p, kGuid, name, sizeof name);
    EXPECT_STREQ(name, "Left hand");
    EXPECT_EQ(snt_psx_pad_binds_name_is_custom(p, kGuid), 1);

    // Forgetting the only named pad drops the [gamepads] section.
    EXPECT_EQ(snt_psx_pad_binds_delete(p, "unknown"), 0);
    snt_psx_pad_binds_delete(p, kGuid);
    // The pad that is left has no name worth saving, so the whole section goes, not just its line.
    EXPECT_EQ(read_text(path).find("\n[gamepads]\n"), std::string::npos);
    EXPECT_EQ(snt_psx_pad_binds_known_count(p), 1);
}

TEST_F(PadBinds, SetAndResetSources) {
    ScratchDir dir("pad_set");
    const std::string path = dir.file("input.ini");
    const char* p = path.c_str();
    // The numbers after the GUID are the input, the kind (1 button, 2 axis), the code and the
    // direction of an axis. No init is needed before the first change.
    snt_psx_pad_binds_set(p, kGuid, 0, 1, 0, 0);    // button a
    snt_psx_pad_binds_set(p, kGuid, 1, 2, 1, -1);   // axis lefty, negative
    snt_psx_pad_binds_set(p, kGuid, 2, 2, 77, 1);   // an axis SDL has no name for
    snt_psx_pad_binds_set(p, kGuid, 3, 1, 500, 0);  // a button SDL has no name for: unbound
    snt_psx_pad_binds_set(p, kGuid, 24, 1, 0, 0);   // no such input
    snt_psx_pad_binds_set(p, "", 0, 1, 1, 0);       // no GUID
    EXPECT_EQ(label(p, kGuid, 0), "a");
    EXPECT_EQ(label(p, kGuid, 1), "lefty-");
    // The axis has no name, but the binding is kept and the label shows its direction.
    EXPECT_EQ(label(p, kGuid, 2), "axis+");
    EXPECT_EQ(label(p, kGuid, 3), "dpright");  // falls back to the shared mapping
    // The call with the empty GUID added no pad.
    EXPECT_EQ(snt_psx_pad_binds_known_count(p), 1);
    snt_psx_pad_binds_reset(p, kGuid);
    // After the reset the input shows the default again, dpup, in place of button a.
    EXPECT_EQ(label(p, kGuid, 0), "dpup");

    // The Nintendo 64 wrappers reach their own store.
    const std::string n64 = dir.file("n64.ini");
    // Input 2 is z on this pad, and axis 5 in the positive direction is the right trigger.
    snt_n64_pad_binds_set(n64.c_str(), kGuid2, 2, 2, 5, 1);
    char buf[32];
    snt_n64_pad_binds_source(n64.c_str(), kGuid2, 2, buf, sizeof buf);
    EXPECT_STREQ(buf, "righttrigger+");
    // No deadzone was set, so this is the Nintendo 64 default, which differs from the 10 of the
    // PlayStation store.
    EXPECT_EQ(snt_n64_pad_binds_deadzone(n64.c_str(), kGuid2), 15);
    // The pad added to the Nintendo 64 store doesn't show up in the PlayStation one.
    EXPECT_EQ(snt_psx_pad_binds_known_count(p), 1);
}

TEST_F(PadBinds, ForeignLinesKeepTheirPlace) {
    ScratchDir dir("pad_foreign");
    const std::string path = dir.file("input.ini");
    // The values differ from those of the seed text, so putting the seed in by mistake would be
    // noticed.
    const std::string foreign_top = "; my notes\n\n[controller]\nenabled = false\ndevice = 2\n\n";
    // The turbo line looks like a mapping line but belongs to a foreign section and must not be
    // taken for one. The line of 600 characters has to survive in full length.
    const std::string foreign_tail = "[hotkeys]\nturbo = rightstick\n" + std::string(600, '#') + "\n";
    write_text(path, foreign_top + "[mapping]\nup = dpup\nls_up = lefty-\n\n[mapping." + kGuid +
                         "]\ndeadzone = 5\n\n" + foreign_tail);
    snt_psx_pad_binds_rename(path.c_str(), kGuid, "Mine");
    // The foreign parts keep their order and move together, and the store's own sections follow
    // them: names, shared mapping, then the pad. The deadzone of 5 is kept, and the rename sets
    // name_custom to 1.
    const std::string expected = foreign_top + foreign_tail + "[gamepads]\n" + kGuid +
                                 " = Mine\n\n[mapping]\n" + kPsxDefaultMapping + "\n[mapping." + kGuid +
                                 "]\ndeadzone  = 5\nname_custom = 1\n" + kPsxDefaultMapping + "\n";
    EXPECT_EQ(read_text(path), expected);
    // A second rewrite leaves the same bytes.
    snt_psx_pad_binds_rename(path.c_str(), kGuid, "Mine");
    EXPECT_EQ(read_text(path), expected);
}

TEST_F(PadBinds, SixteenPadsAtMost) {
    ScratchDir dir("pad_17");
    const std::string path = dir.file("input.ini");
    std::string text = "[gamepads]\n";
    // Makes guid100 to guid116, one pad more than the store holds.
    for (int i = 0; i < 17; ++i)
        text += "guid" + std::to_string(100 + i) + " = Pad " + std::to_string(i) + "\n";
    // The seventeenth pad also has a section of its own, which mustn't bring it in by another way.
    text += "[mapping.guid116]\ndeadzone = 1\n[mapping]\nls_up = lefty-\n";
    write_text(path, text);
    const char* p = path.c_str();
    snt_psx_pad_binds_init(p);
    EXPECT_EQ(snt_psx_pad_binds_known_count(p), 16);
    char name[64];
    snt_psx_pad_binds_name(p, "guid116", name, sizeof name);
    // A pad that isn't remembered has an empty name. Slots are given in file order, so guid115 is
    // the last one in.
    EXPECT_STREQ(name, "");
    snt_psx_pad_binds_name(p, "guid115", name, sizeof name);
    EXPECT_STREQ(name, "Pad 15");

    // A seventeenth pad changes and writes nothing.
    const std::string before = read_text(path);
    // The 0 tells the caller that the pad wasn't stored.
    EXPECT_EQ(snt_psx_pad_binds_remember(p, "guid999", "New", 5), 0);
    EXPECT_EQ(snt_psx_pad_binds_set(p, "guid999", 0, 1, 0, 0), 0);
    EXPECT_EQ(read_text(path), before);
    EXPECT_EQ(snt_psx_pad_binds_known_count(p), 16);
    // Forgetting one frees its slot.
    snt_psx_pad_binds_delete(p, "guid100");
    EXPECT_EQ(snt_psx_pad_binds_remember(p, "guid999", "New", 5), 1);
    EXPECT_EQ(snt_psx_pad_binds_known_count(p), 16);
}

TEST_F(PadBinds, FourStoresAtMost) {
    ScratchDir dir("pad_specs");
    // Three specs with equal contents but different addresses. A store belongs to the address of
    // its spec, not to what the spec holds, so each of them needs its own.
    const PadBindSpec specs[3] = {tiny_spec(), tiny_spec(), tiny_spec()};
    const std::string path = dir.file("tiny.ini");
    // The two wrappers take two stores and the first two specs the others, which makes four. The
    // count holds only if no store is left from an earlier test.
    snt_psx_pad_binds_init(dir.file("psx.ini").c_str());
    snt_n64_pad_binds_init(dir.file("n64.ini").c_str());
    snt_pad_binds_init(&specs[0], path.c_str());
    snt_pad_binds_init(&specs[1], path.c_str());
    // The second init finds the file already written by the first and leaves it the same.
    EXPECT_EQ(read_text(path), "; tiny\n[mapping]\nfire = a\njump = b\nduck = none\n\n");

    ::testing::internal::CaptureStderr();
    // This is the fifth spec and gets no store. The call has to report that on stderr and leave
    // the file alone.
    snt_pad_binds_remember(&specs[2], path.c_str(), kGuid, "Lost", 3);
    char buf[16];
    snt_pad_binds_label(&specs[2], path.c_str(), kGuid, 0, buf, sizeof buf);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Without a store the label still fills the buffer, and the deadzone below comes from the spec
    // itself.
    EXPECT_STREQ(buf, "(unbound)");
    EXPECT_EQ(snt_pad_binds_deadzone(&specs[2], path.c_str(), kGuid), 20);
    EXPECT_NE(log.find("[pad_binds] no free store for spec "), std::string::npos);
    EXPECT_NE(log.find(" \xE2\x80\x94 raise SNT_PAD_MAX_STORES\n"), std::string::npos);
    EXPECT_EQ(read_text(path), "; tiny\n[mapping]\nfire = a\njump = b\nduck = none\n\n");
}

// The folder part ends at the last slash or backslash, whichever comes later, and a base without
// either gives the bare file name. A missing file name gives an empty result. With size 8 the
// answer is cut to the seven characters games/i.
TEST(PadBindsPaths, SiblingPath) {
    struct Case {
        const char* base;
        const char* file;
        int size;
        const char* want;
    } cases[] = {
        {"games/psx/keybinds.ini", "input.ini", 64, "games/psx/input.ini"},
        {"games\\psx/x\\keybinds.ini", "input.ini", 64, "games\\psx/x\\input.ini"},
        {"games\\psx/keybinds.ini", "input.ini", 64, "games\\psx/input.ini"},
        {"keybinds.ini", "input.ini", 64, "input.ini"},
        {nullptr, "input.ini", 64, "input.ini"},
        {"a/b", "", 64, ""},
        {"a/b", nullptr, 64, ""},
        {"games/keybinds.ini", "input.ini", 8, "games/i"},
    };
    for (const Case& c : cases) {
        // The filler would show up in the comparison if an empty result were not written.
        char buf[64] = "junk";
        snt_pad_binds_sibling_path(c.base, c.file, buf, c.size);
        // A null base can't be streamed as text, so the message uses a substitute.
        EXPECT_STREQ(buf, c.want) << (c.base ? c.base : "(null)");
    }
    char n64[64];
    snt_n64_pad_binds_path("cfg/input.cfg", n64, sizeof n64);
    // The mapping file sits beside the key bindings, with a fixed name of its own.
    EXPECT_STREQ(n64, "cfg/input.ini");
    snt_pad_binds_sibling_path("a/b", "c", nullptr, 10);  // no buffer: nothing happens
}
