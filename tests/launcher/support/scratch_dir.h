#pragma once
// Scratch folders below the build tree (or the system's temporary folder) for
// the launcher tests, and whole-file helpers.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace halvex::testing {

// A fresh folder, removed with its files at the end. `world_writable` puts it
// in the temporary folder, open to the unprivileged user the unreadable-file
// tests run as.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag, bool world_writable = false) {
        const std::filesystem::path root = world_writable ? std::filesystem::temp_directory_path()
                                                          : std::filesystem::path(HALVEX_BINARY_DIR);
        path_ = root / ("tmp_launcher_" + tag + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        if (world_writable) ::chmod(path_.c_str(), 0777);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string dir() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The file's bytes; "<missing>" when it does not exist.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace halvex::testing
