#pragma once
// A scratch folder below the build tree, removed with its files at the end.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace halvex::testing {

class TempDir {
public:
    explicit TempDir(const std::string& tag) {
        path_ =
            std::filesystem::path(HALVEX_BINARY_DIR) / ("tmp_host_" + tag + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string path() const { return path_.string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

}  // namespace halvex::testing
