#pragma once
// A shared library loaded into the process (compiled overlays, test
// modules): every symbol resolved at load, none made visible to libraries
// loaded later. Unloaded when the object goes away.

#include <cstdint>
#include <string>
#include <vector>

namespace halvex::platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() { close(); }
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the library at `path` (a path with a slash, or a name the
    // dynamic loader searches for), unloading one loaded before. False with
    // "cannot load <path>: <reason>" in *error (when not null). A file whose
    // headers reach past its end (cut short) is refused without being
    // handed to the dynamic loader, which could crash on it.
    bool open(const std::string& path, std::string* error);
    // Loads the library whose file holds `image` (bytes the caller read and
    // checked), never a path that could change between the check and the
    // load: the bytes are written to a file of a new folder only this user
    // can enter, loaded from there and removed. `name` stands for the
    // library in path() and in messages ("cannot load <name>: <reason>").
    bool open_image(const std::vector<std::uint8_t>& image, const std::string& name, std::string* error);
    // The address of `name`, or null with "<name> not found in <path>:
    // <reason>" in *error (when not null).
    void* symbol(const char* name, std::string* error) const;
    void close();
    // Gives up the library without unloading it: it stays loaded for the
    // rest of the process. Returns the loader's handle (null when none).
    void* release();
    // Unloads a library that release() gave up (null: nothing).
    static void unload(void* handle);

    bool is_open() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace halvex::platform
