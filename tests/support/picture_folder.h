#pragma once
// Pictures the tests draw for a person to look at (the picture tests' frames,
// the result screens of test cartridges) go into a folder of the test
// process's own under the system's temporary folder, never into the build or
// source tree. The folder goes when every test of the process passed, and is
// kept, its path printed, when one failed: the pictures of a failure stay to
// be looked at.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace halvex::test {

class PictureFolder {
public:
    PictureFolder()
        : path_(std::filesystem::temp_directory_path() / ("halvex_pictures_" + std::to_string(::getpid()))) {}
    ~PictureFolder() {
        if (!made_) return;
        std::error_code ec;
        if (::testing::UnitTest::GetInstance()->Passed())
            std::filesystem::remove_all(path_, ec);
        else
            std::fprintf(stderr, "[pictures] kept in %s\n", path_.c_str());
    }
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    // The folder, made at the first call.
    const std::filesystem::path& path() {
        if (!made_) {
            std::error_code ec;
            std::filesystem::create_directories(path_, ec);
            made_ = true;
        }
        return path_;
    }

private:
    std::filesystem::path path_;
    bool made_ = false;
};

inline const std::filesystem::path& picture_folder() {
    static PictureFolder folder;
    return folder.path();
}

}  // namespace halvex::test
