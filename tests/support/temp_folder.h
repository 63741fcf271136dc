#pragma once
// A folder of its own under the system's temporary folder, removed with
// everything in it when it goes out of scope. Needs no test framework, so
// benchmarks use it as well as tests.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace halvex::test {

class TempFolder {
public:
    explicit TempFolder(const char* tag = "halvex-temp") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace halvex::test
