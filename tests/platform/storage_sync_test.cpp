// Files that must survive whole: a durable replacing write lands whole or
// not at all, and forcing data to the device reports the files it cannot
// reach.

#include "platform/storage_sync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/replacing_file.h"
#include "support/scratch_folder.h"

namespace {

using namespace halvex::platform;
namespace fs = std::filesystem;

class StorageSyncTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return scratch_.file(name); }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool write(const std::string& path, const std::string& text) {
        ReplacingFile out;
        if (!out.open(path, false)) return false;
        std::fwrite(text.data(), 1, text.size(), out.file());
        return out.commit(true);
    }

    halvex::test::ScratchDir scratch_;
};

TEST_F(StorageSyncTest, DurableReplacementLandsWhole) {
    const std::string path = file("state");
    ASSERT_TRUE(write(path, "first"));
    ASSERT_TRUE(write(path, "second, longer"));
    EXPECT_EQ(contents(path), "second, longer");
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // The temporary cannot be made: the target keeps its contents.
    fs::create_directory(path + ".tmp");
    EXPECT_FALSE(write(path, "third"));
    EXPECT_EQ(contents(path), "second, longer");

    // A device is written directly, and a full one reports the failure.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(write("/dev/full", "x"));
    }
}

TEST_F(StorageSyncTest, ForcingReportsWhatItCannotReach) {
    const std::string path = file("data");
    std::ofstream(path) << "bytes";
    EXPECT_TRUE(sync_file_to_storage(path));
    EXPECT_FALSE(sync_file_to_storage(file("missing")));
    EXPECT_FALSE(sync_file_to_storage(scratch_.path().string()));  // a directory cannot be opened for writing
    EXPECT_FALSE(sync_stream_to_storage(nullptr));
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs(" more", f);
    EXPECT_TRUE(sync_stream_to_storage(f));
    std::fclose(f);
    EXPECT_EQ(contents(path), "bytes more");
    sync_parent_directory(path);  // best effort; must not fail on an ordinary folder
    sync_parent_directory("no-slash-here");
}

}  // namespace
