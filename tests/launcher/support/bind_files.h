#pragma once
// Scratch folders and whole-file helpers for the binding-store tests, and a
// fixture that puts every store back to its program-start state.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "launcher/binds/store_reset.h"

namespace halvex::testing {

// A fresh folder, removed with its files at the end. `world_writable` also
// opens it to the unprivileged user the unreadable-file tests run as.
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

// Runs `fn` as a user who cannot read a file with mode 000: the current user
// when it is not root, else "nobody" in a child process. Returns the child's
// (or the call's) success.
inline bool run_unprivileged(const std::function<void()>& fn) {
    if (::geteuid() != 0) {
        fn();
        return true;
    }
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        fn();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every binding store starts each test as a new launcher process has it.
class BindStoreTest : public ::testing::Test {
protected:
    void SetUp() override { launcher::binds::reset_binding_stores(); }
    void TearDown() override { launcher::binds::reset_binding_stores(); }
};

}  // namespace halvex::testing
