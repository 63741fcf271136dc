// Files replaced whole and files read whole, against what a hostile or
// careless hand can leave at their paths: links planted at the temporary's
// name, targets that are links (also relative, chained or dangling), link
// loops, named pipes, folders and devices. Nothing may block, nothing
// outside the target may change, and a linked target is written through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/regular_file.h"
#include "platform/replacing_file.h"
#include "support/scratch_folder.h"

namespace {

using namespace halvex::platform;
namespace fs = std::filesystem;

class HostilePaths : public ::testing::Test {
protected:
    halvex::test::ScratchDir dir;

    std::string file(const std::string& name) const { return dir.file(name); }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool replace(const std::string& path, const std::string& text, std::string* error = nullptr) {
        ReplacingFile out;
        const bool ok =
            out.open(path, false) && std::fputs(text.c_str(), out.file()) >= 0 && out.commit(true);
        if (error != nullptr) *error = out.error();
        return ok;
    }
};

TEST_F(HostilePaths, APlantedTemporaryIsRemovedNeverFollowed) {
    const std::string victim = dir.write("victim", "keep me");
    fs::create_symlink(victim, file("save.tmp"));
    ASSERT_TRUE(replace(file("save"), "new"));
    EXPECT_EQ(contents(victim), "keep me");
    EXPECT_EQ(contents(file("save")), "new");
    EXPECT_FALSE(fs::exists(fs::symlink_status(file("save.tmp"))));

    // A dangling link there is no different.
    fs::create_symlink(file("nowhere/at/all"), file("save.tmp"));
    ASSERT_TRUE(replace(file("save"), "newer"));
    EXPECT_EQ(contents(file("save")), "newer");
    EXPECT_FALSE(fs::exists(file("nowhere")));
}

TEST_F(HostilePaths, ALinkedTargetIsWrittenThroughEveryHop) {
    // save -> hop (relative) -> sub/real; the links stay, the file changes.
    fs::create_directories(file("sub"));
    dir.write("sub/real", "old");
    fs::create_symlink("sub/real", file("hop"));
    fs::create_symlink("hop", file("save"));
    ASSERT_TRUE(replace(file("save"), "through"));
    EXPECT_TRUE(fs::is_symlink(file("save")));
    EXPECT_TRUE(fs::is_symlink(file("hop")));
    EXPECT_EQ(contents(file("sub/real")), "through");
    EXPECT_FALSE(fs::exists(file("sub/real.tmp")));
    EXPECT_FALSE(fs::exists(file("save.tmp")));

    // A dangling link creates the file it names.
    fs::create_symlink("sub/new", file("fresh"));
    ASSERT_TRUE(replace(file("fresh"), "made"));
    EXPECT_EQ(contents(file("sub/new")), "made");
    EXPECT_TRUE(fs::is_symlink(file("fresh")));
}

TEST_F(HostilePaths, TargetsThatCannotBeReplacedAreRefusedWithAReason) {
    fs::create_symlink(file("b"), file("a"));
    fs::create_symlink(file("a"), file("b"));
    fs::create_directories(file("folder/inside"));
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {file("a"), "symbolic link loop (too many levels of links)"},
        {file("a") + "/under", "symbolic link loop (too many levels of links)"},
        {file("folder"), "not a regular file (a folder)"},
        {file("pipe"), "a named pipe that no one reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(replace(c.path, "x", &error));
        EXPECT_EQ(error, c.path + ": " + c.reason);
    }
    EXPECT_EQ(fs::read_symlink(file("a")), file("b"));
    EXPECT_TRUE(fs::exists(file("folder/inside")));
    EXPECT_EQ(fs::status(file("pipe")).type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file("a.tmp"))));
    EXPECT_FALSE(fs::exists(file("folder.tmp")));

    // A pipe someone reads is written like a stream.
    const int reader = ::open(file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(replace(file("pipe"), "piped"));
    char buf[8] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "piped");
    ::close(reader);
}

TEST_F(HostilePaths, AFailedRenameCanKeepTheNewImage) {
    dir.write("target", "old");
    ReplacingFile out;
    ASSERT_TRUE(out.open(file("target"), false));
    std::fputs("new", out.file());
    // The target turns into a folder before the rename: no rename can
    // replace a folder with a file.
    fs::remove(file("target"));
    fs::create_directories(file("target/inside"));
    EXPECT_FALSE(out.commit(false, true));
    EXPECT_EQ(out.error().rfind("rename " + file("target.tmp") + " -> " + file("target") + ": ", 0), 0u)
        << out.error();
    EXPECT_EQ(contents(file("target.tmp")), "new");
}

TEST_F(HostilePaths, OnlyRegularFilesAreReadAndNothingBlocks) {
    fs::create_symlink(file("y"), file("x"));
    fs::create_symlink(file("x"), file("y"));
    fs::create_directories(file("folder"));
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", file("zero"));
    struct Case {
        std::string path;
        bool missing;
        std::string reason;
    };
    const Case cases[] = {
        {file("none"), true, "No such file or directory"},
        {file("x"), false, "symbolic link loop (too many levels of links)"},
        {file("folder"), false, "not a regular file (a folder)"},
        {file("pipe"), false, "not a regular file (a named pipe)"},
        {file("zero"), false, "not a regular file (a device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = "untouched";
        OpenFailure failure;
        EXPECT_FALSE(read_regular_file(c.path, &text, &failure));
        EXPECT_EQ(failure.missing, c.missing);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.detail(), c.missing ? "" : ": " + c.reason);
        EXPECT_EQ(text, "untouched");
    }

    const std::string real = dir.write("real", std::string("a\0b", 3));
    fs::create_symlink(real, file("linked"));
    std::string text;
    EXPECT_TRUE(read_regular_file(file("linked"), &text, nullptr));
    EXPECT_EQ(text, std::string("a\0b", 3));
    OpenFailure failure;
    EXPECT_FALSE(read_regular_file(real, &text, &failure, 2));
    EXPECT_EQ(failure.reason, "longer than 2 bytes");
}

// A replacement keeps the permission bits of the file it replaces, whatever
// the umask; a new file gets 0666 less the umask, as before.
TEST_F(HostilePaths, AReplacedFileKeepsItsMode) {
    const mode_t mask = ::umask(022);
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0400}, mode_t{0664}}) {
        const std::string path = dir.write("kept" + std::to_string(mode), "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(replace(path, "new")) << mode;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode) << std::oct << mode;
        EXPECT_EQ(contents(path), "new");
    }
    // Through a link: the file it names keeps its mode; the link stays a link.
    const std::string real = dir.write("real.sav", "old");
    ::chmod(real.c_str(), 0600);
    fs::create_symlink(real, file("link.sav"));
    ASSERT_TRUE(replace(file("link.sav"), "new"));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fs::is_symlink(file("link.sav")));

    for (const mode_t umask_now : {mode_t{022}, mode_t{077}}) {
        ::umask(umask_now);
        const std::string fresh = file("fresh" + std::to_string(umask_now));
        ASSERT_TRUE(replace(fresh, "first"));
        ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~umask_now);
    }
    ::umask(mask);
}

TEST(PrintableText, ControlBytesAreEscaped) {
    EXPECT_EQ(printable_text("plain/path é"), "plain/path é");
    EXPECT_EQ(printable_text(std::string("\x1b[2J\a\x7f\\\0", 8)), "\\x1B[2J\\x07\\x7F\\\\\\x00");
}

}  // namespace
