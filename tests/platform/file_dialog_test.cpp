/*
 * Checks how dialog requests become command lines for zenity and kdialog, and how the answer of a
 * started program becomes a result. The plain tests only compare filter lists and argument vectors
 * and start nothing. The fixture tests put a small shell script named zenity on an otherwise empty
 * PATH and steer it through FAKE_ variables, which must be set before the dialog call. The script
 * leaves its arguments in a scratch file, and the tests read them back to see what really reached
 * the program. kdialog is covered by its argument vectors alone.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using namespace halvex::platform;
using halvex::test::ScratchDir;

namespace {

// Label and pattern strings alternate, each ended by a NUL; the literal's own terminator adds the
// empty string that closes the list.
constexpr char kBiosFilter[] = "GBA BIOS (*.bin;*.BIN)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";

// A stand-in for zenity: records its arguments (NUL-separated, so any text
// survives), prints FAKE_PICK and exits with FAKE_STATUS.
std::string install_fake_zenity(const ScratchDir& dir) {
    // Only shell built-ins are used, because the fixture's PATH holds nothing but this script. An
    // unset or empty FAKE_STATUS means exit status 0.
    const std::string path = dir.write("bin/zenity",
                                       "#!/bin/sh\n"
                                       "printf '%s\\0' \"$@\" > \"$FAKE_ARGS_OUT\"\n"
                                       "[ -n \"$FAKE_PICK\" ] && printf '%s\\n' \"$FAKE_PICK\"\n"
                                       "exit ${FAKE_STATUS:-0}\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

std::vector<std::string> recorded_args(const ScratchDir& dir) {
    const std::string raw = dir.read("args.out");
    std::vector<std::string> args;
    std::size_t start = 0;
    // Each argument ends in a NUL, the last one too, and the loop relies on that. For "--a", NUL,
    // "--b", NUL the ends are at 3 and 7, and the next start, 8, equals the size and stops it. An
    // empty argument is kept as an empty string.
    while (start < raw.size()) {
        const std::size_t end = raw.find('\0', start);
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

class FakeZenity : public ::testing::Test {
protected:
    // Names each variable that the fixture or its tests change; a test that touches another one
    // should add it here.
    EnvGuard env{{"PATH", "DISPLAY", "WAYLAND_DISPLAY", "FAKE_ARGS_OUT", "FAKE_PICK", "FAKE_STATUS"}};
    ScratchDir dir;
    void SetUp() override {
        install_fake_zenity(dir);
        // Replaces PATH instead of extending it, so a real dialog program on the host cannot be
        // picked up.
        env.set("PATH", (dir.path() / "bin").c_str());
        env.set("FAKE_ARGS_OUT", dir.file("args.out").c_str());
        env.unset("WAYLAND_DISPLAY");
        // Any non-empty display makes the dialogs usable; the script never connects to it.
        env.set("DISPLAY", ":99");
    }
};

}  // namespace

TEST(FileDialog, FilterListInWindowsForm) {
    const std::vector<FileFilter> f = filters_from_list(kBiosFilter);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].label, "GBA BIOS (*.bin;*.BIN)");
    EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.bin", "*.BIN"}));
    EXPECT_EQ(f[1].label, "All Files (*.*)");
    // "*.*" is turned into "*": in the Windows form it means every file, but as a Unix pattern it
    // would miss names without a dot.
    EXPECT_EQ(f[1].patterns, std::vector<std::string>{"*"});

    // A null list still yields one usable filter.
    const std::vector<FileFilter> none = filters_from_list(nullptr);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].label, "All Files");
    // A label whose pattern string is missing ends the list without reading past it.
    const std::vector<FileFilter> cut = filters_from_list("Only label\0");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].patterns, std::vector<std::string>{"*"});
}

TEST(FileDialog, ArgumentVectors) {
    // The semicolons between patterns become spaces, while the label keeps its own text,
    // semicolons included.
    EXPECT_EQ(ZenityDialogs::open_file_arguments("Select it", filters_from_list(kBiosFilter)),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Select it",
                                        "--file-filter=GBA BIOS (*.bin;*.BIN) | *.bin *.BIN",
                                        "--file-filter=All Files (*.*) | *"}));
    // `--no-markup` keeps zenity from reading the message as markup, and the line breaks stay
    // inside the one argument.
    EXPECT_EQ(ZenityDialogs::message_arguments(MessageKind::error, "GBA BIOS", "bad\n\nagain"),
              (std::vector<std::string>{"zenity", "--error", "--no-markup", "--title=GBA BIOS",
                                        "--text=bad\n\nagain"}));
    EXPECT_EQ(ZenityDialogs::folder_arguments("Dir"),
              (std::vector<std::string>{"zenity", "--file-selection", "--directory", "--title=Dir"}));
    EXPECT_EQ(ZenityDialogs::save_file_arguments("Save", filters_from_list(nullptr)),
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--title=Save", "--file-filter=All Files | *"}));
}

TEST(FileDialog, KdialogArgumentVectors) {
    // kdialog takes all filters as a single argument, one per line, with the patterns in
    // parentheses after the label. A label that already lists its patterns therefore shows them
    // twice.
    EXPECT_EQ(KdialogDialogs::open_file_arguments("Select it", filters_from_list(kBiosFilter), "/home/u/"),
              (std::vector<std::string>{"kdialog", "--title=Select it", "--getopenfilename", "/home/u/",
                                        "GBA BIOS (*.bin;*.BIN) (*.bin *.BIN)\nAll Files (*.*) (*)"}));
    // With no filters the argument is left out altogether rather than passed empty.
    EXPECT_EQ(KdialogDialogs::open_file_arguments("T", {}, "/s/"),
              (std::vector<std::string>{"kdialog", "--title=T", "--getopenfilename", "/s/"}));
    EXPECT_EQ(KdialogDialogs::folder_arguments("Dir", "/s/"),
              (std::vector<std::string>{"kdialog", "--title=Dir", "--getexistingdirectory", "/s/"}));
    EXPECT_EQ(
        KdialogDialogs::save_file_arguments("Save", {{"Cards", {"*.mcr"}}}, "/s/"),
        (std::vector<std::string>{"kdialog", "--title=Save", "--getsavefilename", "/s/", "Cards (*.mcr)"}));
    EXPECT_EQ(KdialogDialogs::message_arguments(MessageKind::warning, "Cap", "Text"),
              (std::vector<std::string>{"kdialog", "--title=Cap", "--sorry", "Text"}));
    // Index 2 is the box type, after the program name and the title.
    EXPECT_EQ(KdialogDialogs::message_arguments(MessageKind::info, "Cap", "Text")[2], "--msgbox");
    EXPECT_EQ(KdialogDialogs::message_arguments(MessageKind::error, "Cap", "Text")[2], "--error");
}

TEST_F(FakeZenity, NoDisplayStartsNothingAndReturnsAtOnce) {
    env.unset("DISPLAY");
    env.set("WAYLAND_DISPLAY", "");  // empty counts as none
    ZenityDialogs dialogs;
    EXPECT_EQ(dialogs.usable_program(), "");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dialogs.pick_open_file("t", filters_from_list(nullptr)).status, PickStatus::unavailable);
    ::testing::internal::CaptureStderr();
    // With no display the message must still reach the user, so it goes to standard error as
    // caption, colon and text.
    dialogs.show_message(MessageKind::error, "Caption", "Text");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: Text\n");
    // The limit covers both calls: neither may wait for a program that cannot show anything.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(std::filesystem::exists(dir.file("args.out")));  // the program never ran
}

TEST_F(FakeZenity, NoZenityOnPathIsUnavailable) {
    // The display set by the fixture is still there, so the missing program is the only reason for
    // the result.
    env.set("PATH", dir.file("empty").c_str());
    ZenityDialogs dialogs;
    EXPECT_EQ(dialogs.pick_open_file("t", filters_from_list(nullptr)).status, PickStatus::unavailable);
}

TEST_F(FakeZenity, PickRunsTheProgramWithItsArgumentsVerbatim) {
    // Shell metacharacters reach the program as plain text: no shell runs.
    const std::string title = "Pick \"it\" $(touch pwned) ; `id` 'x'";
    // The script prints the path with a newline after it; the result must have lost that newline
    // and kept the space.
    env.set("FAKE_PICK", "/some/where/My ROM.gba");
    ZenityDialogs dialogs;
    const PickResult r = dialogs.pick_open_file(title, filters_from_list(kBiosFilter));
    EXPECT_EQ(r.status, PickStatus::picked);
    EXPECT_EQ(r.path, "/some/where/My ROM.gba");
    // Built by the same function the dialog uses, so this test is about delivery; the wording of
    // the arguments is checked in ArgumentVectors.
    std::vector<std::string> expected =
        ZenityDialogs::open_file_arguments(title, filters_from_list(kBiosFilter));
    std::vector<std::string> got = recorded_args(dir);
    expected.erase(expected.begin());  // "$@" holds the arguments after the name
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(FakeZenity, CancelAndEmptyAnswerAreCancelled) {
    ZenityDialogs dialogs;
    // zenity exits with 1 when the user cancels.
    env.set("FAKE_STATUS", "1");
    EXPECT_EQ(dialogs.pick_open_file("t", {}).status, PickStatus::cancelled);
    env.set("FAKE_STATUS", "0");
    // Success without any output also counts as cancelled, so a caller never gets `picked` with an
    // empty path here.
    env.unset("FAKE_PICK");
    EXPECT_EQ(dialogs.pick_open_file("t", {}).status, PickStatus::cancelled);
}

TEST_F(FakeZenity, MessageShownByTheProgramIsNotPrinted) {
    ZenityDialogs dialogs;
    ::testing::internal::CaptureStderr();
    dialogs.show_message(MessageKind::warning, "Cap", "Line one\n<b>two</b>");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The tags and the line break arrive unchanged in one argument, which the NUL-separated record
    // can show.
    EXPECT_EQ(recorded_args(dir), (std::vector<std::string>{"--warning", "--no-markup", "--title=Cap",
                                                            "--text=Line one\n<b>two</b>"}));
    // A program that fails to show the box leaves the text on standard error.
    env.set("FAKE_STATUS", "255");
    ::testing::internal::CaptureStderr();
    // The exit status decides: the script did run, but 255 is taken as a box that was never shown,
    // so the text is printed as it is without a display.
    dialogs.show_message(MessageKind::error, "Cap", "Text");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cap: Text\n");
}
