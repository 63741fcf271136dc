/*
 * Checks the bounded file readers on real files in a scratch folder: one reports a status and the
 * file's size, the other two report a message and word the same failures differently. The limit is
 * inclusive, so 100 bytes fit a limit of 100 but not one of 99.
 */
#include "session/file_read.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

using halvex::ReadStatus;
using halvex::test::ScratchDir;

TEST(FileRead, SizeIsCheckedBeforeReading) {
    ScratchDir dir;
    const std::string path = dir.write("f.bin", std::string(100, 'x'));
    // Starts with contents, so the empty check after the refused read shows that old bytes are
    // dropped.
    std::vector<std::uint8_t> out{1, 2, 3};
    std::int64_t size = 0;
    EXPECT_EQ(halvex::read_file_bounded(path, 99, &out, &size), ReadStatus::too_large);
    EXPECT_EQ(size, 100);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(halvex::read_file_bounded(path, 100, &out, &size), ReadStatus::ok);
    EXPECT_EQ(out.size(), 100u);
    EXPECT_EQ(halvex::read_file_bounded(dir.path().string(), 1000, &out, &size), ReadStatus::open_failed);
    EXPECT_EQ(halvex::read_file_bounded(dir.file("none"), 1000, &out, &size), ReadStatus::open_failed);
}

TEST(FileRead, MessagesOfBothReaders) {
    ScratchDir dir;
    const std::string path = dir.write("f.bin", std::string(10, 'x'));
    std::vector<std::uint8_t> out;
    std::string err;
    EXPECT_TRUE(halvex::read_file(path, 10, &out, &err));
    EXPECT_EQ(err, "");
    EXPECT_FALSE(halvex::read_file(dir.file("none"), 10, &out, &err));
    EXPECT_EQ(err, "could not open " + dir.file("none"));
    EXPECT_FALSE(halvex::read_file(path, 9, &out, &err));
    EXPECT_EQ(err, "file too large: " + path);

    // Still holds the last failure's text, which would spoil the empty check below.
    err.clear();
    EXPECT_EQ(halvex::read_file(path, 10, &err).size(), 10u);
    EXPECT_EQ(err, "");
    // Failure and an empty file both give an empty result; err tells them apart.
    EXPECT_TRUE(halvex::read_file(dir.file("none"), 10, &err).empty());
    EXPECT_EQ(err, "open failed: " + dir.file("none"));
    EXPECT_TRUE(halvex::read_file(path, 9, &err).empty());
    EXPECT_EQ(err, "too large: " + path);
    err.clear();
    EXPECT_TRUE(halvex::read_file(dir.write("empty", std::string()), 10, &err).empty());
    EXPECT_EQ(err, "");  // an empty file is no error here
}
